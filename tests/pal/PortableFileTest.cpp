/*
 * Drives a portable file class and a small library loader against real files, comparing results
 * with what the file system itself shows. Tests built on the fixture start from a new folder
 * holding a file of ten digits, and many read it back through a separate helper, so an error in
 * the class cannot hide itself. Position, status and open descriptor are state kept between calls,
 * so the order of calls within a test matters. The loader tests at the end need no fixture.
 */
#include "pal/PortableFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

#include "pal/DynamicLoading.h"
#include "pal/PortableSystem.h"
#include "support/Files.h"

namespace vesk::test {
namespace {

namespace fs = std::filesystem;

// The parameter serves twice: its value is the size asked for, then its address receives the count
// that trims the result.
Bytes Read(PFile& file, unsigned long length) {
    Bytes bytes(length, '#');
    EXPECT_EQ(file.Read(bytes.data(), length, &length), 0);
    return bytes.substr(0, length);
}

int Write(PFile& file, Bytes bytes) {
    // Starts at 99 so that a count the call never sets shows up; a failed write must report 0.
    unsigned long written = 99;
    const int result = file.Write(bytes.data(), bytes.size(), &written);
    EXPECT_EQ(written, result == 0 ? bytes.size() : 0);
    return result;
}

struct PortableFile : testing::Test {
    // The body runs after the member initializers, so path is ready here although it is declared
    // further down.
    PortableFile() { WriteFile(path, "0123456789"); }

    // Must stay above path, whose initializer uses it: members are initialized in order of
    // declaration.
    TempFolder folder;
    const fs::path path = folder / "digits";
};

TEST_F(PortableFile, ReadClearsWhatItDoesNotFill) {
    CPortableFile file(path.c_str(), CPortableFile::kRead);
    for (const Bytes expected : {"0123456", "789", ""}) {
        // One byte more than is asked for, so the last '#' reveals a write past the end. The
        // second read finds three of its seven bytes and must give "789", four zero bytes and the
        // '#'.
        Bytes buffer(8, '#');
        unsigned long count = 99;
        EXPECT_EQ(file.Read(buffer.data(), 7, &count), 0);
        EXPECT_EQ(count, expected.size());
        EXPECT_EQ(buffer, expected + Bytes(7 - expected.size(), '\0') + "#");
    }
}

TEST_F(PortableFile, SeeksInEveryModeAlsoThroughALink) {
    struct Seek {
        int mode;
        long long offset;
        int result;
        long long position;
    };
    fs::create_symlink("digits", folder / "link");
    CPortableFile file((folder / "link").c_str(), CPortableFile::kRead);
    // Rows build on each other, since the position carries over: 10 - 3 = 7, kNoMove ignores its
    // offset, 7 - 2 = 5, and 5 - 6 would be negative, so it fails and leaves 5. Counting from the
    // end uses the target's ten bytes, not the link's own six. Going past the end is allowed, and
    // the last offset does not fit in 32 bits.
    for (const Seek& seek : {Seek{PFile::kFromEnd, -3, 0, 7},
                             {PFile::kNoMove, 2, 0, 7},
                             {PFile::kFromCurrent, -2, 0, 5},
                             {PFile::kFromCurrent, -6, EINVAL, 5},
                             {PFile::kFromStart, -1, EINVAL, 5},
                             {4, 0, EINVAL, 5},
                             {PFile::kFromEnd, 2, 0, 12},
                             {PFile::kFromStart, 5LL << 30, 0, 5LL << 30}}) {
        EXPECT_EQ(file.SetFilePos(PFile::POSMODE(seek.mode), seek.offset), seek.result);
        EXPECT_EQ(file.Status(), seek.result);
        long long position = -1;
        EXPECT_EQ(file.GetFilePos(&position), 0);
        EXPECT_EQ(position, seek.position);
    }
}

TEST_F(PortableFile, IsTruncatedOnlyOnRequest) {
    CPortableFile file(path.c_str(), CPortableFile::kWrite);
    EXPECT_EQ(Write(file, "abc"), 0);
    // Opening for writing keeps the old content, so only the first three digits change. The file
    // is still open here, so the write must already be visible to others.
    EXPECT_EQ(ReadFile(path), "abc3456789");
    // Cuts at the current position, which the write left at 3.
    EXPECT_EQ(file.SetEndOfFile(), 0);
    EXPECT_EQ(ReadFile(path), "abc");
    EXPECT_EQ(file.DeleteFile(), 0);
    EXPECT_EQ(file.DeleteFile(), ENOENT);
}

TEST_F(PortableFile, IsCreatedByItsFirstUseInAWritingMode) {
    for (auto [mode, result] : {std::pair{1, EBADF}, {2, 0}, {4, 0}, {3, EBADF}}) {
        // A separate name per mode keeps one row's file from being found by the next. Constructing
        // the object must not create anything yet.
        CPortableFile file((folder / std::to_string(mode)).c_str(), CPortableFile::OpenMode(mode));
        EXPECT_FALSE(file.FileExists());
        EXPECT_EQ(Write(file, "x"), result) << mode;
        EXPECT_EQ(file.FileLength(), result == 0 ? 1 : -1) << mode;
    }
}

TEST_F(PortableFile, ReportsFailuresInResultStatusAndLastError) {
    // The parent folder does not exist, so even a mode that creates files cannot succeed.
    CPortableFile lost((folder / "no/such").c_str(), CPortableFile::kReadWrite);
    EXPECT_STREQ(lost.GetName(), "");
    EXPECT_EQ(lost.OpenFile(CPortableFile::kReadWrite), ENOENT);

    char byte = '#';
    unsigned long count = 1;
    EXPECT_EQ(lost.Read(&byte, 1, &count), EBADF);
    EXPECT_EQ(CPortableSystem::GetLastError(), EBADF);
    EXPECT_STREQ(CPortableSystem::GetErrorString(EBADF), "Bad file descriptor");
    // A failed read still clears the buffer and sets the count to 0.
    EXPECT_EQ(std::pair(byte, count), std::pair('\0', 0UL));

    long long length = 1;
    // Returns a plain 1 instead of the error number, which has to be fetched from Status.
    EXPECT_EQ(lost.GetLength(&length), 1);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(lost.Status(), EBADF);
    EXPECT_EQ(lost.GetLastWrite().GetTime(), 0);
    EXPECT_EQ(lost.CloseFile(), 0);

    // This device can be opened, but writing to it fails with ENOSPC, which stands in for a full
    // disk.
    CPortableFile full("/dev/full", CPortableFile::kWrite);
    EXPECT_EQ(Write(full, "x"), ENOSPC);
}

TEST_F(PortableFile, CopiesStartAfreshAndNoDescriptorIsLost) {
    // Listing the folder opens a descriptor of its own, but it does so in both counts and cancels
    // out.
    const auto openFiles = [] { return std::distance(fs::directory_iterator("/dev/fd"), {}); };
    const auto before = openFiles();
    {
        CPortableFile file(path.c_str(), CPortableFile::kRead);
        EXPECT_EQ(Read(file, 2), "01");
        const std::unique_ptr<PFile> clone(file.Clone());
        // Starts at the first digit although the original has already moved on to 2.
        EXPECT_EQ(Read(*clone, 3), "012");
        char name[PFile::kNameBufferSize];
        EXPECT_STREQ(clone->GetName(name), path.c_str());

        CPortableFile other((folder / "other").c_str(), CPortableFile::kWrite);
        EXPECT_EQ(Write(other, "x"), 0);
        // The target already holds a descriptor for another file, which must be closed here or the
        // final count would be one too high.
        other = file;
        EXPECT_EQ(Read(other, 3), "012");
        EXPECT_EQ(other.OpenFile(CPortableFile::kRead), 0);
        // Continues at 2, which shows that neither the clone nor the assigned copy shares its
        // position with the original.
        EXPECT_EQ(Read(file, 2), "23");
    }
    EXPECT_EQ(openFiles(), before);
}

TEST_F(PortableFile, ACloneMayDoWithTheFileWhatItsOriginalMayAndNoMore) {
    for (const CPortableFile::OpenMode mode :
         {CPortableFile::kRead, CPortableFile::kWrite, CPortableFile::kReadWrite}) {
        SCOPED_TRACE(mode);
        // Needed in every round, because the previous one removed the file or left an "x" in it.
        WriteFile(path, "0123456789");
        CPortableFile original(path.c_str(), mode);
        std::unique_ptr<PFile> clone(original.Clone());
        char byte = '#';
        unsigned long count = 0;
        EXPECT_EQ(clone->Read(&byte, 1, &count), mode == CPortableFile::kWrite ? EBADF : 0);
        EXPECT_EQ(Write(*clone, "x"), mode == CPortableFile::kRead ? EBADF : 0);

        // Only a writing mode brings a deleted file back.
        fs::remove(path);
        clone.reset(original.Clone());
        // The result does not matter; the call just makes sure the clone has been used once before
        // the check.
        clone->Read(&byte, 1, &count);
        EXPECT_EQ(fs::exists(path), mode != CPortableFile::kRead);
    }
}

TEST_F(PortableFile, DescribesALinkAndNotItsTarget) {
    // Repeated slashes still lead to the folder, so the target is a real directory, and its length
    // of over 1500 would expose a short fixed buffer.
    const std::string target = std::string(1500, '/') + folder.Path().native();
    fs::create_symlink(target, folder / "link");
    constexpr std::time_t kAfter2038 = 3'000'000'000;
    // Access time comes first, then modification time. They differ so that a mix-up shows, and the
    // second exceeds a signed 32-bit value.
    const timespec times[] = {{1, 0}, {kAfter2038, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (folder / "link").c_str(), times, AT_SYMLINK_NOFOLLOW), 0);

    const CPortableFile link((folder / "link").c_str(), CPortableFile::kRead);
    EXPECT_TRUE(link.IsLink());
    EXPECT_FALSE(link.IsDirectory());
    EXPECT_STREQ(link.ReadLink(), target.c_str());
    EXPECT_EQ(link.FileLength(), std::ssize(target));
    EXPECT_EQ(link.GetLastWrite().GetTime(), kAfter2038);
    EXPECT_STREQ(CPortableFile(path.c_str(), CPortableFile::kRead).ReadLink(), "");
}

TEST_F(PortableFile, CopyFileReplacesADestinationOnlyIfItMay) {
    const fs::path big = folder / "big";
    const fs::path copy = folder / "copy";
    WriteFile(big, RandomBytes(100'000));
    // Success is 1 and failure 0, the reverse of Read and Write. A nonzero last argument forbids
    // replacing an existing file, so the next call fails.
    EXPECT_EQ(CPortableFile::CopyFile(big.c_str(), copy.c_str(), 1), 1);
    EXPECT_EQ(CPortableFile::CopyFile(path.c_str(), copy.c_str(), 1), 0);
    EXPECT_TRUE(SameBytes(ReadFile(copy), ReadFile(big)));
    // Ten bytes replace 100,000, so any tail left from the longer file would show.
    EXPECT_EQ(CPortableFile::CopyFile(path.c_str(), copy.c_str(), 0), 1);
    EXPECT_EQ(ReadFile(copy), "0123456789");
    EXPECT_EQ(CPortableFile::CopyFile(path.c_str(), "/dev/full", 0), 0);
}

TEST_F(PortableFile, CopyFileLeavesTheDestinationWholeIfTheSourceIsItselfOrNoFile) {
    fs::create_hard_link(path, folder / "hard");
    fs::create_symlink(path, folder / "soft");
    // The first three names lead to the destination itself, where emptying it before reading would
    // lose the data. The others are a directory and a name that does not exist.
    for (const char* source : {"digits", "hard", "soft", ".", "missing"}) {
        EXPECT_EQ(CPortableFile::CopyFile((folder / source).c_str(), path.c_str(), 0), 0) << source;
        // Stops at the first damage, since later rounds rely on the digits being intact.
        ASSERT_EQ(ReadFile(path), "0123456789") << source;
    }
}

TEST(DynamicLoading, FindsWhatALibraryExports) {
    void* library = LoadLibrary("libm.so.6");
    ASSERT_NE(library, nullptr);
    EXPECT_NE(GetProcAddress(library, "cos"), nullptr);
    EXPECT_EQ(GetProcAddress(library, "no_such_symbol"), nullptr);
    EXPECT_EQ(FreeLibrary(library), 0);
}

TEST(DynamicLoading, NeverTakesTheProgramForAMissingLibrary) {
    for (const char* path : {"/no/such.so", ""}) EXPECT_EQ(LoadLibrary(path), nullptr);
    // With glibc, dlsym takes a null handle as a search through the whole program and would find
    // malloc, so null has to be refused beforehand.
    EXPECT_EQ(GetProcAddress(nullptr, "malloc"), nullptr);
    EXPECT_NE(FreeLibrary(nullptr), 0);
}

}  // namespace
}  // namespace vesk::test
