// Running code on a thread whose stack is as small as the host's threads may have it.
#pragma once

#include <cstddef>
#include <functional>

namespace vesk::test {

inline constexpr std::size_t kSmallStack = 256 * 1024;

// Runs `work` on a new thread with a stack of so many bytes, and gives back what it threw. Every
// thread started meanwhile, such as an item's worker, gets a stack of that size too, but under
// ThreadSanitizer.
void RunWithStackOf(std::size_t bytes, const std::function<void()>& work);

}  // namespace vesk::test
