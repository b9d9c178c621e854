/*
 * Builds a tree of files, folders and links in memory and offers it through the interfaces by
 * which generators walk a file system. An item gets its ISO, Joliet and Rock Ridge names when it
 * is made, and the tree grows through Add, which makes missing folders on the way. Generators then
 * go from child to child by index, borrow names and open forks, and the tree counts the loans and
 * openings. GetContents gives the same tree in the form that the readers of finished images
 * return.
 */
#include "support/MemoryTree.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cctype>

namespace vesk::test {
namespace {

// Takes one character off the front of the text.
char32_t TakeCharacter(std::string_view& text) {
    const auto lead = static_cast<unsigned char>(text.front());
    // The leading ones of the first byte give the length of a UTF-8 sequence, and the bits after
    // them begin the character. For C3 A9 the size is 2, C3 leaves 3, and A9 adds its low six
    // bits: 3 << 6 | 0x29 is 0xE9. ASCII has no leading one, so it counts as not valid here and is
    // returned as it is.
    std::size_t size = std::countl_one(lead);
    char32_t character = lead & (0x7F >> size);
    bool valid = size >= 2 && size <= 4 && size <= text.size();
    for (std::size_t i = 1; valid && i < size; ++i) {
        valid = (text[i] & 0xC0) == 0x80;
        character = character << 6 | (text[i] & 0x3F);
    }
    // A broken sequence costs one byte, which stands for itself, so the text gets shorter with
    // each call and the caller's loop ends.
    text.remove_prefix(valid ? size : 1);
    return valid ? character : lead;
}

// "read me.txt" becomes "READ_ME.TXT". It works on bytes, so a letter of two bytes in UTF-8
// becomes two underscores.
Bytes LegalIsoName(const std::string& name) {
    constexpr std::size_t kLongestIsoName = 30;
    Bytes legal = name.substr(0, kLongestIsoName);
    for (char& c : legal) {
        // isalnum is undefined for a negative char, which bytes above 0x7F can be.
        const auto byte = static_cast<unsigned char>(c);
        c = std::isalnum(byte) || c == '.' ? std::toupper(byte) : '_';
    }
    return legal;
}

}  // namespace

std::tm Date(int year, int month, int day, int hour, int minute, int second) {
    std::tm date{};
    date.tm_year = year - 1900;
    date.tm_mon = month - 1;
    date.tm_mday = day;
    date.tm_hour = hour;
    date.tm_min = minute;
    date.tm_sec = second;
    // Leaves it to mktime to find out whether summer time applies.
    date.tm_isdst = -1;
    return date;
}

Bytes JolietBytes(std::string_view text) {
    Bytes bytes;
    // Joliet stores UTF-16 with the high byte first.
    const auto append = [&](char32_t unit) { bytes += {char(unit >> 8), char(unit)}; };
    while (!text.empty()) {
        const char32_t character = TakeCharacter(text);
        if (character > 0xFFFF) {
            // A surrogate pair: 0x1F600 less 0x10000 is 0xF600, which gives D83D and DE00. The low
            // half needs no subtraction, since 0x10000 has none of the lower ten bits.
            append(0xD800 + ((character - 0x10000) >> 10));
            append(0xDC00 + (character & 0x3FF));
        } else {
            append(character);
        }
    }
    return bytes;
}

void MemoryRockRidge::SetLinkTarget(const std::string& target) {
    mode = S_IFLNK | 0777;
    m_target = m_texts = target;
    // Each step becomes a C string of its own within m_texts. The components point into it, so it
    // must not change while they are in use. "/a/../b" yields root, "a", parent, "b" and the end
    // mark.
    std::ranges::replace(m_texts, '/', '\0');
    m_components.clear();
    std::size_t at = 0;
    if (target.starts_with('/')) {
        m_components.push_back({LinkComponent::kRoot});
        ++at;
    }
    while (at < m_texts.size()) {
        // The view stops at the next zero, or at the string's own terminator for the last step.
        const std::string_view step = &m_texts[at];
        at += step.size() + 1;
        if (step == "." || step == "..") {
            m_components.push_back(
                {step == "." ? LinkComponent::kCurrent : LinkComponent::kParent});
        } else {
            m_components.push_back({LinkComponent::kText, 0, step.data()});
        }
    }
    m_components.push_back({LinkComponent::kEnd});
}

const CRockRidgeInfo::LinkComponent* MemoryRockRidge::GetSymLinkComponents() const {
    // Null means that the item is no link, which is how CollectContents tells links from files.
    return m_components.empty() ? nullptr : m_components.data();
}

const char* MemoryRockRidge::GetAlternateName(const char** types) const {
    *types = nameTypes.c_str();
    return name.empty() ? nullptr : name.c_str();
}

bool MemoryRockRidge::GetTimeStamp(int index, std::tm* time) const {
    *time = stamp;
    // Bit `index` decides: flags of 5 announce stamps 0 and 2. The time is filled in either way.
    return stampFlags >> index & 1;
}

bool MemoryRockRidge::GetSparseFileSize(long long* size) const {
    *size = sparseSize.value_or(0);
    return sparseSize.has_value();
}

MemoryItem::MemoryItem(MemoryItem* parent, const std::string& name, bool isFolder)
    : isoName(LegalIsoName(name)),
      jolietName(JolietBytes(name)),
      m_name(name),
      m_isFolder(isFolder) {
    rockRidge->name = name;
    rockRidge->mode = isFolder ? S_IFDIR | 0755 : S_IFREG | 0644;
    rockRidge->stamp = time;
    path = parent ? parent->path + "/" + name : "memory:";
    if (!parent) return;

    // The position the item is about to get, which holds because Add appends it right after
    // construction.
    m_index = parent->m_children.size();
    // After "a b", a sibling "a_b" would be A_B as well, and as the second child it becomes
    // "1~A_B". LegalIsoName yields no '~', so the new name cannot meet an ordinary one.
    if (!parent->m_isoNames.insert(isoName).second) {
        isoName = std::to_string(m_index) + "~" + isoName.substr(0, 20);
    }
}

MemoryItem& MemoryItem::Add(const std::string& path, bool isFolder) {
    const std::size_t slash = path.find('/');
    if (slash != path.npos) {
        const std::string name = path.substr(0, slash);
        // For "a/b/c" this finds or makes "a", which then handles "b/c". Only folders on the way
        // are looked up; the last step makes a new item even if the name exists.
        MemoryItem& folder = m_folders.contains(name) ? *m_folders[name] : Add(name, true);
        return folder.Add(path.substr(slash + 1), isFolder);
    }
    auto* item = new MemoryItem(this, path, isFolder);
    // Items are allocated one by one, so references to them survive the growth of this list.
    m_children.emplace_back(item);
    if (isFolder) m_folders[path] = item;
    return *item;
}

MemoryItem& MemoryItem::AddFile(const std::string& path, Bytes bytes) {
    MemoryItem& file = Add(path, false);
    *file.data.bytes = std::move(bytes);
    return file;
}

MemoryItem& MemoryItem::AddFolder(const std::string& path) { return Add(path, true); }

MemoryItem& MemoryItem::AddLink(const std::string& path, const std::string& target) {
    MemoryItem& link = Add(path, false);
    link.rockRidge->SetLinkTarget(target);
    return link;
}

// Hosts call it on their own threads, so its stack does not grow with the depth of the tree.
std::vector<MemoryItem*> MemoryItem::Files() {
    std::vector<MemoryItem*> files;
    std::vector<MemoryItem*> pending{this};
    while (!pending.empty()) {
        MemoryItem* item = pending.back();
        pending.pop_back();
        if (!item->m_isFolder) files.push_back(item);
        // Pushed in reverse, so that the first child is popped first and the files come in the
        // order of the tree.
        for (auto child = item->m_children.rbegin(); child != item->m_children.rend(); ++child) {
            pending.push_back(child->get());
        }
    }
    return files;
}

Contents MemoryItem::GetContents() const {
    Contents contents;
    CollectContents("", contents);
    return contents;
}

void MemoryItem::CollectContents(const std::string& prefix, Contents& contents) const {
    for (const auto& child : m_children) {
        const std::string name = prefix + child->m_name;
        if (child->m_isFolder) {
            // Makes an entry with nothing in it, so that empty folders show too.
            contents[name + "/"];
            child->CollectContents(name + "/", contents);
        } else if (child->rockRidge && child->rockRidge->GetSymLinkComponents()) {
            contents[name] = LinkTo(child->rockRidge->LinkTarget());
        } else {
            contents[name] = *child->data.bytes;
        }
    }
}

MemoryItem* MemoryItem::ChildAt(std::size_t index) const {
    // Null after the last child ends the walk of getNextDirEntry.
    return index < m_children.size() ? m_children[index].get() : nullptr;
}

CFileSystemItem* MemoryItem::getNextDirEntry(CFileSystemItem* previous) {
    return ChildAt(dynamic_cast<MemoryItem&>(*previous).m_index + 1);
}

CFileSystemNameBuffer* MemoryItem::getEntryNameBuffer(CFileSystemNameBuffer::Type type) {
    // Indexed by the type, so the order has to follow CFileSystemNameBuffer::Type.
    const Bytes* names[] = {&isoName, &jolietName, &m_name};
    const auto* bytes = reinterpret_cast<const unsigned char*>(names[type]->data());
    ++borrowedNames;
    // One buffer per type: asking again for the same type rebuilds the one that was lent before.
    return &m_nameBuffers[type].emplace(bytes, names[type]->size(), type);
}

void MemoryItem::releaseEntryNameBuffer(CFileSystemNameBuffer::Type) { --borrowedNames; }

PFile* MemoryItem::OpenFork(MemoryFork& fork) {
    // Counts attempts on a missing fork too. A file that opens starts at position 0 with a copy of
    // the faults, so changing them later affects only later openings.
    ++fork.timesOpened;
    return fork.missing ? nullptr : new MemoryFile(fork.bytes, fork.faults, path);
}

}  // namespace vesk::test
