#include <string>
#include <vector>

#include "vesk/Error.h"

namespace vesk {
namespace {

// An error does not say how many lines it has, and some of them may be empty.
constexpr int kEmptyLinesThatEndAText = 16;
constexpr int kLongestLine = 16384;

std::string TextOf(const char* text) { return text ? text : ""; }

std::vector<std::string> LinesOf(const IVeskError& error, int detailed) {
    std::vector<std::string> lines;
    std::vector<char> buffer(kLongestLine);
    for (int line = 0; line < static_cast<int>(lines.size()) + kEmptyLinesThatEndAText; ++line) {
        buffer[0] = '\0';
        error.GetDescriptionLine(line, detailed, buffer.data(), kLongestLine);
        if (buffer[0] == '\0') continue;
        lines.resize(line);
        lines.emplace_back(buffer.data());
    }
    return lines;
}

class CErrorSnapshot final : public CVeskError {
public:
    explicit CErrorSnapshot(const IVeskError& error)
        : CVeskError(nullptr, error.GetLine(), error.GetError()),
          m_ordinal(error.GetOrdinalNumber()),
          m_time(error.GetTime()),
          m_icon(error.GetErrorIcon()),
          m_typeName(TextOf(error.GetTypeName())),
          m_sourceFile(TextOf(error.GetErrorFile())),
          m_threadName(TextOf(error.GetThreadName())),
          m_lines(LinesOf(error, 0)),
          m_detailedLines(LinesOf(error, 1)) {
        SetFatal(error.Fatal());
        EnableMessageTranslation(error.IsMessageTranslationEnabled());
    }

    COrdinalNumber GetOrdinalNumber() const override { return m_ordinal; }
    const char* GetTypeName() const override { return m_typeName.c_str(); }
    int GetErrorIcon() const override { return m_icon; }
    std::int64_t GetTime() const override { return m_time; }
    const char* GetErrorFile() const override { return m_sourceFile.c_str(); }
    const char* GetThreadName() const override { return m_threadName.c_str(); }

    int GetDescriptionLine(int line, int detailed, char* buffer, int length) const override {
        const std::vector<std::string>& lines = detailed ? m_detailedLines : m_lines;
        const bool exists = line >= 0 && line < static_cast<int>(lines.size());
        return CopyLine(exists ? lines[line].c_str() : "", buffer, length);
    }
    int GetDescriptionLine(int line, char* buffer, int length) const override {
        return GetDescriptionLine(line, 0, buffer, length);
    }

private:
    COrdinalNumber m_ordinal;
    std::int64_t m_time;
    int m_icon;
    std::string m_typeName;
    std::string m_sourceFile;
    std::string m_threadName;
    std::vector<std::string> m_lines;
    std::vector<std::string> m_detailedLines;
};

}  // namespace

CErrorClone::CErrorClone(const IVeskError& error)
    : m_error(std::make_shared<CErrorSnapshot>(error)) {}

}  // namespace vesk
