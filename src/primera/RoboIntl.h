#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

namespace vesk {

// A table ends at its first row with a null member.
struct StringLanguageTableElement {
    const char* english;
    const char* translated;
};

// Translates the texts that the user sees. Names of languages are compared exactly, and null stands
// for none.
class CRoboIntl {
public:
    explicit CRoboIntl(const char* language = nullptr) { SetLanguage(language); }

    void SetLanguage(const char* language) { m_language = language ? language : ""; }
    // A later row replaces an earlier one for the same text.
    void InstallTranslationTable(const char* language, const StringLanguageTableElement* table);
    // The translation, which the translator owns, or the text itself if there is none.
    const char* operator()(const char* text) const;

private:
    std::string m_language;
    std::map<std::string, std::map<std::string, std::string, std::less<>>> m_tables;
};

// Installs the tables "German" and "French", in UTF-8, and sets the language.
void InitTransTables(CRoboIntl& translator, const char* language);

// Puts the texts, in order, in place of the pattern's "%s".
std::string FillIn(std::string_view pattern, std::initializer_list<std::string_view> texts);

}  // namespace vesk
