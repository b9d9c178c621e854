#pragma once

#include <string_view>

namespace vesk {

// From now on SIGINT, SIGTERM, SIGHUP and SIGQUIT write the line "veskhost: <line>" and then end
// the process as usual, whatever it is busy with. One that the parent has set to be ignored stays
// so. A write past the limit on file sizes or into a closed pipe fails like any other. The text
// must last as long as the process.
void CatchInterrupts(const char* line);

// The same, but the first of them is only noted, so that the work can stop at its next chance and
// leave things tidy, and writes the first line at once; a second one ends the process at once,
// with the second line.
void PostponeInterrupts(const char* firstLine, const char* secondLine);

// What the line of a signal that ends the process at once ends with, or null for nothing. It must
// last as long as the process; any thread may set it.
void EndInterruptLineWith(const char* ending);

// The signal that has been noted, or 0. Any thread may ask.
int NotedInterrupt();

// A descriptor that becomes readable once a signal has been noted, for a wait that must end then.
// -1 before PostponeInterrupts.
int InterruptNotice();

// Writes the line "veskhost: <line>" and ends the process by the noted signal, so that a calling
// script stops as well. Only after a signal has been noted.
[[noreturn]] void EndByNotedInterrupt(std::string_view line);

// The file to delete before that, by its name in the folder of the descriptor, or null. Where
// `file` is an open descriptor, only while the name holds that file: another that has taken its
// place is left alone, and `otherwise` (if not null) is written as a line before the interrupt's
// own. All must last until the next call.
void DeleteOnInterrupt(int folder, const char* name, int file = -1,
                       const char* otherwise = nullptr);

// For the last step, after which "interrupted" would be untrue.
void IgnoreInterrupts();

}  // namespace vesk
