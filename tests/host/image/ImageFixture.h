#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/Command.h"
#include "support/Files.h"

namespace vesk::test {

using Words = std::vector<std::string>;

inline Words operator+(Words left, const Words& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// An empty SOURCE, and a folder of its own for OUTPUT.
class ImageFixture : public testing::Test {
protected:
    ImageFixture() {
        std::filesystem::create_directory(source);
        std::filesystem::create_directory(output.parent_path());
    }

    // `job` is the format and its options.
    Words ImageCommand(const Words& job) const {
        return BuiltProgram("veskhost", Words{"image"} + job + Words{source, output});
    }

    TempFolder folder;
    std::filesystem::path source = folder / "My Source";
    std::filesystem::path output = folder / "out/image";
};

}  // namespace vesk::test
