// Reading ISO 9660 images with programs that we did not write. Each function throws if the reader
// fails, with what it said.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string_view>

#include "support/Bytes.h"
#include "support/Files.h"

namespace vesk::test {

enum class IsoReader { kBsdtar, kXorriso };
inline constexpr IsoReader kIsoReaders[] = {IsoReader::kBsdtar, IsoReader::kXorriso};

// The names that a reader goes by. In the last two they come without their version, and a link is
// an empty file. The first lets the reader choose, as it does for its users.
enum class IsoView { kRockRidge, kJoliet, kPlain };

std::ostream& operator<<(std::ostream& out, IsoReader reader);
std::ostream& operator<<(std::ostream& out, IsoView view);

// Extracts into a new folder, with modes and dates. `medium` has the session at `sessionStart`, and
// is not changed. A session that does not start at 0 has to count its size from sector 0.
void ExtractIso(IsoReader reader, IsoView view, const std::filesystem::path& medium,
                const std::filesystem::path& folder, std::uint32_t sessionStart = 0);

// What the reader extracts from such a file.
Contents ReadIsoFile(IsoReader reader, IsoView view, const std::filesystem::path& medium,
                     std::uint32_t sessionStart = 0);
// The same for the bytes of a track that was made for `sessionStart`.
Contents ReadIso(IsoReader reader, IsoView view, std::string_view track,
                 std::uint32_t sessionStart = 0);

// How the two below show a folder: its mode as `ls -l` gives it, its owner and its group, such as
// "drwxr-xr-x 0 50".
using ShownFolder = std::string;

// What `isoinfo -R -l` shows of the "." and ".." records of each folder, by their paths, such as
// "/." and "/a/..". It leaves the bits above 0777 out of the mode.
std::map<std::string, ShownFolder> DotsShownByIsoinfo(const std::filesystem::path& medium);
// What xorriso shows of the root.
ShownFolder RootShownByXorriso(const std::filesystem::path& medium);

// The 2048 bytes of user data of each of a CD-XA track's 2336-byte blocks.
Bytes UserDataOf(std::string_view xaTrack);

}  // namespace vesk::test
