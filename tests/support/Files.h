#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "support/Bytes.h"

namespace vesk::test {

// A new folder that goes away with everything in it, read-only folders included.
class TempFolder {
public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Both throw if they fail. Writing makes the folders on the way.
Bytes ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

// What a tree holds, by path from its root: "a/" for a folder, "a/b" with its bytes for a file, and
// for a symbolic link the text of LinkTo.
using Contents = std::map<std::string, Bytes>;

inline Bytes LinkTo(const std::string& target) { return "-> " + target; }

Contents ReadFolder(const std::filesystem::path& folder);

// Names the first few entries that are missing, unexpected or different.
testing::AssertionResult SameContents(const Contents& actual, const Contents& expected);

}  // namespace vesk::test
