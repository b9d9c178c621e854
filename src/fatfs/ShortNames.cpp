// The 8.3 names of a directory.
#include <algorithm>

#include "common/text/CodePages.h"
#include "fatfs/Directory.h"
#include "pal/WindowsRoutines.h"

namespace vesk {
namespace {

constexpr std::string_view kIllegalCharacters = "\"*+,./:;<=>?[\\]| ";
constexpr char kDelete = 0x7F;
constexpr char kReplacement = '_';

// As the first byte of a name it marks a deleted entry, and some readers refuse the whole volume
// for its escape 0x05. A name that starts with it starts with the replacement instead.
constexpr char kDeletedMark = '\xE5';

constexpr int kLongestShortName = ShortName::kBaseLength + 1 + ShortName::kExtensionLength;

// A name split at its last dot, in capitals and cut to 8.3.
struct NameParts {
    explicit NameParts(const CBasicString<char>& name) {
        const std::string_view whole(name, name.GetLength());
        const std::size_t dot = std::min(whole.rfind('.'), whole.size());
        const std::string_view wholeExtension = whole.substr(std::min(dot + 1, whole.size()));
        base = whole.substr(0, std::min(dot, ShortName::kBaseLength));
        extension = wholeExtension.substr(0, ShortName::kExtensionLength);
        isCut = base.size() < dot || extension.size() < wholeExtension.size();
        _strupr(base.data());
        _strupr(extension.data());
    }

    std::string base;
    std::string extension;
    bool isCut;
};

ShortName AsStored(std::string_view base, std::string_view extension) {
    ShortName name{SpacePadded<ShortName::kBaseLength>(base),
                   SpacePadded<ShortName::kExtensionLength>(extension)};
    if (base.empty()) name.base.front() = kReplacement;
    return name;
}

}  // namespace

bool CFSStructureFATDirectory::IsIllegalCharacter(char character) {
    const bool isControl = static_cast<unsigned char>(character) < ' ' || character == kDelete;
    return isControl || kIllegalCharacters.find(character) != kIllegalCharacters.npos;
}

std::string CFSStructureFATDirectory::ReplaceIllegalCharacters(std::string_view text) {
    std::string legal(text);
    std::ranges::replace_if(legal, IsIllegalCharacter, kReplacement);
    return legal;
}

CFSStructureFATDirectory::PlainName CFSStructureFATDirectory::GetPlainName(
    const CBasicString<char>& name) {
    const NameParts parts(name);
    std::string base = ReplaceIllegalCharacters(parts.base);
    if (base.starts_with(kDeletedMark)) base.front() = kReplacement;
    const std::string extension = ReplaceIllegalCharacters(parts.extension);
    const bool isLegal = !base.empty() && base == parts.base && extension == parts.extension;
    return {AsStored(base, extension), isLegal && !parts.isCut};
}

// Readers open the first entry that has the wanted name as its long or as its short one, so a short
// name that spells the long name of a later sibling would hide that sibling.
void CFSStructureFATDirectory::ReserveLongNames() {
    for (const Entry& entry : m_entries) {
        const LongName name = GetOriginalName(entry);
        if (name.GetLength() > kLongestShortName) continue;
        const PlainName plain = GetPlainName(ConvertPortableStringType<unsigned short, char>(name));
        if (plain.spellsLongName) m_usedNames.Reserve(plain.name);
    }
}

ShortName CFSStructureFATDirectory::GetShortFileName(const CBasicString<char>& name) {
    const PlainName plain = GetPlainName(name);
    const bool isOurs =
        plain.spellsLongName ? m_usedNames.Claim(plain.name) : m_usedNames.Take(plain.name);
    return isOurs ? plain.name : m_usedNames.TakeNumbered(plain.name);
}

}  // namespace vesk
