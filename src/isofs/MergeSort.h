#pragma once

#include <cstddef>

#include "vesk/Export.h"

namespace vesk {

// Sorts as qsort does, but keeps equal elements in their order and hands `user` to `compare`.
// The hybrid library exports it for its host.
extern "C" VESK_EXPORT void my_qsort(void* base, std::size_t count, std::size_t size,
                                     int (*compare)(const void* a, const void* b, void* user),
                                     void* user);

}  // namespace vesk
