#pragma once

#include <cstdint>
#include <functional>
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

// Looks at the layout once every item has its place and before anything is written. It is given the
// sectors of all tracks together, and throws CFailure to stop.
using LayoutCheck = std::function<void(std::uint32_t sectors)>;

// Has the plug-in's generator lay the compilation out, and writes each of its items at its own
// sector of the output. If that fails, the reasons have been printed or are thrown as CFailure.
std::optional<Recording> Record(const CLoadedPlugin& plugin, CCompilation& compilation,
                                const ImageOptions& options, const LayoutCheck& check,
                                COutputFile& output);

}  // namespace vesk
