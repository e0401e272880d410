// OLE Automation dates (days since 30 December 1899, fraction = time of day)
// split into and built from proleptic Gregorian calendar fields.
#pragma once

#include <optional>

namespace gridwell {

struct CalendarFields {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool operator==(const CalendarFields&) const = default;
};

// The first and last OLE dates whose calendar fields this library hands to Java:
// 1 January 100 and 31 December 9999.
inline constexpr double kOleDateMin = -657434.0;
inline constexpr double kOleDateMax = 2958465.999988426;  // 23:59:59 on the last day

// Automation -> fields, rounded to the nearest second (halves away from zero, on the
// time of day, carrying into the following day). Empty outside the years 100..9999.
std::optional<CalendarFields> splitOleDate(double oleDate);

// Fields -> automation. Fields are taken as they come (no range check); days before
// the epoch carry the time of day as a fraction away from zero (-1.25 = 29 Dec 1899 06:00).
double makeOleDate(const CalendarFields& fields);

}  // namespace gridwell
