/*
 * On an interrupting signal, deletes the file registered last, prints one line and lets the same
 * signal end the process.
 */
#include "host/image/Interrupts.h"

#include <unistd.h>

#include <atomic>
#include <csignal>

namespace vesk {
namespace {

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The handler may read this at any moment, so the pointer changes in one step.
std::atomic<const char*> fileToDelete;

void OnInterrupt(int signal) {
    static constexpr char kLine[] = "veskhost: interrupted; no image was written\n";
    if (const char* path = fileToDelete) unlink(path);
    [[maybe_unused]] const auto written = write(STDERR_FILENO, kLine, sizeof kLine - 1);
    // Only death by the signal makes a calling script stop as well.
    std::signal(signal, SIG_DFL);
    // The signal is blocked while its handler runs, so this one stays pending and kills the
    // process on return.
    std::raise(signal);
}

}  // namespace

void CatchInterrupts() {
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    // Holds back other signals, so none cuts into a running handler.
    sigfillset(&action.sa_mask);
    for (const int signal : kInterrupts) {
        struct sigaction inherited = {};
        sigaction(signal, nullptr, &inherited);
        if (inherited.sa_handler != SIG_IGN) sigaction(signal, &action, nullptr);
    }
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}

void DeleteOnInterrupt(const char* path) { fileToDelete = path; }

void IgnoreInterrupts() {
    for (const int signal : kInterrupts) std::signal(signal, SIG_IGN);
}

}  // namespace vesk
