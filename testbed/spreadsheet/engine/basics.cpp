// Error values, A1 addresses, dates, text helpers.
#include "sheet.h"

#include <cmath>

namespace sheet {

// Supplies the conversions that the rest of the engine builds on: error codes to names, UTF-16 to
// UTF-8, A1 addresses to rectangles, and date serials to calendar parts. Most of them come in
// pairs that undo each other, so a change to one side usually needs the same change on the other.
// Bad input is reported in two ways: lookups and address parsing return an empty optional, while
// damaged UTF-8 throws a Failure through fail. The functions keep no state between calls and share
// just constant tables and the date epoch.
void fail(const std::u16string& description, std::int32_t code) { throw Failure{code, description}; }

namespace {
struct ErrorRow { int code; const char16_t* name; };
constexpr ErrorRow kErrors[] = {
    {2000, u"#NULL!"}, {2007, u"#DIV/0!"}, {2015, u"#VALUE!"}, {2023, u"#REF!"},
    {2029, u"#NAME?"}, {2036, u"#NUM!"},   {2042, u"#N/A"},
};
// Maps one UTF-16 unit to one unit, so folding keeps the length of a text. Accented Greek letters
// lie outside the range handled here and come back unchanged.
char16_t upper(char16_t c) {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
    // Subtracting 32 from the final sigma would give 0x3A2, which is no letter. Mapping it to
    // capital sigma makes both small sigmas compare equal.
    if (c == 0x3C2) return 0x3A3; // final sigma
    if (c >= 0x3B1 && c <= 0x3C9) return static_cast<char16_t>(c - 32);
    return c;
}
} // namespace

// An unknown code gives an empty text, not a failure.
Text errorName(int code) {
    for (const auto& e : kErrors)
        if (e.code == code) return e.name;
    return {};
}

// The names in the table are in capitals, so the input is folded first: "#n/a" finds 2042.
std::optional<int> errorFromName(const Text& name) {
    Text up = foldCase(name);
    for (const auto& e : kErrors)
        if (up == e.name) return e.code;
    return std::nullopt;
}

Text foldCase(const Text& t) {
    Text out = t;
    for (auto& c : out) c = upper(c);
    return out;
}

Text fromAscii(const std::string& s) { return Text(s.begin(), s.end()); }

std::string toUtf8(const Text& t) {
    std::string out;
    for (size_t i = 0; i < t.size(); ++i) {
        std::uint32_t c = t[i];
        // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600. The bounds check comes before the look at the next unit. A surrogate without
        // its partner falls through to the three-byte branch, and fromUtf8 turns those bytes back
        // into the same unit.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < t.size() && t[i + 1] >= 0xDC00 && t[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (t[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

Text fromUtf8(const std::string& s) {
    Text out;
    // The loop header has no step because the lead byte decides how far to move: one byte plus its
    // continuation bytes.
    for (size_t i = 0; i < s.size();) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        std::uint32_t c;
        int extra;
        if (b < 0x80) { c = b; extra = 0; }
        else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; extra = 1; }
        else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; extra = 2; }
        else if ((b & 0xF8) == 0xF0) { c = b & 0x07; extra = 3; }
        else fail(u"The file is damaged: its text is not UTF-8.");
        for (int k = 1; k <= extra; ++k) {
            // The length test must come first, so that a sequence cut off at the end of the input
            // fails before a byte past it is read.
            if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                fail(u"The file is damaged: its text is not UTF-8.");
            c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
        i += extra + 1;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

// Accepts both slash and backslash. A path without either is returned whole, and one that ends in
// a separator gives an empty text.
Text fileNamePart(const Text& path) {
    auto pos = path.find_last_of(u"\\/");
    return pos == Text::npos ? path : path.substr(pos + 1);
}

// ---- A1 --------------------------------------------------------------------------

Text columnName(int col) {
    Text out;
    while (col > 0) {
        // Column letters have no zero digit, hence the col - 1 here and in the division. For 28
        // the remainder is 1, giving B, then 27 / 26 = 1 gives A in front: "AB". Zero or a
        // negative column gives an empty text.
        int rem = (col - 1) % 26;
        out.insert(out.begin(), static_cast<char16_t>(u'A' + rem));
        col = (col - 1) / 26;
    }
    return out;
}

namespace {
// One end of an address: column letters and/or row digits, each optionally with '$'.
struct End { int row = 0, col = 0; };
// Returns 0 for the part that is absent, so "C" gives row 0 and column 3. This works as a marker
// because real rows and columns start at 1.
std::optional<End> parseEnd(const Text& s) {
    size_t i = 0;
    End e;
    if (i < s.size() && s[i] == u'$') ++i;
    size_t letters = i;
    long col = 0;
    while (i < s.size() && upper(s[i]) >= u'A' && upper(s[i]) <= u'Z') {
        col = col * 26 + (upper(s[i]) - u'A' + 1);
        // Checked after each letter, so a long run of letters stops here before the number can
        // overflow. The row loop below does the same.
        if (col > kMaxColumns) return std::nullopt;
        ++i;
    }
    bool hasCol = i > letters;
    if (hasCol && i < s.size() && s[i] == u'$') ++i;
    else if (!hasCol && letters > 0 && i < s.size() && s[i] == u'$') return std::nullopt;
    size_t digits = i;
    long row = 0;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
        row = row * 10 + (s[i] - u'0');
        if (row > kMaxRows) return std::nullopt;
        ++i;
    }
    bool hasRow = i > digits;
    if (i != s.size() || (!hasCol && !hasRow)) return std::nullopt;
    // A written row 0 is refused, since the caller would take it for a missing row.
    if (hasRow && row == 0) return std::nullopt;
    e.row = hasRow ? static_cast<int>(row) : 0;
    e.col = hasCol ? static_cast<int>(col) : 0;
    return e;
}
} // namespace

// Without a colon both ends are the same text, so "B3" becomes a one-cell rectangle. With a colon
// both ends must be of the same kind: "A1:C" gives nullopt, and so does a lone "A".
std::optional<Rect> parseA1(const Text& address) {
    auto colon = address.find(u':');
    Text a = colon == Text::npos ? address : address.substr(0, colon);
    Text b = colon == Text::npos ? address : address.substr(colon + 1);
    auto ea = parseEnd(a), eb = parseEnd(b);
    if (!ea || !eb) return std::nullopt;
    bool aCell = ea->row && ea->col, bCell = eb->row && eb->col;
    Rect r;
    if (aCell && bCell) {
        r = {ea->row, ea->col, eb->row, eb->col};
    } else if (colon != Text::npos && !ea->row && !eb->row) { // A:C
        r = {1, ea->col, kMaxRows, eb->col};
    } else if (colon != Text::npos && !ea->col && !eb->col) { // 2:4
        r = {ea->row, 1, eb->row, kMaxColumns};
    } else {
        return std::nullopt;
    }
    // Corners may be written in any order. "C5:A2" ends as rows 2 to 5 and columns 1 to 3.
    if (r.row1 > r.row2) std::swap(r.row1, r.row2);
    if (r.col1 > r.col2) std::swap(r.col1, r.col2);
    return r;
}

// Writes both coordinates of each corner, so a rectangle read from "A:C" comes out with its row
// numbers and not in the short form.
Text formatA1(const Rect& r, bool absolute) {
    auto one = [&](int row, int col) {
        Text d = absolute ? u"$" : u"";
        return d + columnName(col) + d + fromAscii(std::to_string(row));
    };
    Text out = one(r.row1, r.col1);
    if (r.rows() > 1 || r.cols() > 1) {
        out += u':';
        out += one(r.row2, r.col2);
    }
    return out;
}

bool validDefinedName(const Text& name) {
    if (name.empty() || name.size() > 255) return false;
    auto letter = [](char16_t c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c == u'\\' || c >= 0x80;
    };
    if (!letter(name[0])) return false;
    for (char16_t c : name)
        if (!letter(c) && !(c >= u'0' && c <= u'9') && c != u'.') return false;
    // Only the single-cell form can match here, because a colon or a dollar sign has already been
    // refused by the loop above.
    if (parseA1(name)) return false; // looks like a cell
    Text up = foldCase(name);
    if (up == u"R" || up == u"C") return false;
    return true;
}

// ---- dates: OLE Automation dates, day 0 = 30 December 1899 -------------------------

bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

namespace {
// days from 1 January 1970 for a proleptic Gregorian date (Howard Hinnant's algorithm)
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    // Counts years from March, so January and February belong to the year before and the leap day
    // falls at the end. For 30 December 1899 the result is -25569.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}
void civilFromDays(long long z, int& y, int& m, int& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // Month 0 is March here, so 0 to 9 map to March to December, and 10 and 11 to January and
    // February. The last two belong to the next calendar year, which the line below adds.
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}
// Difference between day 0 of the date serials and 1 January 1970. It is added when a serial is
// split and subtracted when one is made.
const long long kOleEpoch = daysFromCivil(1899, 12, 30);
} // namespace

DateParts splitOleDate(double serial) {
    // Before day 0 the fraction still counts forward from midnight of the day named
    // by the whole part: -1.25 is 29 December 1899 06:00.
    double whole = std::trunc(serial);
    double frac = std::fabs(serial - whole);
    long long seconds = std::llround(frac * 86400.0);
    long long day = static_cast<long long>(whole);
    if (seconds >= 86400) { seconds -= 86400; day += serial < 0 ? -1 : 1; }
    DateParts p{};
    civilFromDays(day + kOleEpoch, p.year, p.month, p.day);
    p.hour = static_cast<int>(seconds / 3600);
    p.minute = static_cast<int>(seconds / 60 % 60);
    p.second = static_cast<int>(seconds % 60);
    return p;
}

double makeOleDate(const DateParts& p) {
    long long day = daysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day)) - kOleEpoch;
    double frac = (p.hour * 3600.0 + p.minute * 60.0 + p.second) / 86400.0;
    // Before day 0 the time is subtracted, to match how splitOleDate reads it: 29 December 1899
    // 06:00 is day -1 and fraction 0.25, so -1.25.
    return day >= 0 ? static_cast<double>(day) + frac : static_cast<double>(day) - frac;
}

// The result is stored in workbook files and compared again on load, so any change to these steps
// makes existing files refuse their passwords.
std::uint64_t passwordHash(const Text& password) {
    if (password.empty()) return 0;
    std::uint64_t h = 1469598103934665603ull;
    for (char16_t c : password) {
        h ^= static_cast<std::uint64_t>(c);
        h *= 1099511628211ull;
    }
    // 0 stands for the empty password, so a non-empty one must not return it.
    return h ? h : 1;
}

} // namespace sheet
