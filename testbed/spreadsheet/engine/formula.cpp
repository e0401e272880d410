// Formulas: constants, cell and range references (also on other sheets), defined
// names, + - * / ^ &, parentheses and a few functions (SUM, AVERAGE, MIN, MAX, COUNT).
#include "sheet.h"

#include <cmath>
#include <cstdlib>
#include <set>

namespace sheet {

// Node of a parsed formula. kind decides which other fields mean anything: Unary has one entry in
// args, Binary two in left and right order, and Call one for each argument.
struct Expr {
    enum class Kind { Constant, Ref, Name, Unary, Binary, Call } kind;
    Value constant;
    Text sheet; // Ref: sheet name, empty for the formula's own sheet
    // Corners are stored in order, first row and column before last, however the range was typed.
    Rect rect;
    // Set when the reference was written with a colon, which rect cannot show: A1 and A1:A1 have
    // the same rect.
    bool range = false;
    // For Call this is case-folded by the parser; for Name it is kept as typed.
    Text name; // Name, Call
    char16_t op = 0;
    std::vector<std::shared_ptr<Expr>> args;
};

namespace {

struct Token {
    enum class Kind { Number, String, Ident, Quoted, Error, Op, End } kind;
    // Source spelling, except that String and Quoted hold their content without quotes and with
    // doubled quotes reduced. Only for the other kinds does pos plus the length of text give the
    // end of the token.
    Text text;
    // Offset into the text given to tokenize, which is the formula without its equals sign.
    size_t pos = 0;
    // The value of a Number token, or the error code of an Error token.
    double number = 0;
};

// Digits, dollar signs and everything from 0x80 up are included, so $B$2 or an accented sheet name
// forms a single token. Whether it is a cell, name, sheet or function is decided later.
bool identChar(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' ||
           c == u'.' || c == u'$' || c == u'\\' || c >= 0x80;
}

// Splits the text into tokens and gives nothing at all if one part cannot be read. A successful
// result ends with an End token, which the parser relies on.
std::optional<std::vector<Token>> tokenize(const Text& src) {
    std::vector<Token> out;
    size_t i = 0;
    while (i < src.size()) {
        char16_t c = src[i];
        // Spaces make no token but still count in pos, which lets shiftFormula copy them
        // unchanged.
        if (c == u' ') { ++i; continue; }
        Token t{Token::Kind::Op, {}, i};
        if ((c >= u'0' && c <= u'9') || (c == u'.' && i + 1 < src.size() && src[i + 1] >= u'0' && src[i + 1] <= u'9')) {
            size_t j = i;
            while (j < src.size() && ((src[j] >= u'0' && src[j] <= u'9') || src[j] == u'.')) ++j;
            // The exponent is taken only when a digit follows it, which k tests ahead before j
            // moves. 2E+3 is thus a number, while 2E falls through to the identifier case.
            if (j < src.size() && (src[j] == u'E' || src[j] == u'e')) {
                size_t k = j + 1;
                if (k < src.size() && (src[k] == u'+' || src[k] == u'-')) ++k;
                if (k < src.size() && src[k] >= u'0' && src[k] <= u'9') {
                    j = k;
                    while (j < src.size() && src[j] >= u'0' && src[j] <= u'9') ++j;
                }
            }
            // "1:3" row ranges and names like "A1B" are identifiers, not numbers
            if (j < src.size() && identChar(src[j]) && src[j] != u'.') {
                while (j < src.size() && identChar(src[j])) ++j;
                // This also lets a sheet name that begins with digits, such as 2024Data, stand
                // unquoted before an exclamation mark.
                t.kind = Token::Kind::Ident;
            } else {
                t.kind = Token::Kind::Number;
                std::string ascii(src.begin() + static_cast<long>(i), src.begin() + static_cast<long>(j));
                char* end = nullptr;
                t.number = std::strtod(ascii.c_str(), &end);
                // The scan above accepts several points, but strtod stops at the second one, so
                // 1.2.3 is rejected here.
                if (*end) return std::nullopt;
            }
            t.text = src.substr(i, j - i);
            i = j;
        } else if (identChar(c)) {
            size_t j = i;
            while (j < src.size() && identChar(src[j])) ++j;
            t.kind = Token::Kind::Ident;
            t.text = src.substr(i, j - i);
            i = j;
        } else if (c == u'"' || c == u'\'') {
            Text s;
            size_t j = i + 1;
            for (;; ++j) {
                // A quote that is never closed makes the whole formula invalid.
                if (j >= src.size()) return std::nullopt;
                if (src[j] == c) {
                    // A doubled quote stands for one quote character, so "a""b" yields a"b. The
                    // same holds for single quotes in sheet names.
                    if (j + 1 < src.size() && src[j + 1] == c) { s += c; ++j; continue; }
                    break;
                }
                s += src[j];
            }
            // Double quotes give a text constant, single quotes a sheet name.
            t.kind = c == u'"' ? Token::Kind::String : Token::Kind::Quoted;
            t.text = s;
            i = j + 1;
        } else if (c == u'#') {
            size_t j = i + 1;
            while (j < src.size() && (identChar(src[j]) || src[j] == u'/' || src[j] == u'!' || src[j] == u'?')) {
                ++j;
                // Stops at the first known error name, so that text directly behind it is left for
                // the next token.
                if (errorFromName(src.substr(i, j - i))) break;
            }
            // Looked up again because the loop can also end at a foreign character or the end of
            // the text without a match.
            auto code = errorFromName(src.substr(i, j - i));
            if (!code) return std::nullopt;
            t.kind = Token::Kind::Error;
            t.number = *code;
            t.text = src.substr(i, j - i);
            i = j;
        } else if (Text(u"+-*/^&(),:;!").find(c) != Text::npos) {
            t.text = Text(1, c);
            ++i;
        } else {
            // Characters outside the operator list, such as < or =, are not skipped: they reject
            // the formula.
            return std::nullopt;
        }
        out.push_back(t);
    }
    // Keeps the vector non-empty and gives every lookahead something to land on.
    out.push_back({Token::Kind::End, {}, src.size()});
    return out;
}

// A single cell reference such as B2, $B$2, B$2; absolute parts reported.
struct CellRef { int row, col; bool absRow, absCol; };
// Accepts the text only if all of it is one reference, so callers can also use it to tell cells
// from names. Letters may be in either case, and rows and columns count from 1.
std::optional<CellRef> cellRef(const Text& s) {
    size_t i = 0;
    CellRef r{0, 0, false, false};
    if (i < s.size() && s[i] == u'$') { r.absCol = true; ++i; }
    size_t l = i;
    long col = 0;
    while (i < s.size() && ((s[i] >= u'A' && s[i] <= u'Z') || (s[i] >= u'a' && s[i] <= u'z'))) {
        // Base 26 without a zero digit: AB gives 1 * 26 + 2 = 28. Clearing bit 0x20 turns lower
        // case into upper case.
        col = col * 26 + ((s[i] & ~0x20) - u'A' + 1);
        // Checked after each letter, so a long name is refused early and col cannot overflow. The
        // row digits are treated the same way.
        if (col > kMaxColumns) return std::nullopt;
        ++i;
    }
    if (i == l) return std::nullopt;
    if (i < s.size() && s[i] == u'$') { r.absRow = true; ++i; }
    size_t d = i;
    long row = 0;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
        row = row * 10 + (s[i] - u'0');
        if (row > kMaxRows) return std::nullopt;
        ++i;
    }
    // Refuses a missing row, trailing characters and row zero, as in B, B2x and B0.
    if (i == d || i != s.size() || row == 0) return std::nullopt;
    r.row = static_cast<int>(row);
    r.col = static_cast<int>(col);
    return r;
}

// Recursive descent with one method for each level of binding: expr calls term, then unary, power
// and primary, the tightest. Each starts at pos_ and moves it past what it used. A null result
// means a syntax error and is passed up to parse, which gives up without backtracking.
class Parser {
public:
    explicit Parser(std::vector<Token> t) : toks_(std::move(t)) {}
    std::shared_ptr<Expr> parse() {
        auto e = expr();
        // All input must be used up; otherwise "1 2" would pass as 1.
        if (!e || peek().kind != Token::Kind::End) return nullptr;
        return e;
    }

private:
    // Looking past the end gives the final End token, so callers need no bounds check.
    const Token& peek(size_t ahead = 0) const { return toks_[std::min(pos_ + ahead, toks_.size() - 1)]; }
    // The kind is tested as well, so a text constant "+" is not mistaken for an operator.
    bool isOp(const char16_t* op, size_t ahead = 0) const {
        return peek(ahead).kind == Token::Kind::Op && peek(ahead).text == op;
    }
    static std::shared_ptr<Expr> make(Expr::Kind k) { auto e = std::make_shared<Expr>(); e->kind = k; return e; }
    std::shared_ptr<Expr> binary(char16_t op, std::shared_ptr<Expr> a, std::shared_ptr<Expr> b) {
        // Passes on a failed operand, so the loops that call this need only test their own e.
        if (!a || !b) return nullptr;
        auto e = make(Expr::Kind::Binary);
        e->op = op;
        e->args = {std::move(a), std::move(b)};
        return e;
    }
    // The loop makes the operators group from the left: 8-3-2 becomes (8-3)-2, which is 3.
    std::shared_ptr<Expr> expr() {
        auto e = term();
        while (e && (isOp(u"+") || isOp(u"-") || isOp(u"&"))) {
            char16_t op = peek().text[0];
            ++pos_;
            e = binary(op, e, term());
        }
        return e;
    }
    // Operands come from unary, so a sign may follow the operator, as in 2*-3. Being below expr,
    // it makes 2+3*4 give 14.
    std::shared_ptr<Expr> term() {
        auto e = unary();
        while (e && (isOp(u"*") || isOp(u"/"))) {
            char16_t op = peek().text[0];
            ++pos_;
            e = binary(op, e, unary());
        }
        return e;
    }
    std::shared_ptr<Expr> unary() {
        if (isOp(u"-") || isOp(u"+")) {
            char16_t op = peek().text[0];
            ++pos_;
            // Calls itself so that signs can be stacked, as in --5.
            auto inner = unary();
            if (!inner) return nullptr;
            auto e = make(Expr::Kind::Unary);
            e->op = op;
            e->args = {inner};
            return e;
        }
        return power();
    }
    // Groups from the left too: 2^3^2 is (2^3)^2, which is 64.
    std::shared_ptr<Expr> power() {
        auto e = primary();
        while (e && isOp(u"^")) {
            ++pos_;
            e = binary(u'^', e, primary());
        }
        return e;
    }
    // Expects pos_ on the first cell, after any sheet prefix. An empty sheet means the sheet that
    // holds the formula.
    std::shared_ptr<Expr> reference(const Text& sheet) {
        const Token& t = peek();
        if (t.kind != Token::Kind::Ident) return nullptr;
        auto a = cellRef(t.text);
        if (!a) {
            if (!sheet.empty()) return nullptr;
            return nullptr;
        }
        ++pos_;
        auto e = make(Expr::Kind::Ref);
        e->sheet = sheet;
        e->rect = {a->row, a->col, a->row, a->col};
        // If no identifier follows the colon it is left unread, and since no other rule takes a
        // colon, the formula then fails.
        if (isOp(u":") && peek(1).kind == Token::Kind::Ident) {
            auto b = cellRef(peek(1).text);
            if (!b) return nullptr;
            pos_ += 2;
            e->range = true;
            // Sorts the corners, so B5:A2 becomes rows 2 to 5 and columns 1 to 2. aggregate needs
            // this order for its walk over the cells.
            e->rect = {std::min(a->row, b->row), std::min(a->col, b->col), std::max(a->row, b->row), std::max(a->col, b->col)};
        }
        return e;
    }
    std::shared_ptr<Expr> primary() {
        const Token t = peek();
        switch (t.kind) {
        case Token::Kind::Number: {
            ++pos_;
            auto e = make(Expr::Kind::Constant);
            e->constant = Value::num(t.number);
            return e;
        }
        case Token::Kind::String: {
            ++pos_;
            auto e = make(Expr::Kind::Constant);
            e->constant = Value::str(t.text);
            return e;
        }
        case Token::Kind::Error: {
            ++pos_;
            auto e = make(Expr::Kind::Constant);
            e->constant = Value::errCode(static_cast<int>(t.number));
            return e;
        }
        case Token::Kind::Quoted:
            // A single-quoted name is meaningful only as a sheet prefix.
            if (!isOp(u"!", 1)) return nullptr;
            pos_ += 2;
            return reference(t.text);
        case Token::Kind::Ident: {
            // The order of the tests decides what an identifier is: sheet prefix, function, cell,
            // TRUE or FALSE, then defined name. What follows it is tested first, so a function or
            // sheet spelled like a cell is not read as one.
            if (isOp(u"!", 1)) {
                pos_ += 2;
                return reference(t.text);
            }
            if (isOp(u"(", 1)) {
                pos_ += 2;
                auto e = make(Expr::Kind::Call);
                // Folded here because eval and aggregate compare with upper-case names.
                e->name = foldCase(t.text);
                // An empty argument list is accepted. After a separator an argument must follow,
                // so SUM(1,) fails.
                if (!isOp(u")")) {
                    for (;;) {
                        auto arg = expr();
                        if (!arg) return nullptr;
                        e->args.push_back(arg);
                        if (isOp(u",") || isOp(u";")) { ++pos_; continue; }
                        break;
                    }
                }
                if (!isOp(u")")) return nullptr;
                ++pos_;
                return e;
            }
            if (cellRef(t.text)) return reference({});
            Text up = foldCase(t.text);
            if (up == u"TRUE" || up == u"FALSE") {
                ++pos_;
                auto e = make(Expr::Kind::Constant);
                e->constant = Value::boolean_(up == u"TRUE");
                return e;
            }
            if (!validDefinedName(t.text)) return nullptr;
            ++pos_;
            auto e = make(Expr::Kind::Name);
            // Only the spelling is checked here. The name is looked up at each evaluation, so it
            // may be defined after the formula was entered.
            e->name = t.text;
            return e;
        }
        case Token::Kind::Op:
            if (t.text == u"(") {
                ++pos_;
                auto e = expr();
                if (!e || !isOp(u")")) return nullptr;
                ++pos_;
                return e;
            }
            return nullptr;
        case Token::Kind::End: return nullptr;
        }
        return nullptr;
    }

    std::vector<Token> toks_;
    size_t pos_ = 0;
};

// ---- evaluation ----------------------------------------------------------------

struct Context {
    // Sheet used for references without a prefix and the way to the workbook. cellValue changes it
    // while it follows a formula.
    const Worksheet* home;
    // Formula cells whose evaluation has begun but not finished; meeting one again means a cycle.
    std::set<std::tuple<const Worksheet*, int, int>> visiting;
    int depth = 0;
};

// Declared ahead because cellValue, eval and aggregate call one another.
Value cellValue(Context& ctx, const Worksheet& ws, int row, int col);

// ws does not own the sheet, so an Area is meant for immediate use while the workbook holds it.
struct Area { const Worksheet* ws; Rect rect; };

// Resolves a reference or defined name to a sheet and rectangle without reading cells. Nothing is
// returned when the sheet or name cannot be resolved; callers turn that into the name error for
// names and the reference error for references.
std::optional<Area> area(Context& ctx, const Expr& e) {
    if (e.kind == Expr::Kind::Ref) {
        const Worksheet* ws = ctx.home;
        if (!e.sheet.empty()) {
            auto s = ctx.home->book().sheet(e.sheet);
            if (!s) return std::nullopt;
            ws = s.get();
        }
        return Area{ws, e.rect};
    }
    if (e.kind == Expr::Kind::Name) {
        const DefinedName* n = ctx.home->book().findName(e.name);
        if (!n) return std::nullopt;
        auto s = n->sheet.lock();
        // The name holds its sheet weakly, so the sheet may be gone. It may also still exist but
        // be marked deleted, which counts as gone.
        if (!s || s->deleted()) return std::nullopt;
        return Area{s.get(), n->rect};
    }
    return std::nullopt;
}

Value eval(Context& ctx, const Expr& e);

std::optional<double> toNumber(const Value& v) {
    switch (v.kind) {
    case Value::Kind::Empty: return 0.0;
    case Value::Kind::Number: return v.number;
    case Value::Kind::Boolean: return v.boolean ? 1.0 : 0.0;
    case Value::Kind::Text: {
        // Text is read by the same routine as typed entries, and anything it does not take as a
        // number has no numeric value.
        Entry en = parseTyped(v.text);
        if (en.kind == Entry::Kind::Number) return en.number;
        return std::nullopt;
    }
    case Value::Kind::Error: return std::nullopt;
    }
    return std::nullopt;
}

Text toText(const Value& v) {
    switch (v.kind) {
    case Value::Kind::Number: return formulaNumber(v.number);
    case Value::Kind::Boolean: return v.boolean ? u"TRUE" : u"FALSE";
    case Value::Kind::Text: return v.text;
    // An empty cell joins as empty text. Errors do not get here from eval, which returns them
    // before joining.
    default: return {};
    }
}

// Gathers sum, count, minimum and maximum in one pass, whichever function was asked for, and picks
// the result at the end. The first error met, in argument and then cell order, becomes the result.
Value aggregate(Context& ctx, const Expr& call) {
    // The infinities let the first number replace both bounds without a special case.
    double sum = 0, count = 0, mn = INFINITY, mx = -INFINITY;
    auto add = [&](double d) { sum += d; ++count; mn = std::min(mn, d); mx = std::max(mx, d); };
    for (const auto& arg : call.args) {
        if (arg->kind == Expr::Kind::Ref || arg->kind == Expr::Kind::Name) {
            auto a = area(ctx, *arg);
            if (!a) return arg->kind == Expr::Kind::Name ? Value::err(ErrorValue::Name) : Value::err(ErrorValue::Ref);
            // only stored cells matter: empty cells count for nothing
            const auto& cells = a->ws->cells();
            // The map is ordered by row and then column, so the walk starts at the first stored
            // cell at or after the top left corner and ends once the row passes row2.
            for (auto it = cells.lower_bound({a->rect.row1, a->rect.col1});
                 it != cells.end() && it->first.first <= a->rect.row2; ++it) {
                auto [r, c] = it->first;
                // Cells beside the range lie between its rows in map order: for B2:C3 the walk
                // also meets D2 and A3, which are dropped here.
                if (c < a->rect.col1 || c > a->rect.col2) continue;
                Value v = cellValue(ctx, *a->ws, r, c);
                if (v.kind == Value::Kind::Error) return v;
                // Text and booleans in cells are ignored, whereas a value written as an argument
                // is converted below: SUM(TRUE,2) is 3, but a cell holding TRUE adds nothing.
                if (v.kind == Value::Kind::Number) add(v.number);
            }
        } else {
            Value v = eval(ctx, *arg);
            if (v.kind == Value::Kind::Error) return v;
            auto d = toNumber(v);
            if (!d) return Value::err(ErrorValue::Value);
            add(*d);
        }
    }
    if (call.name == u"SUM") return Value::num(sum);
    if (call.name == u"COUNT") return Value::num(count);
    if (call.name == u"AVERAGE") return count ? Value::num(sum / count) : Value::err(ErrorValue::Div0);
    // Without this test a range with no numbers would return the infinite starting value.
    if (call.name == u"MIN") return Value::num(count ? mn : 0);
    // Only MAX is left, as eval passes on no names but the five handled here.
    return Value::num(count ? mx : 0);
}

// Walks the tree and returns errors as ordinary values. The left operand is checked before the
// right is evaluated, so its error wins.
Value eval(Context& ctx, const Expr& e) {
    switch (e.kind) {
    case Expr::Kind::Constant: return e.constant;
    case Expr::Kind::Ref:
    case Expr::Kind::Name: {
        auto a = area(ctx, e);
        if (!a) return e.kind == Expr::Kind::Name ? Value::err(ErrorValue::Name) : Value::err(ErrorValue::Ref);
        // A range of several cells has no single value; it is usable only as a direct argument of
        // the aggregate functions.
        if (a->rect.rows() != 1 || a->rect.cols() != 1) return Value::err(ErrorValue::Value);
        return cellValue(ctx, *a->ws, a->rect.row1, a->rect.col1);
    }
    case Expr::Kind::Unary: {
        Value v = eval(ctx, *e.args[0]);
        if (v.kind == Value::Kind::Error) return v;
        auto d = toNumber(v);
        if (!d) return Value::err(ErrorValue::Value);
        return Value::num(e.op == u'-' ? -*d : *d);
    }
    case Expr::Kind::Binary: {
        Value a = eval(ctx, *e.args[0]);
        if (a.kind == Value::Kind::Error) return a;
        Value b = eval(ctx, *e.args[1]);
        if (b.kind == Value::Kind::Error) return b;
        // Joining comes before the numeric conversion, which would refuse ordinary text. 1&2 gives
        // the text 12.
        if (e.op == u'&') return Value::str(toText(a) + toText(b));
        auto x = toNumber(a), y = toNumber(b);
        if (!x || !y) return Value::err(ErrorValue::Value);
        double r = 0;
        switch (e.op) {
        case u'+': r = *x + *y; break;
        case u'-': r = *x - *y; break;
        case u'*': r = *x * *y; break;
        case u'/':
            if (*y == 0) return Value::err(ErrorValue::Div0);
            r = *x / *y;
            break;
        case u'^': r = std::pow(*x, *y); break;
        }
        // Catches overflow as well as powers with no real result, such as (-8)^0.5.
        if (!std::isfinite(r)) return Value::err(ErrorValue::Num);
        return Value::num(r);
    }
    case Expr::Kind::Call:
        if (e.name == u"SUM" || e.name == u"AVERAGE" || e.name == u"MIN" || e.name == u"MAX" || e.name == u"COUNT")
            return aggregate(ctx, e);
        // Unknown functions parse without complaint and show the name error only on evaluation.
        return Value::err(ErrorValue::Name);
    }
    return Value::err(ErrorValue::Value);
}

// Constants are returned directly, and formulas are evaluated afresh on each call with no result
// stored. The context carries the cycle check, depth and current sheet through the recursion.
Value cellValue(Context& ctx, const Worksheet& ws, int row, int col) {
    const Cell* c = ws.find(row, col);
    if (!c) return Value::empty();
    if (!c->formula) return c->constant;
    auto key = std::make_tuple(&ws, row, col);
    if (ctx.visiting.count(key)) return Value::num(0); // a circular reference shows 0
    // Each formula cell adds several nested calls, so this limit bounds the use of the stack.
    if (ctx.depth > 2000) return Value::err(ErrorValue::Num); // chains deeper than this are not followed
    // Must happen before eval, or a formula that reaches its own cell would recurse. The key is
    // erased afterwards, so =B1+B1 reads B1 properly both times.
    ctx.visiting.insert(key);
    ++ctx.depth;
    const Worksheet* savedHome = ctx.home;
    // References inside a formula belong to the sheet it stands on. If Sheet2!A1 holds =B1, that
    // means B1 on Sheet2, even when asked for from another sheet; the caller's sheet is restored
    // afterwards.
    ctx.home = &ws;
    Value v = eval(ctx, *c->formula->expr);
    ctx.home = savedHome;
    --ctx.depth;
    ctx.visiting.erase(key);
    // A formula that only points at an empty cell yields 0, not an empty value.
    if (v.kind == Value::Kind::Empty) return Value::num(0);
    return v;
}

} // namespace

// Needs the equals sign and at least one character after it. The original text is kept beside the
// tree, spacing and case included.
std::optional<Formula> parseFormula(const Text& text) {
    if (text.size() < 2 || text[0] != u'=') return std::nullopt;
    auto toks = tokenize(text.substr(1));
    if (!toks) return std::nullopt;
    auto e = Parser(std::move(*toks)).parse();
    if (!e) return std::nullopt;
    return Formula{text, e};
}

// Edits the text token by token and does not rebuild it from a tree, so spacing and spelling
// elsewhere survive. Moving =A1+$B2 by one row and one column gives =B2+$B3. Text that cannot be
// split into tokens comes back unchanged.
Text shiftFormula(const Text& text, int rows, int cols) {
    if (text.empty() || text[0] != u'=' || (rows == 0 && cols == 0)) return text;
    auto toks = tokenize(text.substr(1));
    if (!toks) return text;
    Text out = u"=";
    // Offset in body up to which text has already been written to out. It starts at zero and moves
    // past each replaced reference.
    size_t copied = 0;
    Text body = text.substr(1);
    for (size_t k = 0; k < toks->size(); ++k) {
        const Token& t = (*toks)[k];
        // Text constants and quoted sheet names are other kinds of token, so an A1 inside them is
        // left alone.
        if (t.kind != Token::Kind::Ident) continue;
        bool isFunction = k + 1 < toks->size() && (*toks)[k + 1].kind == Token::Kind::Op && (*toks)[k + 1].text == u"(";
        bool isSheet = k + 1 < toks->size() && (*toks)[k + 1].kind == Token::Kind::Op && (*toks)[k + 1].text == u"!";
        auto ref = cellRef(t.text);
        // A function or sheet name may look like a cell, so what follows the token has to be
        // checked before it is moved.
        if (!ref || isFunction || isSheet) continue;
        int r = ref->absRow ? ref->row : ref->row + rows;
        int c = ref->absCol ? ref->col : ref->col + cols;
        Text moved;
        // A reference pushed off the sheet is replaced by the error text. Both ends of a range are
        // separate tokens and are moved independently.
        if (r < 1 || c < 1 || r > kMaxRows || c > kMaxColumns) moved = u"#REF!";
        else moved = (ref->absCol ? u"$" : u"") + columnName(c) + (ref->absRow ? u"$" : u"") + fromAscii(std::to_string(r));
        // First copies the untouched text since the last replacement, then adds the new reference.
        out += body.substr(copied, t.pos - copied) + moved;
        copied = t.pos + t.text.size();
    }
    // Adds what follows the last reference, or the whole body if none was moved.
    out += body.substr(copied);
    return out;
}

// Each call starts with a fresh context, so no cycle marks or depth carry over from an earlier
// evaluation.
Value evaluate(const Worksheet& ws, int row, int col) {
    Context ctx{&ws, {}, 0};
    return cellValue(ctx, ws, row, col);
}

} // namespace sheet
