#pragma once

#include <initializer_list>

#include "pal/BasicString.h"
#include "pal/PortableTime.h"
#include "vesk/PFile.h"

namespace vesk {

class CAbstractErrorReporter;
class CDirEntry;

// A file or directory of the system, and the services on paths.
//
// An object opens its file with the first operation that needs it; if that fails, the operation
// fails with EBADF. To learn the cause, call OpenFile first. An operation that fails leaves its
// result in errno too. Questions about the name, such as the length, never follow a link.
class CPortableFile : public PFile {
public:
    // Writing creates a missing file and never truncates one. Any other value only reads.
    enum OpenMode : int {
        kRead = 1,
        kWrite = 2,
        kReadWrite = 4,
    };

    static constexpr int kDirectoryAttribute = 0x10;

    // The name is MakeAbsolute of the path, and empty for a null one.
    CPortableFile(const char* path, OpenMode mode);
    // A copy has the name and the mode, and is not open.
    CPortableFile(const CPortableFile& other);
    CPortableFile& operator=(const CPortableFile& other);
    ~CPortableFile() override;

    // Not yet open, and opens the file in the mode of the object that it copies, so that a copy can
    // never do more with the file than that object can.
    PFile* Clone() override;
    // May write less than `length` and still succeed.
    int Write(void* data, unsigned long length, unsigned long* written) override;
    // The part of the buffer that was not read into is cleared.
    int Read(void* buffer, unsigned long length, unsigned long* read) override;
    int Status() override;
    int GetFilePos(long long* position) override;
    int SetFilePos(POSMODE mode, long long offset) override;
    int CloseFile() override;
    const char* GetName(char* buffer) override;
    // Fails with 1 and leaves the status alone.
    int GetLength(long long* length) override;
    int SetEndOfFile() override;
    // Also deletes an empty directory.
    int DeleteFile() override;

    // Closes the file first if it is open.
    virtual int OpenFile(OpenMode mode);
    virtual int Status() const { return m_status; }
    virtual bool FileExists() const;

    const char* GetName() const { return m_name; }
    OpenMode GetAccessMode() const { return m_mode; }
    // -1 on failure.
    long long FileLength() const;
    bool IsDirectory() const { return IsDirectory(m_name); }
    static bool IsDirectory(const char* path);
    bool IsLink() const;
    // Empty if the name is no link.
    CBasicString<char> ReadLink() const;
    // Both give the time of the last change of content, or time 0 on failure.
    CPortableTime GetLastWrite() const;
    CPortableTime GetCreationTime() const { return GetLastWrite(); }
    // Returns 1 and gives kDirectoryAttribute or 0; returns 0 if there is no such file.
    int GetAttributes_WinStyle(unsigned long& attributes) const;
    void SetAttributes_WinStyle(unsigned long /*attributes*/) const {}

    // Enumeration: see CDirEntry for the parameters. The caller owns the result, which is never
    // null. A pattern is a directory, by default the current one, followed by a mask.

    CDirEntry* OpenDir(const char* mask, int searchMode, int required, int excluded,
                       unsigned long flags) const;
    static CDirEntry* FindFirst(const char* pattern, int searchMode, int required, int excluded,
                                unsigned long flags);
    static CDirEntry* FindFirstNonDir(const char* pattern, int searchMode, unsigned long flags);
    static CDirEntry* FindFirstChildDir(const char* pattern, int searchMode, unsigned long flags);

    // Paths. One leading and one trailing '/' start no component: "/a/b/" and "a/b" have two, "/"
    // has one that is empty, and "" has none. Components count from 0, and what a path does not
    // have comes back as the empty text.

    static int Split_GetPathComponentCount(const char* path);
    static CBasicString<char> Split_GetPathComponent(const char* path, int index);
    // Without the first `count` components.
    static CBasicString<char> Split_CutLeft(const char* path, int count);
    // Without the last `count` components and one trailing '/', so that of the root nothing stays.
    static CBasicString<char> Split_CutRight(const char* path, int count);
    // A path that names an existing directory is all path and has no file name.
    static CBasicString<char> Split_GetPath(const char* path);
    static CBasicString<char> Split_GetFileName(const char* path);
    // The extension starts with the last '.' of the file name.
    static CBasicString<char> Split_GetFileWithoutExt(const char* path);
    static CBasicString<char> Split_GetExtension(const char* path);

    // Joins the first `count` components, leaving out empty ones. The result begins with '/' if it
    // is to be absolute or the first component does; it never ends in one, so the root is empty.
    template <typename... Texts>
    static CBasicString<char> CombinePathComponents(int absolute, int count,
                                                    const Texts&... components) {
        return Combine(absolute, count, {static_cast<const char*>(components)...});
    }

    // Resolves links, "." and ".." in the path's directory; empty if that does not exist. The file
    // itself need not exist, and stays a link if it is one. The empty path is the current
    // directory.
    static CBasicString<char> MakeAbsolute(const char* path);
    // Always empty: the system has no short names.
    static CBasicString<char> MakeShortPathName(const char* /*path*/) { return {}; }

    // Services. Those that return int give 1 for success and 0 for failure, unless they say more.

    static int SetCurrentDirectory(const char* path);
    static int GetCurrentDirectory(int size, char* buffer);
    // Returns the length.
    static int GetCurrentDirectory(CBasicString<char>& directory);
    // "HOME", or else the root.
    static CBasicString<char> GetDefaultDirectory();
    static CBasicString<char> GetDefaultRootDirectory() { return "/"; }

    // A new name in the directory, or in GetTempPath if there is no such directory; empty on
    // failure. An empty file keeps others from taking the name, and the caller deletes it.
    static CBasicString<char> CreateTempName(const char* directory, const char* prefix);
    static CBasicString<char> GetTempPath();

    // Fails, and changes nothing, if both are one file under whatever names.
    static int CopyFile(const char* source, const char* destination, int failIfExists);
    // Deletes a file, or all of a tree that it can, and returns 1 only if nothing is left. A link
    // is deleted and never followed. Refuses, and never empties, the root, whatever path, link or
    // mount leads there. Stops where a directory has been moved out of the tree meanwhile, so
    // that nothing beside the tree is deleted.
    static int DeleteDirectoryTree(const char* path);

    // The bytes that an unprivileged user can still write there; 0 on failure.
    static long long GetDiscFreeSpace(const char* path);
    // The longest file that the path's directory takes: 2, 4, 8 or 16 GiB less one byte, and the
    // least of these if no file can be made there. Always returns 1.
    static int GetMaximumFileLength(const char* path, long long& maximum);

    // Only kept: this layer reports through its results.
    static void SetErrorReporter(CAbstractErrorReporter* reporter);

private:
    static constexpr int kNotOpen = -1;

    static CBasicString<char> Combine(int absolute, int count,
                                      std::initializer_list<const char*> components);
    // The path without its last component, in a form that the system takes: "/" or "." if need be.
    static CBasicString<char> ParentOf(const char* path);
    static CBasicString<char> LastComponentOf(const char* path);

    int Descriptor();
    int SetStatusFrom(long long systemResult);

    CBasicString<char> m_name;
    int m_descriptor = kNotOpen;
    int m_status = 0;
    OpenMode m_mode;
};

// Stands for no file, at the end of an enumeration. Its name is the current directory.
class CPortableInvalidFile : public CPortableFile {
public:
    CPortableInvalidFile() : CPortableFile("", kReadWrite) {}

    bool FileExists() const override { return false; }
};

}  // namespace vesk
