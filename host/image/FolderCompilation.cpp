#include "host/image/FolderCompilation.h"

#include <algorithm>
#include <string_view>

#include "host/Program.h"
#include "host/image/Unicode.h"
#include "pal/Characters.h"

namespace vesk {
namespace {

constexpr int kLongestISOLabel = 32;
constexpr int kLongestJolietLabel = 16;
constexpr std::size_t kLongestFATLabel = 8;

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

// The label that the items give as their Joliet one, which FAT takes too.
std::u32string LegalLabelOf(const ImageOptions& options) {
    return MakeLabel(LabelOf(options), LabelRules(options), kLongestJolietLabel);
}

std::string JolietLabelOf(const ImageOptions& options) {
    return EncodeUtf16BigEndian(LegalLabelOf(options));
}

// What a FAT volume keeps of the label that it is given, which holds no dot: the first 8 characters
// of its short name, each in capitals, or '_' where a short name cannot hold it.
std::string FATLabelOf(std::u32string_view label) {
    constexpr std::u32string_view kUnfitForShortNames = U" \"*+,./:;<=>?[\\]|";
    std::string kept;
    for (const char32_t character : label.substr(0, kLongestFATLabel)) {
        const bool fits = character > U' ' && character < kLastAsciiCharacter &&
                          kUnfitForShortNames.find(character) == kUnfitForShortNames.npos;
        const bool isSmall = character >= U'a' && character <= U'z';
        kept += fits ? static_cast<char>(isSmall ? character - U'a' + U'A' : character) : '_';
    }
    return kept;
}

// A label that is given is told when FAT cuts it, as readers show what is left without a word.
void WarnOfACutFATLabel(const ImageOptions& options) {
    if (options.format != ImageFormat::kFAT || !options.label) return;
    if (LabelOf(options).size() <= kLongestFATLabel) return;
    PrintWarning("--label " + *options.label + " is longer than the " +
                 std::to_string(kLongestFATLabel) +
                 " characters of a FAT label, so the image is labelled " +
                 FATLabelOf(LegalLabelOf(options)));
}

}  // namespace

CFolderCompilation::CFolderCompilation(const ImageOptions& options)
    : m_options(options),
      m_isoLabel(ISOLabelOf(options)),
      m_jolietLabelBytes(JolietLabelOf(options)),
      m_jolietLabel(NameBufferOver(m_jolietLabelBytes, CFileSystemNameBuffer::kJoliet)),
      m_boot(options.bootFile ? std::make_unique<CBootImage>(options) : nullptr),
      m_tree(options) {
    WarnOfACutFATLabel(options);
}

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
