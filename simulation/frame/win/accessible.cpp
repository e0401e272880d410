/*
 * Presents the program's own windows to screen readers through IAccessible. A request for a
 * window's client object creates a WidgetAccessible, which looks the control up from its handle on
 * each call and asks it for AccessFacts. Children are numbered from 1, windowless items first and
 * child windows after them; a child window is answered by its own object, an item by the control's
 * Describe. A container's items are in turn its named shapes followed by what accessItems
 * supplies. The same numbering serves focus, navigation and hit testing, so these must change
 * together.
 */
#include "accessible.h"

#include "form.h"
#include "images_and_shapes.h"

#include "owners/com.h"

#include <cmath>
#include <new>
#include <string>
#include <vector>

namespace sim::win {

namespace {

using owners::ComPtr;

// Another child of the control's form (the label that captions or echoes it), or null.
const Control* FormChild(const Control& from, const wchar_t* name) {
    // A null name is an ordinary case: controls without a caption source pass their unset field
    // straight in.
    const Form* form = name ? FormOf(from.Hwnd()) : nullptr;
    return form ? form->Find(name) : nullptr;
}

// The client object of a window: ours for our windows, the system's for its controls.
ComPtr<IDispatch> ClientObjectOf(HWND hwnd) {
    ComPtr<IDispatch> out;
    // The result code is dropped; callers look at the pointer. A null window gives an empty one,
    // which lets navigation past the last sibling end quietly.
    if (hwnd) AccessibleObjectFromWindow(hwnd, OBJID_CLIENT, __uuidof(IDispatch), out.putVoid());
    return out;
}

// Overwrites without releasing, so it is meant for variants that hold nothing yet. Number also
// uses it to carry roles and states, which are 32-bit integers like child ids.
void SetChildId(VARIANT* v, long id) {
    VariantInit(v);
    v->vt = VT_I4;
    v->lVal = id;
}

HRESULT SetDispatch(VARIANT* v, ComPtr<IDispatch> object) {
    VariantInit(v);
    // No object means an empty variant and S_FALSE, the interface's way of saying there is nothing
    // there.
    if (!object) return S_FALSE;
    v->vt = VT_DISPATCH;
    // Detaching hands our reference to the caller, who must release it.
    v->pdispVal = object.detach();
    return S_OK;
}

HRESULT SetText(BSTR* out, const std::wstring& text) {
    *out = nullptr;
    // An empty text is reported as having no such property: null string and S_FALSE.
    if (text.empty()) return S_FALSE;
    *out = owners::makeBstr(text).release();
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Every call into the object ends here: nothing of ours unwinds into the caller,
// which may be another process's screen reader.
template <typename Body>
HRESULT Guarded(Body body) noexcept {
    // The bodies build strings and vectors, which can throw, and a COM caller can only receive an
    // HRESULT.
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// The IAccessible of one window of ours. It holds only the window handle and finds
// the control anew on every call, so it outlives the control harmlessly (a screen
// reader may keep it): once the window is gone every call reports a lost object.
// Its window is told through IOleWindow (WindowFromAccessibleObject).
class WidgetAccessible final : public IAccessible, public IOleWindow {
public:
    explicit WidgetAccessible(HWND hwnd) : hwnd_(hwnd) {}

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        // Both bases derive from IUnknown, so one of them has to stand for it. Always answering
        // with the IAccessible side keeps the identity pointer the same, as COM requires.
        if (iid == IID_IUnknown || iid == __uuidof(IDispatch) || iid == __uuidof(IAccessible)) {
            *out = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        if (iid == __uuidof(IOleWindow)) {
            *out = static_cast<IOleWindow*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because refs_ is gone once the object has been deleted.
        const LONG left = InterlockedDecrement(&refs_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    // IOleWindow
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* out) override {
        if (!out) return E_POINTER;
        *out = hwnd_;
        // The handle is handed out even when the window is lost; only the result tells the
        // difference.
        return Target() ? S_OK : CO_E_OBJNOTCONNECTED;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IDispatch: screen readers use the vtable; there is no type information.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        if (!parent) return E_POINTER;
        *parent = nullptr;
        return Guarded([&] {
            if (!Target()) return CO_E_OBJNOTCONNECTED;
            const HWND up = GetAncestor(hwnd_, GA_PARENT);
            // GA_PARENT yields the desktop for a top-level window, and that is reported as having
            // no parent.
            if (!up || up == GetDesktopWindow()) return S_FALSE;
            *parent = ClientObjectOf(up).detach();
            return *parent ? S_OK : S_FALSE;
        });
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return Guarded([&] {
            const Control* c = Target();
            if (!c) return CO_E_OBJNOTCONNECTED;
            *count = c->AccessItemCount() + static_cast<long>(ChildWindows().size());
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return Guarded([&] {
            const Control* c = Target();
            if (!c) return CO_E_OBJNOTCONNECTED;
            // The upper bound includes the child windows, unlike in accSelect and
            // accDoDefaultAction, which accept only the control and its items.
            if (child.vt != VT_I4 || child.lVal < 0 || child.lVal > ChildCount(*c)) return E_INVALIDARG;
            if (child.lVal == CHILDID_SELF) return E_INVALIDARG;
            const HWND window = WindowOfChild(*c, child.lVal);
            if (!window) return S_FALSE;  // a windowless item: a simple child
            *out = ClientObjectOf(window).detach();
            return *out ? S_OK : S_FALSE;
        });
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* out) override {
        // The two member pointers name one property twice: the method to call on a child window's
        // object, and the field to read when the control answers itself.
        return Text(child, out, &IAccessible::get_accName, &AccessFacts::name);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* out) override {
        return Text(child, out, &IAccessible::get_accValue, &AccessFacts::value);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* out) override {
        return Text(child, out, &IAccessible::get_accDescription, &AccessFacts::description);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* out) override {
        return Text(child, out, &IAccessible::get_accDefaultAction, &AccessFacts::action);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* out) override {
        return Number(child, out, &IAccessible::get_accRole, &AccessFacts::role);
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* out) override {
        return Number(child, out, &IAccessible::get_accState, &AccessFacts::state);
    }
    // Help, help topics and shortcuts are not offered; outputs are still cleared so that the
    // caller never reads leftovers.
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* out) override {
        if (out) *out = nullptr;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, long* topic) override {
        if (file) *file = nullptr;
        if (topic) *topic = 0;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR* out) override {
        if (out) *out = nullptr;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* out) override {
        if (!out) return E_POINTER;
        VariantInit(out);
        return Guarded([&] {
            const Control* c = Target();
            if (!c) return CO_E_OBJNOTCONNECTED;
            // GetFocus knows only the windows of the calling thread's queue.
            const HWND focus = GetFocus();
            if (focus == hwnd_) {
                // A focused windowless item is what a reader wants, else the control itself.
                for (long i = 1; i <= c->AccessItemCount(); ++i) {
                    AccessFacts f;
                    if (c->Describe(i, f) && (f.state & STATE_SYSTEM_FOCUSED)) {
                        SetChildId(out, i);
                        return S_OK;
                    }
                }
                SetChildId(out, CHILDID_SELF);
                return S_OK;
            }
            if (!focus || !IsChild(hwnd_, focus)) return S_FALSE;
            // Focus may sit several levels down, but only direct children are ours to name, so
            // climb to the one just below this window. The IsChild test above guarantees that the
            // climb arrives.
            HWND direct = focus;
            while (GetParent(direct) != hwnd_) direct = GetParent(direct);
            return SetDispatch(out, ClientObjectOf(direct));
        });
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* out) override {
        if (!out) return E_POINTER;
        VariantInit(out);
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
        return Guarded([&] {
            Control* c = Target();
            if (!c) return CO_E_OBJNOTCONNECTED;
            // Exactly the focus flag: a request that also asks for selection is refused. Ids of
            // child windows are refused too.
            if (child.vt != VT_I4 || child.lVal < 0 || child.lVal > c->AccessItemCount() || flags != SELFLAG_TAKEFOCUS)
                return E_INVALIDARG;
            return c->TakeFocus(child.lVal) ? S_OK : S_FALSE;
        });
    }
    HRESULT STDMETHODCALLTYPE accLocation(long* x, long* y, long* w, long* h, VARIANT child) override {
        if (!x || !y || !w || !h) return E_POINTER;
        *x = *y = *w = *h = 0;
        return Guarded([&] {
            const Control* c = Target();
            if (!c) return CO_E_OBJNOTCONNECTED;
            // A child window's rectangle is already in screen coordinates, so it skips the mapping
            // used for items.
            if (const HWND window = WindowChild(*c, child)) {
                RECT r{};
                GetWindowRect(window, &r);
                *x = r.left, *y = r.top, *w = r.right - r.left, *h = r.bottom - r.top;
                return S_OK;
            }
            AccessFacts f;
            const HRESULT hr = FactsOf(*c, child, f);
            if (hr != S_OK) return hr;
            RECT r = f.area;
            // Areas are kept in client coordinates, and the rectangle is mapped as two points.
            // With the client origin at (300, 200), an area from (10, 20) to (60, 50) is reported
            // at (310, 220), 50 wide and 30 high.
            MapWindowPoints(hwnd_, HWND_DESKTOP, reinterpret_cast<POINT*>(&r), 2);
            *x = r.left, *y = r.top, *w = r.right - r.left, *h = r.bottom - r.top;
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* out) override {
        if (!out) return E_POINTER;
        VariantInit(out);
        return Guarded([&] {
            const Control* c = Target();
            if (!c) return CO_E_OBJNOTCONNECTED;
            if (start.vt != VT_I4 || start.lVal < 0 || start.lVal > ChildCount(*c)) return E_INVALIDARG;
            const long count = ChildCount(*c);
            long to = 0;
            switch (direction) {
                case NAVDIR_FIRSTCHILD: case NAVDIR_LASTCHILD:
                    // First and last child can be asked only of the control itself, since its
                    // items and numbered windows have no children here.
                    if (start.lVal != CHILDID_SELF) return E_INVALIDARG;
                    to = direction == NAVDIR_FIRSTCHILD ? 1 : count;
                    break;
                case NAVDIR_NEXT: case NAVDIR_PREVIOUS:
                    // Windows are stacked with the last built on top, so the next one in building
                    // order is the previous one in stacking order. Swapping the two constants
                    // would reverse the reading order.
                    if (start.lVal == CHILDID_SELF) {
                        // The sibling windows, in the order the form built them.
                        const HWND sibling = ::GetWindow(hwnd_, direction == NAVDIR_NEXT ? GW_HWNDPREV : GW_HWNDNEXT);
                        return SetDispatch(out, ClientObjectOf(sibling));
                    }
                    // Ids run on from items to windows: with 2 items and 1 window, next from 2
                    // gives 3, the window.
                    to = start.lVal + (direction == NAVDIR_NEXT ? 1 : -1);
                    break;
                // The spatial directions, such as up and left, are not answered.
                default: return S_FALSE;
            }
            // Also covers a control without children: first asks for 1 and last for 0, and both
            // fall outside.
            if (to < 1 || to > count) return S_FALSE;
            if (const HWND window = WindowOfChild(*c, to)) return SetDispatch(out, ClientObjectOf(window));
            SetChildId(out, to);
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* out) override {
        if (!out) return E_POINTER;
        VariantInit(out);
        return Guarded([&] {
            const Control* c = Target();
            if (!c) return CO_E_OBJNOTCONNECTED;
            POINT p{x, y};
            ScreenToClient(hwnd_, &p);
            RECT client{};
            GetClientRect(hwnd_, &client);
            if (!PtInRect(&client, p)) return S_FALSE;
            // Returns this window itself when the point is over no child. Disabled children still
            // count, so a reader can find them.
            const HWND under = ChildWindowFromPointEx(hwnd_, p, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
            if (under && under != hwnd_) return SetDispatch(out, ClientObjectOf(under));
            // Items painted later lie on top.
            for (long i = c->AccessItemCount(); i >= 1; --i) {
                AccessFacts f;
                if (c->Describe(i, f) && !(f.state & STATE_SYSTEM_INVISIBLE) && PtInRect(&f.area, p)) {
                    SetChildId(out, i);
                    return S_OK;
                }
            }
            // Inside the client area but over no item, the point belongs to the control.
            SetChildId(out, CHILDID_SELF);
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        return Guarded([&] {
            Control* c = Target();
            if (!c) return CO_E_OBJNOTCONNECTED;
            if (child.vt != VT_I4 || child.lVal < 0 || child.lVal > c->AccessItemCount()) return E_INVALIDARG;
            // False from the control means that it has no action for this child.
            return c->DoDefaultAction(child.lVal) ? S_OK : DISP_E_MEMBERNOTFOUND;
        });
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return DISP_E_MEMBERNOTFOUND; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return DISP_E_MEMBERNOTFOUND; }

private:
    // Private, so that the object can only end through Release.
    ~WidgetAccessible() = default;

    // Null means the window is gone or has no control. Callers must check on each call and not
    // keep the pointer, as the control may go between two calls.
    Control* Target() const { return IsWindow(hwnd_) ? Control::FromHwnd(hwnd_) : nullptr; }

    // The child windows in the order the form built them (the last built lies on top).
    std::vector<HWND> ChildWindows() const {
        std::vector<HWND> out;
        // The walk goes from the top of the stack downwards, hence the reversal below. Hidden
        // windows are included, so showing or hiding one does not shift the ids.
        for (HWND h = ::GetWindow(hwnd_, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) out.push_back(h);
        return {out.rbegin(), out.rend()};
    }
    long ChildCount(const Control& c) const { return c.AccessItemCount() + static_cast<long>(ChildWindows().size()); }
    // Children 1..n: the windowless items first, then the child windows.
    HWND WindowOfChild(const Control& c, long id) const {
        // With 2 items, id 4 gives index 1, the second window built; id 2 gives -1, an item.
        const long index = id - 1 - c.AccessItemCount();
        if (index < 0) return nullptr;
        const std::vector<HWND> windows = ChildWindows();
        return index < static_cast<long>(windows.size()) ? windows[static_cast<std::size_t>(index)] : nullptr;
    }
    // Null covers the control, its items and malformed ids alike; FactsOf, which the callers try
    // next, sorts out the malformed ones.
    HWND WindowChild(const Control& c, const VARIANT& child) const {
        return child.vt == VT_I4 && child.lVal > 0 ? WindowOfChild(c, child.lVal) : nullptr;
    }
    HRESULT FactsOf(const Control& c, const VARIANT& child, AccessFacts& f) const {
        // Window ids fail here as well, so callers have to deal with child windows first.
        if (child.vt != VT_I4 || child.lVal < 0 || child.lVal > c.AccessItemCount()) return E_INVALIDARG;
        return c.Describe(child.lVal, f) ? S_OK : E_INVALIDARG;
    }

    // A property of the control or an item; a child window answers for itself.
    template <typename Out, typename Read>
    HRESULT Property(VARIANT child, Out* out, HRESULT (STDMETHODCALLTYPE IAccessible::*forward)(VARIANT, Out*),
                     Read read) {
        return Guarded([&]() -> HRESULT {
            const Control* c = Target();
            if (!c) return CO_E_OBJNOTCONNECTED;
            if (const HWND window = WindowChild(*c, child)) {
                const ComPtr<IDispatch> object = ClientObjectOf(window);
                const auto acc = object.template query<IAccessible>(__uuidof(IAccessible));
                if (!acc) return E_FAIL;
                VARIANT self;
                // The id means something only to the parent. The child's object is asked about
                // itself, so the number is replaced by CHILDID_SELF.
                SetChildId(&self, CHILDID_SELF);
                return (acc.get()->*forward)(self, out);
            }
            AccessFacts f;
            const HRESULT hr = FactsOf(*c, child, f);
            return hr == S_OK ? read(f) : hr;
        });
    }
    HRESULT Text(VARIANT child, BSTR* out, HRESULT (STDMETHODCALLTYPE IAccessible::*forward)(VARIANT, BSTR*),
                 std::wstring AccessFacts::*field) {
        if (!out) return E_POINTER;
        *out = nullptr;
        return Property(child, out, forward, [&](const AccessFacts& f) { return SetText(out, f.*field); });
    }
    HRESULT Number(VARIANT child, VARIANT* out, HRESULT (STDMETHODCALLTYPE IAccessible::*forward)(VARIANT, VARIANT*),
                   long AccessFacts::*field) {
        if (!out) return E_POINTER;
        VariantInit(out);
        return Property(child, out, forward, [&](const AccessFacts& f) {
            SetChildId(out, f.*field);
            return S_OK;
        });
    }

    // Starts at 1 for the creator, which AccessibleObjectFor gives up with its Release.
    LONG refs_ = 1;
    HWND hwnd_;
};

}  // namespace

// lround takes halves away from zero and leaves no negative zero: 12.5 and -0.4 read "x = 13, y =
// 0".
std::wstring PositionText(double x, double y) {
    return L"x = " + std::to_wstring(std::lround(x)) + L", y = " + std::to_wstring(std::lround(y));
}

LRESULT AccessibleObjectFor(HWND hwnd, WPARAM wp, LPARAM lp) {
    // Object ids are negative 32-bit numbers. Narrowing before the comparison makes it hold
    // whether the 64-bit parameter arrived sign-extended or zero-extended.
    if (static_cast<LONG>(static_cast<DWORD>(lp)) != OBJID_CLIENT) return 0;
    auto* object = new (std::nothrow) WidgetAccessible(hwnd);
    if (!object) return 0;
    const LRESULT result = LresultFromObject(__uuidof(IAccessible), wp, static_cast<IAccessible*>(object));
    // LresultFromObject takes the reference it needs, so ours is dropped on success and failure
    // alike; after a failure this frees the object.
    object->Release();
    // A failure comes back as a negative HRESULT, and 0 tells the system that there is no object.
    return result > 0 ? result : 0;
}

void NotifyAccess(HWND hwnd, DWORD event, long child) {
    if (hwnd) NotifyWinEvent(event, hwnd, OBJID_CLIENT, child);
}

// ---- What the controls tell ----

bool Control::Describe(long child, AccessFacts& f) const {
    // A plain control has no items; Container handles those itself and passes only CHILDID_SELF on
    // to here.
    if (child != CHILDID_SELF) return false;
    f.role = access.role ? access.role : AccessRole();
    // A fixed name wins over the caption of another control, and that over the control's own. If
    // the named control is not found on the form, the control's own name is used.
    if (access.name) f.name = access.name;
    else if (const Control* from = FormChild(*this, access.nameFrom)) f.name = from->Caption();
    else f.name = AccessName();
    if (const Control* from = FormChild(*this, access.valueFrom)) f.value = from->Caption();
    else f.value = AccessValue();
    if (access.description) f.description = access.description;
    // Without a window, area and state stay as they came in.
    if (hwnd_) {
        GetClientRect(hwnd_, &f.area);
        const LONG style = GetWindowLongW(hwnd_, GWL_STYLE);
        // Takes hidden ancestors into account, while the disabled check below reads only this
        // window's own style.
        if (!IsWindowVisible(hwnd_)) f.state |= STATE_SYSTEM_INVISIBLE;
        if (style & WS_DISABLED) f.state |= STATE_SYSTEM_UNAVAILABLE;
        if (style & WS_TABSTOP) f.state |= STATE_SYSTEM_FOCUSABLE;
        if (GetFocus() == hwnd_) f.state |= STATE_SYSTEM_FOCUSED | STATE_SYSTEM_FOCUSABLE;
    }
    // Runs last, so it can override everything filled in above.
    if (describe) describe(f);
    return true;
}

namespace {
// A windowless picture is named by its table row, else by its tool tip.
std::wstring ShapeName(const Shape& s) { return s.access.name ? s.access.name : s.ToolTip(); }
}  // namespace

bool Control::TakeFocus(long child) {
    AccessFacts f;
    // Describing first rejects unknown ids, and the state decides whether the child can take focus
    // at all.
    if (!hwnd_ || !Describe(child, f) || !(f.state & STATE_SYSTEM_FOCUSABLE)) return false;
    if (Form* form = FormOf(hwnd_)) {
        // Through the focus order's one place, as a key moves it.
        const auto* container = dynamic_cast<const Container*>(this);
        const auto order = form->FocusOrder();
        for (std::size_t i = 0; i < order.size(); ++i) {
            const FocusStop& stop = order[i];
            // Turns a stop into a child id so the two can be compared. An item of something other
            // than a container gets -1, which no described child has.
            const long id = stop.item < 0 ? CHILDID_SELF : container ? container->AccessIdOfItem(stop.item) : -1;
            if (stop.widget != name_ || id != child) continue;
            form->FocusStopAt(i);
            // Focus can be refused, so the answer comes from where it actually is.
            return GetFocus() == hwnd_;
        }
    }
    // An item that is no stop of the form has no window to receive focus; the control itself can
    // still be given it directly.
    if (child != CHILDID_SELF) return false;
    SetFocus(hwnd_);
    return GetFocus() == hwnd_;
}

// Shapes without a name are left out and take no id, so naming one more shape shifts the ids of
// everything after it. The list is rebuilt on each call.
std::vector<const Shape*> Container::NamedShapes() const {
    std::vector<const Shape*> out;
    for (const Shape* s : shapes_)
        if (!ShapeName(*s).empty()) out.push_back(s);
    return out;
}

// The reverse of Describe's arithmetic: after 3 named shapes, index 0 is id 4, and there 4 - 1 - 3
// leads back to 0.
long Container::AccessIdOfItem(int index) const { return static_cast<long>(NamedShapes().size()) + index + 1; }

long Container::AccessItemCount() const {
    return static_cast<long>(NamedShapes().size() + (accessItems ? accessItems().size() : 0));
}

bool Container::Describe(long child, AccessFacts& f) const {
    if (child == CHILDID_SELF) return Control::Describe(child, f);
    if (child < 0) return false;
    const std::vector<const Shape*> shapes = NamedShapes();
    auto index = static_cast<std::size_t>(child - 1);
    if (index < shapes.size()) {
        const Shape& s = *shapes[index];
        f.role = ROLE_SYSTEM_GRAPHIC;
        f.name = ShapeName(s);
        f.area = s.Area();
        // A hidden shape keeps its id and is only marked invisible, which hit testing uses to pass
        // over it.
        f.state = STATE_SYSTEM_READONLY | (s.Visible() ? 0 : STATE_SYSTEM_INVISIBLE);
        return true;
    }
    index -= shapes.size();
    if (!accessItems) return false;
    std::vector<AccessFacts> items = accessItems();
    // The supplier is asked afresh each time, so a reader may hold an id from a longer list.
    if (index >= items.size()) return false;
    // Replaces the facts as a whole; moving is fine because the vector is our own copy.
    f = std::move(items[index]);
    return true;
}

}  // namespace sim::win
