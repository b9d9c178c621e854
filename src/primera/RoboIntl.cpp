/*
 * Looks texts up by language and then by their exact English wording, and fills the gaps of a
 * pattern.
 */
#include "primera/RoboIntl.h"

namespace vesk {

void CRoboIntl::InstallTranslationTable(const char* language,
                                        const StringLanguageTableElement* table) {
    if (!language || !table) return;
    // Rows are merged into what the language already has, so a second table adds to the first.
    for (const auto* row = table; row->english && row->translated; ++row) {
        m_tables[language][row->english] = row->translated;
    }
}

const char* CRoboIntl::operator()(const char* text) const {
    const auto table = m_tables.find(m_language);
    // Null has to leave here, as the search below would compare it as a string.
    if (!text || m_language.empty() || table == m_tables.end()) return text;
    const auto row = table->second.find(text);
    return row != table->second.end() ? row->second.c_str() : text;
}

// Inserted text is not searched for gaps. Surplus texts are dropped and surplus gaps stay: "%s to
// %s" with only "left" gives "left to %s".
std::string FillIn(std::string_view pattern, std::initializer_list<std::string_view> texts) {
    constexpr std::string_view kGap = "%s";
    std::string result;
    for (const std::string_view text : texts) {
        const std::size_t gap = pattern.find(kGap);
        if (gap == std::string_view::npos) break;
        result.append(pattern.substr(0, gap)).append(text);
        pattern.remove_prefix(gap + kGap.size());
    }
    return result.append(pattern);
}

}  // namespace vesk
