// Checks sectors, and mends single errors with their parity.

#include <span>

#include "common/sectors/Layout.h"

namespace vesk {
namespace {

using namespace sectors;

// The low or the high bytes of the words of one column or diagonal.
class CParityVector {
public:
    // `words` lists the symbols in coding order with the two parity symbols last, because the
    // distance from the end decides a symbol's weight. Only a view is kept, so the table must
    // outlive the object. Lane 0 takes the low bytes, lane 1 the high ones.
    CParityVector(unsigned char* sector, TrackModeType mode, std::span<const std::uint16_t> words,
                  int lane)
        : m_sector(sector), m_mode(mode), m_words(words), m_lane(lane) {}

    bool Holds() const {
        const auto [sum, weightedSum] = GetSyndromes();
        return sum == 0 && weightedSum == 0;
    }

    // A single error is the plain sum, and the weighted sum is that times the weight of its place.
    bool Correct() {
        constexpr int kPowers = 255;
        const auto [sum, weightedSum] = GetSyndromes();
        // One wrong symbol makes both sums nonzero, as no weight is zero. If just one of them is
        // zero, several symbols are wrong. This also keeps zero, which has no logarithm, away from
        // index_of.
        if (sum == 0 || weightedSum == 0) return false;

        // Dividing the sums means subtracting their logarithms. If a symbol three places before
        // the last is off by 0x01, the sums are 0x01 and 0x08, their logarithms 0 and 3, and the
        // difference is 3.
        const int difference = index_of[weightedSum] - index_of[sum];
        const std::size_t fromEnd = difference > 0 ? difference : kPowers + difference;
        // A place in front of the vector's first symbol cannot come from a single error.
        if (fromEnd >= m_words.size()) return false;
        unsigned char* symbol = SymbolOf(m_words[m_words.size() - 1 - fromEnd]);
        if (!symbol) return false;
        *symbol ^= sum;
        return true;
    }

private:
    struct Syndromes {
        std::uint8_t sum = 0;
        std::uint8_t weightedSum = 0;
    };

    // Null for the header in Mode 2, which counts as zeros and so cannot be what is wrong.
    unsigned char* SymbolOf(std::size_t word) const {
        const std::size_t offset = word * kWordSize + m_lane;
        if (m_mode != kMode1Parity && offset < sizeof(Header)) return nullptr;
        return m_sector + sizeof(Sync) + offset;
    }

    Syndromes GetSyndromes() const {
        Syndromes syndromes;
        for (const std::uint16_t word : m_words) {
            const unsigned char* symbol = SymbolOf(word);
            const std::uint8_t value = symbol ? *symbol : 0;
            syndromes.sum ^= value;
            // Horner's rule: three symbols a, b, c give a * alpha^2 + b * alpha + c. An intact
            // vector yields zero, because its parity was chosen that way.
            syndromes.weightedSum = pPolyMTableI1[syndromes.weightedSum] ^ value;
        }
        return syndromes;
    }

    unsigned char* m_sector;
    TrackModeType m_mode;
    std::span<const std::uint16_t> m_words;
    int m_lane;
};

// The counterpart of QParIndexTab for the columns.
constexpr auto kColumnWords = [] {
    std::array<std::array<std::uint16_t, kRows>, kColumns> columns{};
    for (int column = 0; column < kColumns; ++column) {
        // The last two rows are the P parity itself. Column 5 takes the words 5, 48, 91 and so on
        // up to 1080.
        for (int row = 0; row < kRows; ++row) columns[column][row] = row * kColumns + column;
    }
    return columns;
}();

// Stops at the first vector that neither holds nor can be mended. Mending happens in place, so a
// result of 0 may leave a sector in which earlier vectors have already been changed.
template <typename Vectors>
int CheckVectors(const Vectors& vectors, unsigned char* sector, TrackModeType mode, int correct) {
    for (const auto& words : vectors) {
        for (int lane = 0; lane < kWordSize; ++lane) {
            CParityVector vector(sector, mode, words, lane);
            if (!vector.Holds() && !(correct && vector.Correct())) return 0;
        }
    }
    return 1;
}

// `guarded` is the part of the sector that the EDC belongs to.
template <typename Record>
int CheckEdcOrParity(unsigned char* sector, Record& guarded, TrackModeType mode, int correct) {
    // A matching EDC settles the matter, and the parity is then not looked at.
    if (guarded.edc == EdcOf(guarded)) return 1;
    // `guarded` lies inside `sector`, so what these calls mend shows in it at once.
    if (!CheckQParity(sector, mode, correct) || !CheckPParity(sector, mode, correct)) return 0;
    if (correct) guarded.edc = EdcOf(guarded);
    return 1;
}

}  // namespace

int CheckQParity(unsigned char* sector, TrackModeType mode, int correct) {
    return CheckVectors(QParIndexTab, sector, mode, correct);
}

int CheckPParity(unsigned char* sector, TrackModeType mode, int correct) {
    return CheckVectors(kColumnWords, sector, mode, correct);
}

int CheckECCAndEDC_Mode1(unsigned char* sector, int correct) {
    return CheckEdcOrParity(sector, As<Mode1Sector>(sector), kMode1Parity, correct);
}

int CheckECCAndEDC_Mode2Form1(unsigned char* sector, int correct) {
    return CheckEdcOrParity(sector, As<Form1Sector>(sector).block, kMode2Parity, correct);
}

int CheckECCAndEDC_Mode2Form1_2336(unsigned char* block, int correct) {
    // The parity is laid out for a whole sector, so the block gets an empty sync and header. In
    // Mode 2 the header counts as zeros anyway.
    Form1Sector sector{{}, {}, As<Form1Block>(block)};
    const int result = CheckECCAndEDC_Mode2Form1(BytesOf(sector), correct);
    // Copies back even after a failure, so partial mending reaches the caller here just as it does
    // with a whole sector.
    if (correct) As<Form1Block>(block) = sector.block;
    return result;
}

int CheckECCAndEDC_Mode2Form2(unsigned char* sector, int correct) {
    return CheckECCAndEDC_Mode2Form2_2336(BytesOf(As<Form2Sector>(sector).block), correct);
}

int CheckECCAndEDC_Mode2Form2_2336(unsigned char* block, int correct) {
    auto& fields = As<Form2Block>(block);
    // A sector without an EDC passes and, even with `correct`, does not receive one.
    if (fields.edc == 0) return 1;
    if (!correct) return fields.edc == EdcOf(fields);
    // Form 2 has no parity to mend data with, so the EDC is made to fit the data as it stands.
    fields.edc = EdcOf(fields);
    return 1;
}

}  // namespace vesk
