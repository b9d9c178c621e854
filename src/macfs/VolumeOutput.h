#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "vesk/TrackInfo.h"

namespace vesk {

// Fork data, and the zeros that complete a fork, move in pieces of at most so many bytes.
inline constexpr std::size_t kForkPieceSize = 4096;

// The way out for a volume's bytes, which knows how far the volume has come. Every operation
// returns 0 or the first failure of the sink.
class CVolumeOutput {
public:
    using Sink = std::function<int(unsigned char* bytes, unsigned long length)>;

    explicit CVolumeOutput(Sink sink) : m_sink(std::move(sink)) {}

    void Rewind() { m_position = 0; }
    long long Position() const { return m_position; }

    int Write(std::span<unsigned char> bytes);
    int WriteZeros(long long length, std::size_t pieceSize = kSectorSize);
    // Zeros up to the start of that sector, if it still lies ahead.
    int FillUpTo(long long sector) { return WriteZeros(sector * kSectorSize - m_position); }

private:
    Sink m_sink;
    long long m_position = 0;
    std::array<unsigned char, kForkPieceSize> m_zeros{};
};

}  // namespace vesk
