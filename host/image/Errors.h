// The host's errors travel in the same lists as those of the plug-ins, so that any thread may file
// one and the user sees all of them in order.
#pragma once

#include <string>

namespace vesk {

// Files "<path>: <reason>" as a fatal error.
void ReportFileProblem(const std::string& path, const std::string& reason);
void ReportFileProblem(const std::string& path, int systemError);

bool HasFatalError();

// Prints one line for each error in the calling thread's list that tells the user something new,
// and empties the list. False if one of them was fatal.
bool PrintFiledErrors();

}  // namespace vesk
