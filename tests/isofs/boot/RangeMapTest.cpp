/*
 * Tests half-open integer ranges and the map that is keyed by them. The range cases are checked in
 * both operand orders. The map test applies the same random inserts and erasures to the map and to
 * a plain string, then compares the two after each step.
 */
#include "isofs/RangeMap.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace vesk::test {
namespace {

using Span = Range<int>;

TEST(Range, MeetsOnlyWhatItOverlapsAndJoinsWhatItTouches) {
    // An expected {0, 0} means an empty result: {20, 30} shares no point with 10 to 20 but touches
    // it and joins to {10, 30}, while {21, 30} leaves point 20 uncovered.
    const struct {
        Span other, common, joined;
    } cases[] = {
        {{12, 15}, {12, 15}, {10, 20}},
        {{15, 30}, {15, 20}, {10, 30}},
        {{20, 30}, {0, 0}, {10, 30}},
        {{21, 30}, {0, 0}, {0, 0}},
    };
    const Span range(10, 20);
    for (const auto& [other, common, joined] : cases) {
        SCOPED_TRACE(other.begin());
        EXPECT_TRUE((range & other) == common && (other & range) == common);
        EXPECT_TRUE((range | other) == joined && (Span(other) |= range) == joined);
    }
    EXPECT_TRUE(range & 10);
    EXPECT_FALSE(range & 20);
}

// The model has one character for each point, and a space where there is no value.
TEST(RangeMap, HoldsTheLatestValueOfEachPointInTheFewestEntries) {
    constexpr int kPoints = 24;
    std::string model(kPoints, ' ');
    RangeMap<Span, char> map;
    std::minstd_rand random;

    for (int step = 0; step < 3000; ++step) {
        const int begin = random() % kPoints;
        const int size = random() % (kPoints - begin + 1);
        const Span range(begin, begin + size);
        const char value = " ab"[random() % 3];
        if (value == ' ') {
            // An empty range must report false, since no point in it held a value.
            ASSERT_EQ(map.erase(range), model.substr(begin, size) != std::string(size, ' '));
        } else {
            const auto [entry, inserted] = map.insert({range, value});
            ASSERT_EQ(inserted, size > 0);
            ASSERT_TRUE(inserted ? (entry->first & range) == range : entry == map.end());
        }
        model.replace(begin, size, size, value);

        std::string points(kPoints, ' ');
        for (const auto& [span, held] : map) {
            ASSERT_FALSE(span.empty());
            // Two touching entries with one value should have been one entry. The check relies on
            // the map being walked in ascending order.
            ASSERT_TRUE(span.begin() == 0 || points[span.begin() - 1] != held) << model;
            for (int i = span.begin(); i < span.end(); ++i) points[i] = held;
        }
        ASSERT_EQ(points, model);
    }
}

}  // namespace
}  // namespace vesk::test
