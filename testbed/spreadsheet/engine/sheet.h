// A small spreadsheet engine: the part of a spreadsheet application that the
// automation server in ../server exposes. Portable: no Windows headers, texts are
// UTF-16 (the server hands them to BSTRs unchanged).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sheet {

using Text = std::u16string;

inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxColumns = 16384;

// Status codes the way the application reports failures to automation clients.
inline constexpr std::int32_t kAppError = static_cast<std::int32_t>(0x800A03ECu);     // error 1004
inline constexpr std::int32_t kBadIndex = static_cast<std::int32_t>(0x8002000Bu);     // DISP_E_BADINDEX
inline constexpr std::int32_t kOutOfMemory = static_cast<std::int32_t>(0x8007000Eu);  // E_OUTOFMEMORY
inline constexpr std::int32_t kDisconnected = static_cast<std::int32_t>(0x80010108u); // RPC_E_DISCONNECTED

// A refused operation: the status code and the description the user would read.
struct Failure {
    std::int32_t code = kAppError;
    Text description;
};
[[noreturn]] void fail(const std::u16string& description, std::int32_t code = kAppError);

// Cell error values, named by the codes the application uses for them.
enum class ErrorValue : int { Null = 2000, Div0 = 2007, Value = 2015, Ref = 2023, Name = 2029, Num = 2036, NA = 2042 };
Text errorName(int code);                    // "" for codes outside the table
std::optional<int> errorFromName(const Text&); // "#DIV/0!" -> 2007

struct Value {
    enum class Kind { Empty, Number, Text, Boolean, Error };
    Kind kind = Kind::Empty;
    double number = 0;
    Text text;
    bool boolean = false;
    int error = 0;

    static Value empty() { return {}; }
    static Value num(double d) { Value v; v.kind = Kind::Number; v.number = d; return v; }
    static Value str(Text t) { Value v; v.kind = Kind::Text; v.text = std::move(t); return v; }
    static Value boolean_(bool b) { Value v; v.kind = Kind::Boolean; v.boolean = b; return v; }
    static Value err(ErrorValue e) { Value v; v.kind = Kind::Error; v.error = static_cast<int>(e); return v; }
    static Value errCode(int code) { Value v; v.kind = Kind::Error; v.error = code; return v; }
    bool operator==(const Value&) const = default;
};

// What a client writes into a cell. Text is read the way typed input is read
// ("=..." a formula, "12.5" a number, "TRUE" a boolean, "'x" the text x).
struct Entry {
    enum class Kind { Empty, Number, Date, Currency, Text, Boolean, Error };
    Kind kind = Kind::Empty;
    double number = 0;
    Text text;
    bool boolean = false;
    int error = 0;
};

// How a read value should be handed out: numbers under a date or currency format
// travel as dates or currency.
enum class Presentation { Plain, Date, Currency };
struct TypedValue {
    Value value;
    Presentation presentation = Presentation::Plain;
};

// Rows and columns count from 1; both corners included.
struct Rect {
    int row1 = 1, col1 = 1, row2 = 1, col2 = 1;
    int rows() const { return row2 - row1 + 1; }
    int cols() const { return col2 - col1 + 1; }
    long long cells() const { return static_cast<long long>(rows()) * cols(); }
    bool operator==(const Rect&) const = default;
};

template <class T>
struct Grid {
    int rows = 0, cols = 0;
    std::vector<T> items; // row-major
    Grid() = default;
    Grid(int r, int c) : rows(r), cols(c), items(static_cast<size_t>(r) * c) {}
    T& at(int r, int c) { return items[static_cast<size_t>(r) * cols + c]; }
    const T& at(int r, int c) const { return items[static_cast<size_t>(r) * cols + c]; }
};

// ---- A1 notation ---------------------------------------------------------------
Text columnName(int col);                       // 1 -> "A", 28 -> "AB"
std::optional<Rect> parseA1(const Text& address); // "B2", "$B$2:D5", "A:C", "2:4"
Text formatA1(const Rect&, bool absolute = true); // "$B$2:$D$5", "$B$2"

// ---- numbers, dates and formats ------------------------------------------------
struct DateParts { int year, month, day, hour, minute, second; };
DateParts splitOleDate(double serial);   // rounded to the second
double makeOleDate(const DateParts&);
bool isLeapYear(int year);

enum class FormatKind { General, Number, Date, Currency, Text };
FormatKind formatKind(const Text& format);
Text formatValue(const Value&, const Text& format); // the displayed text of a cell
Text generalNumber(double);                          // as the General format shows it
Text formulaNumber(double);                          // full precision, as a formula shows it

// ---- formulas ------------------------------------------------------------------
struct Expr;
class Workbook;
class Worksheet;

struct Formula {
    Text text; // as the user sees it: "=SUM(A1:A3)"
    std::shared_ptr<const Expr> expr;
};
// Parses "=..." text; nullopt when it is not a well-formed formula.
std::optional<Formula> parseFormula(const Text& text);
// The formula moved by (rows, cols), relative references following, as filling does.
Text shiftFormula(const Text& text, int rows, int cols);

// ---- the model -----------------------------------------------------------------
struct Cell {
    Value constant;
    std::optional<Formula> formula;
    bool array = false;
    Rect arrayArea; // the whole block the array formula was entered over
    Text format = u"General";
    Text note;
    bool blank() const { return constant.kind == Value::Kind::Empty && !formula && format == u"General" && note.empty(); }
};

struct Protection {
    bool on = false;
    std::uint64_t passwordHash = 0; // 0: no password
};
std::uint64_t passwordHash(const Text& password); // 0 for the empty password

class Worksheet {
public:
    explicit Worksheet(Workbook* book, Text name) : book_(book), name_(std::move(name)) {}

    const Text& name() const { return name_; }
    void rename(const Text& name); // checks the rules for sheet names
    Workbook& book() const { return *book_; }
    bool deleted() const { return deleted_; }

    bool protectedContents() const { return protection_.on; }
    void protect(const Text& password);
    void unprotect(const Text& password);

    Rect usedRange() const;
    const Cell* find(int row, int col) const;

    // Range operations; the Rect is clipped nowhere: callers give valid ones.
    Grid<TypedValue> values(const Rect&) const;
    Grid<Text> formulas(const Rect&) const;
    std::optional<Text> commonText(const Rect&) const;   // nullopt when the cells differ
    std::optional<Text> commonFormat(const Rect&) const;
    TypedValue value(int row, int col) const;
    Text text(int row, int col) const;
    std::optional<bool> hasFormula(const Rect&) const; // nullopt when mixed
    std::optional<bool> hasArray(const Rect&) const;

    // A scalar grid (1x1) fills the range; a single row or column repeats; cells beyond a larger grid get #N/A.
    void setValues(const Rect&, const Grid<Entry>&);
    void setFormulas(const Rect&, const Grid<Entry>&); // relative references follow each cell
    void setArrayFormula(const Rect&, const Text& formula);
    void setFormat(const Rect&, const Text& format);
    // NoteText on the top-left cell: returns the piece [start, start+length) or, when
    // text is given, replaces from start (length characters, or to the end) and returns the new note.
    Text noteText(int row, int col, const std::optional<Text>& text, bool removeNote, int start,
                  std::optional<int> length);
    void clear(const Rect&, bool contents, bool formats, bool notes);

    // Workbook-internal
    void markDeleted() { deleted_ = true; }
    void setNameUnchecked(Text n) { name_ = std::move(n); }
    std::map<std::pair<int, int>, Cell>& cells() { return cells_; }
    const std::map<std::pair<int, int>, Cell>& cells() const { return cells_; }
    Protection& protection() { return protection_; }

private:
    void requireWritable() const;
    Cell prepare(int row, int col, const Entry& e, bool asFormula, int fromRow, int fromCol) const;
    void checkArrayParts(const Rect&) const;
    template <class F> void forEachStored(const Rect&, F&& f) const;
    Cell& cell(int row, int col) { return cells_[{row, col}]; }
    void dropIfBlank(int row, int col);

    Workbook* book_;
    Text name_;
    bool deleted_ = false;
    Protection protection_;
    std::map<std::pair<int, int>, Cell> cells_;
};

struct DefinedName {
    Text name;
    std::weak_ptr<Worksheet> sheet;
    Rect rect;
};

class Workbook {
public:
    Workbook(Text name, int sheetCount);

    const Text& name() const { return name_; }
    const Text& path() const { return path_; } // full file name, empty until saved
    void setPath(const Text& fullPath);        // name becomes the file part

    std::vector<std::shared_ptr<Worksheet>>& sheets() { return sheets_; }
    std::shared_ptr<Worksheet> sheet(const Text& name) const; // case-insensitive; null if none
    std::shared_ptr<Worksheet> addSheet();                     // before the active sheet
    void deleteSheet(const std::shared_ptr<Worksheet>&);
    int activeSheet() const { return active_; }

    void defineName(const Text& name, const std::shared_ptr<Worksheet>&, const Rect&);
    const DefinedName* findName(const Text& name) const;
    const std::map<Text, DefinedName>& names() const { return names_; }

    bool saved() const { return saved_; }
    void touch() { saved_ = false; }
    void markSaved() { saved_ = true; }
    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool ro) { readOnly_ = ro; }
    bool closed() const { return closed_; }
    void markClosed();

    bool createBackup = false;
    bool readOnlyRecommended = false;
    std::uint64_t openPasswordHash = 0;  // needed to open the saved file
    std::uint64_t writePasswordHash = 0; // needed for write access

    bool protectedStructure() const { return structure_.on; }
    void protect(const Text& password);
    void unprotect(const Text& password);
    void requireStructureChangeable() const;

    // Serialises into / reads from the application's own file format (UTF-8 text).
    std::string save() const;
    static std::unique_ptr<Workbook> load(const std::string& bytes, const Text& password, const Text& fileName);

    int nextSheetNumber = 1;
    Protection& structure() { return structure_; }

private:
    Text name_;
    Text path_;
    std::vector<std::shared_ptr<Worksheet>> sheets_;
    std::map<Text, DefinedName> names_; // key: folded name
    int active_ = 0;
    bool saved_ = true;
    bool readOnly_ = false;
    bool closed_ = false;
    Protection structure_;
};

// Entry rules of the application, exposed for tests.
Entry parseTyped(const Text& input);
Text foldCase(const Text&);
bool validDefinedName(const Text&);
Text fileNamePart(const Text& path); // after the last '\' or '/'
// Evaluates a cell's formula within its workbook.
Value evaluate(const Worksheet&, int row, int col);

// UTF-8 <-> UTF-16 for the file format
std::string toUtf8(const Text&);
Text fromUtf8(const std::string&);
Text fromAscii(const std::string&);

} // namespace sheet
