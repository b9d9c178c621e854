#pragma once

namespace vesk {

// From now on SIGINT, SIGTERM, SIGHUP and SIGQUIT say "interrupted" and then end the process as
// usual, whatever it is busy with. One that the parent has set to be ignored stays so. A write past
// the limit on file sizes or into a closed pipe fails like any other.
void CatchInterrupts();

// The file to delete before that, or null. The text must last until the next call.
void DeleteOnInterrupt(const char* path);

// For the last step, after which "interrupted" would be untrue.
void IgnoreInterrupts();

}  // namespace vesk
