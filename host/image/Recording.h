#pragma once

#include <cstdint>
#include <optional>

#include "host/Program.h"
#include "host/image/ImageCommand.h"
#include "host/image/OutputFile.h"
#include "vesk/Compilation.h"

namespace vesk {

struct Recording {
    std::uint32_t sectors = 0;  // Of all tracks together.
    int blockSize = 0;          // The bytes that the output holds for each sector.
};

// Has the plug-in's generator lay the compilation out, and writes each of its items at its own
// sector of the output. If that fails, the reasons have been printed or are thrown as CFailure.
std::optional<Recording> Record(const CLoadedPlugin& plugin, CCompilation& compilation,
                                const ImageOptions& options, COutputFile& output);

}  // namespace vesk
