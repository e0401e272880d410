#include "ole_date.h"

#include <cmath>

namespace gridwell {
namespace {

// Days since 1 March 0000 based civil calendar (H. Hinnant's algorithms), shifted so
// that 30 December 1899 is day 0.
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

const long long kEpochShift = daysFromCivil(1899, 12, 30);  // days from 1970-01-01

void civilFromDays(long long z, int& y, int& m, int& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<long long>(yoe) + era * 400 + (m <= 2));
}

}  // namespace

std::optional<CalendarFields> splitOleDate(double oleDate) {
    if (!std::isfinite(oleDate)) return std::nullopt;
    // Rounding is checked on the rounded value below; this keeps the arithmetic in range.
    if (oleDate < kOleDateMin - 1.0 || oleDate > kOleDateMax + 1.0) return std::nullopt;
    double wholeDays = std::trunc(oleDate);
    long long day = static_cast<long long>(wholeDays);
    double timeOfDay = std::fabs(oleDate - wholeDays);
    long long seconds = static_cast<long long>(std::floor(timeOfDay * 86400.0 + 0.5));
    if (seconds >= 86400) {  // rounds up to midnight: the next day in time, for either sign
        seconds -= 86400;
        day += 1;
    }
    CalendarFields f;
    civilFromDays(day + kEpochShift, f.year, f.month, f.day);
    if (f.year < 100 || f.year > 9999) return std::nullopt;
    f.hour = static_cast<int>(seconds / 3600);
    f.minute = static_cast<int>(seconds / 60 % 60);
    f.second = static_cast<int>(seconds % 60);
    return f;
}

double makeOleDate(const CalendarFields& f) {
    // Month overflow is normalised into the year first, so any month counts.
    long long y = f.year;
    long long m0 = f.month - 1;
    y += m0 >= 0 ? m0 / 12 : (m0 - 11) / 12;
    m0 -= (m0 >= 0 ? m0 / 12 : (m0 - 11) / 12) * 12;
    long long day = daysFromCivil(y, static_cast<unsigned>(m0 + 1), 1) - kEpochShift + (f.day - 1);
    long long secs = static_cast<long long>(f.hour) * 3600 + f.minute * 60LL + f.second;
    day += secs >= 0 ? secs / 86400 : (secs - 86399) / 86400;
    secs -= (secs >= 0 ? secs / 86400 : (secs - 86399) / 86400) * 86400;
    double fraction = static_cast<double>(secs) / 86400.0;
    return day >= 0 ? static_cast<double>(day) + fraction : static_cast<double>(day) - fraction;
}

}  // namespace gridwell
