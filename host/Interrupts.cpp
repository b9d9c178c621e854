#include "host/Interrupts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/Program.h"

namespace vesk {
namespace {

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

std::atomic<const char*> lineOnInterrupt = "interrupted";
std::atomic<const char*> lineOnFirstInterrupt = nullptr;
std::atomic<const char*> lineEnding = nullptr;
std::atomic<int> folderOfFile{-1};
std::atomic<const char*> fileToDelete;
std::atomic<int> descriptorOfFile{-1};
std::atomic<const char*> lineOnOtherFile = nullptr;
std::atomic<bool> postponing = false;
std::atomic<int> notedSignal = 0;
std::atomic<int> noticeToRead = -1;
std::atomic<int> noticeToWrite = -1;

// Only what may be done in a signal handler.
void WriteLine(const char* text, const char* ending = nullptr) {
    char line[512] = {};
    std::size_t length = 0;
    // Not after a question's prompt.
    const char* start = TakePromptLine() ? "\nveskhost: " : "veskhost: ";
    for (const char* part : {start, text, ending}) {
        for (const char* next = part; next && *next != '\0' && length + 1 < sizeof line; ++next) {
            line[length++] = *next;
        }
    }
    line[length++] = '\n';
    [[maybe_unused]] const auto written = write(STDERR_FILENO, line, length);
}

// Only death by the signal makes a calling script stop as well. In a handler, the signal takes
// effect once the handler returns.
void EndBy(int signal) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Only the file that was named, where its descriptor is known.
void DeleteFile(const char* name) {
    if (const int descriptor = descriptorOfFile; descriptor >= 0) {
        struct stat file = {};
        struct stat named = {};
        if (fstat(descriptor, &file) != 0 ||
            fstatat(folderOfFile, name, &named, AT_SYMLINK_NOFOLLOW) != 0) {
            return;
        }
        if (named.st_dev != file.st_dev || named.st_ino != file.st_ino) {
            if (const char* line = lineOnOtherFile) WriteLine(line);
            return;
        }
    }
    unlinkat(folderOfFile, name, 0);
}

void OnInterrupt(int signal) {
    const int savedError = errno;
    int none = 0;
    if (postponing && notedSignal.compare_exchange_strong(none, signal)) {
        [[maybe_unused]] const auto written = write(noticeToWrite, "", 1);
        if (const char* line = lineOnFirstInterrupt) WriteLine(line);
        errno = savedError;
        return;
    }
    if (const char* name = fileToDelete) DeleteFile(name);
    WriteLine(lineOnInterrupt, lineEnding);
    EndBy(signal);
}

}  // namespace

void CatchInterrupts(const char* line) {
    lineOnInterrupt = line;
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    // A postponed signal must not make the calls that it meets fail.
    action.sa_flags = SA_RESTART;
    sigfillset(&action.sa_mask);
    for (const int signal : kInterrupts) {
        struct sigaction inherited = {};
        sigaction(signal, nullptr, &inherited);
        if (inherited.sa_handler != SIG_IGN) sigaction(signal, &action, nullptr);
    }
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}

void PostponeInterrupts(const char* firstLine, const char* secondLine) {
    lineOnFirstInterrupt = firstLine;
    int ends[2];
    if (noticeToRead < 0 && pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        noticeToRead = ends[0];
        noticeToWrite = ends[1];
    }
    postponing = true;
    CatchInterrupts(secondLine);
}

void EndInterruptLineWith(const char* ending) { lineEnding = ending; }

int NotedInterrupt() { return notedSignal; }

int InterruptNotice() { return noticeToRead; }

void EndByNotedInterrupt(std::string_view line) {
    std::fflush(stdout);
    PrintError(line);
    EndBy(notedSignal);
    std::_Exit(kFailed);
}

void DeleteOnInterrupt(int folder, const char* name, int file, const char* otherwise) {
    // What goes with the name is set before it.
    fileToDelete = nullptr;
    folderOfFile = folder;
    descriptorOfFile = file;
    lineOnOtherFile = otherwise;
    fileToDelete = name;
}

void IgnoreInterrupts() {
    for (const int signal : kInterrupts) std::signal(signal, SIG_IGN);
}

}  // namespace vesk
