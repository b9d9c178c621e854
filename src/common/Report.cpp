/*
 * Hands failures to ERRAdd as text or file errors; both ReportFailure overloads return -1, so a
 * builder can report and fail in one statement.
 */
#include "common/Report.h"

#include "common/TransferErrors.h"

namespace vesk {

int ReportFailure(const std::string& text, ErrorOrigin origin) {
    ERRAdd(CTextError(text.c_str(), origin.source, origin.line, /*displayFlag=*/0,
                      /*threadName=*/nullptr, /*fatal=*/1));
    return -1;
}

int ReportFailure(const std::string& text, CItem& item, ErrorOrigin origin) {
    // CTextError cuts at the newline, so the name becomes a line of its own.
    return ReportFailure(text + "\n" + NameOf(item), origin);
}

void ReportFileError(TransferErrorCode code, unsigned long systemCode, const std::string& fileName,
                     ErrorOrigin origin) {
    ERRAdd(CTransferFileError(origin.source, origin.line, code, systemCode, fileName.c_str()));
}

std::string NameOf(CItem& item) {
    const char* name = item.Name();
    return name ? name : "";
}

}  // namespace vesk
