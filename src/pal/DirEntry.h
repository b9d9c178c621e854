#pragma once

#include <memory>

#include "pal/BasicString.h"
#include "pal/PortableFile.h"
#include "pal/PortableTime.h"
#include "pal/Posix.h"

namespace vesk {

// Whether the name begins with something that fits the mask: what follows is not examined. '?'
// stands for one character and '*' for one or more.
int MatchMask(const char* mask, const char* name, int caseSensitive);

// What an enumerator could know of an entry without asking its file. That of POSIX leaves it empty.
struct CPortableFileInfo {
    CBasicString<char> name;
    unsigned int attributes = 0;
    CPortableTime creationTime;
    CPortableTime lastAccessTime;
    CPortableTime lastWriteTime;
    unsigned int sizeHigh = 0;
    unsigned int sizeLow = 0;
    unsigned int reserved = 0;
};

// Walks, in no particular order, the entries of a directory that match a mask, have all the
// `required` attributes and none of the `excluded` ones. CPortableFile::OpenDir makes one.
class CDirEntry {
public:
    // With any other search mode nothing matches.
    enum SearchMode : int {
        kWildcardMask = 0,
        REG_EXP = 1,  // Not supported: asking for it stops the program.
    };

    // A bit of `flags`.
    static constexpr unsigned long kCaseSensitive = 1;

    // 1 while the enumerator stands on an entry.
    virtual int IsValid() { return m_valid; }
    virtual CPortableFile& operator*() { return GetFile(); }
    virtual const CPortableFileInfo& GetFileInfo() const = 0;
    // The enumerator's own object, good until Next; at the end a CPortableInvalidFile.
    virtual CPortableFile& GetFile() { return *m_file; }
    virtual CDirEntry& Next();
    virtual ~CDirEntry() = default;

protected:
    CDirEntry(const char* directory, const char* mask, int searchMode, int required, int excluded,
              unsigned long flags);

    // Calls StandOn with further names until it takes one, or else StandAtEnd.
    virtual void ReadNextEntry() = 0;

    bool StandOn(const char* name);
    void StandAtEnd();

private:
    bool Matches(const char* name) const;
    bool HasWantedAttributes(const CPortableFile& file) const;

    CBasicString<char> m_mask;
    int m_iSearchMode;
    unsigned long m_required;
    unsigned long m_excluded;
    unsigned long m_flags;
    int m_valid = 0;
    std::unique_ptr<CPortableFile> m_file;
    CBasicString<char> m_directory;
};

// Starts on the first entry, or at the end if the directory cannot be read.
class CPosixDirEntry final : public CDirEntry {
public:
    CPosixDirEntry(const char* directory, const char* mask, int searchMode, int required,
                   int excluded, unsigned long flags);

    const CPortableFileInfo& GetFileInfo() const override { return m_info; }

private:
    void ReadNextEntry() override;

    DirectoryStream m_stream;
    CPortableFileInfo m_info;
};

}  // namespace vesk
