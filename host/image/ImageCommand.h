// veskhost image: turns a folder into an image with one of the generator plug-ins.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/Program.h"

namespace vesk {

enum class ImageFormat { kHybrid, kHFS, kFAT };
enum class BootMedia { kNone, kFloppy, kDisk };

struct ImageOptions {
    ImageFormat format = ImageFormat::kHybrid;
    std::string source;
    std::string output;
    std::optional<std::string> label;  // SOURCE's name if there is none.

    bool sectorAligned = false;

    bool noJoliet = false;
    bool noRockRidge = false;
    bool iso1999 = false;
    bool xa = false;
    bool cache = false;
    std::optional<std::string> bootFile;
    BootMedia bootMedia = BootMedia::kNone;
    std::optional<std::string> bootMessage;
    std::uint32_t sessionStart = 0;
    std::uint32_t nextWritable = 0;  // 0 for a medium with real sessions.

    bool HasRockRidge() const { return format == ImageFormat::kHybrid && !noRockRidge; }
};

// Once in a process: it takes over the signals and the time zone. May throw CFailure.
ExitStatus MakeImage(const ImageOptions& options);

}  // namespace vesk
