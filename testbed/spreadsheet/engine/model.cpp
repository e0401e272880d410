// Worksheets and workbooks: cells, ranges, notes, names, protection.
#include "sheet.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace sheet {

namespace {
const char16_t kProtectedCell[] =
    u"The cell or chart that you are trying to change is protected and therefore read-only.";
const char16_t kWrongPassword[] =
    u"The password you supplied is not correct. Verify that the CAPS LOCK key is off and be sure to use the "
    u"correct capitalization.";
const char16_t kProtectedBook[] = u"Workbook is protected and cannot be changed.";
// Beyond this a block is refused as too big to hold, the way the application runs out of memory.
constexpr long long kMostCellsAtOnce = 2 * 1024 * 1024;

// The limit itself passes: two whole columns are 2 * 1048576 = 2097152 cells and are accepted, a
// third is refused. The count is a long long because a whole sheet would overflow an int.
void requireSize(const Rect& r) {
    if (r.cells() > kMostCellsAtOnce) fail(u"Not enough memory.", kOutOfMemory);
}

// True when the serial has a fraction, that is a time of day: 36526.5 gives true, 36526 false.
bool isDateFormatFor(double d) { return d != std::floor(d); }
} // namespace

// The readings are tried in a fixed order, with text as the last resort. The apostrophe comes
// first so that '12 and 'TRUE stay text. Formulas are not recognised here; prepare picks out texts
// such as =A1 before it calls this.
Entry parseTyped(const Text& input) {
    Entry e;
    if (input.empty()) return e;
    if (input[0] == u'\'') {
        e.kind = Entry::Kind::Text;
        e.text = input.substr(1);
        return e;
    }
    Text up = foldCase(input);
    if (up == u"TRUE" || up == u"FALSE") {
        e.kind = Entry::Kind::Boolean;
        e.boolean = up == u"TRUE";
        return e;
    }
    if (auto code = errorFromName(input)) {
        e.kind = Entry::Kind::Error;
        e.error = *code;
        return e;
    }
    // a number as typed: sign, digits, decimal point, exponent, optional trailing %
    size_t b = input.find_first_not_of(u' '), end = input.find_last_not_of(u' ');
    Text core = b == Text::npos ? Text() : input.substr(b, end - b + 1);
    bool percent = !core.empty() && core.back() == u'%';
    if (percent) core.pop_back();
    std::string ascii;
    bool ok = !core.empty();
    for (char16_t c : core) {
        // Keeps out words that strtod would accept, such as inf, nan and 0x10. A space inside is
        // refused too, so 5 % with a blank before the sign stays text.
        if (c > 0x7F || !((c >= u'0' && c <= u'9') || c == u'.' || c == u'+' || c == u'-' || c == u'e' || c == u'E')) { ok = false; break; }
        ascii += static_cast<char>(c);
    }
    if (ok && ascii.find_first_of("0123456789") != std::string::npos) {
        char* stop = nullptr;
        double d = std::strtod(ascii.c_str(), &stop);
        // strtod must use up the whole string: 1-2 passes the character filter but stops at the
        // minus and stays text. 1e999 overflows to infinity and stays text as well. 50% gives 50 /
        // 100 = 0.5.
        if (*stop == 0 && std::isfinite(d)) {
            e.kind = Entry::Kind::Number;
            e.number = percent ? d / 100 : d;
            return e;
        }
    }
    e.kind = Entry::Kind::Text;
    e.text = input;
    return e;
}

// ---- Worksheet -------------------------------------------------------------------

template <class F>
void Worksheet::forEachStored(const Rect& r, F&& f) const {
    // The map is ordered by row, then column, so the walk can jump over cells outside the block.
    // For B2:C3, a cell in E2 sends the search on to (3, 2), and so does a cell in A3. The
    // callback must not erase the cell it is given, because the iterator is advanced after it
    // returns.
    auto it = cells_.lower_bound({r.row1, r.col1});
    while (it != cells_.end() && it->first.first <= r.row2) {
        auto [row, col] = it->first;
        if (col < r.col1) { it = cells_.lower_bound({row, r.col1}); continue; }
        if (col > r.col2) { it = cells_.lower_bound({row + 1, r.col1}); continue; }
        f(row, col, it->second);
        ++it;
    }
}

void Worksheet::rename(const Text& name) {
    if (deleted_) fail(u"Object required", kDisconnected);
    book_->requireStructureChangeable();
    bool bad = name.empty() || name.size() > 31 || name.front() == u'\'' || name.back() == u'\'' ||
               name.find_first_of(u":\\/?*[]") != Text::npos;
    if (bad)
        fail(u"You typed an invalid name for a sheet or chart. Make sure that the name has no more than 31 "
             u"characters, does not contain : \\ / ? * [ or ], and is not blank.");
    // The lookup ignores case, so it finds this very sheet when Sheet1 is renamed to SHEET1. That
    // is allowed; a match on another sheet is not.
    auto other = book_->sheet(name);
    if (other && other.get() != this) fail(u"That name is already taken. Try a different one.");
    if (name != name_) book_->touch();
    name_ = name;
}

void Worksheet::protect(const Text& password) {
    protection_.on = true;
    protection_.passwordHash = passwordHash(password);
    book_->touch();
}

void Worksheet::unprotect(const Text& password) {
    if (!protection_.on) return;
    if (protection_.passwordHash != passwordHash(password)) fail(kWrongPassword);
    protection_ = {};
    book_->touch();
}

void Worksheet::requireWritable() const {
    if (protection_.on) fail(kProtectedCell);
}

const Cell* Worksheet::find(int row, int col) const {
    auto it = cells_.find({row, col});
    return it == cells_.end() ? nullptr : &it->second;
}

// Called after changes that can leave a cell with no content, format or note. Without it usedRange
// would take in cells that hold nothing.
void Worksheet::dropIfBlank(int row, int col) {
    auto it = cells_.find({row, col});
    if (it != cells_.end() && it->second.blank() && !it->second.array) cells_.erase(it);
}

Rect Worksheet::usedRange() const {
    if (cells_.empty()) return {1, 1, 1, 1};
    // Starts as an inside-out rectangle so that the first cell sets all four edges. A cell with
    // just a format or a note counts as used.
    Rect r{kMaxRows, kMaxColumns, 1, 1};
    for (const auto& [pos, cell] : cells_) {
        r.row1 = std::min(r.row1, pos.first);
        r.row2 = std::max(r.row2, pos.first);
        r.col1 = std::min(r.col1, pos.second);
        r.col2 = std::max(r.col2, pos.second);
    }
    return r;
}

TypedValue Worksheet::value(int row, int col) const {
    const Cell* c = find(row, col);
    if (!c) return {};
    // Cell has no field for a result, so a formula goes to evaluate at each read. Numbers outside
    // the range tested for their format stay Plain: 3000000 under a date format is handed out as a
    // plain number.
    TypedValue tv{c->formula ? evaluate(*this, row, col) : c->constant, Presentation::Plain};
    if (tv.value.kind == Value::Kind::Number) {
        FormatKind k = formatKind(c->format);
        if (k == FormatKind::Date && tv.value.number >= -657434.0 && tv.value.number < 2958466.0)
            tv.presentation = Presentation::Date;
        else if (k == FormatKind::Currency && std::fabs(tv.value.number) < 9.2e14)
            tv.presentation = Presentation::Currency;
    }
    return tv;
}

Text Worksheet::text(int row, int col) const {
    const Cell* c = find(row, col);
    if (!c) return {};
    return formatValue(value(row, col).value, c->format);
}

Grid<TypedValue> Worksheet::values(const Rect& r) const {
    requireSize(r);
    Grid<TypedValue> g(r.rows(), r.cols());
    forEachStored(r, [&](int row, int col, const Cell&) { g.at(row - r.row1, col - r.col1) = value(row, col); });
    return g;
}

Grid<Text> Worksheet::formulas(const Rect& r) const {
    requireSize(r);
    Grid<Text> g(r.rows(), r.cols());
    forEachStored(r, [&](int row, int col, const Cell& c) {
        Text& t = g.at(row - r.row1, col - r.col1);
        // A formula wins over the constant. Under a date format 36526.5 gives 1/1/2000 12:00:00
        // and 36526 gives 1/1/2000; under other formats the number comes out without its
        // formatting.
        if (c.formula) t = c.formula->text;
        else if (c.constant.kind == Value::Kind::Number) {
            // dates show as dates, the way they were typed
            t = formatKind(c.format) == FormatKind::Date ? formatValue(c.constant, isDateFormatFor(c.constant.number)
                                                                                     ? u"m/d/yyyy h:mm:ss"
                                                                                     : u"m/d/yyyy")
                                                         : formulaNumber(c.constant.number);
        } else t = formatValue(c.constant, u"General");
    });
    return g;
}

std::optional<Text> Worksheet::commonText(const Rect& r) const {
    std::optional<Text> common;
    long long stored = 0;
    bool mixed = false;
    forEachStored(r, [&](int row, int col, const Cell&) {
        ++stored;
        Text t = text(row, col);
        if (!common) common = t;
        else if (*common != t) mixed = true;
    });
    // Cells that are not stored show an empty text and take part in the comparison. With x in A1
    // alone, A1:A3 has 1 stored cell of 3 and is mixed; with nothing stored the common text is
    // empty.
    if (stored < r.cells()) {
        if (common && !common->empty()) mixed = true;
        common = Text();
    }
    if (mixed) return std::nullopt;
    return common;
}

std::optional<Text> Worksheet::commonFormat(const Rect& r) const {
    std::optional<Text> common;
    long long stored = 0;
    bool mixed = false;
    forEachStored(r, [&](int, int, const Cell& c) {
        ++stored;
        if (!common) common = c.format;
        else if (*common != c.format) mixed = true;
    });
    if (stored < r.cells()) {
        if (common && *common != u"General") mixed = true;
        common = Text(u"General");
    }
    if (mixed) return std::nullopt;
    return common;
}

std::optional<bool> Worksheet::hasFormula(const Rect& r) const {
    long long with = 0;
    forEachStored(r, [&](int, int, const Cell& c) { with += c.formula ? 1 : 0; });
    if (with == 0) return false;
    // Held against the whole range, blank cells included: in A1:A3 three formulas give true, two
    // give nullopt.
    if (with == r.cells()) return true;
    return std::nullopt;
}

std::optional<bool> Worksheet::hasArray(const Rect& r) const {
    long long with = 0;
    forEachStored(r, [&](int, int, const Cell& c) { with += c.array ? 1 : 0; });
    if (with == 0) return false;
    if (with == r.cells()) return true;
    return std::nullopt;
}

void Worksheet::checkArrayParts(const Rect& r) const {
    // An array may be replaced as a whole but not in part. With an array over A1:A3, a write to
    // A1:A2 fails because row 3 lies outside, while a write to A1:B5 passes. Callers run this
    // before they change a cell, so a refusal leaves the sheet as it was.
    forEachStored(r, [&](int, int, const Cell& c) {
        const Rect& a = c.arrayArea;
        if (c.array && (a.row1 < r.row1 || a.col1 < r.col1 || a.row2 > r.row2 || a.col2 > r.col2))
            fail(u"You can't change part of an array.");
    });
}

// Builds the new cell without storing it, so setValues can still give up. Format and note come
// from the old cell; the formula and array flag start out unset, which is how a write dissolves an
// array lying wholly inside the block.
Cell Worksheet::prepare(int row, int col, const Entry& e, bool asFormula, int fromRow, int fromCol) const {
    const Cell* old = find(row, col);
    Cell c;
    if (old) {
        c.format = old->format;
        c.note = old->note;
    }
    switch (e.kind) {
    case Entry::Kind::Empty: break;
    case Entry::Kind::Number: c.constant = Value::num(e.number); break;
    case Entry::Kind::Date:
        c.constant = Value::num(e.number);
        if (formatKind(c.format) == FormatKind::General)
            c.format = isDateFormatFor(e.number) ? u"m/d/yyyy h:mm" : u"m/d/yyyy";
        break;
    case Entry::Kind::Currency:
        c.constant = Value::num(e.number);
        if (formatKind(c.format) == FormatKind::General) c.format = u"$#,##0.00";
        break;
    case Entry::Kind::Boolean: c.constant = Value::boolean_(e.boolean); break;
    case Entry::Kind::Error: c.constant = Value::errCode(e.error); break;
    case Entry::Kind::Text:
        // Under the format @ nothing is interpreted: =A1, 007 and a leading apostrophe are stored
        // as they came.
        if (c.format == u"@") {
            c.constant = Value::str(e.text);
        } else if (e.text.size() > 1 && e.text[0] == u'=') {
            // When one formula fills a block, references move by the distance from its top-left
            // cell: =A1 entered over B1:B3 becomes =A1, =A2 and =A3.
            Text src = asFormula ? shiftFormula(e.text, row - fromRow, col - fromCol) : e.text;
            auto f = parseFormula(src);
            if (!f) fail(u"The formula contains an error: " + e.text);
            c.formula = std::move(f);
        } else {
            // A typed number, boolean or error goes through prepare once more to reach its own
            // branch. The second pass cannot come back here, since its kind is no longer Text. An
            // empty text turns into Empty and clears the content.
            Entry typed = parseTyped(e.text);
            if (typed.kind == Entry::Kind::Text) c.constant = Value::str(typed.text);
            else return prepare(row, col, typed, false, row, col);
        }
        break;
    }
    if (c.constant.kind == Value::Kind::Text && c.constant.text.size() > 32767)
        fail(u"Text values are limited to 32767 characters.");
    return c;
}

void Worksheet::setValues(const Rect& r, const Grid<Entry>& g) {
    requireWritable();
    requireSize(r);
    checkArrayParts(r);
    if (g.rows == 0 || g.cols == 0) return;
    bool single = g.rows == 1 && g.cols == 1;
    // All cells are prepared before one is stored, so a formula that does not parse in the last
    // cell leaves the sheet unchanged.
    std::vector<std::pair<std::pair<int, int>, Cell>> prepared;
    for (int i = 0; i < r.rows(); ++i) {
        for (int j = 0; j < r.cols(); ++j) {
            // A single row or column repeats; otherwise positions past the grid's end get #N/A. A
            // 2x2 grid over A1:C3 fills A1:B2 and puts #N/A in row 3 and column C.
            int gi = g.rows == 1 ? 0 : i, gj = g.cols == 1 ? 0 : j;
            Entry na;
            na.kind = Entry::Kind::Error;
            na.error = static_cast<int>(ErrorValue::NA);
            const Entry& e = gi < g.rows && gj < g.cols ? g.at(gi, gj) : na;
            int row = r.row1 + i, col = r.col1 + j;
            // one formula text over a block moves along, as filling does; a grid gives each cell its own
            prepared.push_back({{row, col}, prepare(row, col, e, single, r.row1, r.col1)});
        }
    }
    for (auto& [pos, cell] : prepared) {
        cells_[pos] = std::move(cell);
        dropIfBlank(pos.first, pos.second);
    }
    book_->touch();
}

void Worksheet::setFormulas(const Rect& r, const Grid<Entry>& g) { setValues(r, g); }

void Worksheet::setArrayFormula(const Rect& r, const Text& formula) {
    requireWritable();
    requireSize(r);
    checkArrayParts(r);
    // Parsed once, before the first cell is changed. The cells share the parsed expression, and
    // the text is not shifted from cell to cell as setValues does. Formats and notes stay.
    auto f = parseFormula(formula);
    if (!f) fail(u"The formula contains an error: " + formula);
    for (int row = r.row1; row <= r.row2; ++row)
        for (int col = r.col1; col <= r.col2; ++col) {
            Cell& c = cell(row, col);
            c.constant = {};
            c.formula = f;
            c.array = true;
            c.arrayArea = r;
        }
    book_->touch();
}

void Worksheet::setFormat(const Rect& r, const Text& format) {
    requireWritable();
    requireSize(r);
    for (int row = r.row1; row <= r.row2; ++row)
        for (int col = r.col1; col <= r.col2; ++col) {
            // A format needs a stored cell, so one is created here. Setting General on a blank
            // cell creates it and dropIfBlank removes it at once.
            cell(row, col).format = format.empty() ? Text(u"General") : format;
            dropIfBlank(row, col);
        }
    book_->touch();
}

Text Worksheet::noteText(int row, int col, const std::optional<Text>& text, bool removeNote, int start,
                         std::optional<int> length) {
    if (start < 1) fail(u"Unable to get the NoteText property of the Range class");
    const Cell* c = find(row, col);
    Text note = c ? c->note : Text();
    if (!text && !removeNote) {
        size_t from = static_cast<size_t>(start - 1);
        if (from >= note.size()) return {};
        // At most 255 characters are read at a time: a note of 300 takes a second call with start
        // 256 for the last 45. A negative length would turn into a huge size_t here, so the next
        // line resets it to 0.
        size_t count = static_cast<size_t>(std::min(length.value_or(255), 255));
        if (length && *length < 0) count = 0;
        return note.substr(from, count);
    }
    requireWritable();
    Text updated;
    if (!removeNote) {
        Text piece = text->substr(0, 255);
        // A start past the end appends. Without a length the rest of the note is dropped; with
        // one, that many characters are replaced: in abcdef, start 3, length 2 and the text X give
        // abXef.
        size_t from = std::min(static_cast<size_t>(start - 1), note.size());
        updated = note.substr(0, from) + piece;
        if (length && *length >= 0 && from + static_cast<size_t>(*length) < note.size())
            updated += note.substr(from + static_cast<size_t>(*length));
    }
    if (updated != note) book_->touch();
    cell(row, col).note = updated;
    dropIfBlank(row, col);
    return updated.substr(0, 255);
}

void Worksheet::clear(const Rect& r, bool contents, bool formats, bool notes) {
    requireWritable();
    if (contents) checkArrayParts(r);
    // Positions are gathered first because dropIfBlank erases cells, which would break the walk in
    // forEachStored. The work grows with the stored cells, so no size check is needed for a whole
    // sheet.
    std::vector<std::pair<int, int>> hit;
    forEachStored(r, [&](int row, int col, const Cell&) { hit.push_back({row, col}); });
    for (auto [row, col] : hit) {
        Cell& c = cells_[{row, col}];
        if (contents) { c.constant = {}; c.formula.reset(); c.array = false; }
        if (formats) c.format = u"General";
        if (notes) c.note.clear();
        dropIfBlank(row, col);
    }
    if (!hit.empty()) book_->touch();
}

// ---- Workbook --------------------------------------------------------------------

Workbook::Workbook(Text name, int sheetCount) : name_(std::move(name)) {
    for (int i = 1; i <= sheetCount; ++i)
        sheets_.push_back(std::make_shared<Worksheet>(this, u"Sheet" + fromAscii(std::to_string(i))));
    nextSheetNumber = sheetCount + 1;
}

void Workbook::setPath(const Text& fullPath) {
    path_ = fullPath;
    name_ = fileNamePart(fullPath);
}

std::shared_ptr<Worksheet> Workbook::sheet(const Text& name) const {
    Text key = foldCase(name);
    for (const auto& s : sheets_)
        if (foldCase(s->name()) == key) return s;
    return nullptr;
}

void Workbook::requireStructureChangeable() const {
    // Asked before sheets are added, deleted or renamed. Cell writes look at the worksheet's own
    // protection instead.
    if (structure_.on) fail(kProtectedBook);
}

std::shared_ptr<Worksheet> Workbook::addSheet() {
    requireStructureChangeable();
    Text name;
    // A number is used up even when its name is taken: if a sheet was renamed to Sheet4, the next
    // one added becomes Sheet5.
    do name = u"Sheet" + fromAscii(std::to_string(nextSheetNumber++));
    while (sheet(name));
    auto ws = std::make_shared<Worksheet>(this, name);
    // active_ stays the same, so the index now points at the new sheet and that becomes the active
    // one.
    sheets_.insert(sheets_.begin() + active_, ws);
    touch();
    return ws;
}

void Workbook::deleteSheet(const std::shared_ptr<Worksheet>& which) {
    requireStructureChangeable();
    std::shared_ptr<Worksheet> ws = which; // the caller's pointer may live in sheets_ itself
    auto it = std::find(sheets_.begin(), sheets_.end(), ws);
    if (it == sheets_.end()) fail(u"Object required", kDisconnected);
    if (sheets_.size() == 1) fail(u"A workbook must contain at least one visible worksheet.");
    int index = static_cast<int>(it - sheets_.begin());
    sheets_.erase(it);
    ws->markDeleted();
    // Keeps the same sheet active when an earlier one goes: active 2 and index 0 give 1. Deleting
    // the active sheet selects the one before it, or the new first sheet if it was at index 0.
    if (active_ >= index && active_ > 0) --active_;
    touch();
}

void Workbook::defineName(const Text& name, const std::shared_ptr<Worksheet>& ws, const Rect& r) {
    if (!validDefinedName(name)) fail(u"The name that you entered is not valid.");
    // The key is folded while the entry keeps the spelling given, so defining TOTAL after Total
    // replaces it. The sheet is held weakly; a name does not keep a deleted sheet alive.
    names_[foldCase(name)] = DefinedName{name, ws, r};
    touch();
}

const DefinedName* Workbook::findName(const Text& name) const {
    auto it = names_.find(foldCase(name));
    return it == names_.end() ? nullptr : &it->second;
}

void Workbook::markClosed() {
    closed_ = true;
    // Sheet objects can still be held elsewhere through shared pointers; the mark tells their
    // holders that the sheet is gone.
    for (auto& s : sheets_) s->markDeleted();
}

void Workbook::protect(const Text& password) {
    structure_.on = true;
    structure_.passwordHash = passwordHash(password);
    touch();
}

void Workbook::unprotect(const Text& password) {
    if (!structure_.on) return;
    if (structure_.passwordHash != passwordHash(password)) fail(kWrongPassword);
    structure_ = {};
    touch();
}

} // namespace sheet
