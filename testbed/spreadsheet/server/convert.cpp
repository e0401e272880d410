// Cells <-> automation values. Blocks travel as 2-D SAFEARRAYs of VARIANT with
// lower bounds 1 (what the application hands out); any lower bounds are accepted.
#include "objects.h"

namespace standin {

namespace {
constexpr SCODE kCellErrorBase = static_cast<SCODE>(0x800A0000);

sheet::Entry entryFromArrayElement(const VARIANT& v) {
    // Refused up front; toEntry would also reject a nested array, but only after copying all of
    // it.
    if (v.vt & VT_ARRAY) failHr(DISP_E_TYPEMISMATCH); // arrays inside arrays are no cell value
    return toEntry(v);
}
} // namespace

// Empty, null and omitted values all give a default Entry. Types with their own case keep their
// kind; references are resolved and sent through again, and whatever is left must convert to a
// double.
sheet::Entry toEntry(const VARIANT& in) {
    const VARIANT& v = in.vt == (VT_BYREF | VT_VARIANT) && in.pvarVal ? *in.pvarVal : in;
    sheet::Entry e;
    switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL: return e;
    case VT_BSTR:
        e.kind = sheet::Entry::Kind::Text;
        e.text = toText(v.bstrVal);
        return e;
    case VT_BOOL:
        e.kind = sheet::Entry::Kind::Boolean;
        e.boolean = v.boolVal != VARIANT_FALSE;
        return e;
    case VT_DATE:
        e.kind = sheet::Entry::Kind::Date;
        e.number = v.date;
        return e;
    case VT_CY: {
        double d = 0;
        if (FAILED(VarR8FromCy(v.cyVal, &d))) failHr(DISP_E_TYPEMISMATCH);
        e.kind = sheet::Entry::Kind::Currency;
        e.number = d;
        return e;
    }
    case VT_ERROR:
        if (v.scode == DISP_E_PARAMNOTFOUND) return e;
        e.kind = sheet::Entry::Kind::Error;
        // Keeps the low 16 bits, the reverse of fromValue: 0x800A07FA becomes 2042, and fromValue
        // turns 2042 back into 0x800A07FA.
        e.error = static_cast<int>(v.scode & 0xFFFF);
        return e;
    default: break;
    }
    if (v.vt & (VT_ARRAY | VT_BYREF)) {
        Variant copy;
        // Copies the value behind a typed reference, so a VT_BYREF | VT_I4 pointing at 5 comes
        // back as a plain VT_I4 and ends as the number 5.0. A copy that is still a reference is
        // refused, which keeps the recursion to one step.
        if (FAILED(VariantCopyInd(copy.get(), const_cast<VARIANT*>(&v))) || (copy.get()->vt & VT_BYREF))
            failHr(DISP_E_TYPEMISMATCH);
        if (copy.get()->vt & VT_ARRAY) failHr(DISP_E_TYPEMISMATCH);
        return toEntry(*copy.get());
    }
    Variant number;
    if (FAILED(VariantChangeType(number.get(), const_cast<VARIANT*>(&v), 0, VT_R8))) failHr(DISP_E_TYPEMISMATCH);
    e.kind = sheet::Entry::Kind::Number;
    e.number = number.get()->dblVal;
    return e;
}

sheet::Grid<sheet::Entry> toEntries(const VARIANT& in) {
    const VARIANT& v = in.vt == (VT_BYREF | VT_VARIANT) && in.pvarVal ? *in.pvarVal : in;
    // A single value is treated as a 1 by 1 block, so callers need no separate path for it.
    if (!(v.vt & VT_ARRAY)) {
        sheet::Grid<sheet::Entry> g(1, 1);
        g.at(0, 0) = toEntry(v);
        return g;
    }
    SAFEARRAY* sa = (v.vt & VT_BYREF) ? (v.pparray ? *v.pparray : nullptr) : v.parray;
    if (!sa) failHr(DISP_E_TYPEMISMATCH);
    VARTYPE type = VT_EMPTY;
    // Only arrays of VARIANT are accepted, because the elements are read below as VARIANTs; an
    // array of doubles is a type mismatch.
    if (FAILED(SafeArrayGetVartype(sa, &type)) || type != VT_VARIANT) failHr(DISP_E_TYPEMISMATCH);
    UINT dims = SafeArrayGetDim(sa);
    if (dims != 1 && dims != 2) failHr(DISP_E_TYPEMISMATCH);
    auto extent = [&](UINT dim) {
        LONG lo = 0, hi = -1;
        SafeArrayGetLBound(sa, dim, &lo);
        SafeArrayGetUBound(sa, dim, &hi);
        // Bounds are inclusive: 1 to 3 gives 3, and 0 to -1 gives 0. Widening first keeps extreme
        // bounds from overflowing a LONG.
        return static_cast<long long>(hi) - lo + 1;
    };
    // a 1-D array is one row; in a 2-D array the first dimension counts rows
    long long rows = dims == 1 ? 1 : extent(1), cols = dims == 1 ? extent(1) : extent(2);
    if (rows <= 0 || cols <= 0) return {};
    // Caps a block at 2,097,152 cells before the grid is allocated.
    if (rows * cols > 2 * 1024 * 1024) failHr(E_OUTOFMEMORY);
    sheet::Grid<sheet::Entry> g(static_cast<int>(rows), static_cast<int>(cols));
    owners::SafeArrayAccess<const VARIANT> data(sa);
    if (!data.ok()) failHr(E_INVALIDARG);
    // SAFEARRAY data is stored with the first dimension varying fastest, hence r + c * rows. In a
    // block of 2 rows and 3 columns, r = 1 and c = 2 is item 5. A 1-D array has rows = 1, so the
    // index is simply c.
    const VARIANT* items = data.data();
    for (long long c = 0; c < cols; ++c)
        for (long long r = 0; r < rows; ++r)
            g.at(static_cast<int>(r), static_cast<int>(c)) = entryFromArrayElement(items[r + c * rows]);
    return g;
}

// Overwrites out without freeing it, so it must not own anything on entry.
void fromValue(const sheet::TypedValue& tv, VARIANT* out) {
    VariantInit(out);
    const sheet::Value& v = tv.value;
    switch (v.kind) {
    case sheet::Value::Kind::Empty: break;
    case sheet::Value::Kind::Number:
        if (tv.presentation == sheet::Presentation::Date) {
            out->vt = VT_DATE;
            out->date = v.number;
        } else if (tv.presentation == sheet::Presentation::Currency &&
                   SUCCEEDED(VarCyFromR8(v.number, &out->cyVal))) {
            out->vt = VT_CY;
        } else {
            // Also reached by a currency number that VarCyFromR8 cannot represent, which then goes
            // out as a plain double.
            out->vt = VT_R8;
            out->dblVal = v.number;
        }
        break;
    case sheet::Value::Kind::Text:
        out->bstrVal = newBstr(v.text);
        out->vt = VT_BSTR;
        break;
    case sheet::Value::Kind::Boolean:
        out->vt = VT_BOOL;
        out->boolVal = v.boolean ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    case sheet::Value::Kind::Error:
        out->vt = VT_ERROR;
        out->scode = kCellErrorBase | v.error;
        break;
    }
}

namespace {
template <class T, class F>
void toArray(const sheet::Grid<T>& g, VARIANT* out, F&& convert) {
    SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(g.rows), 1}, {static_cast<ULONG>(g.cols), 1}};
    SAFEARRAY* sa = SafeArrayCreate(VT_VARIANT, 2, bounds);
    if (!sa) throw std::bad_alloc();
    try {
        // Scoped to the try block so that the accessor is destroyed before the handler runs;
        // SafeArrayDestroy refuses an array that is still locked.
        owners::SafeArrayAccess<VARIANT> data(sa);
        if (!data.ok()) failHr(E_INVALIDARG);
        VARIANT* items = data.data();
        for (int c = 0; c < g.cols; ++c)
            for (int r = 0; r < g.rows; ++r) convert(g.at(r, c), &items[r + static_cast<size_t>(c) * g.rows]);
    } catch (...) {
        SafeArrayDestroy(sa);
        throw;
    }
    // Set only once every element is converted, so after a failure out stays empty and does not
    // point at the destroyed array.
    out->vt = VT_ARRAY | VT_VARIANT;
    out->parray = sa;
}
} // namespace

void fromGrid(const sheet::Grid<sheet::TypedValue>& g, VARIANT* out) {
    VariantInit(out);
    // One cell goes out as a bare value, not as a 1 by 1 array, matching what toEntries accepts.
    if (g.rows == 1 && g.cols == 1) return fromValue(g.at(0, 0), out);
    toArray(g, out, [](const sheet::TypedValue& v, VARIANT* item) { fromValue(v, item); });
}

void fromTexts(const sheet::Grid<sheet::Text>& g, VARIANT* out) {
    VariantInit(out);
    auto one = [](const sheet::Text& t, VARIANT* item) {
        // Allocated before the type is set, so a failed allocation leaves an empty item that the
        // array can be destroyed with.
        item->bstrVal = newBstr(t);
        item->vt = VT_BSTR;
    };
    if (g.rows == 1 && g.cols == 1) return one(g.at(0, 0), out);
    toArray(g, out, one);
}

} // namespace standin
