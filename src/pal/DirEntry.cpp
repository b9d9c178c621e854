/*
 * Enumerates the entries of a directory that fit a mask and a set of attributes. The FindFirst
 * functions split a pattern and end in OpenDir, which makes a CPosixDirEntry. Its constructor and
 * Next both use ReadNextEntry, which offers names to StandOn until one is taken or the directory
 * ends. StandOn and StandAtEnd set the file object and m_valid together, so there is a file object
 * to return from construction on.
 */
#include "pal/DirEntry.h"

#include <cstdio>
#include <cstdlib>

#include "pal/WindowsRoutines.h"

namespace vesk {

int MatchMask(const char* mask, const char* name, int caseSensitive) {
    // Only the latest '*' ever needs to take more characters, so no mask makes this slow.
    const char* maskAfterStar = nullptr;
    const char* nameAfterStar = nullptr;
    while (*mask) {
        // The mask still wants a character, so a name that has run out fails even at a '*'.
        if (!*name) return 0;
        if (*mask == '*') {
            maskAfterStar = ++mask;
            nameAfterStar = ++name;
        } else if (*mask == '?' || (caseSensitive ? *mask == *name : !_memicmp(mask, name, 1))) {
            ++mask;
            ++name;
        } else if (maskAfterStar) {
            // Starts again behind the '*', which takes one more character. With "*.c" and "a.b.c"
            // it first takes "a", but then 'c' meets 'b'; it goes on to "a." and "a.b", after
            // which ".c" fits.
            mask = maskAfterStar;
            name = ++nameAfterStar;
        } else {
            return 0;
        }
    }
    return 1;
}

CDirEntry::CDirEntry(const char* directory, const char* mask, int searchMode, int required,
                     int excluded, unsigned long flags)
    : m_mask(mask),
      m_iSearchMode(searchMode),
      m_required(required),
      m_excluded(excluded),
      m_flags(flags),
      m_directory(directory) {}

CDirEntry& CDirEntry::Next() {
    // At the end this does nothing, so a further Next stays there.
    if (m_valid) ReadNextEntry();
    return *this;
}

bool CDirEntry::Matches(const char* name) const {
    if (m_iSearchMode == REG_EXP) {
        std::fputs("Consistency check failed: m_iSearchMode!=REG_EXP\n", stderr);
        std::abort();
    }
    return m_iSearchMode == kWildcardMask && MatchMask(m_mask, name, m_flags & kCaseSensitive);
}

bool CDirEntry::HasWantedAttributes(const CPortableFile& file) const {
    unsigned long attributes = 0;
    // Links are not followed, so a link to a directory lacks the directory attribute.
    return file.GetAttributes_WinStyle(attributes) && (attributes & m_required) == m_required &&
           (attributes & m_excluded) == 0;
}

bool CDirEntry::StandOn(const char* name) {
    if (!Matches(name)) return false;
    auto file = std::make_unique<CPortableFile>(
        CPortableFile::CombinePathComponents(0, 2, m_directory, name), CPortableFile::kReadWrite);
    if (!HasWantedAttributes(*file)) return false;
    // The previous file object stays until a new one has passed both tests.
    m_file = std::move(file);
    m_valid = 1;
    return true;
}

void CDirEntry::StandAtEnd() {
    m_file = std::make_unique<CPortableInvalidFile>();
    m_valid = 0;
}

CPosixDirEntry::CPosixDirEntry(const char* directory, const char* mask, int searchMode,
                               int required, int excluded, unsigned long flags)
    : CDirEntry(directory, mask, searchMode, required, excluded, flags),
      m_stream(directory ? opendir(directory) : nullptr) {
    // Called here and not in the base constructor, where the function is still pure virtual and
    // m_stream does not exist yet.
    ReadNextEntry();
}

void CPosixDirEntry::ReadNextEntry() {
    while (const char* name = m_stream ? ReadChildName(m_stream.get()) : nullptr) {
        if (StandOn(name)) return;
    }
    StandAtEnd();
}

CDirEntry* CPortableFile::OpenDir(const char* mask, int searchMode, int required, int excluded,
                                  unsigned long flags) const {
    return new CPosixDirEntry(m_name, mask, searchMode, required, excluded, flags);
}

CDirEntry* CPortableFile::FindFirst(const char* pattern, int searchMode, int required, int excluded,
                                    unsigned long flags) {
    // Only the name of this object is used; the enumerator keeps its own copy.
    const CPortableFile directory(ParentOf(pattern), kRead);
    return directory.OpenDir(LastComponentOf(pattern), searchMode, required, excluded, flags);
}

CDirEntry* CPortableFile::FindFirstNonDir(const char* pattern, int searchMode,
                                          unsigned long flags) {
    return FindFirst(pattern, searchMode, 0, kDirectoryAttribute, flags);
}

CDirEntry* CPortableFile::FindFirstChildDir(const char* pattern, int searchMode,
                                            unsigned long flags) {
    return FindFirst(pattern, searchMode, kDirectoryAttribute, 0, flags);
}

}  // namespace vesk
