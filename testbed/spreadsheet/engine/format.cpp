// Number formats and the text a cell displays.
#include "sheet.h"

#include <cmath>
#include <cstdio>

namespace sheet {

namespace {

// fmt has to take an int precision through * and then a double, as "%.*f" does. snprintf ends the
// text within the 64 bytes of buf, so a longer result is cut and never overruns.
std::string printf1(const char* fmt, int prec, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, prec, v);
    return buf;
}

bool ieq(const Text& a, const char16_t* b) { return foldCase(a) == foldCase(Text(b)); }

// Splits a format into its ';' sections, outside quotes and brackets.
std::vector<Text> sections(const Text& format) {
    // Starts with one empty section, so even an empty format gives a vector whose first element
    // callers may read unchecked.
    std::vector<Text> out(1);
    bool quoted = false;
    int bracket = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        char16_t c = format[i];
        // Quotes, brackets and backslashes are tracked here but still copied, because the
        // renderers parse each section again. For example 0;"a;b" splits into 0 and "a;b", the
        // inner semicolon being text.
        if (c == u'"') quoted = !quoted;
        else if (!quoted && c == u'[') ++bracket;
        else if (!quoted && c == u']') --bracket;
        else if (!quoted && !bracket && c == u'\\' && i + 1 < format.size()) { out.back() += c; c = format[++i]; }
        else if (!quoted && !bracket && c == u';') { out.emplace_back(); continue; }
        out.back() += c;
    }
    return out;
}

// The hexadecimal values are the euro, pound and yen signs.
bool isCurrencySymbol(char16_t c) { return c == u'$' || c == 0x20AC || c == 0xA3 || c == 0xA5; }

Text renderNumeric(double v, const Text& section, bool withMinus) {
    Text prefix, suffix;
    int minInt = 0, decimals = 0, requiredDecimals = 0;
    bool thousands = false, percent = false, inNumber = false, afterNumber = false, inDecimals = false;
    for (size_t i = 0; i < section.size(); ++i) {
        char16_t c = section[i];
        if (c == u'"') {
            size_t end = section.find(u'"', i + 1);
            // An unclosed quote takes the rest of the section as literal text.
            if (end == Text::npos) end = section.size();
            // Literal text after the first placeholder closes the digit pattern, and what follows
            // goes to the suffix. The same step is repeated in the other literal branches.
            if (inNumber) { inNumber = false; afterNumber = true; }
            (afterNumber ? suffix : prefix) += section.substr(i + 1, end - i - 1);
            i = end;
        } else if (c == u'\\' && i + 1 < section.size()) {
            if (inNumber) { inNumber = false; afterNumber = true; }
            (afterNumber ? suffix : prefix) += section[++i];
        } else if (c == u'[') {
            size_t end = section.find(u']', i);
            if (end == Text::npos) end = section.size();
            Text inner = section.substr(i + 1, end - i - 1);
            if (!inner.empty() && inner[0] == u'$') { // [$€-408]: a currency symbol with a locale
                // Keeps what stands between the dollar sign and the hyphen, or everything after
                // the dollar sign if there is no hyphen. Other bracketed parts, such as a colour,
                // add nothing to the output.
                Text sym = inner.substr(1, inner.find(u'-') == Text::npos ? Text::npos : inner.find(u'-') - 1);
                if (inNumber) { inNumber = false; afterNumber = true; }
                (afterNumber ? suffix : prefix) += sym;
            }
            i = end;
        } else if (!afterNumber && (c == u'0' || c == u'#' || c == u'?' || (inNumber && (c == u',' || c == u'.')) ||
                                    (c == u'.' && i + 1 < section.size() && (section[i + 1] == u'0' || section[i + 1] == u'#')))) {
            // A comma or point counts as part of the pattern once it has begun; a point may also
            // begin it when 0 or # follows. requiredDecimals ends up at the position of the last 0
            // after the point, so 0.0# allows two decimals and requires one.
            inNumber = true;
            if (c == u'.') inDecimals = true;
            else if (c == u',') thousands = true;
            else if (inDecimals) { ++decimals; if (c == u'0') requiredDecimals = decimals; }
            else if (c == u'0') ++minInt;
        } else if (c == u'%') {
            // The sign is kept as text at its place in the format, while the flag scales the value
            // later, once however many signs there are.
            percent = true;
            if (inNumber) { inNumber = false; afterNumber = true; }
            (afterNumber ? suffix : prefix) += c;
        } else if (c == u'_' || c == u'*') {
            ++i; // padding directives take the next character
            // An underscore leaves one space and an asterisk leaves nothing. Neither closes the
            // digit pattern.
            if (c == u'_') (inNumber || afterNumber ? suffix : prefix) += u' ';
        } else {
            if (inNumber) { inNumber = false; afterNumber = true; }
            (afterNumber ? suffix : prefix) += c;
        }
    }
    // Works on the magnitude; the minus is put back at the very end, so that -5 under $0 reads
    // -$5.
    double x = std::fabs(v) * (percent ? 100.0 : 1.0);
    // Rounding happens here, after percent scaling: 0.256 under 0% becomes 25.6 and prints as 26%.
    std::string digits = printf1("%.*f", decimals, x);
    std::string intPart = digits, frac;
    // Splits at the point so that zeros from optional places can be trimmed: 2.5 under 0.0# prints
    // as 2.50, and the fraction 50 shrinks to 5.
    if (auto dot = digits.find('.'); dot != std::string::npos) { intPart = digits.substr(0, dot); frac = digits.substr(dot + 1); }
    while (static_cast<int>(frac.size()) > requiredDecimals && !frac.empty() && frac.back() == '0') frac.pop_back();
    // Without a 0 before the point a zero integer part vanishes, so 0.5 under #.00 shows .50. With
    // more zeros than digits it is padded, so 7 under 000 shows 007.
    if (intPart == "0" && minInt == 0) intPart.clear();
    while (static_cast<int>(intPart.size()) < minInt) intPart.insert(intPart.begin(), '0');
    // Works from the right, so an insertion never moves the places still to come: 1234567 gets
    // commas at 4 and then at 1.
    if (thousands)
        for (int pos = static_cast<int>(intPart.size()) - 3; pos > 0; pos -= 3) intPart.insert(static_cast<size_t>(pos), 1, ',');
    std::string number = intPart;
    // The point stays even when all optional decimals were trimmed, so 3 under 0.## shows "3.".
    if (decimals > 0 && (!frac.empty() || requiredDecimals > 0)) number += "." + frac;
    else if (decimals > 0 && frac.empty()) number += ".";
    // The minus is dropped when rounding leaves no digit but zeros: -0.001 under 0.00 shows 0.00.
    bool negative = withMinus && v < 0 && (number.find_first_not_of("0.,") != std::string::npos);
    return (negative ? u"-" : u"") + prefix + fromAscii(number) + suffix;
}

const char16_t* const kMonths[] = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                                   u"July",    u"August",   u"September", u"October", u"November", u"December"};
// Sunday is index 0, which the weekday calculation in renderDate depends on.
const char16_t* const kDays[] = {u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"};

Text two(int n) {
    std::string digits = std::to_string(n);
    if (n < 10) digits.insert(digits.begin(), '0');
    return fromAscii(digits);
}

// Turns the section into tokens, settles which m tokens are minutes, then writes the tokens out.
// Minutes need their own pass because the answer depends on the tokens on both sides.
Text renderDate(double serial, const Text& section) {
    // This comes before splitOleDate and the weekday remainder, which would be negative for some
    // negative serials.
    if (serial < 0 || serial >= 2958466.0) return u"########";
    DateParts p = splitOleDate(serial);
    // tokens: letter runs (y, m, d, h, s), AM/PM, literals
    struct Tok { char16_t letter; int count; Text literal; };
    std::vector<Tok> toks;
    bool twelveHour = false;
    for (size_t i = 0; i < section.size();) {
        char16_t c = section[i];
        char16_t l = static_cast<char16_t>(c >= u'A' && c <= u'Z' ? c + 32 : c);
        // Has to be tested before the field letters, or the M characters of the marker would be
        // read as months. Near the end substr is just shorter and does not match.
        if (foldCase(section.substr(i, 5)) == u"AM/PM") { toks.push_back({u'A', 0, {}}); twelveHour = true; i += 5; continue; }
        if (l == u'y' || l == u'm' || l == u'd' || l == u'h' || l == u's') {
            size_t j = i;
            while (j < section.size() && (section[j] == c || section[j] == (c ^ 0x20))) ++j;
            toks.push_back({l, static_cast<int>(j - i), {}});
            i = j;
        } else if (c == u'"') {
            size_t end = section.find(u'"', i + 1);
            if (end == Text::npos) end = section.size();
            toks.push_back({0, 0, section.substr(i + 1, end - i - 1)});
            i = end + 1;
        } else if (c == u'\\' && i + 1 < section.size()) {
            toks.push_back({0, 0, Text(1, section[i + 1])});
            i += 2;
        } else if (c == u'[') {
            // Bracketed parts produce no token; an unclosed bracket drops the rest of the section.
            size_t end = section.find(u']', i);
            i = end == Text::npos ? section.size() : end + 1;
        } else {
            toks.push_back({0, 0, Text(1, c)});
            ++i;
        }
    }
    // 'm' right after an hour or right before a second means minutes
    char16_t lastLetter = 0;
    for (size_t k = 0; k < toks.size(); ++k) {
        // Literals and the AM/PM marker are passed over, so the colon in h:mm does not separate
        // the hour from its minutes.
        if (!toks[k].letter || toks[k].letter == u'A') continue;
        if (toks[k].letter == u'm') {
            bool minutes = lastLetter == u'h';
            for (size_t n = k + 1; n < toks.size(); ++n)
                if (toks[n].letter && toks[n].letter != u'A') { minutes = minutes || toks[n].letter == u's'; break; }
            // Runs of three or more stay month names even beside an hour. In h:mm the hour before
            // decides, in mm:ss the second after does, and in d/m/y the m stays a month.
            if (minutes && toks[k].count <= 2) toks[k].letter = u'M';
        }
        lastLetter = toks[k].letter;
    }
    // For serial 45292 this gives 45298 % 7 = 1, a Monday.
    int weekday = static_cast<int>((static_cast<long long>(std::floor(serial)) + 6) % 7); // day 0 was a Saturday
    Text out;
    for (const Tok& t : toks) {
        switch (t.letter) {
        case 0: out += t.literal; break;
        // One or two letters show 2007 as 07; three or more show the full year.
        case u'y': out += t.count <= 2 ? two(p.year % 100) : fromAscii(std::to_string(p.year)); break;
        case u'm':
            // March appears as 3, 03, Mar or March for one, two, three or more letters. Days
            // follow the same scheme, with weekday names from three letters on.
            if (t.count == 1) out += fromAscii(std::to_string(p.month));
            else if (t.count == 2) out += two(p.month);
            else if (t.count == 3) out += Text(kMonths[p.month - 1]).substr(0, 3);
            else out += kMonths[p.month - 1];
            break;
        case u'd':
            if (t.count == 1) out += fromAscii(std::to_string(p.day));
            else if (t.count == 2) out += two(p.day);
            else if (t.count == 3) out += Text(kDays[weekday]).substr(0, 3);
            else out += kDays[weekday];
            break;
        case u'h': {
            // With an AM/PM marker anywhere in the section, hours 0 and 12 both show 12, and 13
            // shows 1.
            int h = twelveHour ? (p.hour % 12 == 0 ? 12 : p.hour % 12) : p.hour;
            out += t.count == 1 ? fromAscii(std::to_string(h)) : two(h);
            break;
        }
        case u'M': out += t.count == 1 ? fromAscii(std::to_string(p.minute)) : two(p.minute); break;
        case u's': out += t.count == 1 ? fromAscii(std::to_string(p.second)) : two(p.second); break;
        case u'A': out += p.hour < 12 ? u"AM" : u"PM"; break;
        }
    }
    return out;
}

} // namespace

// Classifies by the first section alone. Quoted, escaped and bracketed characters are skipped, so
// the letters in "days" do not make a number format a date.
FormatKind formatKind(const Text& format) {
    if (format.empty() || ieq(format, u"General")) return FormatKind::General;
    if (format == u"@") return FormatKind::Text;
    Text first = sections(format)[0];
    bool date = false, currency = false, digits = false;
    for (size_t i = 0; i < first.size(); ++i) {
        char16_t c = first[i];
        if (c == u'"') { size_t e = first.find(u'"', i + 1); i = e == Text::npos ? first.size() : e; continue; }
        if (c == u'\\') { ++i; continue; }
        if (c == u'[') {
            // A bracket that opens with a dollar sign marks currency whatever symbol follows.
            if (i + 1 < first.size() && first[i + 1] == u'$') currency = true;
            size_t e = first.find(u']', i);
            i = e == Text::npos ? first.size() : e;
            continue;
        }
        char16_t l = static_cast<char16_t>(c >= u'A' && c <= u'Z' ? c + 32 : c);
        if (l == u'y' || l == u'd' || l == u'h' || l == u's' || l == u'm') date = true;
        if (c == u'0' || c == u'#') digits = true;
        if (isCurrencySymbol(c)) currency = true;
    }
    // The order matters: date letters win over a currency symbol, but only if there is no 0 or #
    // placeholder.
    if (date && !digits) return FormatKind::Date;
    if (currency) return FormatKind::Currency;
    return FormatKind::Number;
}

// Finds the highest precision that fits 11 characters, the minus not counted, and falls back to
// scientific notation. One third needs 13 characters at 11 digits and 12 at 10, so it settles on
// 9: 0.333333333.
Text generalNumber(double v) {
    if (v == 0) return u"0";
    if (!std::isfinite(v)) return u"#NUM!";
    double a = std::fabs(v);
    if (a < 1e11 && a >= 1e-9) {
        for (int prec = 11; prec >= 1; --prec) {
            std::string s = printf1("%.*G", prec, v);
            size_t len = s.size() - (v < 0 ? 1 : 0);
            // %G switches to an exponent for small values such as 0.00001234. Such text is refused
            // at each precision, which leads to the scientific form 1.234E-05.
            if (s.find('E') == std::string::npos && len <= 11) return fromAscii(s);
        }
    }
    std::string s = printf1("%.*E", 5, v);
    auto e = s.find('E');
    std::string mant = s.substr(0, e), exp = s.substr(e);
    while (mant.back() == '0') mant.pop_back();
    // %.5E always writes a point, so the zero trimming above stops there at the latest: 2.00000
    // becomes "2." and then 2.
    if (mant.back() == '.') mant.pop_back();
    // exponent with at least two digits, as the application shows it
    std::string sign = exp.substr(1, 1), expDigits = exp.substr(2);
    while (expDigits.size() > 2 && expDigits[0] == '0') expDigits.erase(0, 1);
    return fromAscii(mant + "E" + sign + expDigits);
}

// Fifteen significant digits hide binary rounding noise, so 0.1+0.2 gives 0.3. Unlike
// generalNumber there is no width limit.
Text formulaNumber(double v) {
    if (v == 0) return u"0";
    std::string s = printf1("%.*G", 15, v);
    return fromAscii(s);
}

// The format matters for numbers only; other kinds return their own text before it is looked at.
Text formatValue(const Value& v, const Text& format) {
    switch (v.kind) {
    case Value::Kind::Empty: return {};
    case Value::Kind::Text: return v.text;
    case Value::Kind::Boolean: return v.boolean ? u"TRUE" : u"FALSE";
    case Value::Kind::Error: return errorName(v.error);
    case Value::Kind::Number: break;
    }
    FormatKind kind = formatKind(format);
    if (kind == FormatKind::General || kind == FormatKind::Text) return generalNumber(v.number);
    std::vector<Text> secs = sections(format);
    // sections never returns an empty vector. sec points into secs, which must stay unchanged
    // until rendering is done.
    const Text* sec = &secs[0];
    bool withMinus = true;
    // A separate negative section carries its own sign marks, so the automatic minus is switched
    // off: -5 under 0;(0) shows (5). With a single section the minus is kept.
    if (v.number < 0 && secs.size() >= 2) { sec = &secs[1]; withMinus = false; }
    else if (v.number == 0 && secs.size() >= 3) sec = &secs[2];
    if (kind == FormatKind::Date) return renderDate(v.number, *sec);
    // kind came from the first section only, so the chosen section is classified again in case it
    // alone is a date.
    if (formatKind(*sec) == FormatKind::Date) return renderDate(v.number, *sec);
    return renderNumeric(v.number, *sec, withMinus);
}

} // namespace sheet
