// The application's own workbook file: UTF-8 text, one record per line, fields
// separated by tabs, with \\ \t \n \r escapes inside fields.
//
//   SPREADSHEET-STANDIN-BOOK 1
//   book  <createBackup> <readOnlyRecommended> <openHash> <writeHash> <structure> <structureHash> <nextSheet> <active>
//   sheet <name> <protected> <hash>
//   cell  <row> <col> <kind e|n|s|b|x> <payload> <format> <note> <formula> <array r1 c1 r2 c2 | ->
//   name  <name> <sheet index> <r1> <c1> <r2> <c2>
//   end
#include "sheet.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace sheet {

namespace {
// Writes a workbook to text and builds one back from it. Saving turns each value into a field that
// holds no raw tab or line break, so loading can split on those characters before it undoes the
// escapes. Loading reads the records in a single pass: the book record with its password check
// comes first, cells attach to the latest sheet, and names point to sheets already read. Malformed
// records raise Damaged inside the loader, which turns it into one message for the user. A new
// field must be added to both directions and to the field counts that the loader tests.
const char kMagic[] = "SPREADSHEET-STANDIN-BOOK 1";

// Works on the UTF-8 bytes, which is sound because the bytes of a multi-byte character are all
// 0x80 or above and cannot be mistaken for a backslash, tab or line break.
std::string escape(const Text& t) {
    std::string out;
    for (char ch : toUtf8(t)) {
        switch (ch) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += ch;
        }
    }
    return out;
}

std::string hex(std::uint64_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(v));
    return buf;
}

std::string num(double d) {
    char buf[40];
    // 17 significant digits are enough for strtod to give back the same finite double. 0.1 is
    // written as 0.10000000000000001.
    std::snprintf(buf, sizeof buf, "%.17g", d);
    return buf;
}

// Signals a malformed record within this code. load catches it, so callers see a Failure instead.
struct Damaged {};

Text unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') { out += s[i]; continue; }
        // A backslash at the very end has nothing to escape and counts as damage.
        if (++i >= s.size()) throw Damaged{};
        switch (s[i]) {
        case '\\': out += '\\'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        default: throw Damaged{};
        }
    }
    // Decodes after all escapes are undone. Bad UTF-8 throws a Failure here, not Damaged, so it
    // passes the catch in load and keeps its own message.
    return fromUtf8(out);
}

// Both limits are inclusive. strtoll returns its largest or smallest value on overflow, and the
// range test then refuses it because the callers pass much narrower limits.
long long integer(const std::string& s, long long lo, long long hi) {
    if (s.empty()) throw Damaged{};
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (*end || v < lo || v > hi) throw Damaged{};
    return v;
}

std::uint64_t unhex(const std::string& s) {
    // 16 hex digits fill 64 bits exactly, so the conversion below cannot overflow.
    if (s.empty() || s.size() > 16) throw Damaged{};
    char* end = nullptr;
    unsigned long long v = std::strtoull(s.c_str(), &end, 16);
    if (*end) throw Damaged{};
    return v;
}

double real(const std::string& s) {
    if (s.empty()) throw Damaged{};
    char* end = nullptr;
    double d = std::strtod(s.c_str(), &end);
    // Text left after the number, as in "1.5x", makes the field invalid.
    if (*end) throw Damaged{};
    return d;
}

std::vector<std::string> fields(const std::string& line) {
    // Starts with one empty field, so even an empty line has a tag to look at. A trailing tab adds
    // an empty last field, which keeps the field count right when the last value is empty.
    std::vector<std::string> out(1);
    for (char c : line) {
        if (c == '\t') out.emplace_back();
        else out.back() += c;
    }
    return out;
}
} // namespace

// Sheets go out before names because a name refers to its sheet by position, and load can resolve
// only positions it has already read.
std::string Workbook::save() const {
    std::ostringstream out;
    out << kMagic << "\n";
    out << "book\t" << createBackup << "\t" << readOnlyRecommended << "\t" << hex(openPasswordHash) << "\t"
        << hex(writePasswordHash) << "\t" << structure_.on << "\t" << hex(structure_.passwordHash) << "\t"
        << nextSheetNumber << "\t" << active_ << "\n";
    for (const auto& ws : sheets_) {
        out << "sheet\t" << escape(ws->name()) << "\t" << ws->protectedContents() << "\t"
            << hex(const_cast<Worksheet&>(*ws).protection().passwordHash) << "\n";
        for (const auto& [pos, c] : ws->cells()) {
            out << "cell\t" << pos.first << "\t" << pos.second << "\t";
            // Each kind writes exactly one payload field. An empty cell still writes its tab, so
            // the record keeps the nine fields that load expects.
            switch (c.constant.kind) {
            case Value::Kind::Empty: out << "e\t"; break;
            case Value::Kind::Number: out << "n\t" << num(c.constant.number); break;
            case Value::Kind::Text: out << "s\t" << escape(c.constant.text); break;
            case Value::Kind::Boolean: out << "b\t" << c.constant.boolean; break;
            case Value::Kind::Error: out << "x\t" << c.constant.error; break;
            }
            out << "\t" << escape(c.format) << "\t" << escape(c.note) << "\t"
                << (c.formula ? escape(c.formula->text) : std::string()) << "\t";
            // The area is separated by spaces, so it stays a single tab field. A dash marks a cell
            // outside any array.
            if (c.array)
                out << c.arrayArea.row1 << " " << c.arrayArea.col1 << " " << c.arrayArea.row2 << " " << c.arrayArea.col2;
            else
                out << "-";
            out << "\n";
        }
    }
    for (const auto& [key, n] : names_) {
        auto ws = n.sheet.lock();
        // A name holds its sheet weakly. When the sheet is gone or marked deleted the name is left
        // out, as it would have no position to refer to.
        if (!ws || ws->deleted()) continue;
        size_t index = 0;
        while (index < sheets_.size() && sheets_[index] != ws) ++index;
        out << "name\t" << escape(n.name) << "\t" << index << "\t" << n.rect.row1 << "\t" << n.rect.col1 << "\t"
            << n.rect.row2 << "\t" << n.rect.col2 << "\n";
    }
    // Lets load tell a complete file from one that was cut short.
    out << "end\n";
    return out.str();
}

std::unique_ptr<Workbook> Workbook::load(const std::string& bytes, const Text& password, const Text& fileName) {
    auto book = std::make_unique<Workbook>(Text(), 0);
    bool passwordChecked = false;
    try {
        std::istringstream in(bytes);
        std::string line;
        // The first line must match exactly. getline removes just the line feed, so a carriage
        // return before it makes the file invalid.
        if (!std::getline(in, line) || line != kMagic) throw Damaged{};
        Worksheet* current = nullptr;
        bool ended = false;
        int active = 0;
        while (std::getline(in, line)) {
            // Any line after the end record, even an empty one, is damage.
            if (ended) throw Damaged{};
            auto f = fields(line);
            const std::string& tag = f[0];
            // Tag and field count are tested together, so a known tag with a missing or extra
            // field falls to the last branch and is refused.
            if (tag == "book" && f.size() == 9) {
                book->createBackup = integer(f[1], 0, 1);
                book->readOnlyRecommended = integer(f[2], 0, 1);
                book->openPasswordHash = unhex(f[3]);
                book->writePasswordHash = unhex(f[4]);
                book->structure_.on = integer(f[5], 0, 1);
                book->structure_.passwordHash = unhex(f[6]);
                book->nextSheetNumber = static_cast<int>(integer(f[7], 1, 1 << 30));
                active = static_cast<int>(integer(f[8], 0, 1 << 30));
                // An empty password hashes to 0, which matches a file saved without one. The
                // Failure thrown here is not caught below, so the user sees this message and not
                // the one about a damaged file.
                if (book->openPasswordHash != passwordHash(password))
                    fail(u"The password you supplied is not correct. Verify that the CAPS LOCK key is off and be "
                         u"sure to use the correct capitalization.");
                passwordChecked = true;
            } else if (!passwordChecked) {
                throw Damaged{};
            } else if (tag == "sheet" && f.size() == 4) {
                Text name = unescape(f[1]);
                // The name must be non-empty and not already found in the book.
                if (name.empty() || book->sheet(name)) throw Damaged{};
                book->sheets_.push_back(std::make_shared<Worksheet>(book.get(), name));
                // The pointer stays valid as more sheets are added, because the vector moves its
                // shared pointers and not the sheets themselves.
                current = book->sheets_.back().get();
                current->protection().on = integer(f[2], 0, 1);
                current->protection().passwordHash = unhex(f[3]);
            } else if (tag == "cell" && f.size() == 9 && current) {
                int row = static_cast<int>(integer(f[1], 1, kMaxRows));
                int col = static_cast<int>(integer(f[2], 1, kMaxColumns));
                Cell c;
                if (f[3] == "e" && f[4].empty()) c.constant = Value::empty();
                else if (f[3] == "n") c.constant = Value::num(real(f[4]));
                else if (f[3] == "s") c.constant = Value::str(unescape(f[4]));
                else if (f[3] == "b") c.constant = Value::boolean_(integer(f[4], 0, 1));
                else if (f[3] == "x") c.constant = Value::errCode(static_cast<int>(integer(f[4], 0, 65535)));
                else throw Damaged{};
                c.format = unescape(f[5]);
                c.note = unescape(f[6]);
                Text formula = unescape(f[7]);
                if (!formula.empty()) {
                    // The file holds the formula as text, so it is parsed again here, and one that
                    // no longer parses makes the whole file invalid.
                    c.formula = parseFormula(formula);
                    if (!c.formula) throw Damaged{};
                }
                if (f[8] != "-") {
                    std::istringstream a(f[8]);
                    Rect r;
                    // The corners must be in order and inside the sheet, with no swapping as
                    // parseA1 does: "3 1 2 4" is refused because row 2 comes before row 3.
                    if (!(a >> r.row1 >> r.col1 >> r.row2 >> r.col2) || r.row1 < 1 || r.col1 < 1 ||
                        r.row2 < r.row1 || r.col2 < r.col1 || r.row2 > kMaxRows || r.col2 > kMaxColumns)
                        throw Damaged{};
                    c.array = true;
                    c.arrayArea = r;
                }
                // A second record for the same position replaces the first.
                current->cells()[{row, col}] = std::move(c);
            } else if (tag == "name" && f.size() == 7) {
                // The size is made signed before 1 is taken away. With no sheet read yet the upper
                // limit is -1, so every index is refused.
                size_t index = static_cast<size_t>(integer(f[2], 0, static_cast<long long>(book->sheets_.size()) - 1));
                Rect r{static_cast<int>(integer(f[3], 1, kMaxRows)), static_cast<int>(integer(f[4], 1, kMaxColumns)),
                       static_cast<int>(integer(f[5], 1, kMaxRows)), static_cast<int>(integer(f[6], 1, kMaxColumns))};
                Text name = unescape(f[1]);
                if (!validDefinedName(name)) throw Damaged{};
                // The folded name is the key, so names that differ just in case share one entry
                // and the later record wins. The spelling from the file is kept in the value.
                book->names_[foldCase(name)] = DefinedName{name, book->sheets_[index], r};
            } else if (tag == "end" && f.size() == 1) {
                ended = true;
            } else {
                throw Damaged{};
            }
        }
        if (!ended || book->sheets_.empty()) throw Damaged{};
        // Done after the loop because the book record comes before the sheets and their number is
        // not known until then. A stored 7 with three sheets becomes 2.
        book->active_ = std::min(active, static_cast<int>(book->sheets_.size()) - 1);
    } catch (const Damaged&) {
        fail(u"Excel cannot open the file '" + fileName +
             u"' because the file format or file extension is not valid. Verify that the file has not been "
             u"corrupted and that the file extension matches the format of the file.");
    }
    book->saved_ = true;
    return book;
}

} // namespace sheet
