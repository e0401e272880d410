// Calendar arithmetic of the stand-in: java.util.GregorianCalendar's hybrid
// calendar (Julian before 15 October 1582, Gregorian from then on) on day
// numbers counted from 1 January 1970.
#pragma once

#include <cstdint>

#include <testjvm/vm.h>

namespace testjvm::cal {

constexpr int64_t kMillisPerDay = 86400000;

int64_t floorDiv(int64_t a, int64_t b);
int64_t floorMod(int64_t a, int64_t b);

int64_t gregorianDay(int64_t year, int month, int day);  // month 1..12
int64_t julianDay(int64_t year, int month, int day);
extern const int64_t kCutoverDay;  // 15 October 1582 (Gregorian)

struct Ymd {
    int64_t year;
    int month;  // 1..12
    int day;
};
Ymd ymdFromDay(int64_t day);  // hybrid calendar
// Lenient: month0 counts from 0 and may lie outside 0..11, day may overflow the month.
int64_t dayFromFields(int64_t year, int64_t month0, int64_t day);
int dayOfWeek(int64_t day);  // 1 = Sunday .. 7 = Saturday
int dayOfYear(int64_t day);

// Local wall-clock milliseconds (no zone) from lenient fields and back.
int64_t localMillis(int64_t year, int64_t month0, int64_t day, int64_t hour, int64_t minute, int64_t second,
                    int64_t millis);
CalendarFields fieldsOfLocal(int64_t localMillis);

}  // namespace testjvm::cal

namespace testjvm::cal {
// Wall-clock local milliseconds to UTC in `zone`, resolving the hour that a
// switch to daylight time skips by the standard offset (so it moves forward)
// and the hour that occurs twice by its standard-time occurrence.
int64_t localToUtc(const TimeZone& zone, int64_t local);
}  // namespace testjvm::cal
