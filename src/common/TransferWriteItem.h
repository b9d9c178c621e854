#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

#include "vesk/Progress.h"
#include "vesk/Thread.h"
#include "vesk/TransferItem.h"

namespace vesk {

// Joins a host that pulls to a builder that pushes. Open runs Write on a worker thread, and
// WriteToRead copies what Write produces straight into the buffer of the host's pending Read.
//
// The worker uses the derived object, so a derived class closes the item before it frees or
// rebuilds anything that Write reads, also in its destructor.
class CTransferWriteItem : public CTransferItem, public CAbstractRunable, public CDummyProgress {
public:
    // Passes progress on to the host, and names the write item after the item being worked on.
    class CSetName : public CDummyProgress {
    public:
        CSetName(CProgress& progress, CTransferWriteItem& item)
            : m_progress(progress), m_item(item) {}

        int Progressed(long value, long total) override;
        int Progressed(CItem* item) override;

    private:
        CProgress& m_progress;
        CTransferWriteItem& m_item;
    };

    CTransferWriteItem();
    ~CTransferWriteItem() override;

    // The item last worked on. Host thread only; valid until the next call.
    const char* Name() override { return GetName(); }
    // Starts a pass from the first byte. Returns -1, with an error filed, if it cannot.
    int Open() override;
    // Returns -1 once the data has ended or the item is closed, unless reading is dirty.
    int Read(void* buffer, unsigned long size, unsigned long* count) override;
    // Ends the pass wherever it is, waits for the worker, and moves all of the worker's errors into
    // the calling thread's list. A Write that failed by itself has left a fatal one among them.
    // Harmless on an item that is not open.
    int Close() override;
    int DoCaching(CProgress& progress, PFile& cache, long long& bytes, long long limit,
                  int& overflow) override;

    // Dirty reading: after the end of the data, Read delivers zeros.
    virtual void SetDirtyReading(bool dirty) { m_dirtyReading = dirty; }
    // Copies the bytes into the host's pending Read, waiting for further ones as needed.
    // Worker thread only. Returns -1 once the host has closed the item.
    virtual int WriteToRead(unsigned char* bytes, unsigned long length);
    // Produces the track's bytes, in order, through WriteToRead. Returns 0 for success.
    virtual int Write(CProgress* progress) = 0;
    virtual const char* ItemName() { return "CTransferItem"; }
    virtual int RealDoCaching(CProgress& /*progress*/, PFile& /*cache*/, long long& /*bytes*/,
                              long long /*limit*/, int& /*overflow*/) {
        return 1;
    }
    using CDummyProgress::Progressed;
    int Progressed(CItem* item) override;
    int Main() override;
    const char* GetName() const override;

    // Keeps the first 159 characters. Any thread.
    void SetName(const char* name);

protected:
    // Describes the item as a data track of one index.
    void DescribeDataTrack(TRACKMODE mode, std::uint32_t pregap, std::uint32_t sectors);

private:
    using NameText = std::array<char, 160>;

    // The host's pending Read. It is the worker's from m_requestPosted until m_requestDone.
    struct Request {
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        unsigned long filled = 0;
    };

    bool HasThreadObjects() const { return m_thread && m_requestPosted && m_requestDone; }
    void StopWorker();
    int WriteCatchingExceptions();

    // The worker renames the item while the host may be showing the name, so the host gets a copy.
    mutable std::mutex m_nameMutex;
    NameText m_name{};
    mutable NameText m_shownName{};

    std::unique_ptr<CVeskThread> m_thread;
    Request m_request;
    bool m_dirtyReading = false;
    std::atomic<bool> finished = true;  // No pass is running, or it shall stop.
    bool m_haveRequest = false;
    bool m_stoppedByHost = false;  // WriteToRead has told the builder to stop.
    std::unique_ptr<CVeskSemaphore> m_requestPosted;
    std::unique_ptr<CVeskSemaphore> m_requestDone;
};

}  // namespace vesk
