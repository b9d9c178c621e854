// Two services under the names that Windows gives them.
#pragma once

namespace vesk {

// a * b / divisor with a 64-bit product, truncated towards zero; -1 if the divisor is 0.
int MulDiv(int a, int b, int divisor);

// Makes sure that the file <prefix><number in hex>.TMP is in the directory, which is taken from
// the root, and returns the number; on failure returns 0 and leaves `path` alone. The number is
// `unique` or, if that is 0, the lowest from 1 on for which the file is new. A link is never taken
// for the file. `path` needs room for PFile::kNameBufferSize bytes.
unsigned int GetTempFileName(const char* directory, const char* prefix, unsigned int unique,
                             char* path);

}  // namespace vesk
