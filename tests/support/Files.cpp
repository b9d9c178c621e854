#include "support/Files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace vesk::test {

namespace fs = std::filesystem;

namespace {

void MakeRemovable(const fs::path& folder) {
    std::error_code ignored;
    chmod(folder.c_str(), S_IRWXU);
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ignored)) {
        if (!entry.is_symlink(ignored) && entry.is_directory(ignored)) MakeRemovable(entry.path());
    }
}

std::string TargetOf(const fs::path& link) {
    char target[PATH_MAX];
    const ssize_t length = readlink(link.c_str(), target, sizeof target);
    if (length < 0) throw std::runtime_error("cannot read the link " + link.string());
    return std::string(target, length);
}

}  // namespace

TempFolder::TempFolder() {
    std::string name = fs::temp_directory_path() / "vesk-test-XXXXXX";
    if (!mkdtemp(name.data())) throw std::runtime_error("cannot make " + name);
    m_path = fs::canonical(name);
}

TempFolder::~TempFolder() {
    MakeRemovable(m_path);
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    Bytes bytes(std::max<std::streamoff>(in.tellg(), 0), '\0');
    if (!in.seekg(0).read(bytes.data(), bytes.size())) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return bytes;
}

void WriteFile(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    if (!out.write(bytes.data(), bytes.size()).flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

Contents ReadFolder(const fs::path& folder) {
    const std::size_t prefix = (folder / "").native().size();
    Contents contents;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().native().substr(prefix);
        if (entry.is_symlink()) {
            contents[name] = LinkTo(TargetOf(entry));
        } else if (entry.is_directory()) {
            contents[name + "/"];
        } else {
            contents[name] = entry.is_regular_file() ? ReadFile(entry) : "";
        }
    }
    return contents;
}

testing::AssertionResult SameContents(const Contents& actual, const Contents& expected) {
    std::vector<std::string> faults;
    for (const auto& [name, bytes] : expected) {
        const auto found = actual.find(name);
        if (found == actual.end()) {
            faults.push_back("missing: " + name);
        } else if (const auto same = SameBytes(found->second, bytes); !same) {
            faults.push_back("different: " + name + ": " + same.message());
        }
    }
    for (const auto& [name, bytes] : actual) {
        if (!expected.contains(name)) faults.push_back("unexpected: " + name);
    }
    if (faults.empty()) return testing::AssertionSuccess();

    constexpr std::size_t kFaultsShown = 12;
    auto failure = testing::AssertionFailure() << faults.size() << " differences";
    for (std::size_t i = 0; i < faults.size() && i < kFaultsShown; ++i) {
        failure << "\n" << faults[i];
    }
    return failure;
}

}  // namespace vesk::test
