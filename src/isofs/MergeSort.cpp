#include "isofs/MergeSort.h"

#include <algorithm>
#include <vector>

namespace vesk {
namespace {

struct MergeSort {
    void Sort(unsigned char* elements, std::size_t count) {
        if (count < 2) return;
        const std::size_t firstHalf = (count + 1) / 2;
        unsigned char* const middle = elements + firstHalf * size;
        Sort(elements, firstHalf);
        Sort(middle, count - firstHalf);
        Merge(elements, middle, elements + count * size);
    }

    void Merge(unsigned char* out, const unsigned char* right, const unsigned char* end) {
        const unsigned char* left = spare.data();
        const unsigned char* const leftEnd = std::copy_n(out, right - out, spare.data());
        while (left != leftEnd) {
            const unsigned char*& next =
                right != end && compare(left, right, user) > 0 ? right : left;
            out = std::copy_n(next, size, out);
            next += size;
        }
    }

    std::size_t size;
    int (*compare)(const void*, const void*, void*);
    void* user;
    std::vector<unsigned char> spare;
};

}  // namespace

void my_qsort(void* base, std::size_t count, std::size_t size,
              int (*compare)(const void* a, const void* b, void* user), void* user) {
    MergeSort{size, compare, user, std::vector<unsigned char>((count + 1) * size / 2)}.Sort(
        static_cast<unsigned char*>(base), count);
}

}  // namespace vesk
