#pragma once

namespace vesk {

// The sink of all traces. It takes a printf format with its values and discards them. The values
// are still evaluated, so compute nothing for a trace alone.
class CDebugOut {
public:
    template <typename... Values>
    static void DummyOut(const Values&... /*values*/) {}
};

}  // namespace vesk
