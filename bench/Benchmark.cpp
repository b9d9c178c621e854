// vesk_bench VESKHOST FOLDER: times `veskhost image` against `tar -cf` on trees that it makes in
// the folder, and prints the table.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace vesk {
namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 9;
constexpr int kKiB = 1024;
constexpr int kMiB = 1024 * kKiB;

struct Job {
    const char* format;
    const char* option = nullptr;
};

struct Tree {
    const char* title;
    int files;
    int filesToAFolder;
    const char* namePrefix;
    const char* extension;
    int leastSize;
    int mostSize;
    std::vector<Job> jobs = {{"hybrid"}, {"hfs"}, {"fat"}};
};

struct Cost {
    double seconds;
    double peakMiB;
};

void WriteFile(const fs::path& path, int size, std::mt19937& random) {
    std::vector<std::mt19937::result_type> piece(kKiB);
    const int pieceSize = piece.size() * sizeof piece[0];
    std::ranges::generate(piece, std::ref(random));
    std::ofstream file(path, std::ios::binary);
    for (int rest = size; rest > 0; rest -= pieceSize) {
        file.write(reinterpret_cast<const char*>(piece.data()), std::min(rest, pieceSize));
    }
    if (!file.flush()) throw std::runtime_error("cannot write " + path.string());
}

// Adds the files from number `first` up to number `end`.
void AddFiles(const Tree& tree, const fs::path& root, int first, int end) {
    std::mt19937 random(first);
    std::uniform_int_distribution<int> sizes(tree.leastSize, tree.mostSize);
    for (int number = first; number < end; ++number) {
        const fs::path folder = root / ("folder" + std::to_string(number / tree.filesToAFolder));
        char name[64];
        std::snprintf(name, sizeof name, "%s%05d%s", tree.namePrefix, number, tree.extension);
        fs::create_directories(folder);
        WriteFile(folder / name, sizes(random), random);
    }
}

// Runs a command that writes `output`, and deletes that outside the time taken.
Cost Measure(std::vector<const char*> command, const fs::path& output) {
    command.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    int status = posix_spawnp(&child, command[0], &files, nullptr,
                              const_cast<char* const*>(command.data()), environ);
    rusage usage = {};
    if (status == 0) wait4(child, &status, 0, &usage);
    const std::chrono::duration<double> time = std::chrono::steady_clock::now() - start;

    posix_spawn_file_actions_destroy(&files);
    if (status != 0) throw std::runtime_error(command[0] + std::string(" has failed"));
    fs::remove(output);
    return {time.count(), static_cast<double>(usage.ru_maxrss) / kKiB};
}

double Median(std::vector<double> values) {
    std::ranges::sort(values);
    return values[values.size() / 2];
}

class CBenchmark {
public:
    CBenchmark(const char* veskhost, const fs::path& folder)
        : m_veskhost(veskhost),
          m_whole(folder / "whole"),
          m_half(folder / "half"),
          m_output(folder / "output") {}

    // Twice the files is taken from half the tree to the whole one: doubling these trees would pass
    // what HFS and FAT16 hold.
    void Run(const Tree& tree) {
        AddFiles(tree, m_half, 0, tree.files / 2);
        fs::copy(m_half, m_whole,
                 fs::copy_options::recursive | fs::copy_options::create_hard_links);
        AddFiles(tree, m_whole, tree.files / 2, tree.files);
        for (const Job& job : tree.jobs) PrintRow(tree, job);
        fs::remove_all(m_half);
        fs::remove_all(m_whole);
    }

private:
    // The commands take turns, so that the machine's other work slows them alike.
    void PrintRow(const Tree& tree, const Job& job) const {
        std::vector<double> seconds;
        std::vector<double> againstTar;
        std::vector<double> againstHalf;
        double peakMiB = 0;
        for (int round = 0; round < kRounds; ++round) {
            const Cost tar = Tar();
            const Cost whole = Image(job, m_whole);
            const Cost half = Image(job, m_half);
            seconds.push_back(whole.seconds);
            againstTar.push_back(whole.seconds / tar.seconds);
            againstHalf.push_back(whole.seconds / half.seconds);
            peakMiB = std::max(peakMiB, whole.peakMiB);
        }
        const std::string name = job.format + (job.option ? " " + std::string(job.option) : "");
        std::printf("| %-28s | %-11s | %5.2f s | %11.2f | %7.1f MiB | %15.2f |\n", tree.title,
                    name.c_str(), Median(seconds), Median(againstTar), peakMiB,
                    Median(againstHalf));
        std::fflush(stdout);
    }

    Cost Tar() const {
        return Measure({"tar", "-cf", m_output.c_str(), "-C", m_whole.c_str(), "."}, m_output);
    }
    Cost Image(const Job& job, const fs::path& source) const {
        return Measure(
            {m_veskhost, "image", job.format, source.c_str(), m_output.c_str(), job.option},
            m_output);
    }

    const char* m_veskhost;
    fs::path m_whole;
    fs::path m_half;
    fs::path m_output;
};

void PrintTable(const char* veskhost, const fs::path& folder) {
    const Tree trees[] = {
        {"64 files of 16 MiB",
         64,
         64,
         "video",
         ".bin",
         16 * kMiB,
         16 * kMiB,
         {{"hybrid"}, {"hfs"}, {"fat"}, {"hybrid", "--xa"}}},
        {"20,000 small files", 20000, 100, "file", ".txt", 1, 4 * kKiB},
        {"10,000 files in one folder", 10000, 10000, "holiday_photo_", ".jpg", 1, 4 * kKiB},
    };
    std::puts(
        "| tree                         | image       |    time | against tar | peak memory |"
        " twice the files |\n"
        "|------------------------------|-------------|--------:|------------:|------------:|"
        "----------------:|");
    CBenchmark benchmark(veskhost, folder);
    for (const Tree& tree : trees) benchmark.Run(tree);
}

}  // namespace
}  // namespace vesk

int main(int argc, char** argv) {
    try {
        if (argc != 3) throw std::runtime_error("usage: vesk_bench VESKHOST FOLDER");
        vesk::PrintTable(argv[1], argv[2]);
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "vesk_bench: %s\n", failure.what());
        return 1;
    }
}
