#include "pal/PortableSystem.h"

#include <cerrno>
#include <system_error>

namespace vesk {

unsigned long CPortableSystem::GetLastError() { return errno; }

CBasicString<char> CPortableSystem::GetErrorString(unsigned long code) {
    return std::generic_category().message(static_cast<int>(code)).c_str();
}

}  // namespace vesk
