// The VRML control stand-in's control object: containment, its view window, and the
// dispatch interface by DISPID over a World.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include <owners/win.h>

#include "standin.h"

#include <new>

namespace vrmlstandin {

// --- shared helpers ---------------------------------------------------------------------------

std::wstring widen(const std::string& utf8) {
    // An empty string has to leave here, because MultiByteToWideChar treats a source length of
    // zero as an error.
    if (utf8.empty()) return {};
    // The first call only measures and the second fills. The explicit byte count keeps a
    // terminator out of n and carries embedded zero characters across.
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// The reverse of widen. Null text or zero length gives an empty string, so the conversion never
// sees a zero length.
std::string narrow(const wchar_t* text, std::size_t length) {
    if (!text || !length) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), n, nullptr, nullptr);
    return out;
}

// Looks the module up by the address of this very function, so the result is the module that holds
// this code even when another program loaded it. The lookup takes no module reference, so nobody
// has to release one, and it runs once.
HINSTANCE moduleHandle() {
    static HINSTANCE m = [] {
        HMODULE h = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&moduleHandle), &h);
        return h;
    }();
    return m;
}

// The one State shared by all controls in the process, built on first use. Its lock guards the
// log, the violations and the list of worlds.
State& state() {
    static State s;
    return s;
}

namespace {
// Keeps a log record on one line with a fixed number of columns: an argument "a\tb\nc" is written
// as "a b c".
std::wstring oneLine(std::wstring text) {
    for (wchar_t& c : text) {
        if (c == L'\n' || c == L'\t' || c == L'\r') c = L' ';
    }
    return text;
}
}  // namespace

// Appends one record: control number, calling thread, what happened and the arguments, parted by
// tabs. Only args is flattened, so what must not hold tabs or line breaks. It takes the State lock
// itself; callers here first let go of their own hold on it.
void logLine(int control, const std::wstring& what, const std::wstring& args) {
    State& s = state();
    std::lock_guard g(s.mu);
    s.log += std::to_wstring(control) + L"\t" + std::to_wstring(GetCurrentThreadId()) + L"\t" + what + L"\t" +
             oneLine(args) + L"\n";
}

// Records a broken rule and returns normally. It does not stop the offending call, so the caller
// decides whether to go on.
void violation(const std::wstring& text) {
    State& s = state();
    std::lock_guard g(s.mu);
    s.violations += oneLine(text) + L"\n";
}

// Gives a value its text form for the log. Types without a case of their own appear as their
// number, for example "vt 5" for a VT_R8.
std::wstring describe(const VARIANT& v) {
    switch (v.vt) {
    // A null BSTR counts as an empty string, so it is logged as a pair of quotes. The length comes
    // from SysStringLen, not from a search for a terminator.
    case VT_BSTR: return L"\"" + std::wstring(v.bstrVal ? v.bstrVal : L"", v.bstrVal ? SysStringLen(v.bstrVal) : 0) + L"\"";
    case VT_BOOL: return v.boolVal ? L"true" : L"false";
    case VT_I2: return std::to_wstring(v.iVal);
    case VT_I4: return std::to_wstring(v.lVal);
    case VT_R4: {
        wchar_t buf[32];
        swprintf(buf, 32, L"%g", static_cast<double>(v.fltVal));
        return buf;
    }
    case VT_DISPATCH: return v.pdispVal ? L"node" : L"null";
    case VT_EMPTY: return L"";
    default: return L"vt " + std::to_wstring(v.vt);
    }
}

// --- the world --------------------------------------------------------------------------------

void World::call(const std::wstring& what, const std::wstring& args, bool anyThread) {
    logLine(number, what, args);
    // The log line is written first, so a call from the wrong thread still shows up there.
    // anyThread exempts a call from the check unless strict is set, in which case calls from any
    // other thread count as violations. The call itself goes ahead either way.
    if ((!anyThread || state().strict.load()) && GetCurrentThreadId() != homeThread) {
        violation(L"control " + std::to_wstring(number) + L": " + what + L" on thread " +
                  std::to_wstring(GetCurrentThreadId()) + L", not on its own thread " + std::to_wstring(homeThread));
    }
}

// Stores a field value, stamps the time and tells the observers of that field. It takes the
// world's lock itself, so callers such as DISPID 70 must have left their own locked block first.
void World::setValue(const vrmlscene::NodePtr& node, const std::string& storage, vrmlscene::Value value) {
    // Holds what one callback needs, so that the notification loop does not have to read advises
    // after the lock is gone.
    struct Call {
        owners::ComPtr<IDispatch> eventOut;
        owners::ComPtr<IUnknown> observer;
        owners::ComPtr<IDispatch> userData;
    };
    std::vector<Call> calls;
    double stamp;
    {
        std::lock_guard g(mu);
        node->values[storage] = std::move(value);
        // Milliseconds since system start turned into seconds: a tick count of 12500 gives 12.5.
        // The world and every observer of this change get the same stamp.
        timeStamp = stamp = static_cast<double>(GetTickCount64()) / 1000.0;
        for (const Advise& a : advises) {
            // Both the node and the storage name must match, so an observer of another field on
            // the same node is not called.
            if (a.node == node && a.storage == storage) calls.push_back({owners::ComPtr<IDispatch>(a.eventOut), a.observer, a.userData});
        }
    }
    repaint();
    // Observers are told outside the lock: they may read the field at once.
    for (const Call& c : calls) {
        logLine(number, L"observer", widen(node->def + "." + storage));
        // The cast does no QueryInterface, so the stored observer pointer must already point to an
        // IEventOutObserver. The callback runs on the thread that called setValue.
        reinterpret_cast<eai::IEventOutObserver*>(c.observer.get())->callback(c.eventOut.get(), stamp, c.userData.get());
    }
}

// Turns a file: address into a path, reads and parses the file, then swaps the result in. An
// address without that prefix is used as a path unchanged, with no percent decoding.
void World::load(const std::string& address) {
    std::string path = address;
    if (path.rfind("file:", 0) == 0) {
        path.erase(0, 5);
        while (path.rfind("//", 0) == 0) path.erase(0, 1);
        if (path.size() > 2 && path[0] == '/' && path[2] == ':') path.erase(0, 1);  // /C:/...
        std::string decoded;
        for (std::size_t i = 0; i < path.size(); ++i) {
            // A percent sign is decoded only when two more characters follow. In "a%4" the sign
            // stands at index 1, 1 + 2 is not below the size 3, and the text is copied as it is.
            if (path[i] == '%' && i + 2 < path.size()) {
                decoded += static_cast<char>(std::stoi(path.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                decoded += path[i];
            }
        }
        path = decoded;
    }
    // This message stands for a file that could not be opened or fully read; parseScene gets the
    // same string to report its own errors.
    std::string text, error = "cannot be read";
    owners::UniqueFile file(CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    bool read = false;
    if (file) {
        LARGE_INTEGER size{};
        GetFileSizeEx(file.get(), &size);
        text.resize(static_cast<std::size_t>(size.QuadPart));
        DWORD got = 0;
        // An empty file counts as read without calling ReadFile. Otherwise a short read is a
        // failure, so a partly read scene never reaches the parser.
        read = text.empty() || (ReadFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &got, nullptr) &&
                                got == text.size());
    }
    // Parsing fills a separate scene outside the lock, so other threads are not held up and never
    // see a half-built scene.
    vrmlscene::Scene fresh;
    bool ok = read && vrmlscene::parseScene(text, fresh, error);
    {
        std::lock_guard g(mu);
        // A failed load leaves an empty scene instead of the previous one. The address is stored
        // in both cases, so DISPID 21 reports the last address asked for.
        scene = ok ? std::move(fresh) : vrmlscene::Scene{};
        url = address;
    }
    logLine(number, L"load", ok ? L"ok" : widen(error));
    repaint();
}

void World::repaint() {
    // Only marks the window as out of date; viewProc paints it at a later WM_PAINT. Without a
    // window there is nothing to do. No erase is asked for because the picture covers the whole
    // client area.
    if (HWND w = window.load()) InvalidateRect(w, nullptr, FALSE);
}

namespace {

// --- the dispatch interface -------------------------------------------------------------------

struct Member {
    DISPID id;
    bool property;
    VARTYPE type;  // property value or method result (VT_EMPTY: none)
    // Types in declared order, to which Invoke converts the arguments. It is empty for properties,
    // where the single argument of a put is converted to type instead.
    std::vector<VARTYPE> params;
    bool anyThread;  // gets (properties) or calls (methods) the bridge makes on Java threads
};

// The list of everything Invoke accepts. It settles argument count, conversions and the thread
// rule, while behave supplies the effect. A new method thus needs a row here, and a case in behave
// if it returns a value or does more than get logged.
const std::vector<Member>& members() {
    static const std::vector<Member> table = {
        {1, true, VT_BSTR, {}, false},   {2, true, VT_BSTR, {}, false},  {3, true, VT_BSTR, {}, false},
        {7, true, VT_BSTR, {}, false},   {8, true, VT_BSTR, {}, false},  {9, true, VT_BSTR, {}, false},
        {5, true, VT_R4, {}, false},     {11, true, VT_R4, {}, false},   {12, true, VT_R4, {}, false},
        {13, true, VT_R4, {}, false},    {14, true, VT_BOOL, {}, false}, {4, true, VT_I2, {}, true},
        {6, true, VT_BOOL, {}, true},    {10, true, VT_BOOL, {}, true},
        {15, false, VT_EMPTY, {}, false}, {16, false, VT_EMPTY, {}, false}, {33, false, VT_EMPTY, {}, false},
        {34, false, VT_EMPTY, {}, false}, {62, false, VT_EMPTY, {VT_BOOL}, false},
        {63, false, VT_BOOL, {}, true},   {36, false, VT_BOOL, {}, true},
        {17, false, VT_BSTR, {}, false},  {18, false, VT_BSTR, {}, false}, {21, false, VT_BSTR, {}, false},
        {68, false, VT_BSTR, {}, false},
        {24, false, VT_EMPTY, {VT_BSTR}, false}, {67, false, VT_EMPTY, {VT_BSTR}, false},
        {53, false, VT_EMPTY, {VT_BSTR}, false}, {56, false, VT_EMPTY, {VT_BSTR}, false},
        {43, false, VT_EMPTY, {VT_BSTR}, false},
        {19, false, VT_R4, {}, true},     {20, false, VT_R4, {}, true},
        {23, false, VT_EMPTY, {VT_BSTR, VT_BSTR}, false},
        {27, false, VT_DISPATCH, {VT_BSTR}, false}, {30, false, VT_DISPATCH, {VT_BSTR}, false},
        {31, false, VT_EMPTY, {VT_DISPATCH}, false},
        {35, false, VT_I4, {VT_I4}, true},
        {42, false, VT_BOOL, {VT_BSTR}, true},
        {44, false, VT_BOOL, {VT_BOOL}, false},
        {50, false, VT_I4, {}, false},
        {51, false, VT_EMPTY, {VT_I4}, false},
        {70, false, VT_BOOL, {VT_BSTR, VT_BSTR, VT_BSTR}, true},
        {71, false, VT_BSTR, {VT_BSTR, VT_BSTR}, true},
    };
    return table;
}

// Returns null for an unknown DISPID. The pointer stays valid because the table is a static that
// does not change.
const Member* member(DISPID id) {
    for (const Member& m : members()) {
        if (m.id == id) return &m;
    }
    return nullptr;
}

// Overwrites the variant without clearing it, so it must not own anything yet. The new string
// belongs to whoever owns the variant.
void setBstr(VARIANT* v, const std::wstring& text) {
    v->vt = VT_BSTR;
    v->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

// Reads the string member without looking at the type tag. It relies on Invoke having converted
// the argument to VT_BSTR.
std::string textArg(const owners::Variant& v) { return narrow(v->bstrVal); }

// Replaces an existing file. True means that every byte was written; the file cannot be opened by
// others while the write is going on.
bool writeFile(const std::wstring& path, const std::string& text) {
    owners::UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    return file && WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

// --- the view window ---------------------------------------------------------------------------

constexpr UINT kRunMessage = WM_APP + 7;

// Needs at least three components, since at throws on a shorter vector. Each one is clamped to
// 0..1, scaled and rounded: 0.8 gives 204, and 1.5 gives 255.
COLORREF colourOf(const std::vector<float>& rgb) {
    auto c = [&](std::size_t i) { return static_cast<BYTE>(std::lround(std::clamp(rgb.at(i), 0.0f, 1.0f) * 255.0f)); };
    return RGB(c(0), c(1), c(2));
}

// Fills four quarters, of which only the lower right one varies with the scene. For a width of 101
// the left half gets 50 pixels and the right one 51. FillRect leaves out the right and bottom
// edges, so the quarters meet without overlapping.
void paintPicture(HDC dc, const RECT& r, COLORREF bottomRight) {
    int w = r.right - r.left, h = r.bottom - r.top;
    int midX = r.left + w / 2, midY = r.top + h / 2;
    const std::pair<RECT, COLORREF> parts[] = {
        {{r.left, r.top, midX, midY}, kTopLeft},
        {{midX, r.top, r.right, midY}, kTopRight},
        {{r.left, midY, midX, r.bottom}, kBottomLeft},
        {{midX, midY, r.right, r.bottom}, bottomRight},
    };
    for (const auto& [rect, colour] : parts) {
        owners::UniqueBrush brush(CreateSolidBrush(colour));
        FillRect(dc, &rect, brush.get());
    }
}

class ControlObject;
// Declared ahead because the window class needs its address, while its body needs the complete
// ControlObject.
LRESULT CALLBACK viewProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// The static makes the registration run once, however many controls are activated. If it fails,
// that shows up in activate, where the window cannot be created.
void registerViewClass() {
    static bool done = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &viewProc;
        wc.hInstance = moduleHandle();
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpszClassName = kViewClass;
        return RegisterClassW(&wc) != 0;
    }();
    (void)done;
}

// --- the control object ------------------------------------------------------------------------

class ControlObject final : public IDispatch,
                      public IOleObject,
                      public IOleInPlaceObject,
                      public IOleInPlaceActiveObject,
                      public IOleControl,
                      public IPersistStreamInit,
                      public IViewObject2 {
public:
    // The creating thread becomes the home thread against which later calls are checked. The world
    // is also kept in the State list, so it outlives the control.
    ControlObject() : world_(std::make_shared<World>()) {
        State& s = state();
        world_->homeThread = GetCurrentThreadId();
        std::string initial;
        {
            std::lock_guard g(s.mu);
            s.worlds.push_back(world_);
            s.alive.push_back(1);
            // The number is the position in the list counted from one: the first control gets 1
            // and uses alive[0]. Entries must therefore not be removed from worlds or alive, or
            // the numbers would no longer fit.
            world_->number = static_cast<int>(s.worlds.size());
            // Copied under the lock and parsed after it, which also leaves violation free to take
            // the State lock.
            initial = s.initialWorld;
        }
        std::string error;
        // An initial world that does not parse is recorded as a violation, but the control is
        // still created.
        if (!initial.empty() && !vrmlscene::parseScene(initial, world_->scene, error)) {
            violation(L"the initial world does not read: " + widen(error));
        }
        ++s.objects;
        logLine(world_->number, L"create", L"");
    }
    ~ControlObject() {
        // Taking the handle out first makes windowGone find nothing. Clearing the user data then
        // stops viewProc from reaching an object that is being destroyed.
        if (HWND w = world_->window.exchange(nullptr)) {
            SetWindowLongPtrW(w, GWLP_USERDATA, 0);
            if (GetCurrentThreadId() == world_->homeThread) {
                DestroyWindow(w);
            } else {
                // DestroyWindow works only on the thread that created the window. From elsewhere
                // the window is asked to close, and DefWindowProcW destroys it on its own thread.
                PostMessageW(w, WM_CLOSE, 0, 0);
            }
        }
        State& s = state();
        {
            std::lock_guard g(s.mu);
            // Only the flag is cleared; the world stays in the list, so the numbers of the other
            // controls do not shift.
            s.alive[static_cast<std::size_t>(world_->number - 1)] = 0;
        }
        logLine(world_->number, L"destroy", L"");
        --s.objects;
    }

    const std::shared_ptr<World>& world() const { return world_; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Each base has its own pointer value, hence the explicit casts. IUnknown must give the
        // same pointer on every request, so it always goes through IDispatch. IOleWindow is a base
        // of two of the interfaces and is answered through IOleInPlaceObject.
        if (riid == IID_IUnknown || riid == IID_IDispatch) {
            *out = static_cast<IDispatch*>(this);
        } else if (riid == IID_IOleObject) {
            *out = static_cast<IOleObject*>(this);
        } else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceObject) {
            *out = static_cast<IOleInPlaceObject*>(this);
        } else if (riid == IID_IOleInPlaceActiveObject) {
            *out = static_cast<IOleInPlaceActiveObject*>(this);
        } else if (riid == IID_IOleControl) {
            *out = static_cast<IOleControl*>(this);
        } else if (riid == IID_IPersistStreamInit || riid == IID_IPersist) {
            *out = static_cast<IPersistStreamInit*>(this);
        } else if (riid == IID_IViewObject || riid == IID_IViewObject2) {
            *out = static_cast<IViewObject2*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because refs_ no longer exists once the object has deleted
        // itself.
        long left = --refs_;
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (count) *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        // Names are not resolved, so callers have to know the DISPIDs.
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO*, UINT* argError) override;

    // IOleObject
    HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* site) override {
        check(L"SetClientSite");
        site_ = owners::ComPtr<IOleClientSite>(site);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** site) override {
        if (!site) return E_POINTER;
        *site = site_.get();
        // The caller receives a reference of its own and must release it. With no site set, the
        // result is null and still S_OK.
        if (*site) (*site)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Close(DWORD) override {
        check(L"Close");
        InPlaceDeactivate();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** m) override {
        if (m) *m = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD, IDataObject** d) override {
        if (d) *d = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND parent, LPCRECT rect) override {
        check(L"DoVerb");
        switch (verb) {
        case OLEIVERB_PRIMARY: case OLEIVERB_SHOW: case OLEIVERB_INPLACEACTIVATE: case OLEIVERB_UIACTIVATE:
            // All four verbs lead to the same activation. A site passed with the verb is preferred
            // over the one from SetClientSite.
            return activate(site ? site : site_.get(), parent, rect);
        case OLEIVERB_HIDE:
            // Hiding keeps the window and its in-place site, so a later show verb only has to make
            // it visible again.
            if (HWND w = world_->window.load()) ShowWindow(w, SW_HIDE);
            return S_OK;
        default: return OLEOBJ_S_INVALIDVERB;
        }
    }
    HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB** e) override {
        if (e) *e = nullptr;
        return OLEOBJ_E_NOVERBS;
    }
    HRESULT STDMETHODCALLTYPE Update() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE IsUpToDate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* id) override {
        if (!id) return E_POINTER;
        *id = kClsid;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetUserType(DWORD, LPOLESTR* name) override {
        if (name) *name = nullptr;
        return OLE_S_USEREG;
    }
    HRESULT STDMETHODCALLTYPE SetExtent(DWORD, SIZEL* size) override {
        if (!size) return E_POINTER;
        extent_ = *size;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetExtent(DWORD, SIZEL* size) override {
        if (!size) return E_POINTER;
        *size = extent_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Advise(IAdviseSink*, DWORD* cookie) override {
        // The sink is not kept and gets no notifications. The fixed cookie is enough because
        // Unadvise accepts any value.
        if (cookie) *cookie = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA** e) override {
        if (e) *e = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD, DWORD* status) override {
        if (!status) return E_POINTER;
        *status = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INSIDEOUT |
                  OLEMISC_SETCLIENTSITEFIRST | OLEMISC_CANTLINKINSIDE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

    // IOleWindow, IOleInPlaceObject, IOleInPlaceActiveObject
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* w) override {
        if (!w) return E_POINTER;
        *w = world_->window.load();
        return *w ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    // May be called repeatedly or without a window; each half acts only if there is something left
    // to undo. Close relies on this.
    HRESULT STDMETHODCALLTYPE InPlaceDeactivate() override {
        check(L"InPlaceDeactivate");
        // The handle is taken out before DestroyWindow, which sends WM_DESTROY at once. Together
        // with the cleared user data this keeps windowGone from logging a second "deactivate".
        if (HWND w = world_->window.exchange(nullptr)) {
            SetWindowLongPtrW(w, GWLP_USERDATA, 0);
            DestroyWindow(w);
            logLine(world_->number, L"deactivate", L"");
        }
        // The member is emptied before the site is called, so a site that calls back into
        // InPlaceDeactivate is not notified twice.
        if (auto site = std::exchange(inPlaceSite_, {})) site->OnInPlaceDeactivate();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE UIDeactivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetObjectRects(LPCRECT pos, LPCRECT) override {
        check(L"SetObjectRects");
        if (!pos) return E_POINTER;
        // Only the position is used; the clipping rectangle is ignored.
        if (HWND w = world_->window.load()) MoveWindow(w, pos->left, pos->top, pos->right - pos->left, pos->bottom - pos->top, TRUE);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReactivateAndUndo() override { return E_NOTIMPL; }
    // S_FALSE says that the key was not handled, so the container carries on with it.
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDocWindowActivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }

    // IOleControl
    HRESULT STDMETHODCALLTYPE GetControlInfo(CONTROLINFO*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnMnemonic(MSG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnAmbientPropertyChange(DISPID) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE FreezeEvents(BOOL) override { return S_OK; }

    // IPersistStreamInit
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* id) override { return GetUserClassID(id); }
    HRESULT STDMETHODCALLTYPE IsDirty() override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE Load(LPSTREAM) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Save(LPSTREAM, BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override {
        if (size) size->QuadPart = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE InitNew() override { return S_OK; }

    // IViewObject2
    HRESULT STDMETHODCALLTYPE Draw(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc, LPCRECTL bounds, LPCRECTL,
                                   BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) override {
        check(L"Draw");
        if (!dc || !bounds) return E_INVALIDARG;
        RECT r{bounds->left, bounds->top, bounds->right, bounds->bottom};
        // Draws the same picture as the window does, so a control without a window can be rendered
        // too.
        paintPicture(dc, r, bottomRight());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** set) override {
        if (set) *set = nullptr;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Freeze(DWORD, LONG, void*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unfreeze(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetAdvise(DWORD, DWORD, IAdviseSink*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetAdvise(DWORD*, DWORD*, IAdviseSink** sink) override {
        if (sink) *sink = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) override {
        (void)aspect;
        if (!size) return E_POINTER;
        *size = extent_;
        return S_OK;
    }

    // The view window.
    COLORREF bottomRight() {
        std::lock_guard g(world_->mu);
        vrmlscene::NodePtr material = world_->scene.firstOfType("Material");
        return material ? colourOf(material->values.at("diffuseColor").floats) : kNoMaterial;
    }
    void windowGone() {
        // Handles a window destroyed from outside, for instance along with its parent. The
        // control's own teardown has already emptied the handle, so nothing is logged here then.
        if (world_->window.exchange(nullptr)) logLine(world_->number, L"deactivate", L"");
    }

private:
    // The thread check for the COM methods that have no DISPID. Unlike World::call it has no
    // exemption and writes no ordinary log line, and the method continues after a violation.
    void check(const wchar_t* what) {
        if (GetCurrentThreadId() != world_->homeThread) {
            violation(L"control " + std::to_wstring(world_->number) + L": " + what + L" on thread " +
                      std::to_wstring(GetCurrentThreadId()) + L", not on its own thread " +
                      std::to_wstring(world_->homeThread));
        }
    }

    HRESULT activate(IOleClientSite* site, HWND parent, LPCRECT given) {
        // Activating a second time only shows the existing window; the parent and rectangle passed
        // in are not looked at.
        if (HWND w = world_->window.load()) {
            ShowWindow(w, SW_SHOW);
            return S_OK;
        }
        RECT pos = given ? *given : RECT{0, 0, 100, 100};
        owners::ComPtr<IOleInPlaceSite> ips;
        if (site) site->QueryInterface(IID_IOleInPlaceSite, ips.putVoid());
        if (ips) {
            if (ips->CanInPlaceActivate() != S_OK) return E_FAIL;
            ips->OnInPlaceActivate();
            // The window of the in-place site takes the place of the parent passed by the caller,
            // which matters only when the site does not support in-place activation.
            ips->GetWindow(&parent);
            owners::ComPtr<IOleInPlaceFrame> frame;
            owners::ComPtr<IOleInPlaceUIWindow> doc;
            RECT p{}, clip{};
            OLEINPLACEFRAMEINFO info{};
            info.cb = sizeof info;
            // The container's rectangle is used only if the caller gave none. Without either, the
            // window is placed at 0, 0 with a size of 100 by 100.
            if (SUCCEEDED(ips->GetWindowContext(frame.put(), doc.put(), &p, &clip, &info)) && !given) pos = p;
        }
        if (!parent) return E_UNEXPECTED;
        registerViewClass();
        HWND w = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, pos.left, pos.top,
                                 pos.right - pos.left, pos.bottom - pos.top, parent, nullptr, moduleHandle(), nullptr);
        if (!w) return E_FAIL;
        // Messages sent during CreateWindowExW arrive before this line, so viewProc has to cope
        // with a null control. The pointer holds no reference, which is why every teardown path
        // must clear it while the window may still exist.
        SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        world_->window = w;
        // Kept so that InPlaceDeactivate can tell the same site that the control is no longer
        // active.
        inPlaceSite_ = ips;
        logLine(world_->number, L"activate", L"");
        return S_OK;
    }

    HRESULT behave(const Member& m, bool put, const std::vector<owners::Variant>& args, VARIANT* out);

    // Starts at one for the creator; createControl gives that reference up.
    std::atomic<long> refs_{1};
    std::shared_ptr<World> world_;
    owners::ComPtr<IOleClientSite> site_;
    owners::ComPtr<IOleInPlaceSite> inPlaceSite_;
    SIZEL extent_{5000, 5000};
    // Only remembered so that the next call of DISPID 35 can return it; no timer is started.
    long timerInterval_ = 0;
};

// Runs a call in fixed steps: look up the member, convert and log the arguments, reject a wrong
// kind, count or type, apply a prepared failure, let behave act, then apply a prepared result.
// behave can therefore rely on the number and types of its arguments.
HRESULT STDMETHODCALLTYPE ControlObject::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                          EXCEPINFO*, UINT* argError) {
    const Member* m = member(id);
    std::wstring where = L"control " + std::to_wstring(world_->number) + L": DISPID " + std::to_wstring(id);
    if (!m) {
        logLine(world_->number, L"call " + std::to_wstring(id), L"");
        violation(where + L" is not a member");
        return DISP_E_MEMBERNOTFOUND;
    }
    // A put wins over a get if both flags are set. With DISPATCH_METHOD and DISPATCH_PROPERTYGET
    // combined, a property is read and a method is called.
    bool put = m->property && (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF));
    bool get = m->property && !put && (flags & DISPATCH_PROPERTYGET);
    bool method = !m->property && (flags & DISPATCH_METHOD);
    std::wstring what = (put ? L"put " : get ? L"get " : L"call ") + std::to_wstring(id);
    UINT count = params ? params->cArgs : 0;
    std::size_t want = put ? 1 : get ? 0 : m->params.size();
    // Arguments in declared order (DISPPARAMS holds them last first), converted.
    std::vector<owners::Variant> args(count);
    std::wstring text;
    HRESULT bad = S_OK;
    for (UINT i = 0; i < count; ++i) {
        // With three arguments, the first declared one is rgvarg[2] and the last is rgvarg[0].
        const VARIANT& src = params->rgvarg[count - 1 - i];
        // Surplus arguments have no declared type. They stay empty and appear as blanks in the
        // log, and the count check below rejects the call.
        VARTYPE to = put ? m->type : i < m->params.size() ? m->params[i] : VARTYPE{VT_EMPTY};
        // Every argument is converted, but only the first failure is kept, with its index in the
        // caller's reversed array. The error is not returned yet, so that the log line still lists
        // all arguments.
        if (to != VT_EMPTY && FAILED(VariantChangeType(args[i].get(), const_cast<VARIANT*>(&src), 0, to)) && SUCCEEDED(bad)) {
            bad = DISP_E_TYPEMISMATCH;
            if (argError) *argError = count - 1 - i;
        }
        text += (i ? L", " : L"") + describe(*args[i].get());
    }
    // Logged before the checks, so rejected calls appear as well. The exemption from the thread
    // check does not extend to puts.
    world_->call(what, text, m->anyThread && !put);
    if (!put && !get && !method) {
        violation(where + L" invoked as a " + (m->property ? L"method" : L"property"));
        return DISP_E_MEMBERNOTFOUND;
    }
    if (count != want) {
        violation(where + L" with " + std::to_wstring(count) + L" arguments instead of " + std::to_wstring(want));
        return DISP_E_BADPARAMCOUNT;
    }
    if (FAILED(bad)) {
        violation(where + L" with an argument that does not convert");
        return bad;
    }
    {
        State& s = state();
        std::lock_guard g(s.mu);
        // A prepared failure replaces the call: behave does not run, the world stays as it was and
        // result is not touched. The special code raises an exception out of Invoke instead, and
        // the guard frees the lock on the way.
        if (auto it = s.failures.find(id); it != s.failures.end()) {
            if (it->second == kThrowFromInvoke) throw std::bad_alloc();
            return it->second;
        }
    }
    owners::Variant out;
    HRESULT hr = behave(*m, put, args, out.get());
    if (FAILED(hr)) return hr;
    // behave has already run, so its effects on the world remain; only the returned value is
    // replaced.
    if (!put && m->type != VT_EMPTY) {
        State& s = state();
        std::lock_guard g(s.mu);
        if (auto it = s.results.find(id); it != s.results.end()) VariantCopy(out.put(), const_cast<VARIANT*>(it->second.get()));
    }
    if (result) {
        // VariantInit does not free what was there, since a caller may pass an uninitialised
        // variant. Ownership of the value then moves to the caller; without a result pointer, out
        // frees it.
        VariantInit(result);
        *result = out.release();
    }
    return S_OK;
}

// Carries out a call that Invoke has already checked. out arrives empty, and cases that leave it
// so return no value.
HRESULT ControlObject::behave(const Member& m, bool put, const std::vector<owners::Variant>& args, VARIANT* out) {
    World& w = *world_;
    if (m.property) {
        if (put) {
            {
                std::lock_guard g(w.mu);
                VariantCopy(w.properties[m.id].put(), const_cast<VARIANT*>(args[0].get()));
            }
            // load takes the world's lock itself, so it has to come after the block that stores
            // the property.
            if (m.id == 1) w.load(textArg(args[0]));
            return S_OK;
        }
        std::lock_guard g(w.mu);
        // A property that was never set is converted from an empty variant, which gives an empty
        // string, zero or false depending on its type.
        auto it = w.properties.find(m.id);
        VARIANT empty;
        VariantInit(&empty);
        return VariantChangeType(out, it != w.properties.end() ? it->second.get() : &empty, 0, m.type);
    }
    switch (m.id) {
    case 17: setBstr(out, L"VrmlStandIn"); break;
    case 18: setBstr(out, L"1.0"); break;
    case 21: {
        std::lock_guard g(w.mu);
        setBstr(out, widen(w.url));
        break;
    }
    case 68: setBstr(out, L""); break;
    case 19: case 20: out->vt = VT_R4; out->fltVal = 0.0f; break;
    case 63: case 36: out->vt = VT_BOOL; out->boolVal = VARIANT_FALSE; break;
    case 50: out->vt = VT_I4; out->lVal = 2; break;
    case 44: out->vt = VT_BOOL; out->boolVal = args[0]->boolVal; break;
    // Returns the previous value: a first call with 50 gives 0, and a following one with 20 gives
    // 50.
    case 35: out->vt = VT_I4; out->lVal = std::exchange(timerInterval_, args[0]->lVal); break;
    case 23: w.load(textArg(args[0])); break;
    case 27: {
        std::lock_guard g(w.mu);
        out->vt = VT_DISPATCH;
        out->pdispVal = newNodeObject(world_, w.scene.find(textArg(args[0])));
        break;
    }
    case 30: {
        std::string error;
        std::vector<vrmlscene::NodePtr> nodes;
        {
            std::lock_guard g(w.mu);
            // Parsing needs the current scene and so runs under the lock. If the text yields
            // several nodes only the first is returned; if it yields none, the caller gets a null
            // object with S_OK and the reason goes to the log.
            nodes = vrmlscene::parseNodes(textArg(args[0]), w.scene, error);
        }
        if (nodes.empty()) logLine(w.number, L"createNode", L"failed: " + widen(error));
        out->vt = VT_DISPATCH;
        out->pdispVal = nodes.empty() ? nullptr : newNodeObject(world_, nodes[0]);
        break;
    }
    case 31: {
        vrmlscene::NodePtr node = nodeOf(args[0]->pdispVal);
        // An object from which nodeOf gets no node is refused before the scene is touched.
        if (!node) return E_INVALIDARG;
        {
            std::lock_guard g(w.mu);
            w.scene.addRoot(node);
        }
        w.repaint();
        break;
    }
    case 42: {
        std::string text;
        {
            std::lock_guard g(w.mu);
            // The text is made under the lock and written to disk after it, so a slow disk does
            // not block other users of the world.
            text = vrmlscene::writeScene(w.scene);
        }
        out->vt = VT_BOOL;
        out->boolVal = writeFile(widen(textArg(args[0])), text) ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    }
    case 70: {
        out->vt = VT_BOOL;
        // Set to false up front, so an unknown node, an unknown eventIn or text that does not
        // parse can simply break out. Those cases report false and not a failed HRESULT.
        out->boolVal = VARIANT_FALSE;
        vrmlscene::NodePtr node;
        std::string storage;
        vrmlscene::Value value;
        {
            std::lock_guard g(w.mu);
            node = w.scene.find(textArg(args[0]));
            const vrmlscene::FieldDecl* d = node ? node->eventIn(textArg(args[1])) : nullptr;
            std::string error;
            if (!d || !vrmlscene::parseValue(textArg(args[2]), d->type, w.scene, value, error)) break;
            // The value is stored under the declaration's storage name, which need not equal the
            // event name that was passed in.
            storage = d->storage;
        }
        // Called outside the locked block, because setValue takes the lock itself and then runs
        // the observers.
        w.setValue(node, storage, std::move(value));
        out->boolVal = VARIANT_TRUE;
        break;
    }
    case 71: {
        std::lock_guard g(w.mu);
        vrmlscene::NodePtr node = w.scene.find(textArg(args[0]));
        const vrmlscene::FieldDecl* d = node ? node->eventOut(textArg(args[1])) : nullptr;
        // An unknown node or eventOut gives an empty string, not an error.
        setBstr(out, d ? widen(vrmlscene::writeValue(node->values.at(d->storage))) : L"");
        break;
    }
    default: break;  // the call itself is all there is (logged)
    }
    return S_OK;
}

LRESULT CALLBACK viewProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Null until activate has stored the pointer and again after teardown, so each use below has
    // to test it.
    auto* control = reinterpret_cast<ControlObject*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
    case WM_PAINT: {
        owners::PaintScope paint(hwnd);
        RECT r;
        GetClientRect(hwnd, &r);
        paintPicture(paint.dc(), r, control ? control->bottomRight() : kNoMaterial);
        return 0;
    }
    // Claims the background as erased. WM_PAINT fills the whole client area, so erasing first
    // would only cause flicker.
    case WM_ERASEBKGND: return 1;
    case WM_KEYDOWN:
    case WM_KEYUP:
        // Key down and key up are logged alike, with the virtual key code as the argument.
        if (control) logLine(control->world()->number, L"key", std::to_wstring(wp));
        return 0;
    case kRunMessage:
        // Carries out a request from runOnControlThread: wp is the function and lp its context. It
        // does not need the control, so it works with a null pointer as well.
        reinterpret_cast<void (*)(void*)>(wp)(reinterpret_cast<void*>(lp));
        return 0;
    case WM_DESTROY:
        if (control) control->windowGone();
        return 0;
    default: return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace

HRESULT createControl(REFIID iid, void** out) {
    // The new object starts with one reference. QueryInterface adds the caller's, and Release
    // drops the first. If the interface is not supported, that Release deletes the object again.
    auto* control = new ControlObject();
    HRESULT hr = control->QueryInterface(iid, out);
    control->Release();
    return hr;
}

// Runs fn on the home thread of the control's window (directly when already there).
bool runOnControlThread(HWND window, DWORD homeThread, void (*fn)(void*), void* context) {
    if (GetCurrentThreadId() == homeThread) {
        fn(context);
        return true;
    }
    DWORD_PTR ignored = 0;
    // Other threads go through the window, whose viewProc runs fn while the sender waits for up to
    // five seconds. The home thread must be handling messages for this to succeed. Without a
    // window the result is false at once.
    return window && SendMessageTimeoutW(window, kRunMessage, reinterpret_cast<WPARAM>(fn),
                                         reinterpret_cast<LPARAM>(context), SMTO_NORMAL, 5000, &ignored) != 0;
}

}  // namespace vrmlstandin
