#include "pal/PortableTime.h"

#include <chrono>
#include <mutex>

namespace vesk {

namespace {

static_assert(sizeof(std::time_t) == sizeof(std::int64_t));

constexpr int kTmFirstYear = 1900;
constexpr std::int64_t kSecondsPerMinute = 60;
constexpr std::int64_t kSecondsPerHour = 60 * kSecondsPerMinute;
constexpr std::int64_t kSecondsPerDay = 24 * kSecondsPerHour;
constexpr std::int64_t kFileTimeTicksPerSecond = 10'000'000;
constexpr std::uint64_t kFileTimeOf1970 = 116'444'736'000'000'000;

// The C library replaces its record of the time zone in these calls, under a lock that
// ThreadSanitizer cannot see. This one it can.
std::unique_lock<std::mutex> LockTimeZone() {
    static std::mutex mutex;
    return std::unique_lock(mutex);
}

std::tm* BreakDown(std::tm* (*convert)(const std::time_t*, std::tm*), std::time_t seconds,
                   std::tm* record) {
    thread_local std::tm threadRecord;
    if (!record) record = &threadRecord;
    const auto lock = LockTimeZone();
    if (!convert(&seconds, record)) *record = {};
    return record;
}

std::tm LocalFields(std::time_t seconds) {
    std::tm fields;
    return *BreakDown(localtime_r, seconds, &fields);
}

std::tm CurrentLocalFields() {
    const std::time_t now = std::time(nullptr);
    std::tm fields{};
    const auto lock = LockTimeZone();
    tzset();  // localtime_r alone need not notice that the zone has changed.
    localtime_r(&now, &fields);
    return fields;
}

int HoursFromGMT(const std::tm& fields) { return fields.tm_gmtoff / kSecondsPerHour; }

}  // namespace

CPortableTimeSpan::CPortableTimeSpan(std::int64_t days, int hours, int minutes, int seconds)
    : m_seconds(days * kSecondsPerDay + hours * kSecondsPerHour + minutes * kSecondsPerMinute +
                seconds) {}

int CPortableTimeSpan::GetSeconds() const { return LocalFields(m_seconds).tm_sec; }

CPortableTime::CPortableTime(unsigned int year, int month, int day, int hour, int minute,
                             int second, int daylightSaving) {
    std::tm fields{};
    fields.tm_year = static_cast<int>(year - kTmFirstYear);
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = daylightSaving;
    const auto lock = LockTimeZone();
    m_seconds = std::mktime(&fields);
}

CPortableTime::CPortableTime(const SYSTEMTIME& time, int daylightSaving)
    : CPortableTime(time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond,
                    daylightSaving) {}

CPortableTime::CPortableTime(const FILETIME& time, int /*daylightSaving*/) { *this = time; }

CPortableTime& CPortableTime::operator=(std::int64_t seconds) {
    m_seconds = seconds;
    return *this;
}

CPortableTime& CPortableTime::operator=(const FILETIME& time) {
    const std::uint64_t ticks = std::uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime;
    m_seconds = static_cast<std::int64_t>(ticks - kFileTimeOf1970) / kFileTimeTicksPerSecond;
    return *this;
}

CPortableTime::operator FILETIME() const {
    const std::uint64_t ticks =
        static_cast<std::uint64_t>(m_seconds) * kFileTimeTicksPerSecond + kFileTimeOf1970;
    return {static_cast<std::uint32_t>(ticks), static_cast<std::uint32_t>(ticks >> 32)};
}

int CPortableTime::GetSecond() const { return LocalFields(m_seconds).tm_sec; }
int CPortableTime::GetMinute() const { return LocalFields(m_seconds).tm_min; }
int CPortableTime::GetHour() const { return LocalFields(m_seconds).tm_hour; }
int CPortableTime::GetDay() const { return LocalFields(m_seconds).tm_mday; }
int CPortableTime::GetMonth() const { return LocalFields(m_seconds).tm_mon + 1; }
int CPortableTime::GetYear() const { return LocalFields(m_seconds).tm_year + kTmFirstYear; }
int CPortableTime::GetDayOfWeek() const { return LocalFields(m_seconds).tm_wday; }

std::tm* CPortableTime::GetLocalTm(std::tm* record) const {
    return BreakDown(localtime_r, m_seconds, record);
}

std::tm* CPortableTime::GetGmtTm(std::tm* record) const {
    return BreakDown(gmtime_r, m_seconds, record);
}

CPortableTime CPortableTime::operator+(const CPortableTimeSpan& span) const {
    return CPortableTime(m_seconds + span.GetTotalSeconds());
}

CPortableTime CPortableTime::operator-(const CPortableTimeSpan& span) const {
    return CPortableTime(m_seconds - span.GetTotalSeconds());
}

CPortableTime& CPortableTime::operator+=(const CPortableTimeSpan& span) {
    return *this = *this + span;
}

CPortableTimeSpan CPortableTime::operator-(const CPortableTime& other) const {
    return CPortableTimeSpan(m_seconds - other.m_seconds);
}

CPortableTime CPortableTime::GetCurrentTime() { return CPortableTime(std::time(nullptr)); }

int CPortableTime::GetCurrentGMTOffset() { return HoursFromGMT(CurrentLocalFields()); }

int CPortableTime::GetCurrentTimeZone() {
    const std::tm now = CurrentLocalFields();
    return HoursFromGMT(now) - (now.tm_isdst > 0 ? 1 : 0);
}

int CPortableTime::GetSyncTime() {
    const auto now = std::chrono::system_clock::now();
    static const auto start = now;
    return static_cast<int>((now - start) / std::chrono::milliseconds(1));
}

}  // namespace vesk
