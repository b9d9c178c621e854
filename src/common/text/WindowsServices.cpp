#include "common/text/WindowsServices.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>

#include "pal/PortableFile.h"

namespace vesk {

int MulDiv(int a, int b, int divisor) {
    return divisor == 0 ? -1 : static_cast<int>(std::int64_t{a} * b / divisor);
}

unsigned int GetTempFileName(const char* directory, const char* prefix, unsigned int unique,
                             char* path) {
    static_assert(PATH_MAX <= PFile::kNameBufferSize, "a path that opens fits the caller's room");
    constexpr mode_t kPermissions = 0666;
    // Asking first and creating afterwards would give two callers the same name.
    const int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | (unique ? O_NOFOLLOW : O_EXCL);

    for (unsigned int number = unique ? unique : 1; number != 0; ++number) {
        CBasicString<char> name;
        name.Format("%s%x.TMP", prefix ? prefix : "", number);
        name = CPortableFile::CombinePathComponents(1, 2, directory, name);
        if (const int descriptor = open(name, flags, kPermissions); descriptor >= 0) {
            close(descriptor);
            UnicodeStrCpy<char>(path, name);
            return number;
        }
        if (errno != EEXIST) break;
    }
    return 0;
}

}  // namespace vesk
