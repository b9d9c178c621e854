/*
 * Scans SOURCE into a flat list of items and links them into the folders and the file list that
 * the builders walk. The constructor does all the scanning: each folder is listed, its entries are
 * sorted and given unique names, and the resulting items join the end of the same list, where
 * their own turn comes later. Paths, names and link targets are kept in storage that lives as long
 * as the tree, since the items only point to them. FixStartSectors makes sense only once start
 * sectors have been chosen, and CheckAllWasRead only once the contents have been read.
 */
#include "host/image/SourceTree.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "host/image/Errors.h"
#include "host/image/Unicode.h"
#include "pal/Characters.h"

namespace vesk {
namespace {

using LinkComponent = CRockRidgeInfo::LinkComponent;

// The end of a path, and so a terminated text itself.
std::string_view NameIn(std::string_view path) { return path.substr(path.rfind('/') + 1); }

// Null on failure, with the reason in errno. Only SOURCE itself may be named through a link.
DirectoryStream OpenFolder(const char* path, bool isRoot) {
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (isRoot ? 0 : O_NOFOLLOW);
    const int descriptor = open(path, flags);
    if (descriptor < 0) return nullptr;
    DirectoryStream folder(fdopendir(descriptor));
    // On success the stream takes over the descriptor. Only on failure is it still ours to close.
    if (!folder) close(descriptor);
    return folder;
}

// A file's name has its dot even without an extension.
std::string EncodeISOName(std::u32string_view name, bool isFolder) {
    // "README" becomes "README." as a file but stays "README" as a folder.
    std::string bytes = EncodeBytes(name, kLastAsciiCharacter, '_');
    if (!isFolder && bytes.find('.') == bytes.npos) bytes += '.';
    return bytes;
}

}  // namespace

CSourceTree::CSourceTree(const ImageOptions& options)
    : m_hasISONames(options.format == ImageFormat::kHybrid),
      m_hasRockRidge(options.HasRockRidge()),
      m_longNameRules(LongNameRules(options)) {
    struct stat status = {};
    // Unlike the scan of the entries, this follows a link, so SOURCE may be one.
    if (stat(options.source.c_str(), &status) != 0) throw CFailure(options.source, errno);
    const CSourceItem::Texts root{Keep(options.source).data(), Keep({}), Keep({})};
    m_items.emplace_back(root, status);
    m_folders.emplace_back(status.st_dev, status.st_ino);

    // The list grows on the way, and so no folder is too deep for the stack.
    for (std::size_t next = 0; next != m_items.size();) {
        // AddChildren appends to m_items while this reference is in use. That works because a
        // deque leaves its elements in place when it grows at the end; a vector would not.
        CSourceItem& item = m_items[next++];
        if (item.IsFolder()) AddChildren(item);
    }
    LinkFiles();
}

bool CSourceTree::HasFolder(const struct stat& status) const {
    // Device and inode together identify a folder, so a link or another spelling of the path makes
    // no difference.
    return std::ranges::find(m_folders, std::pair{status.st_dev, status.st_ino}) != m_folders.end();
}

void CSourceTree::FixStartSectors() {
    for (CSourceItem& item : m_items) item.FixStartSectors();
}

void CSourceTree::CheckAllWasRead() {
    for (CSourceItem& item : m_items) {
        ScannedFile& file = item.File();
        if (item.IsFolder() || file.wasReadInFull) continue;
        // Links and special files have length 0 as well. For them the constructor of CSourceFile
        // sets the mark without opening anything.
        if (file.length > 0) {
            ReportFileProblem(file.path, "the plug-in has not read the whole file");
        } else {
            // A builder need not open an empty file, but opening shows whether it still is one.
            CSourceFile(file).CloseFile();
        }
    }
}

// The paths of the folder's entries, sorted.
std::vector<std::string_view> CSourceTree::ListFolder(const char* path, DIR* folder) {
    std::string childPath = path;
    // "src" becomes "src/", while "/" stays as it is. Each name then replaces the one before it
    // from nameStart on.
    if (!childPath.ends_with('/')) childPath += '/';
    const std::size_t nameStart = childPath.size();

    std::vector<std::string_view> paths;
    // A null name ends the loop both at the end of the folder and on an error, and only errno
    // tells them apart. It is cleared before each call because Keep and the like may leave a value
    // in it.
    errno = 0;
    while (const char* name = ReadChildName(folder)) {
        paths.push_back(Keep(childPath.replace(nameStart, childPath.npos, name)));
        errno = 0;
    }
    if (errno != 0) ReportFileProblem(path, errno);
    // The order in which the system lists a folder is arbitrary. All paths here share their
    // beginning, so this sorts by the names.
    std::ranges::sort(paths);
    return paths;
}

std::vector<CSourceTree::Entry> CSourceTree::ReadFolder(const char* path) {
    // This compares addresses and not texts. It holds for the root because AddChildren passes on
    // the very pointer that the item returns.
    const DirectoryStream folder = OpenFolder(path, path == Root().Name());
    if (!folder) {
        const int systemError = errno;
        ReportFileProblem(path, systemError);
        // A folder that cannot be opened stays in the tree without children, and the scan goes on.
        return {};
    }

    const std::vector<std::string_view> paths = ListFolder(path, folder.get());
    std::vector<Entry> entries;
    entries.reserve(paths.size());
    for (const std::string_view childPath : paths) {
        Entry entry{childPath, {}};
        // PATH_MAX counts the terminating zero, so a path of exactly that length is already too
        // long.
        if (childPath.size() >= PATH_MAX) {
            ReportFileProblem(childPath.data(), "the path is longer than the system allows");
        } else if (fstatat(dirfd(folder.get()), NameIn(childPath).data(), &entry.status,
                           AT_SYMLINK_NOFOLLOW) != 0) {
            const int systemError = errno;
            ReportFileProblem(childPath.data(), systemError);
        } else if (HasPlaceFor(entry)) {
            entries.push_back(entry);
        }
    }
    return entries;
}

bool CSourceTree::HasPlaceFor(const Entry& entry) const {
    const mode_t mode = entry.status.st_mode;
    if (m_hasRockRidge || S_ISREG(mode) || S_ISDIR(mode)) return true;
    PrintWarning(std::string(entry.path) + ": left out, as the image has no place for a " +
                 (S_ISLNK(mode) ? "symbolic link" : "special file"));
    return false;
}

// `entries`, `names`, `longNames` and `isoNames` run in parallel: index i must mean the same entry
// in each. The ISO names stay empty, and must not be indexed, when the format has none.
void CSourceTree::AddChildren(CSourceItem& folder) {
    const std::vector<Entry> entries = ReadFolder(folder.Name());
    std::vector<NamedEntry> names;
    names.reserve(entries.size());
    for (const Entry& entry : entries) {
        names.push_back({DecodeText(NameIn(entry.path)), S_ISDIR(entry.status.st_mode)});
    }
    const std::vector<std::u32string> longNames = MakeUniqueNames(names, m_longNameRules);
    std::vector<std::u32string> isoNames;
    if (m_hasISONames) isoNames = MakeUniqueNames(names, kISONameRules);

    CSourceItem* previous = nullptr;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        CSourceItem::Texts texts{entries[i].path.data()};
        texts.jolietName = Keep(EncodeUtf16BigEndian(longNames[i]));
        if (m_hasISONames) texts.isoName = Keep(EncodeISOName(isoNames[i], names[i].isFolder));
        if (S_ISLNK(entries[i].status.st_mode)) texts.linkTarget = ReadLinkTarget(texts.path);
        CSourceItem& child = m_items.emplace_back(texts, entries[i].status);
        if (child.IsFolder()) {
            m_folders.emplace_back(entries[i].status.st_dev, entries[i].status.st_ino);
        }
        folder.AddChild(child, previous);
        previous = &child;
    }
}

// Empty components are kept, so that "a//b" and "a/" come back as they are.
const LinkComponent* CSourceTree::ReadLinkTarget(const char* path) {
    char target[PATH_MAX];  // The system makes no link with a longer one.
    const ssize_t length = readlink(path, target, sizeof target);
    if (const int systemError = errno; length < 0) ReportFileProblem(path, systemError);

    // The items keep bare pointers into these vectors. A list never moves its elements when
    // another is added, and each vector is complete before its address is handed out.
    std::vector<LinkComponent>& components = m_linkTargets.emplace_front();
    // readlink adds no terminator, so the length bounds the text. After a failure the text is
    // empty, and the result is just the end marker.
    std::string_view rest(target, std::max<ssize_t>(length, 0));
    if (rest.starts_with('/')) {
        components.push_back({.type = LinkComponent::kRoot});
        rest.remove_prefix(1);
    }
    // "/usr//lib" gives the root, "usr", an empty text, "lib" and the end. For "a/", the slash
    // leaves an empty rest but `more` is still true, so an empty text follows "a".
    for (bool more = !rest.empty(); more;) {
        const std::string_view text = rest.substr(0, rest.find('/'));
        if (text == ".") {
            components.push_back({.type = LinkComponent::kCurrent});
        } else if (text == "..") {
            components.push_back({.type = LinkComponent::kParent});
        } else {
            components.push_back({.type = LinkComponent::kText, .text = Keep(text).data()});
        }
        more = text.size() < rest.size();
        if (more) rest.remove_prefix(text.size() + 1);
    }
    components.push_back({.type = LinkComponent::kEnd});
    return components.data();
}

// Runs once the list is complete, and follows its order. The last file's link stays null and so
// ends the chain.
void CSourceTree::LinkFiles() {
    CSourceItem* last = nullptr;
    for (CSourceItem& item : m_items) {
        if (item.IsFolder()) continue;
        if (last) {
            last->setNextData(&item);
        } else {
            m_firstFile = &item;
        }
        last = &item;
        ++m_fileCount;
    }
}

std::string_view CSourceTree::Keep(std::string_view text) {
    constexpr std::size_t kUnitSize = sizeof(char16_t);
    // The zero unit ends a text of bytes as well as one of UTF-16, which is also why the copy is
    // aligned for char16_t. "ab" takes four bytes, but the view returned has size 2.
    auto* copy = static_cast<char*>(m_texts.allocate(text.size() + kUnitSize, kUnitSize));
    std::fill_n(std::ranges::copy(text, copy).out, kUnitSize, 0);
    return {copy, text.size()};
}

}  // namespace vesk
