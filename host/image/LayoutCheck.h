// What veskhost makes of a prepared layout before it writes a byte of it.
#pragma once

#include <cstdint>

#include "host/image/FolderCompilation.h"
#include "host/image/ImageCommand.h"

namespace vesk {

// `sectors` is the length of the session. Throws CFailure if the next session, as the options
// announce it, would start within this one. Warns of a volume whose allocation blocks make it far
// larger than its files; a boot image is counted apart, as it lies beside them.
void CheckLayout(const ImageOptions& options, CFolderCompilation& compilation,
                 std::uint32_t sectors);

}  // namespace vesk
