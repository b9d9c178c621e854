// Reading FAT images with programs that we did not write. Each function throws if a reader fails or
// has a remark, with what it said.
//
// Where the readers fall short although the image is right:
// - Both refuse a volume without a cluster, which has no folder and only empty files.
// - mtools gives '_' for each half of a character beyond the Basic Multilingual Plane, and cannot
//   extract a name of more than 255 bytes in UTF-8 (it may crash).
// - 7-Zip remarks on the zeros that pad the track behind the volume.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "support/Files.h"

namespace vesk::test {

// Checks the volume with fsck.fat. One remark is let pass: that the boot sector's fixed label is
// not the root's.
void CheckFatFile(const std::filesystem::path& medium);
void CheckFat(std::string_view image);

// Extracts with mtools into a new folder, with dates.
void ExtractFat(const std::filesystem::path& medium, const std::filesystem::path& folder);

// What mtools extracts from a volume that has passed the check.
Contents ReadFatFile(const std::filesystem::path& medium);
Contents ReadFat(std::string_view image);

// The paths that 7-Zip lists, as Contents has them. It lets pass a remark on less than a sector of
// data behind the volume, which the track's padding is.
std::set<std::string> ListFatWith7Zip(std::string_view image);

}  // namespace vesk::test
