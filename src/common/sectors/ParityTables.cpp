// The arithmetic and the geometry of the Reed-Solomon product code, ECMA-130, Annex A.

#include "common/sectors/Layout.h"

namespace vesk {
namespace {

using namespace sectors;

constexpr int kFieldPolynomial = 0x11D;  // x^8 + x^4 + x^3 + x^2 + 1
constexpr int kPowers = 255;

constexpr GaloisTable kTimesAlpha = [] {
    GaloisTable products{};
    // The polynomial's ninth bit cancels the one shifted out, so the product fits a byte: 0x80
    // becomes 0x100 ^ 0x11D = 0x1D.
    for (int x = 0; x < 256; ++x) products[x] = x << 1 ^ (x & 0x80 ? kFieldPolynomial : 0);
    return products;
}();

// The two parity symbols that end a vector have the weights alpha and 1.
template <int Positions>
constexpr auto WeightTables() {
    std::array<GaloisTable, Positions> tables{};
    GaloisTable products = kTimesAlpha;
    for (int position = Positions - 1; position >= 0; --position) {
        // Multiplying before storing gives the last data symbol the weight alpha^2. The first one
        // gets alpha^25 in P and alpha^44 in Q.
        for (std::uint8_t& product : products) product = kTimesAlpha[product];
        tables[position] = products;
    }
    return tables;
}

}  // namespace

constexpr const std::uint8_t* pPolyMTableI1 = kTimesAlpha.data();

constexpr GaloisTable index_of = [] {
    // Entry 0 holds 255, which is no real logarithm, as those run from 0 to 254.
    GaloisTable logarithms{kPowers};
    for (int i = 0, power = 1; i < kPowers; ++i, power = kTimesAlpha[power]) logarithms[power] = i;
    return logarithms;
}();

// Divides by alpha + 1, which turns the two sums over a vector into its first parity symbol.
// Multiplying by alpha + 1 is one-to-one, so the loop fills each entry once; x = 1 sets entry 3.
constexpr GaloisTable PolyDivisionTable = [] {
    GaloisTable quotients{};
    for (int x = 0; x < 256; ++x) quotients[kTimesAlpha[x] ^ x] = x;
    return quotients;
}();

constexpr std::array<GaloisTable, kDataRows> PParWeightTab = WeightTables<kDataRows>();
constexpr std::array<GaloisTable, kColumns> QParWeightTab = WeightTables<kColumns>();

using Diagonal = std::array<std::uint16_t, kColumns + kParityWords>;

constexpr std::array<Diagonal, kDiagonals> QParIndexTab = [] {
    std::array<Diagonal, kDiagonals> diagonals{};
    for (int diagonal = 0; diagonal < kDiagonals; ++diagonal) {
        for (int column = 0; column < kColumns; ++column) {
            // Each step goes one row down and one column right, and wraps after row 25. Diagonal 0
            // takes the words 0, 44, 88 up to 1100, then 26.
            diagonals[diagonal][column] = (diagonal + column) % kRows * kColumns + column;
        }
        // The Q parity starts behind all 26 rows, at word 1118, so diagonal 0 ends with the words
        // 1118 and 1144.
        for (int i = 0; i < kParityWords; ++i) {
            diagonals[diagonal][kColumns + i] = kRows * kColumns + i * kDiagonals + diagonal;
        }
    }
    return diagonals;
}();

}  // namespace vesk
