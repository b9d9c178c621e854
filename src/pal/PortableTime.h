#pragma once

#include <compare>
#include <cstdint>
#include <ctime>

namespace vesk {

struct SYSTEMTIME {
    std::uint16_t wYear;
    std::uint16_t wMonth;      // 1 to 12.
    std::uint16_t wDayOfWeek;  // 0 is Sunday.
    std::uint16_t wDay;
    std::uint16_t wHour;
    std::uint16_t wMinute;
    std::uint16_t wSecond;
    std::uint16_t wMilliseconds;
};
static_assert(sizeof(SYSTEMTIME) == 16);

// A count of 100-nanosecond intervals since 1601-01-01 00:00:00 UTC.
struct FILETIME {
    std::uint32_t dwLowDateTime;
    std::uint32_t dwHighDateTime;
};
static_assert(sizeof(FILETIME) == 8);

// A signed duration in seconds.
class CPortableTimeSpan {
public:
    explicit CPortableTimeSpan(std::int64_t seconds) : m_seconds(seconds) {}
    CPortableTimeSpan(std::int64_t days, int hours, int minutes, int seconds);
    virtual ~CPortableTimeSpan() = default;

    std::int64_t GetTotalSeconds() const { return m_seconds; }
    // 0 to 59, also for a negative span: the second on the local clock that long after time 0.
    int GetSeconds() const;

private:
    std::int64_t m_seconds;
};

// A point in time, as 64-bit seconds since 1970-01-01 00:00:00 UTC. Calendar fields are local time
// unless the name says GMT. Any number of threads may use the const and static operations at once.
class CPortableTime {
public:
    // As `daylightSaving`: whatever the time zone has on that date. Otherwise 0 or 1.
    static constexpr int kDaylightSavingUnknown = -1;

    CPortableTime() = default;
    explicit CPortableTime(std::int64_t seconds) : m_seconds(seconds) {}
    // The full year, and a month of 1 to 12.
    CPortableTime(unsigned int year, int month, int day, int hour, int minute, int second,
                  int daylightSaving = kDaylightSavingUnknown);
    // Both drop fractions of a second.
    explicit CPortableTime(const SYSTEMTIME& time, int daylightSaving = kDaylightSavingUnknown);
    explicit CPortableTime(const FILETIME& time, int daylightSaving = kDaylightSavingUnknown);
    virtual ~CPortableTime() = default;

    CPortableTime& operator=(std::int64_t seconds);
    CPortableTime& operator=(const FILETIME& time);
    operator FILETIME() const;

    std::int64_t GetTime() const { return m_seconds; }
    int GetSecond() const;
    int GetMinute() const;
    int GetHour() const;
    int GetDay() const;
    int GetMonth() const;      // 1 to 12.
    int GetYear() const;       // In full.
    int GetDayOfWeek() const;  // 0 is Sunday.

    // Both fill and return the record. Without one they use a record of the calling thread, which
    // the next such call overwrites.
    std::tm* GetLocalTm(std::tm* record = nullptr) const;
    std::tm* GetGmtTm(std::tm* record = nullptr) const;

    CPortableTime operator+(const CPortableTimeSpan& span) const;
    CPortableTime operator-(const CPortableTimeSpan& span) const;
    CPortableTime& operator+=(const CPortableTimeSpan& span);
    CPortableTimeSpan operator-(const CPortableTime& other) const;

    bool operator==(std::int64_t seconds) const { return m_seconds == seconds; }
    bool operator==(const CPortableTime& other) const = default;
    std::strong_ordering operator<=>(const CPortableTime& other) const = default;

    static CPortableTime GetCurrentTime();
    // Local time minus GMT in whole hours, with and without the daylight saving now in effect.
    static int GetCurrentGMTOffset();
    static int GetCurrentTimeZone();
    // Milliseconds on the wall clock since the first call.
    static int GetSyncTime();

private:
    std::int64_t m_seconds = 0;
};

}  // namespace vesk
