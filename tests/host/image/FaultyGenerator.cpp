// A plug-in that breaks its promises without filing an error, in the way that FAULT names.

#include <algorithm>
#include <cstdlib>
#include <string>

#include "vesk/Generator.h"

namespace vesk {
namespace {

// Announces two sectors, and reads no file.
class CFaultyGenerator final : public CGenerator, private CTransferItem {
public:
    // The two sectors announced in index 1 are the promise that the other members keep or break.
    // With FAULT "long", Read has one byte more to give than they hold, with "short" one byte
    // less, and otherwise exactly two sectors.
    int Prepare(CProgress&, CCompilation&, CAbstractTransfer*, const CTransferSettings*) override {
        m_trackInfo.mode = TRM_DATA_MODE1;
        m_trackInfo.lastIndex = 1;
        m_trackInfo.indexLength[1] = 2;
        m_rest = 2 * kSectorSize + (m_fault == "long") - (m_fault == "short");
        // Only "prepare" makes this nonzero; the item has been set up by then all the same.
        return m_fault == "prepare";
    }
    int VerifyItems(CProgress&, const CRecorderSelection&, int&, int, int, int) override {
        return 0;
    }
    int NumSessions() override { return 1; }
    CAbstractCDTextInfo* GetCDTextInfo() override { return nullptr; }
    CTransferItem* FirstTransferItem(unsigned int) override { return this; }
    const char* GetMCN() override { return nullptr; }
    void End() override {}

private:
    const char* Name() override { return "faulty"; }
    int Open() override { return 0; }
    // Running dry is no failure here: once m_rest is 0, it still returns 0 and reports a count of
    // 0.
    int Read(void* buffer, unsigned long size, unsigned long* count) override {
        *count = std::min(size, m_rest);
        m_rest -= *count;
        std::fill_n(static_cast<char*>(buffer), *count, 0);
        return 0;
    }
    int Close() override { return 0; }
    CTransferItem* GetNext() override { return nullptr; }
    int SetIndex0Length(unsigned long) override { return 1; }

    // FAULT has to be in the environment, though it may be empty, since a string cannot be built
    // from a null pointer.
    const std::string m_fault = std::getenv("FAULT");
    unsigned long m_rest = 0;
};

}  // namespace

CGenerator* OpenGenerator() { return new CFaultyGenerator; }

}  // namespace vesk
