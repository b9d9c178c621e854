#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "vesk/Error.h"

namespace vesk::test {

struct FiledError {
    std::string type;
    int code = 0;
    bool fatal = false;
    std::string source;
    int line = 0;
    std::string text;  // The detailed lines, joined by newlines.
};

FiledError Describe(const IVeskError& error);
std::ostream& operator<<(std::ostream& out, const FiledError& error);

// Whether the error names its source as a component's own text, such as "../../Isofs/isofs", and a
// line of it, rather than a file of the build, which would differ from one build to the next.
bool HasOwnSource(const FiledError& error);

// Both empty the calling thread's error list.
std::vector<FiledError> TakeErrors();
std::vector<FiledError> TakeFatalErrors();

}  // namespace vesk::test
