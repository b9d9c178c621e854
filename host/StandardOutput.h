// The standard output of veskhost's commands, which may fail long before they end.
#pragma once

namespace vesk {

// From here on, std::cout keeps the reason of the first write to the standard output that fails.
// The stream itself only stops writing, and by the time a command ends the reason is gone. Once,
// on the main thread, before anything is written.
void KeepReasonOfOutputFailure();

// The errno value of that first failure, or 0.
int OutputFailure();

}  // namespace vesk
