// Filing the errors that every builder meets.
#pragma once

#include <string>

#include "vesk/ErrorCodes.h"
#include "vesk/Item.h"

namespace vesk {

// The source and line that an error carries.
struct ErrorOrigin {
    const char* source;
    int line;

    // As a default argument, the place of the call.
    static constexpr ErrorOrigin Here(const char* source = __builtin_FILE(),
                                      int line = __builtin_LINE()) {
        return {source, line};
    }
};

// Files a fatal text error, such as a limit that was passed, and returns -1. The text is a sentence
// for the user that names the limit.
int ReportFailure(const std::string& text, ErrorOrigin origin = ErrorOrigin::Here());
// The same, with the name of the item at fault as a further line.
int ReportFailure(const std::string& text, CItem& item, ErrorOrigin origin = ErrorOrigin::Here());

// Files a CTransferFileError.
void ReportFileError(TransferErrorCode code, unsigned long systemCode, const std::string& fileName,
                     ErrorOrigin origin = ErrorOrigin::Here());

// The item's Name, or the empty text if it has none.
std::string NameOf(CItem& item);

}  // namespace vesk
