#include "macfs/VolumeOutput.h"

#include <algorithm>

namespace vesk {

int CVolumeOutput::Write(std::span<unsigned char> bytes) {
    m_position += bytes.size();
    return m_sink(bytes.data(), bytes.size());
}

int CVolumeOutput::WriteZeros(long long length, std::size_t pieceSize) {
    for (; length > 0; length -= pieceSize) {
        const std::size_t size = std::min<long long>(length, pieceSize);
        if (int result = Write(std::span(m_zeros).first(size))) return result;
    }
    return 0;
}

}  // namespace vesk
