/*
 * Answers the image builders' questions about one entry from what the scan recorded, without going
 * back to the disk. The tree first strings the items together with AddChild and setNextData, and
 * the builders then walk those links. Modification times are clamped to a fixed range before they
 * are converted to local time.
 */
#include "host/image/SourceItem.h"

#include <algorithm>
#include <cstring>

namespace vesk {
namespace {

constexpr long long kLongestCachedFile = 3 * 1024 * 1024;

// The years 1900 to 2155, which an ISO 9660 record can hold. HFS and FAT hold fewer.
constexpr std::time_t kEarliestTime = -2208988800;
constexpr std::time_t kLatestTime = 5869583999;

}  // namespace

// st_rdev names a device only for character and block devices, so any other entry gets 0.
CSourceItem::CSourceItem(const Texts& texts, const struct stat& status)
    : m_file(texts.path, status),
      m_isoName(NameBufferOver(texts.isoName, CFileSystemNameBuffer::kISO9660)),
      m_jolietName(NameBufferOver(texts.jolietName, CFileSystemNameBuffer::kJoliet)),
      m_linkTarget(texts.linkTarget),
      m_device(S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) ? status.st_rdev : 0),
      m_user(status.st_uid),
      m_group(status.st_gid) {}

// `previous` must be the folder's last child so far, since its sibling link is overwritten.
void CSourceItem::AddChild(CSourceItem& child, CSourceItem* previous) {
    (previous ? previous->m_nextSibling : m_firstChild) = &child;
    ++m_childCount;
}

void CSourceItem::FixStartSectors() { std::ranges::copy(m_start, m_fixedStart); }

// Every child is of this final class, so the quick cast to the whole object will do.
CFileSystemItem* CSourceItem::getNextDirEntry(CFileSystemItem* previous) {
    if (!previous) return nullptr;
    return static_cast<CSourceItem*>(dynamic_cast<void*>(previous))->m_nextSibling;
}

CFileSystemNameBuffer* CSourceItem::getEntryNameBuffer(CFileSystemNameBuffer::Type type) {
    // Any other type of name gives null.
    if (type == CFileSystemNameBuffer::kISO9660) return &m_isoName;
    return type == CFileSystemNameBuffer::kJoliet ? &m_jolietName : nullptr;
}

int CSourceItem::setNextData(CFileItem* next) {
    m_nextFile = next;
    return 1;
}

int CSourceItem::isCached() { return m_file.length <= kLongestCachedFile; }

const char* CSourceItem::GetAlternateName(const char** types) const {
    // The list holds one type and ends with a zero.
    static constexpr char kOneText[] = {kNameText, 0};
    *types = kOneText;
    const char* slash = std::strrchr(m_file.path, '/');
    return slash ? slash + 1 : m_file.path;
}

bool CSourceItem::GetTimeStamp(int index, std::tm* time) const {
    const std::time_t seconds = std::clamp(m_file.modified.tv_sec, kEarliestTime, kLatestTime);
    // For any other index, `time` is left untouched.
    return index == kModification && localtime_r(&seconds, time) != nullptr;
}

}  // namespace vesk
