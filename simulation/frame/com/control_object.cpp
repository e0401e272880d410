/*
 * Presents one ControlForm to a container as an OLE control: embedding, activation, drawing,
 * loading and connection points. The object's life hangs on the count kept by Inner, while the
 * control's other interfaces send their IUnknown calls to outer_, which is inner_ or the
 * aggregating container's unknown. Once a client site is known, DoVerb leads to InPlaceActivate,
 * which creates the host window with the form inside it, and on to UIActivate, which settles focus
 * and tells the container's frame. Deactivation undoes this in reverse order. The flags
 * inPlaceActive_, uiActive_ and shown_, with window_, record the stage reached, and they change
 * before callbacks that may re-enter.
 */
#include "control_object.h"

#include <oleauto.h>

#include <new>

#include "com_enum.h"
#include "automation.h"
#include "com_module.h"
#include "magnets_dispatch.h"
#include "owners/win.h"

namespace sim::com {
namespace {

// A lifecycle call into the form, behind the barrier: an exception of the form's ends
// the call, never the container's process.
template <typename Call>
void FormCall(Call&& call) {
    // The result of Guarded is dropped, so a caller that needs an answer must preset it to the
    // failure value, as TranslateAccelerator does with moved.
    Guarded([&] {
        call();
        return S_OK;
    });
}

const wchar_t kWindowClass[] = L"SimulationControl";

// Twips to HIMETRIC (1440 twips and 2540 HIMETRIC units to the inch), rounded.
LONG TwipsToHimetric(LONG twips) { return MulDiv(twips, 2540, 1440); }

// The second half of the path from design size to pixels: 8310 twips become 14658 HIMETRIC units,
// and at 96 dpi those become 554 pixels.
int HimetricToPixels(LONG himetric, int dpi) { return MulDiv(himetric, dpi, 2540); }

// Runs for each window creation, so finding the class already registered is the normal case from
// the second control on. The 1 returned then is only a nonzero mark for success, not an atom to
// create windows with; CreateWindows uses the class name.
ATOM RegisterWindowClass(WNDPROC proc) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = proc;
    wc.hInstance = ModuleInstance();
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kWindowClass;
    ATOM atom = RegisterClassExW(&wc);
    if (!atom && GetLastError() == ERROR_CLASS_ALREADY_EXISTS) atom = 1;
    return atom;
}

}  // namespace

// Windows keeps the classes of a DLL after it unloads, so this has to run before the module goes,
// or the class would point to a WindowProc that is no longer mapped. The call fails while a window
// of the class still exists.
void UnregisterControlWindowClass() { UnregisterClassW(kWindowClass, ModuleInstance()); }

namespace {

// Lets the form read the values a container keeps in its property bag.
class BagReader final : public PropertyReader {
public:
    // Both pointers are borrowed without a reference, so a reader must not outlive the Load call
    // that made it.
    BagReader(IPropertyBag* bag, IErrorLog* log) : bag_(bag), log_(log) {}

    bool ReadInt32(const wchar_t* key, std::int32_t& value) override {
        // Without a bag every key counts as missing. The stream and storage loads use this to run
        // the form's ReadProperties with no stored values.
        if (!bag_) return false;
        owners::Variant v;
        // The type set before Read is the request to the bag for that type.
        v->vt = VT_I4;
        if (FAILED(bag_->Read(key, v.get(), log_))) return false;
        // Some bags hand back what they hold (often a string) whatever type was asked for.
        if (v->vt != VT_I4 &&
            FAILED(VariantChangeTypeEx(v.get(), v.get(), LOCALE_INVARIANT, 0, VT_I4))) {
            // The string "12" converts to 12 under the invariant locale, whatever the user's
            // settings; text that is no number ends here.
            return false;
        }
        // Written only on success, so the caller's preset value survives a missing or unreadable
        // key.
        value = v->lVal;
        return true;
    }

private:
    IPropertyBag* bag_;
    IErrorLog* log_;
};


}  // namespace

// ---------------------------------------------------------------------------------------
// SourceConnectionPoint

SourceConnectionPoint::~SourceConnectionPoint() {
    // Sinks that were never unadvised still hold a reference each, which is given back here.
    for (CONNECTDATA& c : sinks_) ConnectDataTraits::Drop(c);
}

STDMETHODIMP SourceConnectionPoint::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IConnectionPoint)) {
        *out = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// The connection point lives inside its control and shares the control's lifetime.
STDMETHODIMP_(ULONG) SourceConnectionPoint::AddRef() { return owner_.AddRef(); }
STDMETHODIMP_(ULONG) SourceConnectionPoint::Release() { return owner_.Release(); }

STDMETHODIMP SourceConnectionPoint::GetConnectionInterface(IID* iid) {
    if (!iid) return E_POINTER;
    *iid = *owner_.Class().sourceInterface;
    return S_OK;
}

STDMETHODIMP SourceConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** out) {
    if (!out) return E_POINTER;
    *out = &owner_;
    // The out-pointer carries its own reference, which the caller must release.
    owner_.AddRef();
    return S_OK;
}

STDMETHODIMP SourceConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!sink) return E_POINTER;
    // A sink answers for the source interface; generic script sinks only for IDispatch.
    ComPtr<IUnknown> held;
    // When the first query fails, the second one decides. Either way held keeps the interface the
    // sink answered with, not the pointer that was passed in.
    if (FAILED(sink->QueryInterface(*owner_.Class().sourceInterface, held.putVoid())) &&
        FAILED(sink->QueryInterface(IID_IDispatch, held.putVoid()))) {
        return CONNECT_E_CANNOTCONNECT;
    }
    // The reference moves from held into the list, and Unadvise or the destructor releases it.
    // Cookies count upwards and are not reused after an Unadvise.
    CONNECTDATA data{held.detach(), nextCookie_++};
    sinks_.push_back(data);
    *cookie = data.dwCookie;
    return S_OK;
}

STDMETHODIMP SourceConnectionPoint::Unadvise(DWORD cookie) {
    for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
        if (it->dwCookie == cookie) {
            // The entry leaves the list before its reference is released, because the release can
            // run the sink's code, which may call Advise or Unadvise and so invalidate the
            // iterator.
            CONNECTDATA data = *it;
            sinks_.erase(it);
            ConnectDataTraits::Drop(data);
            return S_OK;
        }
    }
    return CONNECT_E_NOCONNECTION;
}

STDMETHODIMP SourceConnectionPoint::EnumConnections(IEnumConnections** out) {
    if (!out) return E_POINTER;
    // The enumerator works on a copy of the sink list and holds the connection point, and through
    // it the control, so it stays usable after the container lets go of both.
    return ListEnumerator<IEnumConnections, CONNECTDATA, ConnectDataTraits>::Create(
        IID_IEnumConnections, static_cast<IConnectionPoint*>(this), sinks_, 0, out);
}

// ---------------------------------------------------------------------------------------
// ControlObject: creation, identity

HRESULT ControlObject::Create(const ControlClass& cls, IUnknown* outer, REFIID iid, void** out) {
    *out = nullptr;
    // An aggregating container must ask for the inner object's own IUnknown.
    if (outer && !IsEqualIID(iid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    // The form comes first, so an unknown class name or a failed form ends the creation before a
    // control exists.
    std::unique_ptr<ControlForm> form = CreateControlForm(cls.name);
    if (!form) return E_OUTOFMEMORY;
    auto* object = new (std::nothrow) ControlObject(cls, std::move(form), outer);
    if (!object) return E_OUTOFMEMORY;
    // The creation reference is traded for the one QueryInterface hands out. If the query fails,
    // the Release below is the last one and deletes the object.
    HRESULT hr = object->inner_.QueryInterface(iid, out);
    object->inner_.Release();
    return hr;
}

ControlObject::ControlObject(const ControlClass& cls, std::unique_ptr<ControlForm> form, IUnknown* outer)
    : cls_(cls), form_(std::move(form)), inner_(*this), outer_(outer ? outer : &inner_), connectionPoint_(*this) {
    // Counts this object as a reason to keep the module loaded; the destructor takes the count
    // back.
    ModuleAddRef();
    // A class with methods of its own gets their object here (one line per such class).
    if (IsEqualIID(*cls_.defaultInterface, IID__Magnets))
        methods_ = {new MagnetsDispatch(*outer_, *form_), [](IDispatch* d) { delete static_cast<MagnetsDispatch*>(d); }};
    // Until the container calls SetExtent, the control reports its design size: for Ramp, 8310
    // twips give a width of 14658 HIMETRIC units.
    const SIZE design = form_->DesignSizeTwips();
    extent_.cx = TwipsToHimetric(design.cx);
    extent_.cy = TwipsToHimetric(design.cy);
    form_->SetKeyboardSite(&keyboard_);
}

// Runs when the inner count reaches zero. The form hears Terminate while its windows still exist,
// and only then do the windows go.
ControlObject::~ControlObject() {
    // Detached first, so that focus changes during the teardown don't call back into an object
    // that is being destroyed.
    form_->SetKeyboardSite(nullptr);
    FormCall([&] { form_->Terminate(); });
    DestroyWindows();
    // The methods object was built with a reference to the form, so it has to go before the form
    // does.
    methods_.reset();
    form_.reset();
    // Stays last: once the count drops, the module may be unloaded.
    ModuleRelease();
}

// A class with its own methods answers through a separate object; the others use the control's own
// type library dispatch.
IDispatch* ControlObject::DefaultDispatch() { return methods_ ? methods_.get() : static_cast<IDispatch*>(this); }

// The one place where interfaces are looked up. Calls reach it through Inner, directly or by way
// of outer_; when aggregated, the container's unknown decides which queries it passes on.
HRESULT ControlObject::InnerQueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // COM identity requires the same pointer for each IUnknown query, and an aggregating container
    // needs the one that doesn't delegate back to it, so this must be inner_ and not one of the
    // control's interfaces.
    if (IsEqualIID(iid, IID_IUnknown)) {
        *out = static_cast<IUnknown*>(&inner_);
    } else if (IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, *cls_.defaultInterface)) {
        *out = DefaultDispatch();
    } else if (IsEqualIID(iid, IID_IOleObject)) {
        *out = static_cast<IOleObject*>(this);
    } else if (IsEqualIID(iid, IID_IOleWindow) || IsEqualIID(iid, IID_IOleInPlaceObject)) {
        *out = static_cast<IOleInPlaceObject*>(this);
    } else if (IsEqualIID(iid, IID_IOleInPlaceActiveObject)) {
        *out = static_cast<IOleInPlaceActiveObject*>(this);
    } else if (IsEqualIID(iid, IID_IOleControl)) {
        *out = static_cast<IOleControl*>(this);
    } else if (IsEqualIID(iid, IID_IViewObject) || IsEqualIID(iid, IID_IViewObject2)) {
        *out = static_cast<IViewObject2*>(this);
    } else if (IsEqualIID(iid, IID_IPersist) || IsEqualIID(iid, IID_IPersistStreamInit)) {
        *out = static_cast<IPersistStreamInit*>(this);
    } else if (IsEqualIID(iid, IID_IPersistPropertyBag)) {
        *out = static_cast<IPersistPropertyBag*>(this);
    } else if (IsEqualIID(iid, IID_IPersistStorage)) {
        *out = static_cast<IPersistStorage*>(this);
    } else if (IsEqualIID(iid, IID_IConnectionPointContainer)) {
        *out = static_cast<IConnectionPointContainer*>(this);
    } else if (IsEqualIID(iid, IID_IProvideClassInfo) || IsEqualIID(iid, IID_IProvideClassInfo2)) {
        *out = static_cast<IProvideClassInfo2*>(this);
    } else {
        return E_NOINTERFACE;
    }
    // The call goes through the pointer just chosen, so IUnknown counts on the inner object and
    // the control's own interfaces count on the controlling unknown. The cast from void* works
    // because a COM interface begins with the IUnknown methods.
    static_cast<IUnknown*>(*out)->AddRef();
    return S_OK;
}

// Every interface's IUnknown goes to the controlling unknown: the aggregating
// container's, or our own inner one.
STDMETHODIMP ControlObject::QueryInterface(REFIID iid, void** out) { return outer_->QueryInterface(iid, out); }
STDMETHODIMP_(ULONG) ControlObject::AddRef() { return outer_->AddRef(); }
STDMETHODIMP_(ULONG) ControlObject::Release() { return outer_->Release(); }

STDMETHODIMP ControlObject::Inner::QueryInterface(REFIID iid, void** out) {
    return self_.InnerQueryInterface(iid, out);
}
STDMETHODIMP_(ULONG) ControlObject::Inner::AddRef() { return InterlockedIncrement(&self_.refs_); }
STDMETHODIMP_(ULONG) ControlObject::Inner::Release() {
    ULONG n = InterlockedDecrement(&self_.refs_);
    // Deletes the whole control, this Inner included, so only the local n may be used afterwards.
    if (n == 0) delete &self_;
    return n;
}

// ---------------------------------------------------------------------------------------
// IDispatch of the default interface, served from the embedded type library.

STDMETHODIMP ControlObject::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
}

STDMETHODIMP ControlObject::GetTypeInfo(UINT index, LCID, ITypeInfo** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // GetTypeInfoCount reports one description, so index 0 is the only valid one.
    if (index != 0) return DISP_E_BADINDEX;
    return InterfaceTypeInfo(*cls_.defaultInterface, out, false);
}

STDMETHODIMP ControlObject::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    return GetIDsOfNamesThrough(*cls_.defaultInterface, iid, names, count, ids);
}

STDMETHODIMP ControlObject::Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* excep, UINT* argErr) {
    return InvokeThrough(static_cast<IDispatch*>(this), *cls_.defaultInterface, id, iid, flags, params, result,
                         excep, argErr);
}

// ---------------------------------------------------------------------------------------
// IOleObject

STDMETHODIMP ControlObject::SetClientSite(IOleClientSite* site) {
    // The assignment lets go of the previous site. A null site leaves the control without one, and
    // InPlaceActivate then answers E_UNEXPECTED until a site arrives here or with a verb.
    clientSite_ = ComPtr<IOleClientSite>(site);
    return S_OK;
}

STDMETHODIMP ControlObject::GetClientSite(IOleClientSite** site) {
    if (!site) return E_POINTER;
    *site = ComPtr<IOleClientSite>(clientSite_).detach();
    return S_OK;
}

STDMETHODIMP ControlObject::SetHostNames(LPCOLESTR, LPCOLESTR) { return S_OK; }

STDMETHODIMP ControlObject::Close(DWORD) {
    // Keep ourselves alive while the container drops its references in callbacks.
    ComPtr<IUnknown> self(Identity());
    // The control leaves its place before the sinks hear of the closing. The save option of Close
    // is ignored, since the control has no state to save.
    InPlaceDeactivate();
    if (adviseHolder_) adviseHolder_->SendOnClose();
    return S_OK;
}

STDMETHODIMP ControlObject::SetMoniker(DWORD, IMoniker*) { return E_NOTIMPL; }
STDMETHODIMP ControlObject::GetMoniker(DWORD, DWORD, IMoniker** mk) {
    if (mk) *mk = nullptr;
    return E_NOTIMPL;
}
STDMETHODIMP ControlObject::InitFromData(IDataObject*, BOOL, DWORD) { return E_NOTIMPL; }
STDMETHODIMP ControlObject::GetClipboardData(DWORD, IDataObject** data) {
    if (data) *data = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP ControlObject::DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND, LPCRECT) {
    // A site that comes with the verb only fills a gap; it doesn't replace the one set by
    // SetClientSite.
    if (site && !clientSite_) clientSite_ = ComPtr<IOleClientSite>(site);
    switch (verb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_UIACTIVATE:
        return InPlaceActivate(true);
    case OLEIVERB_INPLACEACTIVATE:
        return InPlaceActivate(false);
    case OLEIVERB_HIDE:
        // The control stays in-place active while hidden, so a later show verb only has to make
        // the existing window visible again.
        UIDeactivate();
        if (window_) ShowWindow(window_, SW_HIDE);
        return S_OK;
    case OLEIVERB_DISCARDUNDOSTATE:
        return S_OK;
    default:
        // Negative numbers are reserved for predefined verbs, so OLEIVERB_OPEN (-2) is refused
        // with E_NOTIMPL. An unknown positive verb such as 1 gets the success code that OLE
        // defines for an invalid verb.
        return verb < 0 ? E_NOTIMPL : OLEOBJ_S_INVALIDVERB;
    }
}

STDMETHODIMP ControlObject::EnumVerbs(IEnumOLEVERB** verbs) {
    if (!verbs) return E_POINTER;
    *verbs = nullptr;
    // Tells the caller to take the verbs from the class's registry entries.
    return OLE_S_USEREG;
}

STDMETHODIMP ControlObject::Update() { return S_OK; }
STDMETHODIMP ControlObject::IsUpToDate() { return S_OK; }

STDMETHODIMP ControlObject::GetUserClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = *cls_.clsid;
    return S_OK;
}

STDMETHODIMP ControlObject::GetUserType(DWORD, LPOLESTR* type) {
    if (type) *type = nullptr;
    return OLE_S_USEREG;
}

STDMETHODIMP ControlObject::SetExtent(DWORD aspect, SIZEL* size) {
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!size) return E_POINTER;
    // Only the size on record changes. The window follows when the container calls SetObjectRects.
    extent_ = *size;
    return S_OK;
}

STDMETHODIMP ControlObject::GetExtent(DWORD aspect, SIZEL* size) {
    if (!size) return E_POINTER;
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    *size = extent_;
    return S_OK;
}

STDMETHODIMP ControlObject::Advise(IAdviseSink* sink, DWORD* cookie) {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    // The holder is made for the first sink, so the other methods must expect it to be null.
    if (!adviseHolder_) {
        HRESULT hr = CreateOleAdviseHolder(adviseHolder_.put());
        if (FAILED(hr)) return hr;
    }
    return adviseHolder_->Advise(sink, cookie);
}

STDMETHODIMP ControlObject::Unadvise(DWORD cookie) {
    if (!adviseHolder_) return OLE_E_NOCONNECTION;
    return adviseHolder_->Unadvise(cookie);
}

STDMETHODIMP ControlObject::EnumAdvise(IEnumSTATDATA** e) {
    if (!e) return E_POINTER;
    *e = nullptr;
    // Success with a null enumerator means that there are no sinks.
    if (!adviseHolder_) return S_OK;
    return adviseHolder_->EnumAdvise(e);
}

STDMETHODIMP ControlObject::GetMiscStatus(DWORD, DWORD* status) {
    if (!status) return E_POINTER;
    *status = kMiscStatus;
    return S_OK;
}

STDMETHODIMP ControlObject::SetColorScheme(LOGPALETTE*) { return E_NOTIMPL; }

// ---------------------------------------------------------------------------------------
// In-place activation

SIZE ControlObject::ExtentPixels() const {
    // The two axes have their own resolution. At 96 dpi an extent of 14658 by 14182 gives 554 by
    // 536 pixels.
    owners::ScreenDc screen;
    const int dpiX = GetDeviceCaps(screen.get(), LOGPIXELSX);
    const int dpiY = GetDeviceCaps(screen.get(), LOGPIXELSY);
    return SIZE{HimetricToPixels(extent_.cx, dpiX), HimetricToPixels(extent_.cy, dpiY)};
}

// Brings the control from loaded to in-place active and, on request, UI active. It can be called
// in any of these states: an active control skips the set-up and is only shown again. If a step
// fails after the site was told of the activation, InPlaceDeactivate takes it back.
HRESULT ControlObject::InPlaceActivate(bool uiActivate) {
    if (!clientSite_) return E_UNEXPECTED;
    // The site's callbacks below may release the container's references, so one is held until the
    // method returns.
    ComPtr<IUnknown> self(Identity());
    // The container destroyed its window, and ours with it, without deactivating us.
    if (inPlaceActive_ && !window_) InPlaceDeactivate();
    if (!inPlaceActive_) {
        ComPtr<IOleInPlaceSite> site = clientSite_.query<IOleInPlaceSite>(IID_IOleInPlaceSite);
        if (!site) return E_NOINTERFACE;
        // S_FALSE is a refusal but also a success code, so a FAILED test would let it through.
        if (site->CanInPlaceActivate() != S_OK) return E_FAIL;
        HRESULT hr = site->OnInPlaceActivate();
        if (FAILED(hr)) return hr;
        // Recorded as soon as the site has accepted, because InPlaceDeactivate does nothing while
        // inPlaceActive_ is false and the failure paths below rely on it to notify the site.
        inPlaceSite_ = site;
        inPlaceActive_ = true;

        HWND parent = nullptr;
        ComPtr<IOleInPlaceFrame> frame;
        ComPtr<IOleInPlaceUIWindow> uiWindow;
        RECT pos{}, clip{};
        OLEINPLACEFRAMEINFO frameInfo{};
        frameInfo.cb = sizeof(frameInfo);
        if (FAILED(hr = site->GetWindow(&parent)) ||
            FAILED(hr = site->GetWindowContext(frame.put(), uiWindow.put(), &pos, &clip, &frameInfo))) {
            InPlaceDeactivate();
            return hr;
        }
        frame_ = frame;
        uiWindow_ = uiWindow;
        // A container may leave the rectangle empty. Then the position is kept and the size comes
        // from the extent: {10, 10, 10, 10} becomes {10, 10, 564, 546} for Ramp at 96 dpi.
        if (pos.right <= pos.left || pos.bottom <= pos.top) {
            const SIZE px = ExtentPixels();
            pos.right = pos.left + px.cx;
            pos.bottom = pos.top + px.cy;
        }
        if (!window_) {
            if (FAILED(hr = CreateWindows(parent, pos))) {
                InPlaceDeactivate();
                return hr;
            }
        } else {
            SetParent(window_, parent);
            MoveWindow(window_, pos.left, pos.top, pos.right - pos.left, pos.bottom - pos.top, TRUE);
        }
    }
    // Tests the window's own style bit because IsWindowVisible would also be false for a hidden
    // parent. This is also where a new host window first appears, as CreateWindows makes it
    // hidden; SW_SHOWNA shows it without activating it.
    if (window_ && (GetWindowLongW(window_, GWL_STYLE) & WS_VISIBLE) == 0) ShowWindow(window_, SW_SHOWNA);
    // A parent that is not visible yet still counts as showing the control.
    BecameVisible();
    return uiActivate ? UIActivate() : S_OK;
}

HRESULT ControlObject::UIActivate() {
    // A control that isn't in-place active is left alone, and a repeated call has no effect.
    if (!inPlaceActive_ || uiActive_) return S_OK;
    // Set before the callbacks and SetFocus, since the arriving focus can lead through
    // Keyboard::FocusInside back to this method.
    uiActive_ = true;
    if (inPlaceSite_) inPlaceSite_->OnUIActivate();
    // The focus may be inside already (a click or the container's Tab brought it).
    const HWND focus = GetFocus();
    // When the focus is already on the host window or something inside it, it stays there; moving
    // it would take it from the widget the user clicked.
    if (window_ && focus != window_ && !IsChild(window_, focus)) {
        if (HWND form = form_->Window()) {
            SetFocus(form);
        } else {
            SetFocus(window_);
        }
    }
    IOleInPlaceActiveObject* active = this;
    if (frame_) {
        // From here on the frame offers keystrokes to the control's TranslateAccelerator.
        frame_->SetActiveObject(active, nullptr);
        // Null says that the control needs no room for toolbars, so the container can keep its
        // own.
        frame_->SetBorderSpace(nullptr);
    }
    if (uiWindow_) {
        uiWindow_->SetActiveObject(active, nullptr);
        uiWindow_->SetBorderSpace(nullptr);
    }
    return S_OK;
}

HRESULT ControlObject::CreateWindows(HWND parent, const RECT& pos) {
    // Creates the hidden host window and the form within it. On failure neither is left behind and
    // window_ is null again.
    if (!RegisterWindowClass(&ControlObject::WindowProc)) return HRESULT_FROM_WIN32(GetLastError());
    // The last argument reaches WindowProc in WM_NCCREATE, which ties the window to this object
    // before CreateWindowExW returns.
    HWND window = CreateWindowExW(0, kWindowClass, L"", WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, pos.left,
                                  pos.top, pos.right - pos.left, pos.bottom - pos.top, parent, nullptr,
                                  ModuleInstance(), this);
    if (!window) return HRESULT_FROM_WIN32(GetLastError());
    window_ = window;
    RECT client{};
    GetClientRect(window_, &client);
    HWND formWindow = nullptr;
    // An exception in the form leaves formWindow null, so it is handled like a form that reports
    // failure.
    Guarded([&] {
        formWindow = form_->Create(window_, client);
        return S_OK;
    });
    if (!formWindow) {
        DestroyWindows();
        return E_FAIL;
    }
    ShowWindow(formWindow, SW_SHOWNA);
    return S_OK;
}

void ControlObject::DestroyWindows() {
    if (HWND window = window_) {
        // Cutting the tie to the object and clearing window_ first means that messages sent during
        // the destruction get default handling and don't reach the form through this object. The
        // form's window goes as a child of the host.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        window_ = nullptr;
        DestroyWindow(window);
    }
    shown_ = false;
}

void ControlObject::BecameVisible() {
    // Both InPlaceActivate and WM_WINDOWPOSCHANGED report a showing; shown_ lets only the first
    // one through to the form.
    if (shown_ || !window_ || (GetWindowLongW(window_, GWL_STYLE) & WS_VISIBLE) == 0) return;
    // Set before the call, so a message that arrives during Show doesn't start it again.
    shown_ = true;
    FormCall([&] { form_->Show(); });
}

// The next time the window is shown, the form's Show runs again.
void ControlObject::BecameHidden() { shown_ = false; }

LRESULT CALLBACK ControlObject::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Stores the object pointer that CreateWindows passed. Until then self is null and messages
    // get default handling.
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<ControlObject*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self) {
        switch (msg) {
        case WM_WINDOWPOSCHANGED: {
            const auto* pos = reinterpret_cast<const WINDOWPOS*>(lp);
            if (pos->flags & SWP_HIDEWINDOW) {
                self->BecameHidden();
            } else if (pos->flags & SWP_SHOWWINDOW) {
                self->BecameVisible();
            }
            // The message has to go on to DefWindowProcW, which produces WM_SIZE from it; without
            // that the form would not follow the host's size.
            break;
        }
        case WM_SIZE:
            // Keeps the form filling the host's client area. While the host is being created the
            // form has no window yet, and a form that sits under another parent is left alone.
            if (HWND form = self->form_->Window(); form && GetParent(form) == hwnd) {
                SetWindowPos(form, nullptr, 0, 0, LOWORD(lp), HIWORD(lp), SWP_NOZORDER | SWP_NOACTIVATE);
            }
            return 0;
        case WM_SETFOCUS:
            // The container gives the focus to the control: the form passes it to a stop.
            if (HWND form = self->form_->Window(); form && IsChild(hwnd, form)) {
                SetFocus(form);
                return 0;
            }
            break;
        case WM_MOUSEACTIVATE:
            if (!self->uiActive_) {
                // UIActivate calls into the container, which may release the control during the
                // click.
                ComPtr<IUnknown> keep(self->Identity());
                self->UIActivate();
            }
            // Activates without swallowing the click, so the widget under the mouse still gets it.
            return MA_ACTIVATE;
        case WM_NCDESTROY:
            // The container destroyed its window, and ours with it.
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            // inPlaceActive_ stays set, since no site may be called from here. The next
            // InPlaceActivate sees an active control without a window and completes the
            // deactivation.
            self->window_ = nullptr;
            self->shown_ = false;
            break;
        default:
            break;
        }
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

STDMETHODIMP ControlObject::GetWindow(HWND* hwnd) {
    if (!hwnd) return E_POINTER;
    *hwnd = window_;
    // An inactive control has no window, which is reported as a failure along with a null handle.
    return window_ ? S_OK : E_FAIL;
}

STDMETHODIMP ControlObject::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

STDMETHODIMP ControlObject::InPlaceDeactivate() {
    if (!inPlaceActive_) return S_OK;
    // Holds the object until the end, because the callbacks may drop the container's last
    // reference.
    ComPtr<IUnknown> self(Identity());
    // The UI state ends first, while the site, the frame and the window are still there to be
    // told.
    UIDeactivate();
    // Cleared before the windows go, so a nested call during their destruction returns at once.
    inPlaceActive_ = false;
    DestroyWindows();
    // The site is kept in a local while the members are cleared. A container that activates the
    // control again from within OnInPlaceDeactivate thus finds a clean state, and its new pointers
    // are not wiped afterwards.
    ComPtr<IOleInPlaceSite> site = inPlaceSite_;
    inPlaceSite_.reset();
    frame_.reset();
    uiWindow_.reset();
    if (site) site->OnInPlaceDeactivate();
    return S_OK;
}

STDMETHODIMP ControlObject::UIDeactivate() {
    if (!uiActive_) return S_OK;
    // Cleared before the calls below, so a container that calls back in doesn't repeat them.
    uiActive_ = false;
    if (uiWindow_) uiWindow_->SetActiveObject(nullptr, nullptr);
    if (frame_) frame_->SetActiveObject(nullptr, nullptr);
    // FALSE says that there is no undo state to keep, in line with ReactivateAndUndo.
    if (inPlaceSite_) inPlaceSite_->OnUIDeactivate(FALSE);
    return S_OK;
}

STDMETHODIMP ControlObject::SetObjectRects(LPCRECT pos, LPCRECT) {
    if (!pos) return E_POINTER;
    if (window_) {
        // Resizing the host sends it WM_SIZE, which resizes the form. The clip rectangle is
        // ignored and the recorded extent stays as it is.
        SetWindowPos(window_, nullptr, pos->left, pos->top, pos->right - pos->left, pos->bottom - pos->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return S_OK;
}

STDMETHODIMP ControlObject::ReactivateAndUndo() { return INPLACE_E_NOTUNDOABLE; }
// The container's message loop hands the control its keys first. Tab moves through the
// control's focus order and, at an end, is left to the container (S_FALSE), which then
// moves the focus to its next control. The keys the focused widget uses (arrows,
// Page Up/Down, Home, End, Space, Enter) go straight to it, so no dialog navigation of
// the container takes them; every other key is the container's.
STDMETHODIMP ControlObject::TranslateAccelerator(LPMSG msg) {
    if (!msg || !window_) return S_FALSE;
    const HWND focus = GetFocus();
    // Keys are only of interest while the focus is on the host window or inside it.
    if (!focus || (focus != window_ && !IsChild(window_, focus))) return S_FALSE;
    if (msg->message != WM_KEYDOWN && msg->message != WM_KEYUP && msg->message != WM_CHAR) return S_FALSE;
    // GetKeyState is negative while a key is down. Alt combinations and Ctrl+Tab are left to the
    // container.
    if (GetKeyState(VK_MENU) < 0 || (GetKeyState(VK_CONTROL) < 0 && msg->wParam == VK_TAB)) return S_FALSE;
    if (msg->wParam == VK_TAB) {
        if (msg->message != WM_KEYDOWN) return S_OK;  // the Tab's other messages go with it
        // Stays false if the form throws, and the Tab then goes to the container.
        bool moved = false;
        FormCall([&] { moved = form_->TabInside(GetKeyState(VK_SHIFT) >= 0); });
        return moved ? S_OK : S_FALSE;
    }
    switch (msg->wParam) {
        case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: case VK_PRIOR: case VK_NEXT: case VK_HOME:
        case VK_END: case VK_SPACE: case VK_RETURN: break;
        default: return S_FALSE;
    }
    // Passing the message along lets the widget answer for this very key and not just in general.
    const LRESULT wants = SendMessageW(focus, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
    // The key codes from VK_PRIOR (0x21) to VK_DOWN (0x28) are consecutive. Space (0x20) and Enter
    // (0x0D) lie outside, so they need a widget that wants all keys; wanting arrows is not enough.
    const bool moving = msg->wParam >= VK_PRIOR && msg->wParam <= VK_DOWN;  // Page, End, Home, arrows
    if (!(wants & DLGC_WANTALLKEYS) && !(moving && (wants & DLGC_WANTARROWS))) return S_FALSE;
    // S_OK stops the container from processing the message, so it is translated and dispatched
    // here; without the translation, Space would yield no WM_CHAR.
    TranslateMessage(msg);
    DispatchMessageW(msg);
    return S_OK;
}

// The Shift flag of IOleControlSite::TranslateAccelerator's modifiers (KEYMOD_SHIFT).
constexpr DWORD kShiftModifier = 1;

// Offers the container a Tab as if it had just been typed, so that it can move the focus to its
// next or previous control. True means the container took it; with no site, or one without
// IOleControlSite, the answer is false.
bool ControlObject::Keyboard::TabOut(bool forward) {
    if (!self_.clientSite_) return false;
    ComPtr<IUnknown> keep(self_.Identity());
    ComPtr<IOleControlSite> site = self_.clientSite_.query<IOleControlSite>(IID_IOleControlSite);
    if (!site) return false;
    MSG tab{};
    tab.hwnd = GetFocus();
    tab.message = WM_KEYDOWN;
    tab.wParam = VK_TAB;
    tab.time = GetMessageTime();
    // The direction travels in the modifiers, because the message itself has no room for the Shift
    // state.
    return site->TranslateAccelerator(&tab, forward ? 0 : kShiftModifier) == S_OK;
}

void ControlObject::Keyboard::FocusInside(bool inside) {
    if (!self_.clientSite_) return;
    ComPtr<IUnknown> keep(self_.Identity());
    // Focus that arrives by click or Tab makes the control UI active before the site hears of the
    // focus. UIActivate finds the focus already inside and doesn't move it.
    if (inside && !self_.uiActive_) self_.UIActivate();
    if (ComPtr<IOleControlSite> site = self_.clientSite_.query<IOleControlSite>(IID_IOleControlSite))
        site->OnFocus(inside ? TRUE : FALSE);
}
STDMETHODIMP ControlObject::OnFrameWindowActivate(BOOL) { return S_OK; }
STDMETHODIMP ControlObject::OnDocWindowActivate(BOOL) { return S_OK; }
STDMETHODIMP ControlObject::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) { return S_OK; }
STDMETHODIMP ControlObject::EnableModeless(BOOL) { return S_OK; }

// ---------------------------------------------------------------------------------------
// IOleControl: no mnemonics (no caption of the designs has one), no ambient properties
// of interest. Enter is the control's own (the picture buttons, the magnets' swap).

STDMETHODIMP ControlObject::GetControlInfo(CONTROLINFO* info) {
    if (!info) return E_POINTER;
    info->hAccel = nullptr;
    info->cAccel = 0;
    info->dwFlags = CTRLINFO_EATS_RETURN;
    return S_OK;
}
STDMETHODIMP ControlObject::OnMnemonic(MSG*) { return E_NOTIMPL; }
STDMETHODIMP ControlObject::OnAmbientPropertyChange(DISPID) { return S_OK; }
STDMETHODIMP ControlObject::FreezeEvents(BOOL) { return S_OK; }

// ---------------------------------------------------------------------------------------
// IViewObject2: the picture is whatever the form's window currently shows.

STDMETHODIMP ControlObject::Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc, LPCRECTL bounds,
                                 LPCRECTL, BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) {
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!dc || !bounds) return E_INVALIDARG;
    RECT target{bounds->left, bounds->top, bounds->right, bounds->bottom};
    HWND source = form_->Window();
    RECT client{};
    // Before activation there is no form window to copy, so the area is filled with the plain
    // surface colour and the call still succeeds.
    if (!source || !IsWindow(source) || !GetClientRect(source, &client) || client.right <= 0 || client.bottom <= 0) {
        FillRect(dc, &target, GetSysColorBrush(COLOR_BTNFACE));
        return S_OK;
    }
    owners::UniqueDc memory;
    owners::UniqueBitmap bitmap;
    {
        owners::ScreenDc screen;
        memory.reset(CreateCompatibleDC(screen.get()));
        // The bitmap is made from the screen's DC because a new memory DC holds a monochrome
        // bitmap, and one compatible with that would lose the colours.
        bitmap.reset(CreateCompatibleBitmap(screen.get(), client.right, client.bottom));
    }
    if (!memory || !bitmap) return E_OUTOFMEMORY;
    // Declared after the DC and the bitmap, so it is destroyed before them and the bitmap is no
    // longer selected when it is deleted.
    owners::Selection selected(memory.get(), bitmap.get());
    // Gives a defined background wherever the form's window paints nothing.
    FillRect(memory.get(), &client, GetSysColorBrush(COLOR_BTNFACE));
    PrintWindow(source, memory.get(), PW_CLIENTONLY);
    // Drops surplus rows and columns when shrinking. The default mode would combine them bit by
    // bit and spoil the colours.
    SetStretchBltMode(dc, COLORONCOLOR);
    // The whole client area is scaled to the bounds: 554 by 536 pixels drawn into 277 by 268
    // appear at half size, and other proportions are stretched.
    StretchBlt(dc, target.left, target.top, target.right - target.left, target.bottom - target.top, memory.get(), 0,
               0, client.right, client.bottom, SRCCOPY);
    return S_OK;
}

STDMETHODIMP ControlObject::GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** colors) {
    if (colors) *colors = nullptr;
    return S_FALSE;
}
STDMETHODIMP ControlObject::Freeze(DWORD, LONG, void*, DWORD*) { return E_NOTIMPL; }
STDMETHODIMP ControlObject::Unfreeze(DWORD) { return E_NOTIMPL; }

STDMETHODIMP ControlObject::SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) {
    // There is room for one view sink: a new one replaces the last, and null removes it.
    viewSink_ = ComPtr<IAdviseSink>(sink);
    viewAspects_ = aspects;
    viewFlags_ = flags;
    return S_OK;
}

STDMETHODIMP ControlObject::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) {
    if (aspects) *aspects = viewAspects_;
    if (flags) *flags = viewFlags_;
    // The caller gets a reference of its own, or null if no sink is set.
    if (sink) *sink = ComPtr<IAdviseSink>(viewSink_).detach();
    return S_OK;
}

STDMETHODIMP ControlObject::GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, LPSIZEL size) {
    return GetExtent(aspect, size);
}

// ---------------------------------------------------------------------------------------
// Persistence: the controls save nothing; a load hands the form what the container kept.

STDMETHODIMP ControlObject::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = *cls_.clsid;
    return S_OK;
}

// S_FALSE means unchanged, so a container has no reason to ask for a save.
STDMETHODIMP ControlObject::IsDirty() { return S_FALSE; }

// An object is initialised once, by an InitNew or a Load of whichever persistence interface. The
// flag is set before the form runs, so a form that throws doesn't make a second attempt possible.
HRESULT ControlObject::InitializeOnce() {
    if (initialized_) return CO_E_ALREADYINITIALIZED;
    initialized_ = true;
    return S_OK;
}

STDMETHODIMP ControlObject::InitNew() {
    HRESULT hr = InitializeOnce();
    // An exception in the form isn't reported: the result only says whether this was the first
    // initialisation.
    if (SUCCEEDED(hr)) FormCall([&] { form_->InitProperties(); });
    return hr;
}

STDMETHODIMP ControlObject::Load(LPSTREAM stream) {
    if (!stream) return E_POINTER;
    HRESULT hr = InitializeOnce();
    if (FAILED(hr)) return hr;
    // Nothing is read from the stream, which matches Save writing nothing and GetSizeMax answering
    // zero. The form still gets its ReadProperties call, with every key missing.
    BagReader nothing(nullptr, nullptr);
    FormCall([&] { form_->ReadProperties(nothing); });
    return S_OK;
}

STDMETHODIMP ControlObject::Save(LPSTREAM stream, BOOL) { return stream ? S_OK : E_POINTER; }

STDMETHODIMP ControlObject::GetSizeMax(ULARGE_INTEGER* size) {
    if (!size) return E_POINTER;
    size->QuadPart = 0;
    return S_OK;
}

STDMETHODIMP ControlObject::Load(IPropertyBag* bag, IErrorLog* log) {
    if (!bag) return E_POINTER;
    HRESULT hr = InitializeOnce();
    if (FAILED(hr)) return hr;
    // The reader lives only for this call, which is why it can borrow the bag and the log.
    BagReader reader(bag, log);
    FormCall([&] { form_->ReadProperties(reader); });
    return S_OK;
}

STDMETHODIMP ControlObject::Save(IPropertyBag* bag, BOOL, BOOL) { return bag ? S_OK : E_POINTER; }

STDMETHODIMP ControlObject::InitNew(IStorage* storage) {
    if (!storage) return E_POINTER;
    // Shares the stream version's path, and with it the rule that only one initialisation
    // succeeds.
    return InitNew();
}

STDMETHODIMP ControlObject::Load(IStorage* storage) {
    if (!storage) return E_POINTER;
    HRESULT hr = InitializeOnce();
    if (FAILED(hr)) return hr;
    // The storage isn't opened or kept, so SaveCompleted and HandsOffStorage have nothing to do.
    BagReader nothing(nullptr, nullptr);
    FormCall([&] { form_->ReadProperties(nothing); });
    return S_OK;
}

STDMETHODIMP ControlObject::Save(IStorage* storage, BOOL) { return storage ? S_OK : E_POINTER; }
STDMETHODIMP ControlObject::SaveCompleted(IStorage*) { return S_OK; }
STDMETHODIMP ControlObject::HandsOffStorage() { return S_OK; }

// ---------------------------------------------------------------------------------------
// Connection points and class information

STDMETHODIMP ControlObject::EnumConnectionPoints(IEnumConnectionPoints** out) {
    if (!out) return E_POINTER;
    // The plain pointer holds no reference. The enumerator adds its own and also holds the
    // control's identity.
    std::vector<IConnectionPoint*> points{&connectionPoint_};
    return ListEnumerator<IEnumConnectionPoints, IConnectionPoint*, InterfaceItemTraits>::Create(
        IID_IEnumConnectionPoints, Identity(), points, 0, out);
}

STDMETHODIMP ControlObject::FindConnectionPoint(REFIID iid, IConnectionPoint** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Only the exact source interface finds the point; IDispatch is accepted from a sink in Advise
    // but not here.
    if (!IsEqualIID(iid, *cls_.sourceInterface)) return CONNECT_E_NOCONNECTION;
    *out = &connectionPoint_;
    // Counts on the control, since the connection point has no count of its own.
    connectionPoint_.AddRef();
    return S_OK;
}

STDMETHODIMP ControlObject::GetClassInfo(ITypeInfo** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    ComPtr<ITypeLib> lib;
    HRESULT hr = LoadModuleTypeLib(lib.put());
    if (FAILED(hr)) return hr;
    // The description is that of the class itself, looked up by its CLSID, whereas GetTypeInfo
    // describes the default interface.
    return lib->GetTypeInfoOfGuid(*cls_.clsid, out);
}

STDMETHODIMP ControlObject::GetGUID(DWORD kind, GUID* guid) {
    if (!guid) return E_POINTER;
    // The default source interface is the only kind known; for others the result is cleared before
    // the error is returned.
    if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) {
        *guid = GUID_NULL;
        return E_INVALIDARG;
    }
    *guid = *cls_.sourceInterface;
    return S_OK;
}

}  // namespace sim::com
