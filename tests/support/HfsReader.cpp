#include "support/HfsReader.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <stdexcept>

namespace vesk::test {

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kSmallestMountable = 800 * 1024;
constexpr std::size_t kMostNamesPerRun = 2000;

// Undoes the backslashes of hls -Q.
std::string Unescape(std::string_view text) {
    static const std::map<char, char> kLetters{
        {'n', '\n'}, {'b', '\b'}, {'r', '\r'}, {'t', '\t'}, {'f', '\f'}};
    std::string name;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            name += text[i];
        } else if (std::isdigit(text[++i])) {
            name += static_cast<char>(std::stoi(std::string(text.substr(i, 3)), nullptr, 8));
            i += 2;
        } else {
            name += kLetters.contains(text[i]) ? kLetters.at(text[i]) : text[i];
        }
    }
    return name;
}

char SwapSeparator(char c) { return c == '/' ? ':' : c == ':' ? '/' : c; }

// The path as hfsutils takes it, with nothing left that it would expand.
std::string HfsPathOf(const std::string& path) {
    std::string quoted = ":";
    for (const char c : path) {
        if (std::string_view("*?[]{}\\").find(c) != std::string_view::npos) quoted += '\\';
        quoted += SwapSeparator(c);
    }
    return quoted;
}

std::string NameIn(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Names that hcopy might store under one name of its own have the same outline.
std::string OutlineOf(std::string name) {
    std::ranges::replace_if(
        name, [](char c) { return c == ' ' || c == ':' || c == '-'; }, '_');
    return name;
}

// MacBinary II: a header of 128 bytes, then both forks, each padded to a multiple of that.
std::pair<std::string, MacFile> ParseMacBinary(const Bytes& bytes) {
    constexpr std::size_t kPiece = 128;
    const std::size_t dataLength = BigEndianAt(bytes, 83, 4);
    const std::size_t resourceStart = kPiece + (dataLength + kPiece - 1) / kPiece * kPiece;
    std::string name = bytes.substr(2, bytes.at(1));
    std::ranges::transform(name, name.begin(), SwapSeparator);
    return {
        name,
        {bytes.substr(kPiece, dataLength), bytes.substr(resourceStart, BigEndianAt(bytes, 87, 4)),
         bytes.substr(65, 4), bytes.substr(69, 4)}};
}

}  // namespace

HfsReader::HfsReader(std::string_view volume)
    : HfsReader([&](const fs::path& path) { WriteFile(path, volume); }) {}

HfsReader::HfsReader(const std::function<void(const fs::path&)>& store) {
    const fs::path path = m_home / "volume";
    store(path);
    fs::resize_file(path, std::max(fs::file_size(path), kSmallestMountable));
    Run({"hmount", path, "0"});
}

std::string HfsReader::Run(std::vector<std::string> command) const {
    const std::string program = command.front();
    command.insert(command.begin(), {"env", "HOME=" + m_home.Path().string(), "LC_ALL=C"});
    const CommandResult result = RunCommand(command);
    if (result.status != 0 || !result.err.empty()) {
        throw std::runtime_error(program + " ended with " + std::to_string(result.status) + ":\n" +
                                 result.err.substr(0, 4000));
    }
    return result.out;
}

// hls heads each folder with its path unquoted, which may hold any character. So the folders are
// named to it, many at a time, and told apart by their order.
std::vector<std::string> HfsReader::List(const std::string& top) const {
    std::vector<std::string> paths;
    std::vector<std::string> folders{top};
    for (std::size_t next = 0; next < folders.size();) {
        std::vector<std::string> command{"hls", "-1aUQF"};
        const std::size_t end = std::min(folders.size(), next + kMostNamesPerRun);
        for (std::size_t i = next; i < end; ++i) command.push_back(HfsPathOf(folders[i]));
        const bool hasHeadings = end - next > 1;

        std::istringstream listing(Run(command));
        for (; next < end; ++next) {
            const std::string folder = folders[next];
            std::string line;
            for (auto lines = hasHeadings ? 1 + std::ranges::count(folder, '\n') : 0;
                 lines-- > 0;) {
                std::getline(listing, line);
            }
            while (std::getline(listing, line) && !line.empty()) {
                const std::size_t first = line.find('"') + 1;
                std::string name = Unescape(line.substr(first, line.rfind('"') - first));
                std::ranges::transform(name, name.begin(), SwapSeparator);
                paths.push_back(folder + name + (line.back() == ':' ? "/" : ""));
                if (line.back() == ':') folders.push_back(paths.back());
            }
        }
    }
    return paths;
}

std::map<std::string, MacFile> HfsReader::Copy(const std::vector<std::string>& paths) const {
    // One run of hcopy fills one folder, so the n-th file of each outline goes into run n.
    std::vector<std::map<std::string, std::string>> runs;  // From names to paths.
    std::map<std::string, std::size_t> nextRun;
    for (const std::string& path : paths) {
        if (path.ends_with('/')) continue;
        std::size_t& run = nextRun[OutlineOf(NameIn(path))];
        while (run < runs.size() && runs[run].size() == kMostNamesPerRun) ++run;
        if (run == runs.size()) runs.emplace_back();
        runs[run++][NameIn(path)] = path;
    }

    std::map<std::string, MacFile> files;
    for (const auto& run : runs) {
        const TempFolder target;
        std::vector<std::string> command{"hcopy", "-m"};
        for (const auto& [name, path] : run) command.push_back(HfsPathOf(path));
        command.push_back(target.Path());
        Run(command);
        for (const fs::directory_entry& copied : fs::directory_iterator(target.Path())) {
            auto [name, file] = ParseMacBinary(ReadFile(copied));
            files[run.at(name)] = std::move(file);
        }
    }
    const auto isFile = [](const std::string& path) { return !path.ends_with('/'); };
    if (std::ssize(files) != std::ranges::count_if(paths, isFile)) {
        throw std::runtime_error("not every file that is listed can be reached by its name");
    }
    return files;
}

Contents HfsReader::GetContents() const {
    const std::vector<std::string> paths = List();
    Contents contents;
    for (const std::string& path : paths) contents[path];
    for (auto& [path, file] : Copy(paths)) contents[path] = std::move(file.data);
    return contents;
}

std::string_view HfsPartitionOf(std::string_view image) {
    constexpr std::size_t kBlock = 512;
    for (std::size_t at = kBlock; image.starts_with("ER") && image.substr(at).starts_with("PM");
         at += kBlock) {
        if (!image.substr(at + 48).starts_with("Apple_HFS")) continue;
        const std::uint64_t start = BigEndianAt(image, at + 8, 4) * kBlock;
        const std::uint64_t size = BigEndianAt(image, at + 12, 4) * kBlock;
        if (start + size > image.size()) throw std::runtime_error("the HFS partition is cut short");
        return image.substr(start, size);
    }
    throw std::runtime_error("the image has no HFS partition");
}

}  // namespace vesk::test
