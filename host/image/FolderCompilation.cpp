#include "host/image/FolderCompilation.h"

#include <algorithm>
#include <string_view>

#include "host/image/Unicode.h"
#include "pal/Characters.h"

namespace vesk {
namespace {

constexpr int kLongestISOLabel = 32;
constexpr int kLongestJolietLabel = 16;

std::u32string LabelOf(const ImageOptions& options) {
    if (options.label) return DecodeText(*options.label);
    std::filesystem::path source = std::filesystem::absolute(options.source).lexically_normal();
    if (!source.has_filename()) source = source.parent_path();
    return DecodeText(source.filename().native());
}

std::string ISOLabelOf(const ImageOptions& options) {
    const std::u32string label = MakeLabel(LabelOf(options), kISONameRules, kLongestISOLabel);
    return EncodeBytes(label, kLastAsciiCharacter, '_');
}

std::string JolietLabelOf(const ImageOptions& options) {
    return EncodeUtf16BigEndian(
        MakeLabel(LabelOf(options), LabelRules(options), kLongestJolietLabel));
}

}  // namespace

CFolderCompilation::CFolderCompilation(const ImageOptions& options)
    : m_options(options),
      m_isoLabel(ISOLabelOf(options)),
      m_jolietLabelBytes(JolietLabelOf(options)),
      m_jolietLabel(NameBufferOver(m_jolietLabelBytes, CFileSystemNameBuffer::kJoliet)),
      m_boot(options.bootFile ? std::make_unique<CBootImage>(options) : nullptr),
      m_tree(options) {}

int CFolderCompilation::OnHybridISOPrepare() {
    m_tree.FixStartSectors();
    return 0;
}

// A hybrid is made in universal time, so the offset of its dates stays 0.
void CFolderCompilation::GetISOInfo(ISOInfoRec& info) {
    info = {};
    info.defaultFileVersion = '1';
    m_tree.Root().getEntryTime(&info.creationDate);
    info.modificationDate = info.creationDate;
    std::ranges::copy(std::string_view("CD001"), info.standardIdentifier);
    std::ranges::copy(m_isoLabel, info.volumeIdentifier);
}

void CFolderCompilation::GetJolietInfo(JolietInfoRec& info) {
    info = {};
    // The volume has room for one of the two descriptors.
    info.useEnhancedDescriptor = m_options.iso1999;
    info.useJoliet = !m_options.iso1999 && !m_options.noJoliet;
    info.volumeIdentifier = &m_jolietLabel;
}

}  // namespace vesk
