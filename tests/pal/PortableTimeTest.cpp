/*
 * Checks a time class that holds seconds since 1970 against calendar fields, FILETIME values,
 * spans and zone offsets. Local results depend on the TZ variable, which belongs to the whole
 * process, so tests that rely on a certain zone set it first. The conversions to FILETIME and the
 * span arithmetic work on plain seconds and need no zone.
 */
#include "pal/PortableTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

namespace vesk::test {
namespace {

void SetZone(const char* zone) {
    // The 1 replaces an existing value; tzset then makes the C library read it.
    setenv("TZ", zone, 1);
    tzset();
}

TEST(PortableTime, CalendarFieldsAreLocalTime) {
    struct Row {
        SYSTEMTIME fields;
        std::int64_t seconds;
    };
    // In this notation a minus means east of Greenwich: winter is one hour ahead of UTC, summer
    // two.
    SetZone("CET-1CEST,M3.5.0,M10.5.0/3");
    // The third field is the day of the week, not the day. Half past midnight on 1 July is 22:30
    // UTC on 30 June; the last two rows lie before 1970 and beyond 32 bits.
    for (const auto& [fields, seconds] : {Row{{2004, 3, 1, 15, 10, 20, 30, 0}, 1'079'342'430},
                                          {{2004, 7, 4, 1, 0, 30, 0, 0}, 1'088'634'600},
                                          {{1969, 12, 3, 31, 1, 0, 0, 0}, -86'400},
                                          {{2107, 12, 6, 31, 23, 59, 58, 0}, 4'354'815'598}}) {
        const CPortableTime time(fields);
        EXPECT_EQ(time.GetTime(), seconds);
        EXPECT_EQ(std::tuple(time.GetYear(), time.GetMonth(), time.GetDayOfWeek(), time.GetDay(),
                             time.GetHour(), time.GetMinute(), time.GetSecond()),
                  std::tuple(fields.wYear, fields.wMonth, fields.wDayOfWeek, fields.wDay,
                             fields.wHour, fields.wMinute, fields.wSecond));
    }
    // The final 0 says that noon is meant without daylight saving, so it is 11:00 UTC and reads as
    // 13:00 in July.
    const CPortableTime noonInWinterTime(2004, 7, 1, 12, 0, 0, 0);
    EXPECT_EQ(noonInWinterTime.GetLocalTm()->tm_hour, 13);
    EXPECT_EQ(noonInWinterTime.GetGmtTm()->tm_hour, 11);
}

TEST(PortableTime, ConvertsToAndFromFileTime) {
    const FILETIME epoch = CPortableTime();
    EXPECT_EQ(std::pair(epoch.dwHighDateTime, epoch.dwLowDateTime),
              std::pair(0x019DB1DEU, 0xD53E8000U));
    // The low half comes first. One tick of 100 ns before 1970 still gives second 0, not -1.
    EXPECT_EQ(CPortableTime(FILETIME{0xD53E8000 - 1, 0x019DB1DE}).GetTime(), 0);
    EXPECT_EQ(CPortableTime(FILETIME{0, 0}).GetTime(), -11'644'473'600);
    for (const std::int64_t seconds : {-1LL, 5'000'000'000LL}) {
        const FILETIME converted = CPortableTime(seconds);
        EXPECT_EQ(CPortableTime(converted).GetTime(), seconds);
    }
}

TEST(PortableTime, CalculatesWithSpans) {
    const CPortableTimeSpan span(1, 2, 3, 4);
    const CPortableTime start(1000);
    CPortableTime later = start;
    later += span;
    // The span is 86,400 + 7,200 + 180 + 4 = 93,784 seconds.
    EXPECT_TRUE(later == 94'784 && start < later && later - span == start);
    EXPECT_EQ((start - later).GetTotalSeconds(), -93'784);
    EXPECT_EQ(span.GetSeconds(), 4);
}

TEST(PortableTime, GivesTheOffsetFromGMTInWholeHours) {
    // Half hours are cut towards zero, so -3:30 gives -3. The last zone has summer time all year,
    // which keeps the result independent of the test's date: 2 with it, 1 for standard time.
    for (auto [zone, offset, standard] :
         {std::tuple{"UTC0", 0, 0}, {"WEST3:30", -3, -3}, {"EAST-1SUMMER,0/-48,J365/72", 2, 1}}) {
        SetZone(zone);
        EXPECT_EQ(CPortableTime::GetCurrentGMTOffset(), offset) << zone;
        EXPECT_EQ(CPortableTime::GetCurrentTimeZone(), standard) << zone;
    }
}

TEST(PortableTime, ThreadsDoNotDisturbEachOther) {
    // Without the variable, the C library looks the zone up anew for every mktime.
    unsetenv("TZ");
    std::vector<std::jthread> threads;
    for (int year = 2000; year < 2004; ++year) {
        threads.emplace_back([year] {
            for (int round = 0; round < 200; ++round) {
                const CPortableTime time(year, 6, 15, 12, 0, 0);
                // Held across the calls below, which must not overwrite the record, nor may
                // another thread with its different year.
                const std::tm* record = time.GetLocalTm();
                CPortableTime::GetSyncTime();
                CPortableTime::GetCurrentGMTOffset();
                ASSERT_EQ(time.GetYear(), year);
                ASSERT_EQ(record->tm_year + 1900, year);
            }
        });
    }
}

}  // namespace
}  // namespace vesk::test
