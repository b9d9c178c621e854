/*
 * Plays the host's part for a generator that comes from a shared library: prepares it, drains its
 * transfer items and ends it. The readers build on one another: ReadTrack empties one item,
 * ReadChain does so along a linked list, ReadImage picks the item of the last session, and
 * MakeImage puts Prepare and End around that. Filed errors travel apart from return values, so a
 * failing read merely shortens a track until ThrowIfFailed collects them.
 */
#include "support/Host.h"

#include <dlfcn.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "support/Command.h"
#include "support/Errors.h"

namespace vesk::test {
namespace {

// Widened before the product, which would wrap in 32 bits: 2,097,152 blocks of 2048 bytes are
// already 2^32.
std::uint64_t AnnouncedBytes(const TRACKINFO& info) {
    return std::uint64_t{info.TrackLengthWithoutIndex0()} *
           CTrackModeInfos::Get(info.mode).blockSize;
}

// Throws `problem`, if there is one, and the fatal errors, if there are any.
void ThrowIfFailed(const std::string& problem) {
    // With `ate` the errors follow the problem instead of overwriting it.
    std::ostringstream message(problem, std::ios::ate);
    for (const FiledError& error : TakeFatalErrors()) message << "\n" << error;
    if (!message.str().empty()) throw std::runtime_error(message.str());
}

}  // namespace

Plugin::Plugin(const std::string& name)
    : m_library(dlopen(BuiltFile("lib/lib" + name + ".so").c_str(), RTLD_NOW)) {
    if (!m_library) throw std::runtime_error(dlerror());
}

Plugin::~Plugin() { dlclose(m_library); }

void* Plugin::Symbol(const char* name) const { return dlsym(m_library, name); }

std::unique_ptr<CGenerator> Plugin::OpenGenerator() const {
    // The type comes from the declaration in the header, so the cast follows any change of the
    // signature.
    auto* entry = reinterpret_cast<decltype(&vesk::OpenGenerator)>(Symbol("OpenGenerator"));
    if (!entry) throw std::runtime_error("the library has no OpenGenerator");
    return std::unique_ptr<CGenerator>(entry());
}

bool Track::IsComplete() const { return bytes.size() == AnnouncedBytes(info); }

Track ReadTrack(CTransferItem& item, const std::vector<unsigned long>& readSizes) {
    Track track;
    if (item.TrackInfo(&track.info) != 0 || item.Open() != 0) {
        throw std::runtime_error("the item cannot be opened");
    }
    // Not zeros, so that bytes which are counted but never stored show.
    Bytes buffer(std::ranges::max(readSizes), '\xA5');
    // The sizes go round: {1, 2048} reads 1, 2048, 1 and so on. A failing read ends the loop as
    // the end of the data does, and its count is dropped.
    for (std::size_t turn = 0;; ++turn) {
        const unsigned long size = readSizes[turn % readSizes.size()];
        unsigned long count = 0;
        if (item.Read(buffer.data(), size, &count) != 0) break;
        track.bytes.append(buffer, 0, count);
        if (count < size) break;
    }
    if (item.Close() != 0) throw std::runtime_error("the item cannot be closed");
    return track;
}

std::vector<CTransferItem*> ChainOf(CTransferItem* first) {
    std::vector<CTransferItem*> chain;
    for (CTransferItem* item = first; item; item = item->GetNext()) {
        // Without this check a loop would keep GetNext going forever.
        if (std::ranges::count(chain, item) > 0) throw std::runtime_error("the chain is a loop");
        chain.push_back(item);
    }
    return chain;
}

std::vector<Track> ReadChain(CTransferItem* first) {
    std::vector<Track> tracks;
    for (CTransferItem* item : ChainOf(first)) tracks.push_back(ReadTrack(*item));
    return tracks;
}

int Prepare(CGenerator& generator, CCompilation& compilation) {
    // An item may keep the progress object until it is ended.
    static CDummyProgress progress;
    return generator.Prepare(progress, compilation, nullptr, nullptr);
}

Bytes ReadImage(CGenerator& generator) {
    Track track = ReadTrack(*generator.FirstTransferItem(generator.NumSessions() - 1));
    ThrowIfFailed(track.IsComplete() ? ""
                                     : std::to_string(track.bytes.size()) + " bytes came of " +
                                           std::to_string(AnnouncedBytes(track.info)));
    // A member of a local is not moved on return by itself, and an image can be large.
    return std::move(track.bytes);
}

Bytes MakeImage(CGenerator& generator, CCompilation& compilation) {
    if (const int result = Prepare(generator, compilation)) {
        // The problem is not empty, so this call does not return.
        ThrowIfFailed("Prepare returned " + std::to_string(result));
    }
    Bytes image = ReadImage(generator);
    generator.End();
    return image;
}

}  // namespace vesk::test
