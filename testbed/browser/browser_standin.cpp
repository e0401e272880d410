// The web-browser control stand-in: enough of the control's container-facing side
// (in-place activation, IWebBrowser2, the DWebBrowserEvents2 connection point) for a
// host to run unchanged, with every request written to a log a test can read.
#include <windows.h>
#include <exdisp.h>
#include <exdispid.h>
#include <ocidl.h>
#include <ole2.h>
#include <olectl.h>

#include <string>
#include <vector>

#include "standin_protocol.h"

namespace {

// Serves CLSID_WebBrowser from an in-process COM server whose factory creates a fake browser
// object. A host gives the object a client site, calls DoVerb to get a child window and then
// navigates through the v-table. Navigation only edits an in-memory history, repaints the address
// as text and raises a status text event on the connected sinks. A test can also send WM_COPYDATA
// to the child window to raise events or follow a link. History, sinks and window belong to the
// object, which deletes itself when its last reference goes.
LONG g_objects = 0;
LONG g_locks = 0;
HINSTANCE g_module = nullptr;

// Converts in two passes: the first call has no buffer and returns the byte count, the second
// fills the string. Lengths are passed explicitly, so no terminator is counted and embedded nulls
// survive. The empty check comes first because WideCharToMultiByte fails on a zero input length.
std::string Utf8(const std::wstring& w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

// Opens, appends and closes for each line, so a reader can see the line as soon as the call that
// caused it returns. Logging is optional: without a usable path or file the line is dropped and
// the caller is not told.
void Log(const std::wstring& line) {
    wchar_t path[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(standin::kLogVariable, path, MAX_PATH);
    // The result is 0 when the variable is not set, and the size needed when the path does not fit
    // the buffer.
    if (n == 0 || n >= MAX_PATH) return;
    // Append access without general write access puts each write at the end of the file, so no
    // seek is needed. The sharing flags let a test read the log while it is open here.
    HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    const std::string text = Utf8(line) + "\n";
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

// Takes the length from the BSTR itself, so embedded nulls are kept; a null BSTR counts as empty
// text.
std::wstring FromBstr(BSTR b) { return b ? std::wstring(b, SysStringLen(b)) : std::wstring(); }

// Sums up how a caller left out the four optional arguments of Navigate: as VT_EMPTY variants, as
// the DISP_E_PARAMNOTFOUND error or as null pointers. A style is named only when all four agree,
// so three empty and one null give "mixed", as does an argument that carries a value.
const wchar_t* DescribeOptionals(VARIANT* const (&args)[4]) {
    int empty = 0, missing = 0, null = 0;
    for (VARIANT* v : args) {
        if (!v) ++null;
        else if (v->vt == VT_EMPTY) ++empty;
        else if (v->vt == VT_ERROR && v->scode == DISP_E_PARAMNOTFOUND) ++missing;
    }
    if (empty == 4) return L"empty";
    if (missing == 4) return L"missing";
    if (null == 4) return L"null";
    return L"mixed";
}

// The interface bases and the connection point share one reference count. site_, inPlaceSite_ and
// the entries of sinks_ are counted references that this object must release. The window holds an
// uncounted pointer back to the object, so it has to be destroyed before the object is.
class StandIn final : public IWebBrowser2,
                      public IOleObject,
                      public IOleInPlaceObject,
                      public IConnectionPointContainer {
public:
    StandIn() : point_(this) { InterlockedIncrement(&g_objects); }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Each of the four bases has its own IUnknown part, so IUnknown is answered through
        // IWebBrowser2 each time. COM compares these pointers to tell whether two interfaces
        // belong to the same object.
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IWebBrowser ||
            iid == IID_IWebBrowserApp || iid == IID_IWebBrowser2)
            *out = static_cast<IWebBrowser2*>(this);
        else if (iid == IID_IOleObject)
            *out = static_cast<IOleObject*>(this);
        else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceObject)
            *out = static_cast<IOleInPlaceObject*>(this);
        else if (iid == IID_IConnectionPointContainer)
            *out = static_cast<IConnectionPointContainer*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG left = InterlockedDecrement(&refs_);
        // The count is returned from the local variable, since refs_ no longer exists after the
        // delete.
        if (left == 0) delete this;
        return left;
    }

    // IDispatch: the stand-in is only driven through its v-table.
    STDMETHODIMP GetTypeInfoCount(UINT* n) override { if (n) *n = 0; return S_OK; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

    // IWebBrowser: the operations a host uses are recorded and acted on.
    STDMETHODIMP GoBack() override { return Step(-1, L"GoBack"); }
    STDMETHODIMP GoForward() override { return Step(+1, L"GoForward"); }
    STDMETHODIMP GoHome() override { return E_NOTIMPL; }
    STDMETHODIMP GoSearch() override { return E_NOTIMPL; }
    // Logs before deciding, so a refused navigation is recorded too. A refused address leaves the
    // history and the window as they were.
    STDMETHODIMP Navigate(BSTR url, VARIANT* flags, VARIANT* frame, VARIANT* post, VARIANT* headers) override {
        VARIANT* const optionals[4] = {flags, frame, post, headers};
        const std::wstring address = FromBstr(url);
        Log(L"Navigate " + address + L" " + DescribeOptionals(optionals));
        // Searching backwards from position 0 can only match at the start, which makes this a
        // prefix test.
        if (address.rfind(standin::kFailingUrlPrefix, 0) == 0) return E_FAIL;
        Open(address);
        return S_OK;
    }
    STDMETHODIMP Refresh() override { Log(L"Refresh"); return S_OK; }
    STDMETHODIMP Refresh2(VARIANT*) override { Log(L"Refresh"); return S_OK; }
    STDMETHODIMP Stop() override { Log(L"Stop"); return S_OK; }
    STDMETHODIMP get_Application(IDispatch** d) override { return NoObject(d); }
    STDMETHODIMP get_Parent(IDispatch** d) override { return NoObject(d); }
    STDMETHODIMP get_Container(IDispatch** d) override { return NoObject(d); }
    STDMETHODIMP get_Document(IDispatch** d) override { return NoObject(d); }
    STDMETHODIMP get_TopLevelContainer(VARIANT_BOOL* b) override { return Bool(b, false); }
    STDMETHODIMP get_Type(BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP get_Left(LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP put_Left(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP get_Top(LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP put_Top(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP get_Width(LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP put_Width(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP get_Height(LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP put_Height(LONG) override { return E_NOTIMPL; }
    // There are no page titles, so the name and the URL are both the current address, or empty
    // text before the first navigation.
    STDMETHODIMP get_LocationName(BSTR* b) override { return Text(b, Current()); }
    STDMETHODIMP get_LocationURL(BSTR* b) override { return Text(b, Current()); }
    STDMETHODIMP get_Busy(VARIANT_BOOL* b) override { return Bool(b, false); }

    // IWebBrowserApp
    STDMETHODIMP Quit() override { return E_NOTIMPL; }
    STDMETHODIMP ClientToWindow(int*, int*) override { return E_NOTIMPL; }
    STDMETHODIMP PutProperty(BSTR, VARIANT) override { return E_NOTIMPL; }
    STDMETHODIMP GetProperty(BSTR, VARIANT*) override { return E_NOTIMPL; }
    STDMETHODIMP get_Name(BSTR* b) override { return Text(b, L"Browser stand-in"); }
    STDMETHODIMP get_HWND(SHANDLE_PTR*) override { return E_NOTIMPL; }
    STDMETHODIMP get_FullName(BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP get_Path(BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP get_Visible(VARIANT_BOOL* b) override { return Bool(b, view_ != nullptr); }
    STDMETHODIMP put_Visible(VARIANT_BOOL) override { return S_OK; }
    STDMETHODIMP get_StatusBar(VARIANT_BOOL* b) override { return Bool(b, statusBar_); }
    // Stores the flag and raises the event on each call, even when the value has not changed.
    STDMETHODIMP put_StatusBar(VARIANT_BOOL value) override {
        statusBar_ = value != VARIANT_FALSE;
        Log(statusBar_ ? L"StatusBar 1" : L"StatusBar 0");
        FireStatusBar(statusBar_);
        return S_OK;
    }
    STDMETHODIMP get_StatusText(BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP put_StatusText(BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP get_ToolBar(int*) override { return E_NOTIMPL; }
    STDMETHODIMP put_ToolBar(int) override { return E_NOTIMPL; }
    STDMETHODIMP get_MenuBar(VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP put_MenuBar(VARIANT_BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP get_FullScreen(VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP put_FullScreen(VARIANT_BOOL) override { return E_NOTIMPL; }

    // IWebBrowser2
    STDMETHODIMP Navigate2(VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryStatusWB(OLECMDID, OLECMDF*) override { return E_NOTIMPL; }
    STDMETHODIMP ExecWB(OLECMDID, OLECMDEXECOPT, VARIANT*, VARIANT*) override { return E_NOTIMPL; }
    STDMETHODIMP ShowBrowserBar(VARIANT*, VARIANT*, VARIANT*) override { return E_NOTIMPL; }
    STDMETHODIMP get_ReadyState(READYSTATE* s) override { if (s) *s = READYSTATE_COMPLETE; return S_OK; }
    STDMETHODIMP get_Offline(VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP put_Offline(VARIANT_BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP get_Silent(VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP put_Silent(VARIANT_BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP get_RegisterAsBrowser(VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP put_RegisterAsBrowser(VARIANT_BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP get_RegisterAsDropTarget(VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP put_RegisterAsDropTarget(VARIANT_BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP get_TheaterMode(VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP put_TheaterMode(VARIANT_BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP get_AddressBar(VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP put_AddressBar(VARIANT_BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP get_Resizable(VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP put_Resizable(VARIANT_BOOL) override { return E_NOTIMPL; }

    // IOleObject
    STDMETHODIMP SetClientSite(IOleClientSite* site) override {
        if (site) site->AddRef();
        if (site_) site_->Release();
        site_ = site;
        return S_OK;
    }
    STDMETHODIMP GetClientSite(IOleClientSite** site) override {
        if (!site) return E_POINTER;
        *site = site_;
        if (site_) site_->AddRef();
        return S_OK;
    }
    STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    // Removes the window but keeps the client site, which stays referenced until the host sets
    // another or null, or the object is destroyed.
    STDMETHODIMP Close(DWORD) override {
        Log(L"Close");
        InPlaceDeactivate();
        return S_OK;
    }
    STDMETHODIMP SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetClipboardData(DWORD, IDataObject**) override { return E_NOTIMPL; }
    // Activates in place whatever the verb number, and does nothing when the window already
    // exists. A site passed in the call is preferred to the stored one. The site is asked for
    // permission, told of the activation and asked for the parent window and position, in that
    // order, before the window is created.
    STDMETHODIMP DoVerb(LONG, LPMSG, IOleClientSite* site, LONG, HWND parent, LPCRECT rect) override {
        if (view_) return S_OK;
        IOleClientSite* use = site ? site : site_;
        if (!use) return E_UNEXPECTED;
        IOleInPlaceSite* inPlace = nullptr;
        if (FAILED(use->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlace))))
            return E_NOINTERFACE;
        HRESULT hr = inPlace->CanInPlaceActivate();
        // A refusal is S_FALSE, which SUCCEEDED would let through, so the test is for S_OK
        // exactly.
        if (hr == S_OK) {
            inPlace->OnInPlaceActivate();
            // The caller's parent window is the fallback if the site does not fill in its own.
            HWND window = parent;
            inPlace->GetWindow(&window);
            IOleInPlaceFrame* frame = nullptr;
            IOleInPlaceUIWindow* doc = nullptr;
            // The caller's rectangle, or an empty one, is only the starting value;
            // GetWindowContext can replace it.
            RECT pos = rect ? *rect : RECT{}, clip = pos;
            OLEINPLACEFRAMEINFO info{};
            info.cb = sizeof info;
            if (SUCCEEDED(inPlace->GetWindowContext(&frame, &doc, &pos, &clip, &info))) {
                // These two interfaces come back with references that are this method's to
                // release, and neither is used.
                if (frame) frame->Release();
                if (doc) doc->Release();
            }
            // Positions are edges while the window wants a size: left 10 and right 210 give a
            // width of 200. The last argument reaches ViewProc as an untyped pointer, so it must
            // be cast back to StandIn there and not to one of the interface bases.
            view_ = CreateWindowExW(0, standin::kViewClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS,
                                    pos.left, pos.top, pos.right - pos.left, pos.bottom - pos.top, window,
                                    nullptr, g_module, this);
            // Kept so that InPlaceDeactivate can notify the same site later. It needs its own
            // reference because the local one is released below.
            inPlaceSite_ = inPlace;
            inPlaceSite_->AddRef();
            Log(L"Activate");
        }
        inPlace->Release();
        // The window is still null when the site refused or when it could not be created; both end
        // in E_FAIL.
        return view_ ? S_OK : E_FAIL;
    }
    STDMETHODIMP EnumVerbs(IEnumOLEVERB**) override { return E_NOTIMPL; }
    STDMETHODIMP Update() override { return S_OK; }
    STDMETHODIMP IsUpToDate() override { return S_OK; }
    STDMETHODIMP GetUserClassID(CLSID* id) override { if (id) *id = CLSID_WebBrowser; return S_OK; }
    STDMETHODIMP GetUserType(DWORD, LPOLESTR*) override { return E_NOTIMPL; }
    STDMETHODIMP SetExtent(DWORD, SIZEL*) override { return S_OK; }
    STDMETHODIMP GetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
    STDMETHODIMP Advise(IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP Unadvise(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP EnumAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
    STDMETHODIMP GetMiscStatus(DWORD, DWORD* s) override { if (s) *s = 0; return S_OK; }
    STDMETHODIMP SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

    // IOleInPlaceObject
    STDMETHODIMP GetWindow(HWND* w) override { if (!w) return E_POINTER; *w = view_; return view_ ? S_OK : E_FAIL; }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    // Destroys the window first and then tells the site. Each half clears its pointer, so a second
    // call, such as the destructor's after Close, finds nothing left to do.
    STDMETHODIMP InPlaceDeactivate() override {
        if (view_) {
            DestroyWindow(view_);
            view_ = nullptr;
        }
        if (inPlaceSite_) {
            inPlaceSite_->OnInPlaceDeactivate();
            inPlaceSite_->Release();
            inPlaceSite_ = nullptr;
        }
        return S_OK;
    }
    STDMETHODIMP UIDeactivate() override { return S_OK; }
    // Moves the window to the new position rectangle, turning its edges into a size as DoVerb
    // does. The clipping rectangle is ignored, and before activation the call has no effect.
    STDMETHODIMP SetObjectRects(LPCRECT pos, LPCRECT) override {
        if (view_ && pos)
            MoveWindow(view_, pos->left, pos->top, pos->right - pos->left, pos->bottom - pos->top, TRUE);
        return S_OK;
    }
    STDMETHODIMP ReactivateAndUndo() override { return E_NOTIMPL; }

    // IConnectionPointContainer: one point, for DWebBrowserEvents2
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
    // The point is a member whose AddRef and Release go to this object, so the reference added
    // here is the one the caller later releases through the point.
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
        if (!point) return E_POINTER;
        *point = nullptr;
        if (iid != DIID_DWebBrowserEvents2) return CONNECT_E_NOCONNECTION;
        *point = &point_;
        AddRef();
        return S_OK;
    }

    // Requests from a test, through the view window.
    void OnCopyData(const COPYDATASTRUCT& data) {
        // The size is in bytes, so 8 bytes are 4 characters. The text needs no terminator; one
        // that is sent becomes part of the text, and the comparison with "1" below would then not
        // match.
        const std::wstring text(static_cast<const wchar_t*>(data.lpData), data.cbData / sizeof(wchar_t));
        switch (data.dwData) {
        case standin::kFireStatusTextChange: FireStatusText(text); break;
        case standin::kFireStatusBar: FireStatusBar(text == L"1"); break;
        // A followed link goes straight to Open, so it is logged as Link and the failing prefix of
        // Navigate is not applied.
        case standin::kFollowLink: Log(L"Link " + text); Open(text); break;
        default: break;
        }
    }

    void Paint(HDC dc, const RECT& r) {
        // The window class has no background brush, so this fill is what wipes the previous
        // address.
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        const std::wstring text = Current();
        TextOutW(dc, 8, 8, text.c_str(), static_cast<int>(text.size()));
    }

private:
    // Private, so that an object ends through Release. Deactivation comes first, while the
    // in-place site is still referenced and the window can still reach a whole object. Sinks that
    // were disconnected have left null entries, which are skipped.
    ~StandIn() {
        InPlaceDeactivate();
        for (IDispatch* s : sinks_)
            if (s) s->Release();
        if (site_) site_->Release();
        InterlockedDecrement(&g_objects);
    }

    static HRESULT NoObject(IDispatch** d) { if (d) *d = nullptr; return E_NOTIMPL; }
    static HRESULT Bool(VARIANT_BOOL* b, bool value) {
        if (!b) return E_POINTER;
        *b = value ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    static HRESULT Text(BSTR* b, const std::wstring& s) {
        if (!b) return E_POINTER;
        *b = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
        return S_OK;
    }

    // While the history has entries, position_ is the index of one of them; the check fails only
    // for an empty history.
    std::wstring Current() const { return position_ < history_.size() ? history_[position_] : std::wstring(); }

    void Open(const std::wstring& url) {
        // Drops the entries ahead of the current one. With A, B, C and position_ 1, opening D
        // leaves A, B, D and position_ 2. An empty history is left alone, since resizing it to 1
        // would add a blank first entry.
        if (!history_.empty()) history_.resize(position_ + 1);
        history_.push_back(url);
        position_ = history_.size() - 1;
        if (view_) InvalidateRect(view_, nullptr, TRUE);
        // Raised after the history is updated, so a sink that asks for the location during the
        // event gets the new address.
        FireStatusText(standin::kOpeningText + url);
    }

    // Like the real control, going past either end of the history fails.
    HRESULT Step(int direction, const wchar_t* name) {
        // With three entries and position_ 2, back is possible, but forward is not because 2 + 1
        // is not below 3. An empty history allows neither.
        const bool possible = direction < 0 ? position_ > 0 && position_ < history_.size()
                                            : position_ + 1 < history_.size();
        if (!possible) {
            Log(std::wstring(name) + L" failed");
            return E_FAIL;
        }
        // position_ is unsigned, so adding -1 wraps round to one less; the check above has ruled
        // out 0. Unlike Open, a step leaves the entries alone and raises no event.
        position_ += direction;
        Log(std::wstring(name) + L" " + Current());
        if (view_) InvalidateRect(view_, nullptr, TRUE);
        return S_OK;
    }

    // Sends an event with one positional argument to the connected sinks and ignores their
    // results. The loop runs over a copy because a sink may call Advise during Invoke, and growing
    // sinks_ would invalidate the iteration.
    void Fire(DISPID id, VARIANT& arg) {
        DISPPARAMS params{&arg, nullptr, 1, 0};
        const std::vector<IDispatch*> sinks = sinks_;
        for (IDispatch* s : sinks)
            if (s) s->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    }
    // The string belongs to this method and is freed once the sinks have returned, so a sink that
    // wants to keep the text must copy it.
    void FireStatusText(const std::wstring& text) {
        VARIANT arg;
        VariantInit(&arg);
        arg.vt = VT_BSTR;
        arg.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        Fire(DISPID_STATUSTEXTCHANGE, arg);
        VariantClear(&arg);
    }
    // A VT_BOOL variant owns no memory, so nothing is cleared afterwards.
    void FireStatusBar(bool visible) {
        VARIANT arg;
        VariantInit(&arg);
        arg.vt = VT_BOOL;
        arg.boolVal = visible ? VARIANT_TRUE : VARIANT_FALSE;
        Fire(DISPID_ONSTATUSBAR, arg);
    }

    // The DWebBrowserEvents2 connection point; it shares the stand-in's lifetime.
    class EventPoint final : public IConnectionPoint {
    public:
        explicit EventPoint(StandIn* owner) : owner_(owner) {}
        // Answers only for the point itself; the browser's interfaces are reached through
        // GetConnectionPointContainer.
        STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
            if (!out) return E_POINTER;
            if (iid == IID_IUnknown || iid == IID_IConnectionPoint) {
                *out = this;
                AddRef();
                return S_OK;
            }
            *out = nullptr;
            return E_NOINTERFACE;
        }
        STDMETHODIMP_(ULONG) AddRef() override { return owner_->AddRef(); }
        STDMETHODIMP_(ULONG) Release() override { return owner_->Release(); }
        STDMETHODIMP GetConnectionInterface(IID* iid) override { if (iid) *iid = DIID_DWebBrowserEvents2; return S_OK; }
        STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** c) override {
            if (!c) return E_POINTER;
            *c = owner_;
            owner_->AddRef();
            return S_OK;
        }
        STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override {
            if (!sink || !cookie) return E_POINTER;
            IDispatch* dispatch = nullptr;
            if (FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))))
                return CONNECT_E_CANNOTCONNECT;
            // Keeps the reference that QueryInterface returned until Unadvise or the owner's
            // destructor releases it. The cookie is the slot number counted from one: the first
            // sink gets 1, the second 2, and 0 never stands for a connection.
            owner_->sinks_.push_back(dispatch);
            *cookie = static_cast<DWORD>(owner_->sinks_.size());
            return S_OK;
        }
        // Clears the slot instead of erasing it, because erasing would shift later sinks and make
        // their cookies wrong. Slots are not reused, so an old cookie cannot reach a newer sink.
        // Zero, a number past the end and a cookie already given back are refused.
        STDMETHODIMP Unadvise(DWORD cookie) override {
            auto& sinks = owner_->sinks_;
            if (cookie == 0 || cookie > sinks.size() || !sinks[cookie - 1]) return CONNECT_E_NOCONNECTION;
            sinks[cookie - 1]->Release();
            sinks[cookie - 1] = nullptr;
            return S_OK;
        }
        STDMETHODIMP EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }
    private:
        // Not counted: the point is part of its owner, and a counted reference would keep the
        // owner alive for good.
        StandIn* owner_;
    };

    // Starts at one for the creator, which CreateInstance gives up once the caller has its own
    // reference.
    LONG refs_ = 1;
    EventPoint point_;
    IOleClientSite* site_ = nullptr;
    IOleInPlaceSite* inPlaceSite_ = nullptr;
    HWND view_ = nullptr;
    bool statusBar_ = true;  // the real control's default
    std::vector<IDispatch*> sinks_;
    std::vector<std::wstring> history_;
    std::size_t position_ = 0;
};

LRESULT CALLBACK ViewProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Stores the object that DoVerb passed to CreateWindowExW. Messages before this one, or after
    // WM_NCDESTROY, find a null pointer, hence the checks below.
    if (msg == WM_NCCREATE)
        SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
    auto* standIn = reinterpret_cast<StandIn*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
    case WM_COPYDATA:
        // WM_COPYDATA is sent and not posted, so the sender waits until the resulting events have
        // been delivered, and the data is valid only during this call.
        if (standIn && lp) standIn->OnCopyData(*reinterpret_cast<COPYDATASTRUCT*>(lp));
        return TRUE;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // Runs even without an object, since BeginPaint validates the update region; otherwise
        // Windows would keep asking for a paint.
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        if (standIn) standIn->Paint(dc, r);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_NCDESTROY:
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// One static instance serves all requests. It is never freed, so AddRef and Release return fixed
// numbers and QueryInterface hands out the pointer without counting.
class Factory final : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* object = new StandIn();
        // The new object starts with one reference and a successful query adds the caller's, so
        // the Release below leaves exactly that one. If the interface is not supported, the same
        // Release deletes the object.
        const HRESULT hr = object->QueryInterface(iid, out);
        object->Release();
        return hr;
    }
    // Locks are counted apart from objects, so a host can keep the DLL loaded while no browser
    // object exists.
    STDMETHODIMP LockServer(BOOL lock) override {
        if (lock) InterlockedIncrement(&g_locks);
        else InterlockedDecrement(&g_locks);
        return S_OK;
    }
};

Factory g_factory;

}  // namespace

// Registers the view's window class when the DLL is loaded, so it exists before DoVerb needs it.
// Windows does not remove a DLL's classes on unload, so that is done here as well.
BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        // DoVerb creates its window with this handle, which must match the module the class is
        // registered for.
        g_module = module;
        // Nothing here depends on threads starting or ending, so those notifications are turned
        // off.
        DisableThreadLibraryCalls(module);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = ViewProc;
        wc.hInstance = module;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = standin::kViewClass;
        RegisterClassExW(&wc);
    } else if (reason == DLL_PROCESS_DETACH) {
        UnregisterClassW(standin::kViewClass, module);
    }
    return TRUE;
}

// Knows a single class; the factory's QueryInterface then checks the requested interface and the
// output pointer.
extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (clsid != CLSID_WebBrowser) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(iid, out);
}

// The v-tables and the window procedure are code in this DLL, so it may be unloaded only when no
// object is alive and no lock is held.
extern "C" HRESULT WINAPI DllCanUnloadNow() { return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE; }
