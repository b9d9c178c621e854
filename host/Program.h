// What all of veskhost's commands share.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vesk {

enum ExitStatus : int { kDone = 0, kFailed = 1, kWrongUsage = 2 };

// Ends a command with kFailed. The text is the line that the user sees.
class CFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // "<what>: <the system's sentence for the errno value>"
    CFailure(const std::string& what, int systemError);
};

// The text with each byte that is not part of a printable UTF-8 character, such as a control
// character or a byte of another encoding, written as \xNN: a file name or a device may bring any
// bytes, and none of them must steer the terminal.
std::string OnOneLine(std::string_view text);

// A size for people: one decimal of the largest of MiB, GiB and TiB that it fills, as in "4.5 MiB"
// or "4.0 TiB". Less than 1 MiB is in MiB too.
std::string InUnits(long long bytes);

// kDone once all that was written to the standard output has reached it. Otherwise throws CFailure:
// "cannot write to the standard output", after `done` where the command achieved something all the
// same.
ExitStatus FinishOutput(const std::string& done = {});

// Each writes one such line, "veskhost: ...", to the standard error stream.
void PrintError(std::string_view text);
void PrintWarning(std::string_view text);

// Writes a question's prompt to the standard error stream, whose last line stays open for the
// answer. Until EndPrompt, each line of veskhost's, also that of a signal, begins a line of its
// own. `answerEndsTheLine` says whether the answer has ended the line, as a typed line does on the
// terminal that shows the prompt.
void PrintPrompt(std::string_view text);
void EndPrompt(bool answerEndsTheLine);
// Whether a prompt's line is open, which from now on it is not. Also in a signal handler.
bool TakePromptLine();

// Throws CFailure "<argument> is an empty path, which names no <what>" if the path is empty.
void CheckIsGiven(const std::string& path, const std::string& argument, const std::string& what);

// The absolute path without links. Throws CFailure if nothing is there.
std::filesystem::path ResolvePath(const std::string& path);

// Where the plug-ins are: ../lib from the program's own place.
std::filesystem::path LibraryFolder();

// A plug-in of LibraryFolder, loaded for as long as the object lives. Whatever the plug-in has
// handed out must be gone before that.
class CLoadedPlugin {
public:
    // Takes a name such as "libfatfs.so". Throws CFailure.
    explicit CLoadedPlugin(const std::string& fileName);
    CLoadedPlugin(const CLoadedPlugin&) = delete;
    CLoadedPlugin& operator=(const CLoadedPlugin&) = delete;
    ~CLoadedPlugin();

    // As in Entry<decltype(OpenGenerator)>("OpenGenerator"). Throws CFailure if there is none.
    template <typename Function>
    Function* Entry(const char* name) const {
        return reinterpret_cast<Function*>(Address(name));
    }

private:
    void* Address(const char* name) const;

    std::string m_path;
    void* m_library;
};

}  // namespace vesk
