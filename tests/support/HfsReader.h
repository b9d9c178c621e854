// Reading HFS volumes back with hfsutils.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/Command.h"
#include "support/Files.h"

namespace vesk::test {

struct MacFile {
    Bytes data;
    Bytes resource;
    std::string type;  // Four characters each.
    std::string creator;
};

// Mounts a copy of a volume. Paths are those of Contents, with a '/' within a name shown as ':'.
// Everything throws if hfsutils complains.
class HfsReader {
public:
    explicit HfsReader(std::string_view volume);
    // For a volume that is too large for memory: `store` writes it to the given path.
    explicit HfsReader(const std::function<void(const std::filesystem::path&)>& store);

    // Every folder and file below `folder`, such as "a/", invisible ones too; each folder's in the
    // order of the catalog.
    std::vector<std::string> List(const std::string& folder = "") const;
    // Each file is looked up by its name, so one that is listed but out of reach fails.
    std::map<std::string, MacFile> Files(const std::string& folder = "") const {
        return Copy(List(folder));
    }
    // The folders and the data forks.
    Contents GetContents() const;

    // Any other command of hfsutils on this volume.
    std::string Run(std::vector<std::string> command) const;

private:
    std::map<std::string, MacFile> Copy(const std::vector<std::string>& paths) const;

    TempFolder m_home;
};

inline Contents ReadHfs(std::string_view volume) { return HfsReader(volume).GetContents(); }

// The Apple_HFS partition of an image of 2048-byte sectors that begins with a partition map.
// Throws if there is none, or if it reaches beyond the image.
std::string_view HfsPartitionOf(std::string_view image);

}  // namespace vesk::test
