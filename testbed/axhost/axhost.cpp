/*
 * Hosts an in-process ActiveX control in a plain frame window, for programs that need a small
 * container. Host::Create makes the object, its frame and its Site, loads or initialises the
 * control's state, and then activates it in place. The control calls back through Site, which
 * answers from the Host and counts events. The message pumps offer keys to the live hosts before
 * dispatching them, so Tab can move between the control and an optional button. Closing runs the
 * other way: the control leaves first, then the frame goes, and the Site is detached and released
 * last.
 */
#include "axhost.h"

#include <olectl.h>
#include <oleauto.h>

#include <new>
#include <vector>

#include "owners/com.h"
#include "owners/win.h"

namespace axhost {
namespace {

const wchar_t kFrameClass[] = L"AxHostFrame";

HINSTANCE ThisModule() {
    HMODULE module = nullptr;
    // Looks the module up by the address of this very function, so the answer is right in a DLL as
    // well as in a program. The reference count stays unchanged, so there is nothing to free.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

int ScreenDpi(int index) {
    owners::ScreenDc screen;
    return GetDeviceCaps(screen.get(), index);
}

// Holds named values as text and converts them when they are read. Names compare without regard to
// case.
class PropertyBag final : public IPropertyBag {
public:
    explicit PropertyBag(std::vector<std::pair<std::wstring, std::wstring>> values) : values_(std::move(values)) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPropertyBag)) {
            *out = static_cast<IPropertyBag*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
    STDMETHODIMP_(ULONG) Release() override {
        // The decremented value is kept in a local because the members are gone after the delete.
        ULONG n = InterlockedDecrement(&refs_);
        if (n == 0) delete this;
        return n;
    }

    STDMETHODIMP Read(LPCOLESTR name, VARIANT* value, IErrorLog*) override {
        if (!name || !value) return E_POINTER;
        for (const auto& [key, text] : values_) {
            if (lstrcmpiW(key.c_str(), name) != 0) continue;
            // On entry the variant's type says what the caller wants. It is saved here because
            // VariantInit below wipes it.
            const VARTYPE wanted = value->vt;
            VARIANT held;
            VariantInit(&held);
            held.vt = VT_BSTR;
            held.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
            if (!held.bstrVal) return E_OUTOFMEMORY;
            HRESULT hr = S_OK;
            // With no type or a string asked for, the text goes out as it is, and the caller then
            // owns the BSTR, so held must not be cleared here.
            if (wanted == VT_EMPTY || wanted == VT_BSTR) {
                *value = held;  // hands over the string
            } else {
                VariantInit(value);
                // The invariant locale keeps the result independent of user settings: the text
                // "0.5" asked for as VT_R8 gives 0.5 even where the decimal sign is a comma.
                hr = VariantChangeTypeEx(value, &held, LOCALE_INVARIANT, 0, wanted);
                VariantClear(&held);
            }
            return hr;
        }
        // An unknown name is an error, which lets a control tell a missing property from an empty
        // one and keep its default.
        return E_INVALIDARG;
    }

    STDMETHODIMP Write(LPCOLESTR name, VARIANT* value) override {
        if (!name || !value) return E_POINTER;
        VARIANT text;
        VariantInit(&text);
        // Converting comes before touching the list, so a failed conversion leaves the bag as it
        // was. A VT_I4 of 5 is stored as "5" and can be read back as VT_I4.
        HRESULT hr = VariantChangeTypeEx(&text, value, LOCALE_INVARIANT, 0, VT_BSTR);
        if (FAILED(hr)) return hr;
        std::wstring s(text.bstrVal, SysStringLen(text.bstrVal));
        VariantClear(&text);
        for (auto& [key, stored] : values_) {
            if (lstrcmpiW(key.c_str(), name) == 0) {
                stored = s;
                return S_OK;
            }
        }
        values_.emplace_back(name, s);
        return S_OK;
    }

private:
    std::vector<std::pair<std::wstring, std::wstring>> values_;
    // Starts at 1: the creator holds the first reference and gives it up with Release.
    LONG refs_ = 1;
};

// The hosts alive on this thread: the message pumps offer them keys first.
std::vector<Host*>& LiveHosts() {
    static std::vector<Host*> hosts;
    return hosts;
}
bool ForHosts(MSG& msg) {
    // Only keyboard messages are offered. True means a host used the message, and the pump must
    // then neither translate nor dispatch it.
    if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST) return false;
    for (Host* host : LiveHosts())
        if (host->PreTranslate(msg)) return true;
    return false;
}

}  // namespace

// The container side of one control: client site, in-place site and frame, control
// site and ambient properties.
class Site final : public IOleClientSite,
                   public IOleInPlaceSite,
                   public IOleInPlaceFrame,
                   public IOleControlSite,
                   public IDispatch {
public:
    explicit Site(Host& host) : host_(&host) {}

    // The control may still hold a reference to the site after the host is gone. The methods that
    // use host_ check it for null, so late calls fail or do nothing instead of reaching a dead
    // host.
    void Detach() { host_ = nullptr; }
    SiteEvents events;

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Each interface has its own base pointer, so the casts matter. IUnknown gives the same
        // pointer every time, as COM identity requires, and IOleWindow, a base of both the site
        // and the frame, is answered with the site's.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleClientSite)) {
            *out = static_cast<IOleClientSite*>(this);
        } else if (IsEqualIID(iid, IID_IOleWindow) || IsEqualIID(iid, IID_IOleInPlaceSite)) {
            *out = static_cast<IOleInPlaceSite*>(this);
        } else if (IsEqualIID(iid, IID_IOleInPlaceUIWindow) || IsEqualIID(iid, IID_IOleInPlaceFrame)) {
            *out = static_cast<IOleInPlaceFrame*>(this);
        } else if (IsEqualIID(iid, IID_IOleControlSite)) {
            *out = static_cast<IOleControlSite*>(this);
        } else if (IsEqualIID(iid, IID_IDispatch)) {
            *out = static_cast<IDispatch*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG n = InterlockedDecrement(&refs_);
        if (n == 0) delete this;
        return n;
    }

    // IOleClientSite
    STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** mk) override {
        if (mk) *mk = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetContainer(IOleContainer** c) override {
        if (c) *c = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow (site and frame alike: the frame window)
    STDMETHODIMP GetWindow(HWND* hwnd) override {
        if (!hwnd) return E_POINTER;
        *hwnd = host_ ? host_->frame_ : nullptr;
        // Fails once the host is detached or its frame window has been destroyed.
        return *hwnd ? S_OK : E_FAIL;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceSite
    STDMETHODIMP CanInPlaceActivate() override { return host_ ? S_OK : S_FALSE; }
    STDMETHODIMP OnInPlaceActivate() override {
        ++events.inPlaceActivations;
        return S_OK;
    }
    STDMETHODIMP OnUIActivate() override {
        ++events.uiActivations;
        return S_OK;
    }
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT pos, LPRECT clip,
                                  LPOLEINPLACEFRAMEINFO info) override {
        if (!frame || !doc || !pos || !clip || !info) return E_POINTER;
        *frame = static_cast<IOleInPlaceFrame*>(this);
        // The frame pointer just handed out counts as a reference, which the control releases. The
        // null document window tells it that the frame is also the document window.
        AddRef();
        *doc = nullptr;
        // The control gets its own extent at the frame's top left corner, not the whole client
        // area, which may also hold the sibling button. Without a host the rectangle is empty.
        RECT r{};
        if (host_) {
            SIZE px = host_->ExtentPixels();
            r.right = px.cx;
            r.bottom = px.cy;
        }
        *pos = r;
        *clip = r;
        info->fMDIApp = FALSE;
        info->hwndFrame = host_ ? host_->frame_ : nullptr;
        info->haccel = nullptr;
        info->cAccelEntries = 0;
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return S_FALSE; }
    STDMETHODIMP OnUIDeactivate(BOOL) override {
        ++events.uiDeactivations;
        return S_OK;
    }
    STDMETHODIMP OnInPlaceDeactivate() override {
        ++events.inPlaceDeactivations;
        return S_OK;
    }
    STDMETHODIMP DiscardUndoState() override { return S_OK; }
    STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
    STDMETHODIMP OnPosRectChange(LPCRECT rect) override {
        ++events.posRectChanges;
        if (!rect || !host_ || !host_->object_) return S_OK;
        owners::ComPtr<IOleInPlaceObject> inPlace;
        // The container agrees to whatever rectangle the control asks for. A control's request
        // takes effect only when SetObjectRects hands the rectangle back; the frame itself keeps
        // its size.
        if (SUCCEEDED(host_->object_->QueryInterface(IID_IOleInPlaceObject, inPlace.putVoid()))) {
            inPlace->SetObjectRects(rect, rect);
        }
        return S_OK;
    }

    // IOleInPlaceUIWindow, IOleInPlaceFrame: no menus, no toolbars, no border space.
    STDMETHODIMP GetBorder(LPRECT rect) override {
        if (!rect) return E_POINTER;
        return INPLACE_E_NOTOOLSPACE;
    }
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
    // Null widths mean that the control wants no border space, which is fine; a request for actual
    // space is refused.
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS widths) override { return widths ? INPLACE_E_NOTOOLSPACE : S_OK; }
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR) override {
        // Only notes whether there is an active object; no reference is kept, and PreTranslate
        // queries the control anew.
        events.activeObjectSet = object != nullptr;
        return S_OK;
    }
    STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
    STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    STDMETHODIMP RemoveMenus(HMENU) override { return E_NOTIMPL; }
    STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
    // This is the frame's overload, with a WORD; the control site's overload further down takes a
    // DWORD and handles Tab.
    STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

    // IOleControlSite
    STDMETHODIMP OnControlInfoChanged() override { return S_OK; }
    STDMETHODIMP LockInPlaceActive(BOOL) override { return S_OK; }
    STDMETHODIMP GetExtendedControl(IDispatch** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP TransformCoords(POINTL* himetric, POINTF* container, DWORD flags) override {
        if (!himetric || !container) return E_POINTER;
        // An inch is 2540 HIMETRIC units, so at 96 dpi a value of 2540 corresponds to 96 container
        // pixels.
        const int dx = ScreenDpi(LOGPIXELSX), dy = ScreenDpi(LOGPIXELSY);
        if (flags & XFORMCOORDS_HIMETRICTOCONTAINER) {
            container->x = static_cast<float>(himetric->x) * dx / 2540.0f;
            container->y = static_cast<float>(himetric->y) * dy / 2540.0f;
        } else if (flags & XFORMCOORDS_CONTAINERTOHIMETRIC) {
            himetric->x = static_cast<LONG>(container->x * 2540.0f / dx + 0.5f);
            himetric->y = static_cast<LONG>(container->y * 2540.0f / dy + 0.5f);
        } else {
            return E_INVALIDARG;
        }
        return S_OK;
    }
    // A Tab the control does not use itself (past its ends) moves the container's focus.
    STDMETHODIMP TranslateAccelerator(MSG* msg, DWORD modifiers) override {
        if (!msg || !host_ || msg->message != WM_KEYDOWN || msg->wParam != VK_TAB) return S_FALSE;
        // Bit 0 set means Shift is down and the move goes backwards. S_OK tells the control that
        // the key has been used up.
        host_->TabFromHere(!(modifiers & 1));  // KEYMOD_SHIFT
        return S_OK;
    }
    STDMETHODIMP OnFocus(BOOL gained) override {
        ++(gained ? events.focusGained : events.focusLost);
        return S_OK;
    }
    STDMETHODIMP ShowPropertyFrame() override { return E_NOTIMPL; }

    // IDispatch: ambient properties only.
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                        UINT*) override {
        // The ambient properties are read-only, so calls without the property-get flag are turned
        // away.
        if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
        VARIANT v;
        VariantInit(&v);
        switch (id) {
        case DISPID_AMBIENT_USERMODE:
            v.vt = VT_BOOL;
            // User mode true tells the control that it is running, not being edited in a designer.
            v.boolVal = VARIANT_TRUE;
            break;
        case DISPID_AMBIENT_UIDEAD:
        case DISPID_AMBIENT_MESSAGEREFLECT:
        case DISPID_AMBIENT_SHOWGRABHANDLES:
        case DISPID_AMBIENT_SHOWHATCHING:
            v.vt = VT_BOOL;
            v.boolVal = VARIANT_FALSE;
            break;
        case DISPID_AMBIENT_DISPLAYNAME:
            v.vt = VT_BSTR;
            v.bstrVal = SysAllocString(L"axhost");
            break;
        case DISPID_AMBIENT_LOCALEID:
            v.vt = VT_I4;
            v.lVal = static_cast<LONG>(GetUserDefaultLCID());
            break;
        case DISPID_AMBIENT_BACKCOLOR:
            v.vt = VT_I4;
            // The high bit marks an OLE colour as a system colour index instead of an RGB value,
            // so the control follows the current scheme.
            v.lVal = static_cast<LONG>(0x80000000u | COLOR_BTNFACE);
            break;
        case DISPID_AMBIENT_FORECOLOR:
            v.vt = VT_I4;
            v.lVal = static_cast<LONG>(0x80000000u | COLOR_BTNTEXT);
            break;
        default:
            // Tells the control that the container does not offer this property, so it can use its
            // own default.
            return DISP_E_MEMBERNOTFOUND;
        }
        // The caller takes over the value, including the BSTR of the display name. With no result
        // pointer that string has to be freed here.
        if (result) {
            *result = v;
        } else {
            VariantClear(&v);
        }
        return S_OK;
    }

private:
    Host* host_;
    LONG refs_ = 1;
};

// The bag copies the values, so a later Write does not reach the caller's list. The caller gets
// the first reference and must release it.
HRESULT CreatePropertyBag(const std::vector<std::pair<std::wstring, std::wstring>>& values, IPropertyBag** out) {
    if (!out) return E_POINTER;
    *out = new (std::nothrow) PropertyBag(values);
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT Host::Create(const std::wstring& id, const Options& options, std::unique_ptr<Host>& out) {
    out.reset();
    CLSID clsid{};
    // A leading brace marks a class id in text form; anything else is looked up as a ProgID.
    HRESULT hr = !id.empty() && id[0] == L'{' ? CLSIDFromString(id.c_str(), &clsid)
                                               : CLSIDFromProgID(id.c_str(), &clsid);
    if (FAILED(hr)) return hr;

    // A static local, so the window class is registered on the first call only; registering the
    // same name again would fail.
    static const ATOM atom = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = &Host::FrameProc;
        wc.hInstance = ThisModule();
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
        wc.lpszClassName = kFrameClass;
        return RegisterClassExW(&wc);
    }();
    if (!atom) return HRESULT_FROM_WIN32(GetLastError());

    // From here on an early return destroys the host, and its destructor closes whatever has been
    // made so far. That is why the error paths below have no cleanup of their own.
    std::unique_ptr<Host> host(new Host());
    host->options_ = options;
    if (host->options_.title.empty()) host->options_.title = id;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                          reinterpret_cast<void**>(&host->object_));
    if (FAILED(hr)) return hr;
    // The host pointer travels as the creation parameter, and FrameProc picks it up in
    // WM_NCCREATE.
    host->frame_ = CreateWindowExW(0, kFrameClass, host->options_.title.c_str(),
                                   WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT, 400, 300,
                                   nullptr, nullptr, ThisModule(), host.get());
    if (!host->frame_) return HRESULT_FROM_WIN32(GetLastError());
    // The site starts with one reference, held by site_ until the destructor releases it.
    host->site_ = new Site(*host);
    IOleClientSite* site = host->site_;

    DWORD misc = 0;
    host->object_->GetMiscStatus(DVASPECT_CONTENT, &misc);
    bool sited = false;
    // Some controls need ambient properties while they load and say so with this flag. The others
    // get their site after their state, and sited keeps that from happening twice.
    if (misc & OLEMISC_SETCLIENTSITEFIRST) {
        if (FAILED(hr = host->object_->SetClientSite(site))) return hr;
        sited = true;
    }
    // The control gets either a Load or an InitNew, not both. useBag forces a Load even from an
    // empty bag, which exercises the control's defaults for missing names.
    if (options.useBag || !options.bag.empty()) {
        owners::ComPtr<IPersistPropertyBag> persist;
        if (FAILED(hr = host->object_->QueryInterface(IID_IPersistPropertyBag, persist.putVoid()))) return hr;
        owners::ComPtr<IPropertyBag> bag;
        if (FAILED(hr = CreatePropertyBag(options.bag, bag.put()))) return hr;
        if (FAILED(hr = persist->Load(bag.get(), nullptr))) return hr;
    } else {
        owners::ComPtr<IPersistStreamInit> stream;
        owners::ComPtr<IPersistPropertyBag> bag;
        // The stream interface is tried first. A control with neither interface passes with hr
        // still a success and is used as created.
        if (SUCCEEDED(host->object_->QueryInterface(IID_IPersistStreamInit, stream.putVoid()))) {
            hr = stream->InitNew();
        } else if (SUCCEEDED(host->object_->QueryInterface(IID_IPersistPropertyBag, bag.putVoid()))) {
            hr = bag->InitNew();
        }
        if (FAILED(hr)) return hr;
    }
    if (!sited && FAILED(hr = host->object_->SetClientSite(site))) return hr;
    host->object_->SetHostNames(L"axhost", nullptr);

    // Measured only now because loading the state may have changed the control's size.
    const SIZE px = host->ExtentPixels();
    constexpr int kSiblingHeight = 30;
    RECT frame{0, 0, px.cx, px.cy + (options.tabSibling ? kSiblingHeight : 0)};
    // Grows the client size by borders and caption. A control 200 px high with the button needs a
    // client height of 230, and the window becomes taller than that.
    AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
    SetWindowPos(host->frame_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    LiveHosts().push_back(host.get());
    if (options.tabSibling) {
        host->sibling_ = CreateWindowExW(0, L"BUTTON", L"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0,
                                         px.cy, 80, kSiblingHeight, host->frame_, nullptr, ThisModule(), nullptr);
    }
    if (options.showFrame) {
        ShowWindow(host->frame_, SW_SHOW);
        UpdateWindow(host->frame_);
    }
    RECT client{0, 0, px.cx, px.cy};
    if (FAILED(hr = host->object_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site, 0, host->frame_, &client))) {
        return hr;
    }
    // The result is ignored on purpose of the flow: a control that is active in place but declines
    // UI activation still counts as created.
    if (options.uiActivate) host->object_->DoVerb(OLEIVERB_UIACTIVATE, nullptr, site, 0, host->frame_, &client);
    out = std::move(host);
    return S_OK;
}

// Leaves the key list first so that no pump offers messages to a host being taken apart. The
// control closes while its parent window still exists, and the site goes last because closing
// calls back into it.
Host::~Host() {
    std::erase(LiveHosts(), this);
    CloseControl();
    if (frame_) {
        HWND frame = frame_;
        frame_ = nullptr;
        // With the pointer cleared, FrameProc no longer reaches this host while the window is
        // destroyed. Its WM_NCDESTROY branch is skipped, so the quit message is posted here
        // instead.
        SetWindowLongPtrW(frame, GWLP_USERDATA, 0);
        DestroyWindow(frame);
        if (options_.quitOnClose) PostQuitMessage(0);
    }
    if (site_) {
        site_->Detach();
        site_->Release();
        site_ = nullptr;
    }
}

// May run twice, from WM_CLOSE and again from the destructor; the second call finds object_ null.
// Taking the site away makes the control drop its reference to it, and object_ is cleared before
// Release so that calls arriving during it find no object.
void Host::CloseControl() {
    if (!object_) return;
    IOleObject* object = object_;
    object->Close(OLECLOSE_NOSAVE);
    object->SetClientSite(nullptr);
    object_ = nullptr;
    object->Release();
}

HWND Host::ControlWindow() const {
    if (!object_) return nullptr;
    owners::ComPtr<IOleInPlaceObject> inPlace;
    HWND hwnd = nullptr;
    // Stays null when the control has no in-place interface or reports no window, so callers must
    // check the result.
    if (SUCCEEDED(object_->QueryInterface(IID_IOleInPlaceObject, inPlace.putVoid()))) inPlace->GetWindow(&hwnd);
    return hwnd;
}

HRESULT Host::DoVerb(LONG verb) {
    if (!object_) return E_UNEXPECTED;
    RECT client{};
    GetClientRect(frame_, &client);
    return object_->DoVerb(verb, nullptr, site_, 0, frame_, &client);
}

SIZE Host::ExtentPixels() const {
    SIZEL extent{};
    if (object_) object_->GetExtent(DVASPECT_CONTENT, &extent);
    // Converts HIMETRIC to pixels with rounding: 5080 units at 96 dpi give 192 px. Without an
    // object the size is 0 by 0.
    return SIZE{MulDiv(extent.cx, ScreenDpi(LOGPIXELSX), 2540), MulDiv(extent.cy, ScreenDpi(LOGPIXELSY), 2540)};
}

const SiteEvents& Host::Events() const { return site_->events; }

LRESULT CALLBACK Host::FrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
    }
    // Null for messages sent before WM_NCCREATE and after the destructor has cleared it; those go
    // straight to the default handling.
    auto* host = reinterpret_cast<Host*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (host && msg == WM_CLOSE) {
        // The control must leave before its parent window goes.
        host->CloseControl();
    } else if (host && msg == WM_NCDESTROY) {
        // Records that the window is gone, so the destructor neither destroys it again nor posts a
        // second quit message.
        host->frame_ = nullptr;
        if (host->options_.quitOnClose) PostQuitMessage(0);
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// Returns true when the key is used up. Keys count only while the focus is on a child of this
// frame, so several hosts can share one pump.
bool Host::PreTranslate(MSG& msg) {
    if (!frame_ || !object_) return false;
    const HWND focus = GetFocus();
    if (!focus || !IsChild(frame_, focus)) return false;
    const HWND control = ControlWindow();
    if (control && (focus == control || IsChild(control, focus))) {
        // Without translation the control sees its keys first and forwards the Tab it
        // does not use through the site.
        if (!options_.translateKeys) return false;
        // Only S_OK means that the control used the key. With any other result a Tab goes on to
        // the container's handling below.
        owners::ComPtr<IOleInPlaceActiveObject> active;
        if (SUCCEEDED(object_->QueryInterface(IID_IOleInPlaceActiveObject, active.putVoid())) &&
            active->TranslateAccelerator(&msg) == S_OK)
            return true;
    }
    if (msg.wParam != VK_TAB) return false;
    if (msg.message == WM_KEYDOWN) TabFromHere(GetKeyState(VK_SHIFT) >= 0);
    // The move happens on key down, but the matching WM_CHAR and WM_KEYUP are swallowed too;
    // otherwise the window that has just received the focus would see the rest of the keystroke.
    return msg.message == WM_KEYDOWN || msg.message == WM_KEYUP || msg.message == WM_CHAR;
}

void Host::TabFromHere(bool forward) {
    const HWND control = ControlWindow();
    const HWND focus = GetFocus();
    const bool inControl = control && focus && (focus == control || IsChild(control, focus));
    // Two stops, the control and the button: from either, Tab either way leads to the other.
    if (inControl && sibling_) {
        SetFocus(sibling_);
        return;
    }
    (void)forward;  // the control reads Shift itself to enter at its last stop
    DoVerb(OLEIVERB_UIACTIVATE);
    if (control) SetFocus(control);
}

void PumpMessages(DWORD ms) {
    const ULONGLONG end = GetTickCount64() + ms;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // The quit message is posted again because it was taken off the queue here and an
                // outer loop still has to see it.
                PostQuitMessage(static_cast<int>(msg.wParam));
                return;
            }
            if (ForHosts(msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        const ULONGLONG now = GetTickCount64();
        // The time is checked after the queue has been drained, so ms = 0 still handles everything
        // waiting and then returns.
        if (now >= end) return;
        // Sleeps until new input arrives or the remaining time is over, instead of spinning.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
    }
}

int RunMessageLoop() {
    MSG msg;
    // GetMessageW gives 0 for WM_QUIT and -1 for an error, and the comparison ends the loop on
    // both. After a quit, wParam holds the exit code.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (ForHosts(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

}  // namespace axhost
