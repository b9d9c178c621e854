#include "host/image/Errors.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "host/Program.h"
#include "vesk/Error.h"
#include "vesk/ErrorCodes.h"

namespace vesk {
namespace {

constexpr std::string_view kFileProblemType = "HOSTFILE";

class CFileProblem final : public CVeskError {
public:
    explicit CFileProblem(std::string text)
        : CVeskError(__FILE__, __LINE__, 0), m_text(std::move(text)) {}

    using CVeskError::GetDescriptionLine;
    const char* GetTypeName() const override { return kFileProblemType.data(); }
    int GetDescriptionLine(int line, char* buffer, int length) const override {
        return CopyLine(line == 0 ? m_text.c_str() : "", buffer, length);
    }

private:
    std::string m_text;
};

bool Is(const CErrorClone& error, std::string_view type, int code) {
    return error->GetTypeName() == type && error->GetError() == code;
}

bool IsFileProblem(const CErrorClone& error) { return error->GetTypeName() == kFileProblemType; }

// A builder's word that one of the host's files has failed, without the reason.
bool EchoesFileProblem(const CErrorClone& error) {
    return Is(error, kTransferErrorType, kTransferOpenFailed) ||
           Is(error, kTransferErrorType, kTransferReadFailed) ||
           Is(error, kISO9660ErrorType, kISO9660BootImageFileIO);
}

// The ISO 9660 builder closes every failed preparation with it.
bool IsSummary(const CErrorClone& error) {
    return Is(error, kISO9660ErrorType, kISO9660PrepareFailed);
}

bool IsFatal(const CErrorClone& error) { return error->Fatal(); }

std::vector<CErrorClone> FiledErrors() {
    const CVeskErrorList& list = ERRMyList();
    std::vector<CErrorClone> errors;
    CErrorClone error;
    for (ErrorListPos at = list.GetFirst(); list.GetError(error, at); at = list.GetNext(at)) {
        if (!Is(error, kISO9660ErrorType, kISO9660FirstWriteAddress)) errors.push_back(error);
    }
    return errors;
}

// The plug-ins write sentences, as a host may show them on their own. In one of veskhost's lines
// they follow its prefix, so an ordinary first word loses its capital; a name such as "ISO" or
// "HFS" keeps it.
std::string AsRestOfLine(std::string sentence) {
    const auto isCapital = [](char c) { return c >= 'A' && c <= 'Z'; };
    const auto isSmall = [](char c) { return c >= 'a' && c <= 'z'; };
    if (sentence.size() >= 2 && isCapital(sentence[0]) &&
        (isSmall(sentence[1]) || sentence[1] == ' ')) {
        sentence[0] = static_cast<char>(sentence[0] - 'A' + 'a');
    }
    return sentence;
}

std::string TextOf(const CErrorClone& error) {
    constexpr int kLongestLine = 8192;
    char buffer[kLongestLine];
    std::string text;
    for (int line = 0; error->GetDescriptionLine(line, /*detailed=*/1, buffer, kLongestLine);
         ++line) {
        text += line == 0 ? "" : ": ";
        text += buffer;
    }
    if (!text.empty()) return IsFileProblem(error) ? text : AsRestOfLine(text);
    return error->GetTypeName() + std::string(" error ") + std::to_string(error->GetError());
}

}  // namespace

void ReportFileProblem(const std::string& path, const std::string& reason) {
    ERRAdd(CFileProblem(path + ": " + reason));
}

void ReportFileProblem(const std::string& path, int systemError) {
    ReportFileProblem(path, std::generic_category().message(systemError));
}

bool HasFatalError() { return std::ranges::any_of(FiledErrors(), IsFatal); }

bool PrintFiledErrors() {
    std::vector<CErrorClone> errors = FiledErrors();
    ERRMyList().ClearErrors();
    if (std::ranges::any_of(errors, IsFileProblem)) std::erase_if(errors, EchoesFileProblem);
    if (std::ranges::any_of(errors, [](auto& e) { return IsFatal(e) && !IsSummary(e); })) {
        std::erase_if(errors, IsSummary);
    }

    // An item that is moved on the disc prepares itself again, and repeats its warnings.
    std::set<std::string> printed;
    for (const CErrorClone& error : errors) {
        const auto [text, isNew] = printed.insert(TextOf(error));
        if (isNew) (IsFatal(error) ? PrintError : PrintWarning)(*text);
    }
    return std::ranges::none_of(errors, IsFatal);
}

}  // namespace vesk
