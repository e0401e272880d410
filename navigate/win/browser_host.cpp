/*
 * Hosts an in-process WebBrowser control inside a parent window and relays two of its events,
 * status text and status bar visibility, to a BrowserEvents receiver. BrowserHost drives the
 * control through its COM interfaces, while the control calls back into a reference-counted
 * BrowserSite for its window, rectangle and event delivery. Create must succeed before navigation
 * calls can work; without a browser they return E_UNEXPECTED. Keystrokes travel from the host to
 * the active object that the control registers with the site. Destroy unhooks events, closes the
 * control and detaches the site, in that order.
 */
#include "browser_host.h"

#include <exdispid.h>
#include <ocidl.h>

namespace navigate {

// One COM object is the client site, the in-place site, the in-place frame and the
// events sink: the control sees a single container identity.
class BrowserSite final : public IOleClientSite,
                          public IOleInPlaceSite,
                          public IOleInPlaceFrame,
                          public IDispatch {
public:
    BrowserSite(HWND parent, const RECT& rect, BrowserEvents* events)
        : parent_(parent), rect_(rect), events_(events) {}

    // Cuts the site off from its host while the control may still hold references to it. With
    // events_ null, Invoke ignores late events rather than calling a receiver that may be gone.
    void Detach() { events_ = nullptr; activeObject_.reset(); }
    void SetRect(const RECT& rect) { rect_ = rect; }
    // Returns a borrowed pointer with no AddRef, valid only until the next SetActiveObject,
    // OnInPlaceDeactivate or Detach.
    IOleInPlaceActiveObject* ActiveObject() const { return activeObject_.get(); }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Each base carries its own IUnknown, so a plain cast would be ambiguous. IID_IUnknown has
        // to give the same pointer on each call, because COM compares that pointer to decide
        // object identity.
        if (iid == IID_IUnknown || iid == IID_IOleClientSite)
            *out = static_cast<IOleClientSite*>(this);
        else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite)
            *out = static_cast<IOleInPlaceSite*>(this);
        else if (iid == IID_IOleInPlaceUIWindow || iid == IID_IOleInPlaceFrame)
            *out = static_cast<IOleInPlaceFrame*>(this);
        else if (iid == IID_IDispatch || iid == DIID_DWebBrowserEvents2)
            *out = static_cast<IDispatch*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG left = InterlockedDecrement(&refs_);
        // The count can reach zero only after the host and the control have both let go. The
        // private destructor makes this the one place of deletion, so no member may be touched
        // after it.
        if (left == 0) delete this;
        return left;
    }

    // IOleClientSite
    STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** m) override { if (m) *m = nullptr; return E_NOTIMPL; }
    STDMETHODIMP GetContainer(IOleContainer** c) override { if (c) *c = nullptr; return E_NOINTERFACE; }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow (shared by the in-place site and the frame)
    STDMETHODIMP GetWindow(HWND* hwnd) override {
        if (!hwnd) return E_POINTER;
        *hwnd = parent_;
        return S_OK;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceSite
    STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnUIActivate() override { return S_OK; }
    // Called by the control during in-place activation to learn where it lives. Position and clip
    // are both rect_, so nothing is clipped within the control's own area, and a null doc says
    // that the frame is also the document window.
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT pos,
                                  LPRECT clip, LPOLEINPLACEFRAMEINFO info) override {
        if (!frame || !doc || !pos || !clip || !info) return E_POINTER;
        *frame = static_cast<IOleInPlaceFrame*>(this);
        // The frame pointer handed out is this same object, and the caller will release it, so it
        // needs its own reference.
        AddRef();
        *doc = nullptr;
        *pos = rect_;
        *clip = rect_;
        info->cb = sizeof(OLEINPLACEFRAMEINFO);
        info->fMDIApp = FALSE;
        info->hwndFrame = parent_;
        info->haccel = nullptr;
        info->cAccelEntries = 0;
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
    // Drops the active object so that keystrokes stop being routed to a control that is no longer
    // active in place.
    STDMETHODIMP OnInPlaceDeactivate() override { activeObject_.reset(); return S_OK; }
    STDMETHODIMP DiscardUndoState() override { return E_NOTIMPL; }
    STDMETHODIMP DeactivateAndUndo() override { return E_NOTIMPL; }
    // Accepts the notice but leaves rect_ alone: the size comes from BrowserHost::SetRect, not
    // from the control.
    STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

    // IOleInPlaceUIWindow / IOleInPlaceFrame: no menus, no border space of our own.
    STDMETHODIMP GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR) override {
        activeObject_.reset();
        if (object) {
            // The caller keeps its own reference, so the smart pointer needs one of its own to
            // release later. A null object just clears the slot.
            object->AddRef();
            *activeObject_.put() = object;
        }
        return S_OK;
    }
    STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
    STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    STDMETHODIMP RemoveMenus(HMENU) override { return E_NOTIMPL; }
    STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
    // S_FALSE tells the control that the frame has no use for the keystroke.
    STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

    // IDispatch: the browser's events
    STDMETHODIMP GetTypeInfoCount(UINT* n) override { if (n) *n = 0; return S_OK; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** t) override { if (t) *t = nullptr; return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                        UINT*) override {
        // After Detach, or for an event without arguments, there is nothing to forward; S_OK keeps
        // the control from seeing an error.
        if (!events_ || !params || params->cArgs < 1) return S_OK;
        // Automation stores arguments in reverse, so the first one is last in the array: with
        // three arguments it is rgvarg[2], with one it is rgvarg[0].
        VARIANT& arg = params->rgvarg[params->cArgs - 1];
        // Conversion goes into a separate variant, leaving the control's argument unchanged.
        owners::Variant converted;
        switch (id) {
        case DISPID_STATUSTEXTCHANGE:
            if (SUCCEEDED(VariantChangeType(converted.get(), &arg, 0, VT_BSTR))) {
                // A null BSTR is a valid empty string. SysStringLen gives 0 for it, so the
                // receiver gets an empty wstring; otherwise the explicit length keeps embedded
                // nulls.
                const BSTR text = converted.get()->bstrVal;
                events_->OnStatusTextChange(std::wstring(text ? text : L"", SysStringLen(text)));
            }
            break;
        case DISPID_ONSTATUSBAR:
            if (SUCCEEDED(VariantChangeType(converted.get(), &arg, 0, VT_BOOL)))
                events_->OnStatusBar(converted.get()->boolVal != VARIANT_FALSE);
            break;
        default:
            break;
        }
        return S_OK;
    }

private:
    ~BrowserSite() = default;

    // Starts at one for the creator: BrowserHost holds this reference in site_ and gives it up in
    // Destroy.
    LONG refs_ = 1;
    HWND parent_;
    RECT rect_;
    BrowserEvents* events_;
    owners::ComPtr<IOleInPlaceActiveObject> activeObject_;
};

// Builds the control in dependent steps and stops at the first required one that fails. A failure
// leaves the earlier pieces in place until Destroy or another Create clears them.
HRESULT BrowserHost::Create(HWND parent, const RECT& rect, BrowserEvents* events) {
    // Allows repeated calls: a previous control is torn down before site_ and object_ are
    // overwritten.
    Destroy();
    site_ = new BrowserSite(parent, rect, events);
    HRESULT hr = CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                  object_.putVoid());
    if (FAILED(hr)) return hr;
    // The site must be set before the activation verb, since the control asks it for the window
    // and rectangle while activating.
    hr = object_->SetClientSite(site_);
    if (FAILED(hr)) return hr;
    browser_ = object_.query<IWebBrowser2>(IID_IWebBrowser2);
    if (!browser_) return E_NOINTERFACE;
    // Events are optional: if the control offers no matching connection point, Create carries on
    // without them.
    if (auto container = object_.query<IConnectionPointContainer>(IID_IConnectionPointContainer)) {
        owners::ComPtr<IConnectionPoint> point;
        if (SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, point.put())))
            point->Advise(static_cast<IDispatch*>(site_), &adviseCookie_);
    }
    RECT r = rect;
    return object_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site_, 0, parent, &r);
}

void BrowserHost::Destroy() {
    if (object_) {
        // The connection point holds a reference to the site, so it must be undone while object_
        // can still be queried. A zero cookie means no connection was made.
        if (adviseCookie_) {
            if (auto container = object_.query<IConnectionPointContainer>(IID_IConnectionPointContainer)) {
                owners::ComPtr<IConnectionPoint> point;
                if (SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, point.put())))
                    point->Unadvise(adviseCookie_);
            }
            adviseCookie_ = 0;
        }
        if (auto inPlace = object_.query<IOleInPlaceObject>(IID_IOleInPlaceObject))
            inPlace->InPlaceDeactivate();
        object_->Close(OLECLOSE_NOSAVE);
        // Makes the control release its reference to the site, which would otherwise keep the site
        // alive.
        object_->SetClientSite(nullptr);
    }
    browser_.reset();
    object_.reset();
    if (site_) {
        // Detach comes before Release because Release may delete the site, and because the site
        // may outlive this call if someone still references it.
        site_->Detach();
        site_->Release();
        site_ = nullptr;
    }
}

void BrowserHost::SetRect(const RECT& rect) {
    if (!site_) return;
    // The site is updated first, so a control that asks for its context while resizing gets the
    // new rectangle.
    site_->SetRect(rect);
    if (auto inPlace = object_.query<IOleInPlaceObject>(IID_IOleInPlaceObject))
        inPlace->SetObjectRects(&rect, &rect);
}

HRESULT BrowserHost::PutStatusBar(bool visible) {
    // Automation's true is -1, not 1, hence the explicit mapping from bool.
    return browser_ ? browser_->put_StatusBar(visible ? VARIANT_TRUE : VARIANT_FALSE) : E_UNEXPECTED;
}

// False can mean a hidden bar, a failed query or no browser at all; callers can't tell these
// apart.
bool BrowserHost::StatusBar() const {
    VARIANT_BOOL value = VARIANT_FALSE;
    return browser_ && SUCCEEDED(browser_->get_StatusBar(&value)) && value != VARIANT_FALSE;
}

HRESULT BrowserHost::Navigate(const std::wstring& url, bool allOptionals) {
    if (!browser_) return E_UNEXPECTED;
    owners::UniqueBstr address = owners::makeBstr(url);
    // The four optional arguments are passed by pointer in either mode. With allOptionals set they
    // are VT_EMPTY; otherwise owners::Variant::missing fills them in.
    VARIANT optional[4];
    for (auto& v : optional) {
        if (allOptionals) VariantInit(&v);
        else owners::Variant::missing(v);
    }
    return browser_->Navigate(address.get(), &optional[0], &optional[1], &optional[2], &optional[3]);
}

HRESULT BrowserHost::GoBack() { return browser_ ? browser_->GoBack() : E_UNEXPECTED; }
HRESULT BrowserHost::GoForward() { return browser_ ? browser_->GoForward() : E_UNEXPECTED; }
HRESULT BrowserHost::Refresh() { return browser_ ? browser_->Refresh() : E_UNEXPECTED; }
HRESULT BrowserHost::Stop() { return browser_ ? browser_->Stop() : E_UNEXPECTED; }

// Offers a keyboard message to the control before normal dispatch. True means the control consumed
// it, so the caller should not dispatch it again; a mouse message such as WM_MOUSEMOVE is outside
// the key range and gives false.
bool BrowserHost::TranslateAccelerator(MSG* msg) {
    if (!site_ || msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) return false;
    IOleInPlaceActiveObject* active = site_->ActiveObject();
    // Only S_OK counts as handled. S_FALSE is also a success code, so a SUCCEEDED test would
    // swallow keys that the control declined.
    return active && active->TranslateAccelerator(msg) == S_OK;
}

}  // namespace navigate
