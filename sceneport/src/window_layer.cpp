/*
 * Runs user-interface threads that own a message-only window, and hosts one ActiveX control inside
 * a parent window. A thread is created suspended and resumed by its owner; it then makes its
 * window, calls initInstance, loops over messages and the end event, and finishes with
 * exitInstance. Other threads reach it through two shared things: the atomic window handle for
 * posts and the event for the end request. The window class must be registered before a thread
 * runs, since without it the window is not made and the loop is skipped. ControlSite pairs the
 * control with a reference-counted Site that answers the container interfaces.
 */
#include "window_layer.h"

namespace sceneport::ui {

namespace {

constexpr wchar_t kMessageWindowClass[] = L"SceneportHostMessages";

// What a new thread is handed: its object and the module reference it gives back.
struct Start {
    // A plain pointer is enough: create sets self_ before the thread exists, and that reference
    // keeps the object alive until entry has copied it.
    UiThread* thread;
    HMODULE module;
};
std::atomic<bool> g_classRegistered{false};

}  // namespace

// Finds the module by an address inside it, so the answer is the module holding this code even
// when that is not the executable. The handle carries no reference and must not be given to
// FreeLibrary; create takes a counted one for itself.
HMODULE thisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&thisModule), &module);
    return module;
}

// Manual reset, initially unset: once set it stays set, so an end requested before the loop starts
// is still seen at the loop's first wait.
UiThread::UiThread() : endEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

UiThread::~UiThread() = default;

bool UiThread::create() {
    // The thread holds a reference to the module until it has left the module's code
    // (FreeLibraryAndExitThread), so unloading never pulls the code from under it.
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&UiThread::entry),
                            &module))
        return false;
    // The object must already be owned by a shared_ptr. From here on it holds itself until entry
    // clears self_, so a created thread has to be resumed before its object can go.
    self_ = shared_from_this();
    auto* start = new Start{this, module};
    // Suspended, so thread_ and id_ are filled in before entry can run, and the owner may set a
    // priority first.
    HANDLE h = CreateThread(nullptr, 0, &UiThread::entry, start, CREATE_SUSPENDED, &id_);
    if (!h) {
        // No thread will run entry, so what entry would have given back is given back here.
        delete start;
        self_.reset();
        FreeLibrary(module);
        return false;
    }
    thread_.reset(h);
    return true;
}

DWORD UiThread::resume() { return thread_ ? ResumeThread(thread_.get()) : static_cast<DWORD>(-1); }

// A zero timeout only polls. No thread counts as ended, which keeps endAndWait from waiting on a
// null handle; a thread still suspended counts as not ended.
bool UiThread::ended() const { return !thread_ || WaitForSingleObject(thread_.get(), 0) == WAIT_OBJECT_0; }

bool UiThread::post(UINT message, WPARAM w, LPARAM l) const {
    // Read once: the thread may clear the handle between the test and the post.
    HWND window = messageWindow_.load();
    return window && PostMessageA(window, message, w, l);
}

void UiThread::requestEnd() {
    if (endEvent_) SetEvent(endEvent_.get());
}

// Not for use on the thread itself, which cannot end while it waits here.
bool UiThread::endAndWait(DWORD timeoutMs) {
    requestEnd();
    return ended() || WaitForSingleObject(thread_.get(), timeoutMs) == WAIT_OBJECT_0;
}

DWORD WINAPI UiThread::entry(void* p) {
    auto* start = static_cast<Start*>(p);
    HMODULE module = start->module;
    std::shared_ptr<UiThread> self = start->thread->self_;
    delete start;
    self->run();
    // The local copy still holds the object here. Without it, this reset could destroy the object
    // whose member is being reset.
    self->self_.reset();
    self.reset();  // the object may go here; nothing below touches it
    // This call does not return, so destructors of locals would not run; that is why self was
    // reset by hand.
    FreeLibraryAndExitThread(module, 0);
}

void UiThread::run() {
    HWND window = CreateWindowExW(0, kMessageWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, thisModule(),
                                  nullptr);
    if (window) {
        // Stored before the handle is published, so the first posted message already finds its
        // object in windowProc.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        // posts are taken from here on; they are served once the loop runs
        messageWindow_.store(window);
    }
    if (window && initInstance()) {
        HANDLE end = endEvent_.get();
        bool running = true;
        while (running) {
            DWORD r = MsgWaitForMultipleObjectsEx(1, &end, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            // With one handle, WAIT_OBJECT_0 is the end event and WAIT_OBJECT_0 + 1 means input.
            // Messages still queued at the end are not served.
            if (r == WAIT_OBJECT_0) break;
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_QUIT) {
                    // The break leaves just the inner loop; the flag ends the outer one.
                    running = false;
                    break;
                }
                if (preTranslate(msg)) continue;
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
    }
    messageWindow_.store(nullptr);
    if (window) DestroyWindow(window);
    // Reached on every path, also when the window could not be made and initInstance was not
    // called, so overrides must cope with a thread that set nothing up.
    exitInstance();
}

LRESULT CALLBACK UiThread::windowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    // registered messages lie in 0xC000..0xFFFF
    if (message >= 0xC000 && message <= 0xFFFF) {
        // Null for messages that arrive while the window is still being created; those take the
        // default path.
        if (auto* self = reinterpret_cast<UiThread*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
            self->onMessage(message, w, l);
            return 0;
        }
    }
    return DefWindowProcW(window, message, w, l);
}

bool registerWindowClasses() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &UiThread::windowProc;
    wc.hInstance = thisModule();
    wc.lpszClassName = kMessageWindowClass;
    // A class that already exists counts as success, so a repeated call still returns true.
    const bool ok = RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    g_classRegistered.store(ok);
    return ok;
}

void unregisterWindowClasses() {
    // The exchange lets one caller through per registration. Windows of the class must be gone by
    // then: UnregisterClassW would fail, and the cleared flag prevents a second try.
    if (g_classRegistered.exchange(false)) UnregisterClassW(kMessageWindowClass, thisModule());
}

// ---------------------------------------------------------------------------
// Control site

class ControlSite::Site final : public IOleClientSite, public IOleInPlaceSite, public IOleInPlaceFrame, public IDispatch {
public:
    Site(HWND parent, const RECT& rect) : parent_(parent), rect_(rect) {}
    void setRect(const RECT& r) { rect_ = r; }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // IUnknown can be reached through several bases; one is fixed because COM identity
        // requires the same pointer for each such query.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleClientSite)) {
            *out = static_cast<IOleClientSite*>(this);
        } else if (IsEqualIID(iid, IID_IOleWindow) || IsEqualIID(iid, IID_IOleInPlaceSite)) {
            *out = static_cast<IOleInPlaceSite*>(this);
        } else if (IsEqualIID(iid, IID_IOleInPlaceUIWindow) || IsEqualIID(iid, IID_IOleInPlaceFrame)) {
            *out = static_cast<IOleInPlaceFrame*>(this);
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
    // IOleWindow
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
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT pos, LPRECT clip,
                                  LPOLEINPLACEFRAMEINFO info) override {
        if (!frame || !doc || !pos || !clip || !info) return E_POINTER;
        *frame = static_cast<IOleInPlaceFrame*>(this);
        // The control receives the frame pointer with a reference of its own and releases it.
        AddRef();
        *doc = nullptr;
        *pos = rect_;
        *clip = rect_;
        info->fMDIApp = FALSE;
        info->hwndFrame = parent_;
        info->haccel = nullptr;
        info->cAccelEntries = 0;
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return S_FALSE; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
    STDMETHODIMP DiscardUndoState() override { return S_OK; }
    STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
    STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }
    // IOleInPlaceUIWindow, IOleInPlaceFrame: no menus, no toolbars, no border space
    STDMETHODIMP GetBorder(LPRECT rect) override { return rect ? INPLACE_E_NOTOOLSPACE : E_POINTER; }
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS widths) override { return widths ? INPLACE_E_NOTOOLSPACE : S_OK; }
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
    STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
    STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    STDMETHODIMP RemoveMenus(HMENU) override { return E_NOTIMPL; }
    STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
    STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }
    // IDispatch: the ambient properties a control asks for at run time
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
        // The flags are a bit set: a caller passing 3 (method and property get) is answered too,
        // since 3 & 2 is not zero.
        if (!(flags & DISPATCH_PROPERTYGET) || !result) return DISP_E_MEMBERNOTFOUND;
        VariantInit(result);
        switch (id) {
        case DISPID_AMBIENT_USERMODE:
            result->vt = VT_BOOL;
            result->boolVal = VARIANT_TRUE;
            return S_OK;
        case DISPID_AMBIENT_UIDEAD:
        case DISPID_AMBIENT_MESSAGEREFLECT:
        case DISPID_AMBIENT_SHOWGRABHANDLES:
        case DISPID_AMBIENT_SHOWHATCHING:
            result->vt = VT_BOOL;
            result->boolVal = VARIANT_FALSE;
            return S_OK;
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
    }

private:
    // Private, so that the object goes through Release and cannot be deleted from outside.
    ~Site() = default;
    HWND parent_;
    RECT rect_;
    // The first reference belongs to ControlSite, which gives it back in destroy; the control's
    // references may keep the site alive longer.
    LONG refs_ = 1;
};

ControlSite::~ControlSite() { destroy(); }

bool ControlSite::create(const CLSID& clsid, HWND parent, const RECT& rect, UINT id) {
    destroy();
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject, object_.putVoid()))) return false;
    site_ = new Site(parent, rect);
    DWORD misc = 0;
    object_->GetMiscStatus(DVASPECT_CONTENT, &misc);
    // Some controls need the site before InitNew, to read ambient properties while initialising.
    // The flag decides between this call and the one after InitNew, so the site is set once.
    if (misc & OLEMISC_SETCLIENTSITEFIRST) object_->SetClientSite(site_);
    if (auto init = object_.query<IPersistStreamInit>(IID_IPersistStreamInit)) init->InitNew();
    if (!(misc & OLEMISC_SETCLIENTSITEFIRST)) object_->SetClientSite(site_);
    RECT r = rect;
    HRESULT hr = object_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site_, 0, parent, &r);
    if (auto inPlace = object_.query<IOleInPlaceObject>(IID_IOleInPlaceObject)) inPlace->GetWindow(&window_);
    // A successful verb is not enough: without a live window there is nothing to place or move, so
    // it counts as failure.
    if (FAILED(hr) || !window_ || !IsWindow(window_)) {
        destroy();
        return false;
    }
    SetWindowLongPtrW(window_, GWLP_ID, static_cast<LONG_PTR>(id));
    return true;
}

void ControlSite::destroy() {
    if (object_) {
        if (auto inPlace = object_.query<IOleInPlaceObject>(IID_IOleInPlaceObject)) inPlace->InPlaceDeactivate();
        object_->Close(OLECLOSE_NOSAVE);
        object_->SetClientSite(nullptr);
        object_.reset();
    }
    if (window_ && IsWindow(window_)) DestroyWindow(window_);
    window_ = nullptr;
    // Released last, because the control may still call its site while it is deactivated and
    // closed.
    if (site_) {
        site_->Release();
        site_ = nullptr;
    }
}

owners::ComPtr<IDispatch> ControlSite::dispatch() const { return object_.query<IDispatch>(IID_IDispatch); }

void ControlSite::move(const RECT& rect, bool repaint) {
    if (site_) site_->setRect(rect);
    // A RECT holds edges while MoveWindow wants a size: {10, 20, 110, 70} goes to 10, 20 with
    // width 100 and height 50.
    if (window_ && IsWindow(window_))
        MoveWindow(window_, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, repaint);
    if (auto inPlace = object_.query<IOleInPlaceObject>(IID_IOleInPlaceObject)) inPlace->SetObjectRects(&rect, &rect);
}

}  // namespace sceneport::ui
