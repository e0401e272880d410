/*
 * Turns dates into day numbers and back, then builds wall-clock milliseconds, calendar fields and
 * zone offsets on them. Both calendars count years from 1 March, so a leap day ends its year and
 * one formula covers the month lengths. Fields are tried as a Gregorian date first and recomputed
 * as Julian when they fall before the cutover day. Daylight-time switches are found as UTC
 * instants, against which localToUtc tests its candidates.
 */
#include "calendar.h"

#include <algorithm>

namespace testjvm::cal {

// Rounds towards minus infinity, where C++ division truncates: -1 / 4 gives 0 with remainder -1,
// the signs differ, so the result is -1. Dates before 1970 depend on this.
int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

int64_t floorMod(int64_t a, int64_t b) { return a - floorDiv(a, b) * b; }

namespace {
// Day of a year that starts on 1 March (so the leap day is the year's last).
int64_t dayOfMarchYear(int month, int day) { return (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1; }

// Inverse of dayOfMarchYear. Day 365 gives mp = 1827 / 153 = 11, then day 365 - 337 + 1 = 29 and
// month 2, the leap day.
void monthDayOfMarchYear(int64_t doy, int& month, int& day) {
    int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
}

int64_t julianRaw(int64_t year, int month, int day) {
    int64_t y = year - (month <= 2 ? 1 : 0);
    int64_t cycle = floorDiv(y, 4);
    int64_t yoc = y - cycle * 4;
    return cycle * 1461 + yoc * 365 + dayOfMarchYear(month, day);
}

// Gives Julian 5 October 1582 the day number of Gregorian 15 October, so day numbers run on
// without a gap.
const int64_t kJulianShift = gregorianDay(1582, 10, 15) - julianRaw(1582, 10, 5);
}  // namespace

const int64_t kCutoverDay = gregorianDay(1582, 10, 15);

int64_t gregorianDay(int64_t year, int month, int day) {
    int64_t y = year - (month <= 2 ? 1 : 0);
    int64_t era = floorDiv(y, 400);
    int64_t yoe = y - era * 400;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + dayOfMarchYear(month, day);
    return era * 146097 + doe - 719468;
}

int64_t julianDay(int64_t year, int month, int day) { return julianRaw(year, month, day) + kJulianShift; }

Ymd ymdFromDay(int64_t day) {
    Ymd r{};
    if (day >= kCutoverDay) {
        int64_t z = day + 719468;
        int64_t era = floorDiv(z, 146097);
        int64_t doe = z - era * 146097;
        int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        monthDayOfMarchYear(doy, r.month, r.day);
        r.year = yoe + era * 400 + (r.month <= 2 ? 1 : 0);
    } else {
        int64_t z = day - kJulianShift;
        int64_t cycle = floorDiv(z, 1461);
        int64_t doc = z - cycle * 1461;
        // The last day of a four-year cycle has doc = 1460, and 1460 / 365 = 4 would be a fifth
        // year; the cap leaves day 365 of year 3, which is 29 February.
        int64_t yoc = std::min<int64_t>(doc / 365, 3);
        monthDayOfMarchYear(doc - yoc * 365, r.month, r.day);
        r.year = yoc + cycle * 4 + (r.month <= 2 ? 1 : 0);
    }
    return r;
}

int64_t dayFromFields(int64_t year, int64_t month0, int64_t day) {
    year += floorDiv(month0, 12);
    int month = static_cast<int>(floorMod(month0, 12)) + 1;
    int64_t g = gregorianDay(year, month, 1) + (day - 1);
    // A skipped date such as 10 October 1582 is before the cutover as a Gregorian date, so it is
    // taken as Julian and lands on Gregorian 20 October.
    if (g >= kCutoverDay) return g;
    return julianDay(year, month, 1) + (day - 1);
}

int dayOfWeek(int64_t day) { return static_cast<int>(floorMod(day + 4, 7)) + 1; }

// Counts days that really passed, so 15 October 1582 is day 278, directly after Julian 4 October.
int dayOfYear(int64_t day) {
    Ymd d = ymdFromDay(day);
    return static_cast<int>(day - dayFromFields(d.year, 0, 1)) + 1;
}

int64_t localMillis(int64_t year, int64_t month0, int64_t day, int64_t hour, int64_t minute, int64_t second,
                    int64_t millis) {
    return dayFromFields(year, month0, day) * kMillisPerDay + hour * 3600000 + minute * 60000 + second * 1000 +
           millis;
}

CalendarFields fieldsOfLocal(int64_t local) {
    int64_t day = floorDiv(local, kMillisPerDay);
    int64_t ms = local - day * kMillisPerDay;
    Ymd d = ymdFromDay(day);
    CalendarFields f;
    f.year = static_cast<int32_t>(d.year);
    f.month = d.month;
    f.day = d.day;
    f.hour = static_cast<int32_t>(ms / 3600000);
    f.minute = static_cast<int32_t>(ms / 60000 % 60);
    f.second = static_cast<int32_t>(ms / 1000 % 60);
    f.millisecond = static_cast<int32_t>(ms % 1000);
    return f;
}

}  // namespace testjvm::cal

namespace testjvm {

TimeZone TimeZone::utc() { return TimeZone{}; }

TimeZone TimeZone::fixed(std::string id, int32_t offsetMillis) {
    TimeZone z;
    z.id = id;
    z.rawOffsetMillis = offsetMillis;
    z.standardName = id;
    z.daylightName = std::move(id);
    return z;
}

TimeZone TimeZone::athens() {
    TimeZone z;
    z.id = "Europe/Athens";
    z.rawOffsetMillis = 2 * 3600000;
    z.dst = DstRule::EuropeanUnion;
    z.standardName = "EET";
    z.daylightName = "EEST";
    return z;
}

TimeZone TimeZone::berlin() {
    TimeZone z;
    z.id = "Europe/Berlin";
    z.rawOffsetMillis = 3600000;
    z.dst = DstRule::EuropeanUnion;
    z.standardName = "CET";
    z.daylightName = "CEST";
    return z;
}

namespace {
int64_t lastSundayMillis(int64_t year, int month) {
    int64_t last = cal::gregorianDay(year, month, 31);  // March and October
    // Steps back to Sunday: 31 October 2024 is a Thursday (5), so 4 days come off and the 27th
    // remains.
    return (last - (cal::dayOfWeek(last) - 1)) * cal::kMillisPerDay;
}
}  // namespace

bool TimeZone::inDaylightTime(int64_t utcMillis) const {
    if (dst == DstRule::None) return false;
    int64_t year = cal::ymdFromDay(cal::floorDiv(utcMillis, cal::kMillisPerDay)).year;
    int64_t start = lastSundayMillis(year, 3) + 3600000;
    int64_t end = lastSundayMillis(year, 10) + 3600000;
    return utcMillis >= start && utcMillis < end;
}

int32_t TimeZone::offsetAt(int64_t utcMillis) const {
    return rawOffsetMillis + (inDaylightTime(utcMillis) ? dstSavingsMillis : 0);
}

}  // namespace testjvm

namespace testjvm::cal {
int64_t localToUtc(const TimeZone& zone, int64_t local) {
    // Tries the standard offset first. In Athens, 03:30 in the skipped hour gives 01:30 UTC, which
    // is daylight time, but 00:30 UTC is not, so 01:30 UTC stands and reads 04:30 on the clock.
    int64_t standard = local - zone.rawOffsetMillis;
    if (zone.dst == TimeZone::DstRule::None || !zone.inDaylightTime(standard)) return standard;
    int64_t daylight = standard - zone.dstSavingsMillis;
    return zone.inDaylightTime(daylight) ? daylight : standard;
}
}  // namespace testjvm::cal
