// Random folders through veskhost and each generator library: readers that we did not write must
// give every file back. No tree here passes a limit of a format, so none may be refused.
//
// VESK_SEEDS=1000 in the environment runs that many trees in place of a few.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <random>
#include <set>

#include "support/Command.h"
#include "support/FatReader.h"
#include "support/HfsReader.h"
#include "support/IsoReaders.h"
#include "vesk/TrackInfo.h"

namespace vesk::test {
namespace {

namespace fs = std::filesystem;

// Every random choice of a test comes from one engine, so a seed repeats its tree and options. An
// added, removed or moved call changes all the draws after it.
class Dice {
public:
    explicit Dice(int seed) : m_engine(seed) {}

    // Gives 0 to limit - 1. The limit must not be 0, as it is the divisor.
    int Below(std::size_t limit) { return m_engine() % limit; }
    bool OneIn(int cases) { return Below(cases) == 0; }
    template <typename T>
    T OneOf(std::initializer_list<T> choices) {
        // A value listed twice is twice as likely.
        return choices.begin()[Below(choices.size())];
    }

private:
    std::mt19937 m_engine;
};

class TreeMaker {
public:
    // mtools can store no name whose long name takes more than 255 bytes in UTF-8, and gives all
    // characters beyond the Basic Multilingual Plane the same stand-in.
    TreeMaker(Dice& dice, bool forMtools) : m_dice(dice), m_forMtools(forMtools) {}

    void Fill(const fs::path& root) {
        // A FAT volume without a cluster is more than its readers can take.
        WriteFile(root / "first", "x");
        // Both lists start with the root, so there is always a folder to choose and the root gets
        // a date as well.
        m_folders = m_paths = {root};
        // Counts attempts, not entries, since AddEntry may give up. With 40 listed twice, two
        // trees in five make 40 attempts.
        for (int left = m_dice.OneOf({0, 5, 40, 40, 250}); left > 0; --left) AddEntry();
        // Dates come last because creating an entry changes the modification time of its folder.
        for (const fs::path& path : m_paths) SetDate(path);
    }

private:
    void AddEntry() {
        // bsdtar gives up on Joliet paths of 512 characters.
        const std::size_t longestPath = m_folders.front().native().size() + 480;
        // Half of the time in the latest folder, which makes the tree deep.
        const fs::path& folder =
            m_dice.OneIn(2) ? m_folders.back() : m_folders[m_dice.Below(m_folders.size())];
        const fs::path path = folder / Name();
        // Looks at the link itself, so a link without a target also counts as taken. Names such as
        // "." and ".." exist already and are dropped here too.
        if (path.native().size() > longestPath || fs::exists(fs::symlink_status(path))) return;

        // One entry in six becomes a folder, a tenth of the rest (one in twelve) a link, and the
        // remaining three quarters are files.
        if (m_dice.OneIn(6)) {
            fs::create_directory(path);
            // This may move the elements of m_folders and leave the reference "folder" dangling,
            // so only "path" is used from here on.
            m_folders.push_back(path);
        } else if (m_dice.OneIn(10)) {
            fs::create_symlink(LinkTarget(), path);
        } else {
            WriteFile(path, RandomBytes(Size(), ++m_files));
        }
        m_paths.push_back(path);
    }

    void SetDate(const fs::path& path) {
        // Seconds since 1970, from well before that year to a value that does not fit in 32 bits.
        const std::time_t date = m_dice.OneOf<std::time_t>(
            {-2'100'000'000, -1, 0, 315'532'799, 1'100'000'000, 2'212'122'496, 7'000'000'000});
        const timespec times[] = {{date, 0}, {date, 0}};
        // Sets the date of a link and not of its target, which may not exist.
        utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }

    std::size_t Size() {
        if (m_dice.OneIn(3)) return m_dice.Below(300);
        const int unit = m_dice.OneIn(40) ? m_dice.OneOf({65536, 524288, 3 << 20})
                                          : m_dice.OneOf({512, 2048, 4096, 8192});
        // Lands one byte below, on or above a multiple of the unit: 2048 can give 0, 1, 2047,
        // 2048, 2049, 4095, 4096 or 4097. The max is for 0 * unit + 0 - 1.
        return std::max(0, unit * m_dice.Below(3) + m_dice.Below(3) - 1);
    }

    // The target is made up and need not exist. It is never empty, because Name gives at least one
    // byte.
    std::string LinkTarget() {
        std::string target = m_dice.OneOf({"", "/", "./", "../../"});
        for (int steps = m_dice.Below(3); steps > 0; --steps) target += Name() + "/";
        return target + Name();
    }

    std::string Name() {
        // Lengths count bytes, not characters, up to the 255 that Linux allows in a name.
        const std::size_t length = m_dice.OneOf({1, 3, 8, 12, 13, 30, 31, 32, 64, 65, 130, 255});
        switch (m_dice.Below(6)) {
            case 0:
                return Repeated({"a", "A", "b", ".", " ", "~", "1", "_", "`", ":", ";", "-"},
                                length);
            case 1:
                return Repeated({"é", "É", "ß", "日", "好", "Ω", "ω", "e", "."},
                                length - length / 50);
            case 2:
                // The number in front keeps names distinct for a reader that cannot tell the emoji
                // apart. At a length of 255 the rest takes at most 243 bytes, which leaves 12 for
                // the digits.
                return std::to_string(++m_files) + Repeated({"😀", "x"}, length - length / 20);
            case 3:
                return AnyBytes(m_forMtools ? std::min<std::size_t>(length, 120) : length);
            case 4:
                return m_dice.OneOf({"readme.txt", "README.TXT", "LONGFI~1.TXT", "longfile.txt"});
            default:
                return "LongFileName, alike in more than its first thirty-one bytes " +
                       std::to_string(m_dice.Below(100)) + ".txt";
        }
    }

    std::string Repeated(std::initializer_list<const char*> pieces, std::size_t length) {
        std::string name = m_dice.OneOf(pieces);
        // Pieces are added whole, so no UTF-8 character is cut. With three-byte pieces and a
        // length of 8 the name ends at 6 bytes. The first piece is kept even if it is longer than
        // the length.
        for (std::string piece; (name + (piece = m_dice.OneOf(pieces))).size() <= length;) {
            name += piece;
        }
        return name;
    }

    std::string AnyBytes(std::size_t length) {
        std::string name;
        while (name.size() < length) {
            // Zero bytes and slashes are the only ones a Linux name cannot hold. They are drawn
            // again, so the name still reaches its full length.
            if (const char byte = m_dice.Below(256); byte != '\0' && byte != '/') name += byte;
        }
        return name;
    }

    Dice& m_dice;
    bool m_forMtools;
    std::vector<fs::path> m_folders;
    std::vector<fs::path> m_paths;
    // Serves both as the seed of file contents and as the number in names. It only rises, so no
    // two files share a seed.
    int m_files = 0;
};

// What a folder holds, whatever its entries are called.
std::string ShapeOf(const Contents& contents, const std::string& folder = "") {
    // A multiset, so that equal children each count, and sorted, so that the order of names has no
    // effect.
    std::multiset<std::string> children;
    // Paths are sorted and folders end in a slash, so all that lies in a folder follows it
    // directly. Below "a/", "a/b" is a file, "a/c/" a folder, and "a/c/d" is left to the recursive
    // call.
    for (auto entry = contents.upper_bound(folder);
         entry != contents.end() && entry->first.starts_with(folder); ++entry) {
        const auto& [path, bytes] = *entry;
        const std::size_t slash = path.find('/', folder.size());
        if (slash == path.npos) {
            children.insert(std::to_string(bytes.size()) + "#" +
                            std::to_string(std::hash<Bytes>()(bytes)));
        } else if (slash + 1 == path.size()) {
            children.insert(ShapeOf(contents, path));
        }
    }
    std::string shape = "(";
    for (const std::string& child : children) shape += child + " ";
    return shape + ")";
}

class RandomTree : public testing::TestWithParam<int> {
protected:
    // The expected tree is read back from the disk, so it holds what was really created. Called
    // before any Choose, it draws first, and new options leave the trees of known seeds as they
    // are.
    void MakeTree(bool forMtools = false) {
        TreeMaker(dice, forMtools).Fill(source);
        tree = ReadFolder(source);
    }

    bool Choose(const std::string& option, int oneIn = 3) {
        const bool chosen = dice.OneIn(oneIn);
        if (chosen) options.push_back(option);
        return chosen;
    }

    Bytes MakeImage(const std::string& format) {
        std::vector<std::string> arguments{"image", format, source, folder / "image"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        OutputOf(BuiltProgram("veskhost", arguments));
        return ReadFile(folder / "image");
    }

    // Beside Rock Ridge a link is an empty file to the other file systems; else it is left out.
    std::string ExpectedShape(bool keepsLinks) const {
        Contents expected = tree;
        // Walks the original while changing the copy, so erasing does not disturb the loop.
        for (const auto& [path, bytes] : tree) {
            if (!bytes.starts_with(LinkTo(""))) continue;
            expected.erase(path);
            if (keepsLinks) expected[path];
        }
        return ShapeOf(expected);
    }

    Dice dice{GetParam()};
    TempFolder folder;
    // Built from "folder", which must therefore be declared first.
    const fs::path source = folder / "source";
    Contents tree;
    std::vector<std::string> options;
};

TEST_P(RandomTree, ComesBackFromAFatImage) {
    MakeTree(/*forMtools=*/true);
    Choose("--sector-aligned", 2);
    EXPECT_EQ(ShapeOf(ReadFat(MakeImage("fat"))), ExpectedShape(false));
}

TEST_P(RandomTree, ComesBackFromAnHfsImage) {
    MakeTree();
    EXPECT_EQ(ShapeOf(ReadHfs(MakeImage("hfs"))), ExpectedShape(false));
}

TEST_P(RandomTree, ComesBackFromBothSidesOfAHybrid) {
    MakeTree();
    const bool rockRidge = !Choose("--no-rock-ridge");
    const bool iso1999 = Choose("--iso1999", 4);
    // Choose stands on the left so that the dice are rolled even when iso1999 already rules Joliet
    // out.
    const bool joliet = !Choose("--no-joliet") && !iso1999;
    const bool xa = Choose("--xa");
    Choose("--cache");
    // Fill writes "first" into every tree, so the boot file always exists.
    Choose("--boot=" + (source / "first").string());
    const std::uint32_t start = Choose("--session-start=333") ? 333 : 0;
    Choose("--next-writable=99999");
    SCOPED_TRACE(testing::PrintToString(options));

    const Bytes medium = MakeImage("hybrid");
    // The user data is taken out first, so that the offset counts in plain sectors. A session
    // start of 333 then skips 333 * kSectorSize bytes, and 0 keeps everything.
    const Bytes track = (xa ? UserDataOf(medium) : medium).substr(start * kSectorSize);
    const std::string shape = ExpectedShape(rockRidge);
    EXPECT_EQ(ShapeOf(ReadHfs(HfsPartitionOf(track))), shape);
    for (const IsoReader reader : kIsoReaders) {
        SCOPED_TRACE(reader);
        // Only Rock Ridge is held to the exact names and links of the source. The other views are
        // compared by shape, as they may have to change names.
        if (rockRidge) {
            EXPECT_TRUE(SameContents(ReadIso(reader, IsoView::kRockRidge, track, start), tree));
        }
        if (joliet) {
            EXPECT_EQ(ShapeOf(ReadIso(reader, IsoView::kJoliet, track, start)), shape);
        }
        EXPECT_EQ(ShapeOf(ReadIso(reader, IsoView::kPlain, track, start)), shape);
    }
}

int SeedCount() {
    const char* count = std::getenv("VESK_SEEDS");
    // Seeds run from 0 to the count less one, so a higher count keeps the trees of a shorter run
    // and adds new ones.
    return count ? std::atoi(count) : 6;
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomTree, testing::Range(0, SeedCount()));

}  // namespace
}  // namespace vesk::test
