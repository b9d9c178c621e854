#include "support/Errors.h"

namespace vesk::test {

FiledError Describe(const IVeskError& error) {
    std::string text;
    char buffer[8192];
    for (int line = 0; error.GetDescriptionLine(line, 1, buffer, sizeof buffer) > 0; ++line) {
        if (line > 0) text += '\n';
        text += buffer;
    }
    return {error.GetTypeName(),  error.GetError(), error.Fatal() != 0,
            error.GetErrorFile(), error.GetLine(),  text};
}

std::ostream& operator<<(std::ostream& out, const FiledError& error) {
    return out << (error.fatal ? "fatal " : "") << error.type << " " << error.code << " at "
               << error.source << ":" << error.line << ": " << error.text;
}

bool HasOwnSource(const FiledError& error) {
    const std::string& source = error.source;
    // No "src/" folder of the build and no ".cpp" or ".h" behind the leading "../../".
    return source.starts_with("../../") && source.find("src/") == std::string::npos &&
           source.find('.', 6) == std::string::npos && error.line > 0;
}

std::vector<FiledError> TakeErrors() {
    std::vector<FiledError> errors;
    CVeskErrorList& list = ERRMyList();
    CErrorClone error;
    for (ErrorListPos at = list.GetFirst(); list.GetError(error, at); at = list.GetNext(at)) {
        errors.push_back(Describe(*error.Get()));
    }
    list.ClearErrors();
    return errors;
}

std::vector<FiledError> TakeFatalErrors() {
    std::vector<FiledError> errors = TakeErrors();
    std::erase_if(errors, [](const FiledError& error) { return !error.fatal; });
    return errors;
}

}  // namespace vesk::test
