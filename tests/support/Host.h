// Driving generators and their items as a host does.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/Bytes.h"
#include "vesk/Compilation.h"
#include "vesk/Generator.h"

namespace vesk::test {

// A plug-in of this build, loaded for as long as the object lives.
class Plugin {
public:
    // "fatfs" for libfatfs. Throws if it cannot be loaded.
    explicit Plugin(const std::string& name);
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;
    ~Plugin();

    // Null if the library does not export it.
    void* Symbol(const char* name) const;
    // Must be destroyed before the plug-in is.
    std::unique_ptr<CGenerator> OpenGenerator() const;

private:
    void* m_library;
};

struct Track {
    // Whether exactly the announced sectors came.
    bool IsComplete() const;

    TRACKINFO info;
    Bytes bytes;
};

// Opens the item, reads until its data ends, taking the sizes in turn, and closes it. Its errors
// stay in the calling thread's list.
Track ReadTrack(CTransferItem& item, const std::vector<unsigned long>& readSizes = {1 << 16});

// The items from `first` on. Throws if the chain is a loop.
std::vector<CTransferItem*> ChainOf(CTransferItem* first);
std::vector<Track> ReadChain(CTransferItem* first);

// Prepare without progress, transfer or settings.
int Prepare(CGenerator& generator, CCompilation& compilation);

// The data track of a prepared generator. Throws unless it is complete and no fatal error has been
// filed, and empties the error list.
Bytes ReadImage(CGenerator& generator);
// Prepare, which has to succeed, ReadImage and End.
Bytes MakeImage(CGenerator& generator, CCompilation& compilation);

// Notes the phases: each start as its number, each end as 0.
struct PhaseRecorder : CDummyProgress {
    void StartPhase(tag_Phase_t phase) override { phases.push_back(phase); }
    void EndPhase() override { phases.push_back(0); }

    std::vector<int> phases;
};

}  // namespace vesk::test
