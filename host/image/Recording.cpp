/*
 * Turns a compilation into an image by letting the plug-in's generator deliver the sectors and
 * handing them to a background writer. Record makes one CRecordingRun, which first gives the
 * tracks their positions, then passes the total to the layout check, and only after that caches
 * and copies item by item. The first item copied settles the block size of the whole image. A step
 * fails either by giving false, with its reasons in the error list, or by throwing CFailure. The
 * output file is not committed here.
 */
#include "host/image/Recording.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/image/BackgroundWriter.h"
#include "host/image/CacheFile.h"
#include "host/image/Errors.h"
#include "vesk/CdSectors.h"

namespace vesk {
namespace {

// Shows how far a track has come, on a terminal only. The next line of text writes over it.
class CPercentage {
public:
    // Show leaves the cursor at the start of the line, so erasing from there removes the text.
    ~CPercentage() {
        if (m_shown >= 0) std::fputs("\33[K", stderr);
    }

    void Show(std::uint32_t done, std::uint32_t total) {
        // The 64-bit factor keeps the product from overflowing at large sector counts. The total
        // must not be 0, which holds as CopySectors calls this only while sectors remain.
        const int percent = static_cast<int>(100ULL * done / total);
        if (!m_isTerminal || percent == m_shown) return;
        m_shown = percent;
        std::fprintf(stderr, "Writing: %d%%\r", percent);
    }

private:
    const bool m_isTerminal = isatty(STDERR_FILENO);
    int m_shown = -1;
};

struct ItemCloser {
    void operator()(CTransferItem* item) const { item->Close(); }
};

struct GeneratorEnder {
    void operator()(CGenerator* generator) const {
        generator->End();
        delete generator;
    }
};

// The sub-mode that sector `index` of a rewrite item has in its session: the multisession sector is
// plain data, each descriptor ends a record, and the terminator ends a file as well.
unsigned char SubModeOfRewritten(std::uint32_t index, std::uint32_t count) {
    constexpr unsigned char kEndOfRecord = 0x01;
    constexpr unsigned char kData = 0x08;
    constexpr unsigned char kEndOfFile = 0x80;
    // With three sectors this gives 0x08, 0x09 and 0x89.
    return kData | (index > 0 ? kEndOfRecord : 0) | (index + 1 == count ? kEndOfFile : 0);
}

// A step gives false if it has failed. The reasons are then in the thread's error list.
class CRecordingRun {
public:
    CRecordingRun(const CLoadedPlugin& plugin, const ImageOptions& options, COutputFile& output)
        : m_plugin(plugin),
          m_options(options),
          m_writer(output),
          m_generator(plugin.Entry<decltype(OpenGenerator)>("OpenGenerator")()) {}

    bool Run(CCompilation& compilation, const LayoutCheck& check) {
        if (m_generator->Prepare(m_progress, compilation, nullptr, nullptr) != 0) return false;
        std::uint32_t sectors = 0;
        for (CTransferItem* item : Items()) {
            if (!Place(*item, sectors)) return false;
        }
        // The check gets the full length before any item is cached or read, so that it can still
        // stop the run by throwing.
        check(sectors);
        for (CTransferItem* item : Items()) {
            if (!Cache(*item) || !Copy(*item)) return false;
        }
        m_writer.WaitUntilWritten();
        return true;
    }

    const Recording& Result() const { return m_recording; }

private:
    std::vector<CTransferItem*> Items() const {
        std::vector<CTransferItem*> items;
        for (int session = 0; session < m_generator->NumSessions(); ++session) {
            for (CTransferItem* item = m_generator->FirstTransferItem(session); item;
                 item = item->GetNext()) {
                items.push_back(item);
            }
        }
        return items;
    }

    // Puts a track behind those before it, whose sectors `placed` counts.
    bool Place(CTransferItem& item, std::uint32_t& placed) const {
        if (item.IsReWriteTransferItem()) return true;
        // With a session start of 1000 and tracks of 300 and 200 sectors, the positions are 1000
        // and 1300, and `placed` ends at 500.
        item.SetCDPos(m_options.sessionStart + placed);
        TRACKINFO track;
        if (HasFatalError() || item.TrackInfo(&track) != 0) return false;
        placed += track.TrackLengthWithoutIndex0();
        return true;
    }

    bool Cache(CTransferItem& item) {
        if (!m_options.cache || !item.Cached()) return true;
        m_cache = std::make_unique<CCacheFile>();
        long long bytes = 0;
        int overflow = 0;
        if (!item.DoCaching(m_progress, *m_cache, bytes, /*limit=*/0, overflow)) return false;
        // Caching has moved the file position, and the item must read from the first byte.
        if (const int result = m_cache->SetFilePos(PFile::kFromStart, 0)) {
            throw CFailure("cannot rewind the cache file", result);
        }
        item.SetCachePFileForRead(m_cache.get());
        return !HasFatalError();
    }

    bool Copy(CTransferItem& item) {
        TRACKINFO track;
        if (item.TrackInfo(&track) != 0 || item.Open() != 0) return false;
        std::unique_ptr<CTransferItem, ItemCloser> openItem(&item);
        const std::uint32_t sectors = track.TrackLengthWithoutIndex0();
        const int blockSize = CTrackModeInfos::Get(track.mode).blockSize;
        if (m_recording.blockSize == 0) m_recording.blockSize = blockSize;

        const bool isExact = CopySectors(item, sectors, blockSize) && HasEnded(item);
        // Closing comes before the look at the errors, so that what it files counts too. A fatal
        // error then takes precedence over the general message about the sector count.
        openItem.reset();
        if (HasFatalError()) return false;
        if (!isExact) {
            throw CFailure("the plug-in did not deliver the " + std::to_string(sectors) +
                           " sectors that it announced");
        }
        // Rewritten sectors are left out here as in Place, so the result agrees with the total
        // that the check was given.
        if (!item.IsReWriteTransferItem()) m_recording.sectors += sectors;
        return true;
    }

    bool CopySectors(CTransferItem& item, std::uint32_t sectors, int blockSize) {
        const long long outputBlockSize = m_recording.blockSize;
        // Counted in blocks of the image rather than of the item, as MakeBlocksOfRewritten
        // enlarges the sectors within the same buffer.
        const std::uint32_t sectorsPerBuffer = CBackgroundWriter::kBufferSize / outputBlockSize;
        const long long start = item.GetCDPos();
        CPercentage percentage;
        for (std::uint32_t done = 0; done < sectors;) {
            percentage.Show(done, sectors);
            const std::uint32_t count = std::min(sectors - done, sectorsPerBuffer);
            const unsigned long wanted = count * blockSize;
            unsigned char* buffer = m_writer.NextBuffer();
            unsigned long got = 0;
            if (item.Read(buffer, wanted, &got) != 0 || got != wanted) return false;
            if (blockSize != outputBlockSize) MakeBlocksOfRewritten(buffer, count);
            // The offset follows from the position on the medium: with blocks of 2048 bytes,
            // position 16 begins at byte 32768.
            m_writer.Write((start + done) * outputBlockSize, count * outputBlockSize);
            done += count;
        }
        return true;
    }

    // Also lets the builder finish: closing the item would cut it short.
    static bool HasEnded(CTransferItem& item) {
        unsigned char surplus = 0;
        unsigned long got = 0;
        // A failed read counts as the end as well; if it filed a fatal error, Copy finds that
        // after closing the item.
        return item.Read(&surplus, sizeof surplus, &got) != 0 || got == 0;
    }

    // A rewrite item delivers its few sectors plain even on a CD-XA medium. In place, last first.
    void MakeBlocksOfRewritten(unsigned char* buffer, std::uint32_t count) const {
        const auto convert = m_plugin.Entry<decltype(Convert2kToMode2Form1With2336)>(
            "Convert2kToMode2Form1With2336");
        // Blocks are larger than the plain sectors, so going forwards would overwrite the start of
        // sector 1 with block 0 before it was converted.
        for (std::uint32_t index = count; index-- > 0;) {
            const unsigned char subMode = SubModeOfRewritten(index, count);
            const unsigned char subHeader[] = {0, 0, subMode, 0, 0, 0, subMode, 0};
            convert(buffer + index * kSectorSize, buffer + index * kMode2BlockSize, subHeader);
        }
    }

    const CLoadedPlugin& m_plugin;
    const ImageOptions& m_options;
    CBackgroundWriter m_writer;
    CDummyProgress m_progress;
    std::unique_ptr<PFile> m_cache;
    // Declared after the cache file and thus destroyed before it, as an item may still hold the
    // plain pointer that Cache gave it.
    std::unique_ptr<CGenerator, GeneratorEnder> m_generator;
    Recording m_recording;
};

}  // namespace

std::optional<Recording> Record(const CLoadedPlugin& plugin, CCompilation& compilation,
                                const ImageOptions& options, const LayoutCheck& check,
                                COutputFile& output) {
    CRecordingRun run(plugin, options, output);
    const bool isComplete = run.Run(compilation, check);
    // Comes before the look at isComplete, so filed errors can deny a result even to a run that
    // went through.
    if (!PrintFiledErrors()) return std::nullopt;
    if (!isComplete) throw CFailure("the plug-in has failed without giving a reason");
    return run.Result();
}

}  // namespace vesk
