// Worksheet and Range.
#include "objects.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>

namespace standin {

namespace {

const char16_t kRangeFailed[] = u"Method 'Range' of object '_Worksheet' failed";
const char16_t kAppDefined[] = u"Application-defined or object-defined error";

class Range;
class Worksheet;

// Test hook: Range("standin:raise wcode=5"), Range("standin:raise scode=0x80040200 text=Some words")
// or Range("standin:fail hr=0x80004005") makes the call fail exactly so, whatever the client.
void raiseOnRequest(const sheet::Text& address) {
    // Both prefixes end in a space and must start the address. Other addresses return at once and
    // are read as usual by rectOf.
    const sheet::Text raise = u"standin:raise ", plain = u"standin:fail ";
    bool isRaise = address.rfind(raise, 0) == 0, isPlain = address.rfind(plain, 0) == 0;
    if (!isRaise && !isPlain) return;
    std::string ascii;
    sheet::Text description;
    // Everything after text= is the description, spaces included. It is cut off before the numbers
    // are read, so words such as "scode=1" inside it are not taken for a setting.
    if (auto t = address.find(u"text="); t != sheet::Text::npos) {
        description = address.substr(t + 5);
        ascii = sheet::toUtf8(address.substr(0, t));
    } else {
        ascii = sheet::toUtf8(address);
    }
    // Base 0 lets strtoul read both 5 and 0x80040200. A key that is absent counts as 0, so
    // "standin:raise wcode=5" throws with wcode 5, scode 0 and an empty description.
    auto number = [&](const char* key) -> unsigned long {
        auto at = ascii.find(key);
        return at == std::string::npos ? 0 : std::strtoul(ascii.c_str() + at + std::strlen(key), nullptr, 0);
    };
    if (isPlain) {
        HRESULT hr = static_cast<HRESULT>(number("hr="));
        // A success code could not make the call fail, so it is replaced by E_FAIL. That also
        // covers a missing hr=, which reads as 0.
        failHr(FAILED(hr) ? hr : E_FAIL);
    }
    throw RaisedException{static_cast<WORD>(number("wcode=")), static_cast<SCODE>(number("scode=")), description};
}

// Objects handed back to us by clients are checked against the ones we made.
std::set<const void*>& ours() {
    static std::set<const void*> s;
    return s;
}

// Answers for one sheet and hands out Range objects on it. Addresses, names and range arguments
// all pass through rectOf, which reduces them to a rectangle on this sheet or fails.
class Worksheet final : public DispatchObject {
public:
    Worksheet(AppPtr app, BookPtr book, SheetPtr sheet)
        : app_(std::move(app)), book_(std::move(book)), sheet_(std::move(sheet)) {
        ours().insert(static_cast<IDispatch*>(this));
    }
    // The address must leave the set with the object, or an unrelated object later placed at the
    // same address would pass for one of ours.
    ~Worksheet() override { ours().erase(static_cast<IDispatch*>(this)); }
    const SheetPtr& sheet() const { return sheet_; }

protected:
    const Member* members() const override {
        static const Member m[] = {{L"Name", dispid::Name},
                                   {L"ProtectContents", dispid::ProtectContents},
                                   {L"Protect", dispid::Protect},
                                   {L"Unprotect", dispid::Unprotect},
                                   {L"Delete", dispid::Delete},
                                   {L"UsedRange", dispid::UsedRange},
                                   {L"Cells", dispid::Cells},
                                   {L"Range", dispid::Range},
                                   {L"Index", dispid::Index},
                                   {L"Parent", dispid::Parent},
                                   {L"Application", dispid::Application},
                                   {nullptr, 0}};
        return m;
    }

    void invoke(Call& call) override {
        // Clients can hold this object longer than the sheet exists in the workbook. sheet_ keeps
        // the deleted sheet in memory, so the question can still be asked.
        if (sheet_->deleted()) failHr(RPC_E_DISCONNECTED);
        sheet::Worksheet& ws = *sheet_;
        // Name is the only property here that can be assigned, so only its case looks at isPut.
        if (call.isPut() && call.id() != dispid::Name) failHr(DISP_E_MEMBERNOTFOUND);
        switch (call.id()) {
        case dispid::Name:
            if (call.isPut()) return ws.rename(asText(call.putValue()));
            return call.result(ws.name());
        case dispid::ProtectContents: return call.result(ws.protectedContents());
        case dispid::Protect: // Password, DrawingObjects, Contents, Scenarios, UserInterfaceOnly
            // Argument 2 is Contents and counts as true when left out. With Contents false nothing
            // is protected and the password is ignored.
            if (call.optBool(2).value_or(true)) ws.protect(call.optText(0).value_or(u""));
            return;
        case dispid::Unprotect: return ws.unprotect(call.optText(0).value_or(u""));
        case dispid::Delete:
            // A sheet with data makes the application ask; nobody answers, so the sheet stays.
            if (app_->displayAlerts && !ws.cells().empty()) {
                ++app_->promptsCancelled;
                return call.result(false);
            }
            book_->deleteSheet(sheet_);
            return call.result(true);
        case dispid::UsedRange: return call.result(newRange(app_, book_, sheet_, ws.usedRange()));
        case dispid::Cells:
            return call.result(newRange(app_, book_, sheet_, {1, 1, sheet::kMaxRows, sheet::kMaxColumns}));
        case dispid::Range: {
            const VARIANT* cell1 = call.arg(0);
            if (!cell1) failHr(DISP_E_PARAMNOTFOUND);
            sheet::Rect r = rectOf(*cell1);
            if (const VARIANT* cell2 = call.arg(1)) {
                sheet::Rect s = rectOf(*cell2);
                // Two cells span the smallest rectangle that holds both, in whatever order they
                // come. A1:B2 with D4 takes the smaller of 1 and 4 for the start and the larger of
                // 2 and 4 for the end, giving A1:D4.
                r = {std::min(r.row1, s.row1), std::min(r.col1, s.col1), std::max(r.row2, s.row2),
                     std::max(r.col2, s.col2)};
            }
            return call.result(newRange(app_, book_, sheet_, r));
        }
        case dispid::Index: {
            auto& sheets = book_->sheets();
            // The distance from the start of the list counts from 0, and adding 1 gives the index
            // by which the Worksheets collection finds the sheet.
            return call.result(static_cast<long>(std::find(sheets.begin(), sheets.end(), sheet_) - sheets.begin() + 1));
        }
        case dispid::Parent: return call.result(newWorkbook(app_, book_));
        case dispid::Application: return call.result(newApplicationObject(app_));
        default: failHr(DISP_E_MEMBERNOTFOUND);
        }
    }

private:
    // An address in A1 notation (optionally after "Sheet!"), a defined name, or a range of this sheet.
    sheet::Rect rectOf(const VARIANT& v) {
        // A range object is accepted only if it is one of ours and lies on this very sheet. Its
        // rectangle carries no sheet, so one from elsewhere would silently point at the wrong
        // cells.
        if (v.vt == VT_DISPATCH) {
            auto target = rangeOf(v.pdispVal);
            if (!target || target->sheet != sheet_) sheet::fail(kRangeFailed);
            return target->rect;
        }
        sheet::Text address = asText(v);
        raiseOnRequest(address);
        // The last exclamation mark separates sheet and address, so a quoted sheet name may
        // contain one itself: 'a!b'!C3 splits into 'a!b' and C3. The quotes are dropped, and the
        // name must match this sheet, ignoring case.
        if (auto bang = address.rfind(u'!'); bang != sheet::Text::npos) {
            sheet::Text owner = address.substr(0, bang);
            if (owner.size() >= 2 && owner.front() == u'\'' && owner.back() == u'\'') owner = owner.substr(1, owner.size() - 2);
            if (sheet::foldCase(owner) != sheet::foldCase(sheet_->name())) sheet::fail(kRangeFailed);
            address = address.substr(bang + 1);
        }
        // Cell notation is tried before defined names, so a name that also reads as an address
        // means the cells. A name counts only if it refers to this sheet.
        if (auto r = sheet::parseA1(address)) return *r;
        if (const sheet::DefinedName* n = book_->findName(address)) {
            if (n->sheet.lock() == sheet_) return n->rect;
        }
        sheet::fail(kRangeFailed);
    }

    AppPtr app_;
    BookPtr book_;
    SheetPtr sheet_;
};

// A rectangle of cells on one sheet. The object stores no cell content: reads and writes go to the
// worksheet at the time of the call, so two ranges over the same cells see each other's changes.
class Range final : public DispatchObject {
public:
    Range(AppPtr app, BookPtr book, SheetPtr sheet, sheet::Rect rect, CountBy by)
        : app_(std::move(app)), book_(std::move(book)), sheet_(std::move(sheet)), rect_(rect), by_(by) {
        ours().insert(static_cast<IDispatch*>(this));
    }
    ~Range() override { ours().erase(static_cast<IDispatch*>(this)); }
    RangeTarget target() const { return {sheet_, rect_}; }

protected:
    const Member* members() const override {
        static const Member m[] = {{L"_Default", dispid::Default},
                                   {L"Item", dispid::Item},
                                   {L"Row", dispid::Row},
                                   {L"Column", dispid::Column},
                                   {L"Rows", dispid::Rows},
                                   {L"Columns", dispid::Columns},
                                   {L"Count", dispid::Count},
                                   {L"Value", dispid::Value},
                                   {L"Formula", dispid::Formula},
                                   {L"FormulaArray", dispid::FormulaArray},
                                   {L"NumberFormat", dispid::NumberFormat},
                                   {L"Text", dispid::Text},
                                   {L"HasArray", dispid::HasArray},
                                   {L"HasFormula", dispid::HasFormula},
                                   {L"NoteText", dispid::NoteText},
                                   {L"Clear", dispid::Clear},
                                   {L"ClearContents", dispid::ClearContents},
                                   {L"ClearFormats", dispid::ClearFormats},
                                   {L"ClearNotes", dispid::ClearNotes},
                                   {L"Name", dispid::Name},
                                   {L"Address", dispid::Address},
                                   {L"Worksheet", dispid::Worksheet},
                                   {L"Application", dispid::Application},
                                   {nullptr, 0}};
        return m;
    }

    void invoke(Call& call) override {
        if (sheet_->deleted()) failHr(RPC_E_DISCONNECTED);
        sheet::Worksheet& ws = *sheet_;
        const DISPID id = call.id();
        // Default is let through although it is also reached with indexes; an assignment with
        // indexes is stopped by requireGet below.
        bool puttable = id == dispid::Value || id == dispid::Formula || id == dispid::FormulaArray ||
                        id == dispid::NumberFormat || id == dispid::Name || id == dispid::Default;
        if (call.isPut() && !puttable) failHr(DISP_E_MEMBERNOTFOUND);
        switch (id) {
        case dispid::Default:
        case dispid::Item:
            // Without indexes, Default and Item act just like Value. With indexes they give a new
            // one-cell Range instead.
            if (call.count() == 0) { // the default member without indexes is the value
                if (call.isPut()) return ws.setValues(rect_, toEntries(call.putValue()));
                return fromGrid(ws.values(rect_), call.out());
            }
            call.requireGet();
            return call.result(newRange(app_, book_, sheet_, item(call)));
        case dispid::Row: return call.result(static_cast<long>(rect_.row1));
        case dispid::Column: return call.result(static_cast<long>(rect_.col1));
        // Rows and Columns keep the same rectangle and change only what Count measures. For A1:C4,
        // Count is 12, Rows.Count is 4 and Columns.Count is 3.
        case dispid::Rows: return call.result(newRange(app_, book_, sheet_, rect_, CountBy::Rows));
        case dispid::Columns: return call.result(newRange(app_, book_, sheet_, rect_, CountBy::Columns));
        case dispid::Count: {
            long long n = by_ == CountBy::Rows ? rect_.rows() : by_ == CountBy::Columns ? rect_.cols() : rect_.cells();
            // The count is worked out in 64 bits, because a large range can hold more cells than a
            // long can express. Such a count is reported as an overflow rather than cut short.
            if (n > LONG_MAX) failHr(DISP_E_OVERFLOW);
            return call.result(static_cast<long>(n));
        }
        case dispid::Value:
            if (call.isPut()) return ws.setValues(rect_, toEntries(call.putValue()));
            return fromGrid(ws.values(rect_), call.out());
        case dispid::Formula:
            if (call.isPut()) {
                // "{=...}" enters an array formula over the range, as the formula bar shows one
                const VARIANT& v = call.putValue();
                if (v.vt == VT_BSTR) {
                    sheet::Text t = toText(v.bstrVal);
                    // The length test asks for at least one character after the equals sign, so
                    // "{=}" is not an array formula. From "{=A1+B1}" the braces are cut off and
                    // "=A1+B1" is entered over the whole range; other values go to setFormulas.
                    if (t.size() > 3 && t.front() == u'{' && t[1] == u'=' && t.back() == u'}')
                        return ws.setArrayFormula(rect_, t.substr(1, t.size() - 2));
                }
                return ws.setFormulas(rect_, toEntries(v));
            }
            return fromTexts(ws.formulas(rect_), call.out());
        case dispid::FormulaArray:
            if (call.isPut()) return ws.setArrayFormula(rect_, asText(call.putValue()));
            // hasArray can also answer with no value, which is treated like false here: the
            // formula of the first cell is returned. Only a true answer allows the lookup below to
            // use the cell's formula without testing for it.
            if (!ws.hasArray(rect_).value_or(false)) return call.result(ws.formulas(rect_).at(0, 0));
            return call.result(ws.find(rect_.row1, rect_.col1)->formula->text);
        case dispid::NumberFormat:
            if (call.isPut()) {
                const VARIANT& v = call.putValue();
                // Null or empty resets the cells to General, as asText is meant for values that
                // hold a text.
                return ws.setFormat(rect_, v.vt == VT_NULL || v.vt == VT_EMPTY ? sheet::Text(u"General") : asText(v));
            }
            // When the range has no common format, the answer is Null rather than the format of
            // some cell. Text, HasArray and HasFormula report a missing common answer in the same
            // way.
            if (auto f = ws.commonFormat(rect_)) return call.result(*f);
            return call.resultNull();
        case dispid::Text:
            if (auto t = ws.commonText(rect_)) return call.result(*t);
            return call.resultNull();
        case dispid::HasArray:
        case dispid::HasFormula: {
            auto has = id == dispid::HasArray ? ws.hasArray(rect_) : ws.hasFormula(rect_);
            if (has) return call.result(*has);
            return call.resultNull();
        }
        case dispid::NoteText: { // Text, Start, Length — on the first cell
            const VARIANT* text = call.arg(0);
            // Three cases are kept apart: no Text argument leaves both t and remove unset, Null
            // asks for removal, and anything else is passed on as text.
            bool remove = text && text->vt == VT_NULL;
            std::optional<sheet::Text> t;
            if (text && !remove) t = asText(*text);
            long start = call.optLong(1).value_or(1);
            std::optional<long> length = call.optLong(2);
            std::optional<int> len;
            // The clamp comes before the narrowing to int, so huge values cannot wrap. A Length of
            // -5 becomes -1 and 40000 becomes 32767, while a missing Length stays unset and so
            // differs from any given number.
            if (length) len = static_cast<int>(std::clamp<long>(*length, -1, 32767));
            return call.result(ws.noteText(rect_.row1, rect_.col1, t, remove,
                                           static_cast<int>(std::clamp<long>(start, 0, 32767)), len));
        }
        // The three flags stand for contents, formats and notes, in that order. Clear sets all of
        // them, and the members below set one each.
        case dispid::Clear: ws.clear(rect_, true, true, true); return call.result(true);
        case dispid::ClearContents: ws.clear(rect_, true, false, false); return call.result(true);
        case dispid::ClearFormats: ws.clear(rect_, false, true, false); return call.result(true);
        case dispid::ClearNotes: ws.clear(rect_, false, false, true); return call.result(true);
        case dispid::Name:
            if (call.isPut()) return book_->defineName(asText(call.putValue()), sheet_, rect_);
            // A name is found only if it covers exactly this rectangle on this sheet, so A1 does
            // not report a name given to A1:B2. If several names fit, the first in the map's order
            // is returned, and without one the call fails.
            for (const auto& [key, n] : book_->names())
                if (n.sheet.lock() == sheet_ && n.rect == rect_) return call.result(n.name);
            sheet::fail(kAppDefined);
        case dispid::Address: return call.result(sheet::formatA1(rect_));
        case dispid::Worksheet: return call.result(newWorksheet(app_, book_, sheet_));
        case dispid::Application: return call.result(newApplicationObject(app_));
        default: failHr(DISP_E_MEMBERNOTFOUND);
        }
    }

private:
    // Item(row, column) counts from the range's first cell; Item(n) runs along its rows.
    sheet::Rect item(const Call& call) {
        long row = 0, col = 0;
        const VARIANT* r = call.arg(0);
        if (!r) failHr(DISP_E_PARAMNOTFOUND);
        // With two arguments the place is relative to the first cell and may lie outside the
        // range: on B2, Item(0, 0) is A1. Only the edges of the sheet limit it.
        if (const VARIANT* c = call.arg(1)) {
            row = asLong(*r);
            col = asLong(*c);
        } else {
            long n = asLong(*r);
            if (n < 1) sheet::fail(kAppDefined);
            // On B2:D5, which is three columns wide, Item(5) gives row 4 / 3 + 1 = 2 and column 4
            // % 3 + 1 = 2, which is cell C3. An n beyond the last cell carries on in the rows
            // below the range.
            row = (n - 1) / rect_.cols() + 1;
            col = (n - 1) % rect_.cols() + 1;
        }
        // The sums use 64 bits, so a very large row or column from a client is caught by the
        // bounds check and does not overflow first.
        long long absRow = static_cast<long long>(rect_.row1) + row - 1, absCol = static_cast<long long>(rect_.col1) + col - 1;
        if (absRow < 1 || absRow > sheet::kMaxRows || absCol < 1 || absCol > sheet::kMaxColumns) sheet::fail(kAppDefined);
        return {static_cast<int>(absRow), static_cast<int>(absCol), static_cast<int>(absRow), static_cast<int>(absCol)};
    }

    AppPtr app_;
    BookPtr book_;
    SheetPtr sheet_;
    // Rows and columns count from 1, and both corners belong to the range.
    sheet::Rect rect_;
    CountBy by_;
};

// Finds our object behind a client's pointer, or null. Answering to the private interface is not
// enough: the pointer must also be in the set of live objects before the cast, which does no
// checking of its own. The result is a plain pointer without a reference, so the caller's d has to
// stay alive while it is used.
DispatchObject* ownObject(IDispatch* d) {
    if (!d) return nullptr;
    ComPtr<IDispatch> self;
    if (FAILED(d->QueryInterface(IID_StandInObject, self.putVoid()))) return nullptr;
    if (!ours().count(static_cast<const void*>(self.get()))) return nullptr;
    return static_cast<DispatchObject*>(self.get());
}

} // namespace

std::optional<RangeTarget> rangeOf(IDispatch* d) {
    // The dynamic cast sorts ranges from worksheets and passes a null on as null, so foreign
    // objects and objects of the other kind both end in no value. The target is a copy and stays
    // usable after the Range is gone.
    if (auto* r = dynamic_cast<Range*>(ownObject(d))) return r->target();
    return std::nullopt;
}

SheetPtr worksheetOf(IDispatch* d) {
    if (auto* w = dynamic_cast<Worksheet*>(ownObject(d))) return w->sheet();
    return nullptr;
}

IDispatch* newWorksheet(const AppPtr& app, const BookPtr& book, const SheetPtr& sheet) {
    return new Worksheet(app, book, sheet);
}

IDispatch* newRange(const AppPtr& app, const BookPtr& book, const SheetPtr& sheet, const sheet::Rect& r, CountBy by) {
    return new Range(app, book, sheet, r, by);
}

} // namespace standin
