#pragma once

#include "pal/BasicString.h"

namespace vesk {

class CPortableSystem {
public:
    // The calling thread's errno. Ask straight after the operation that failed.
    static unsigned long GetLastError();
    // The system's sentence for such a code.
    static CBasicString<char> GetErrorString(unsigned long code);
};

}  // namespace vesk
