// Filing the errors that every builder meets.
#pragma once

#include <string>

#include "vesk/ErrorCodes.h"
#include "vesk/Item.h"

namespace vesk {

// The source and line that an error carries: the component's own source text, such as
// "../../Isofs/isofs", and a fixed line of that source, so that the errors that a build files are
// the same on every machine and for every build of the library.
struct ErrorOrigin {
    const char* source;
    int line;
};

// Files a fatal text error, such as a limit that was passed, and returns -1. The text is a sentence
// for the user that names the limit.
int ReportFailure(const std::string& text, ErrorOrigin origin);
// The same, with the name of the item at fault as a further line.
int ReportFailure(const std::string& text, CItem& item, ErrorOrigin origin);

// Files a CTransferFileError.
void ReportFileError(TransferErrorCode code, unsigned long systemCode, const std::string& fileName,
                     ErrorOrigin origin);

// The item's Name, or the empty text if it has none.
std::string NameOf(CItem& item);

}  // namespace vesk
