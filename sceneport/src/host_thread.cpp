// The host threads, their messages and the library's start and end.
#include "host_thread.h"

#include <algorithm>

#include "bridge_trace.h"
#include "jni_natives.h"

namespace sceneport {

namespace {

constexpr const char* kMessageNames[kMessageCount] = {
    "ID_ISREADY_MESSAGE",
    "ID_SETURL_MESSAGE",
    "ID_SETRENDERMODE_MESSAGE",
    "ID_SETWALKSPEED_MESSAGE",
    "ID_SETDESCRIPTION_MESSAGE",
    "ID_SETWORLD_MESSAGE",
    "ID_SETAVATARHEIGHT_MESSAGE",
    "ID_SETCOLLISIONDISTANCE_MESSAGE",
    "ID_SETVISIBILITYLIMIT_MESSAGE",
    "ID_SETGRAVITY_MESSAGE",
    "ID_SETFULLSCREEN_MESSAGE",
    "ID_SETVISIBLE_MESSAGE",
    "ID_SAVE_STATE_MESSAGE",
    "ID_PAINT_NATIVE_MESSAGE",
    "ID_REPAINT_MESSAGE",
    "ID_CREATEVRMLFROMSTRING_MESSAGE",
    "ID_FINALISE_MESSAGE",
    "ID_FINALISE_SAVE_MESSAGE",
    "ID_BROWSER_SETBOOLEAN_MESSAGE",
    "ID_BROWSER_MESSAGE",
    "ID_NODE_MESSAGE",
    "ID_EVENTIN_MESSAGE",
    "ID_EVENTOUT_MESSAGE",
};

UINT g_messageIds[kMessageCount] = {};

PollingLock g_nativeCallLock(50);
PollingLock g_stateLock(10);
BridgeState g_state;

constexpr wchar_t kThreadWindowClass[] = L"SceneportThreadWindow";
constexpr UINT kThreadWindowId = 34000;

using ui::thisModule;

// The window class of the host's child window: nothing of its own to draw.
void registerThreadWindowClass() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = thisModule();
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kThreadWindowClass;
    RegisterClassExW(&wc);
}

HWND topLevelAncestor(HWND window) {
    for (HWND parent; (parent = GetParent(window)) != nullptr;) window = parent;
    return window;
}

RECT outerSizeAtOrigin(HWND window, bool* ok = nullptr) {
    RECT r{};
    const bool got = GetWindowRect(window, &r) != 0;
    if (ok) *ok = got;
    return RECT{0, 0, r.right - r.left, r.bottom - r.top};
}

// No parent and no owner: the window stands alone and can go without its old parent.
void detachFromParent(HWND window) {
    if (!IsWindow(window)) return;
    SetParent(window, nullptr);
    SetWindowLongPtrW(window, GWLP_HWNDPARENT, 0);
}

}  // namespace

const char* messageName(Msg m) { return kMessageNames[static_cast<int>(m)]; }
UINT messageId(Msg m) { return g_messageIds[static_cast<int>(m)]; }

PollingLock& nativeCallLock() { return g_nativeCallLock; }
PollingLock& stateLock() { return g_stateLock; }
BridgeState& bridge() { return g_state; }

bool BridgeState::isKnown(HWND canvas) const {
    return std::find(canvasWindows.begin(), canvasWindows.end(), canvas) != canvasWindows.end();
}

GuiThreadPtr findHostThread(int browserId) {
    PollingLockScope state(stateLock());
    return bridge().threads.find(browserId);
}

bool postWithRetry(const GUIThread& thread, Msg m, WPARAM w, LPARAM l, int pauseMs, int retries) {
    const UINT id = messageId(m);
    if (id == 0) return false;
    for (int attempt = 0;; ++attempt) {
        if (thread.post(id, w, l)) return true;
        if (attempt == retries || thread.ended()) return false;
        Sleep(static_cast<DWORD>(pauseMs));
    }
}

bool waitForHost(Completion& done, const GUIThread& thread, int pollMs) {
    return done.wait([&thread] { return thread.ended(); }, pollMs);
}

// ---------------------------------------------------------------------------
// GUIThread

const std::array<GUIThread::Handler, kMessageCount> GUIThread::kHandlers = {
    &GUIThread::onIsReady,               // ID_ISREADY_MESSAGE
    &GUIThread::onAddressMessage,        // ID_SETURL_MESSAGE
    &GUIThread::onAddressMessage,        // ID_SETRENDERMODE_MESSAGE
    &GUIThread::onSetWalkSpeed,          // ID_SETWALKSPEED_MESSAGE
    &GUIThread::onAddressMessage,        // ID_SETDESCRIPTION_MESSAGE
    &GUIThread::onAddressMessage,        // ID_SETWORLD_MESSAGE
    &GUIThread::onSetAvatarHeight,       // ID_SETAVATARHEIGHT_MESSAGE
    &GUIThread::onSetCollisionDistance,  // ID_SETCOLLISIONDISTANCE_MESSAGE
    &GUIThread::onSetVisibilityLimit,    // ID_SETVISIBILITYLIMIT_MESSAGE
    &GUIThread::onSetGravity,            // ID_SETGRAVITY_MESSAGE
    &GUIThread::onSetFullscreen,         // ID_SETFULLSCREEN_MESSAGE
    &GUIThread::onSetVisible,            // ID_SETVISIBLE_MESSAGE
    &GUIThread::onSaveState,             // ID_SAVE_STATE_MESSAGE
    &GUIThread::onPaintNative,           // ID_PAINT_NATIVE_MESSAGE
    &GUIThread::onRepaint,               // ID_REPAINT_MESSAGE
    &GUIThread::onCreateVrmlFromString,  // ID_CREATEVRMLFROMSTRING_MESSAGE
    &GUIThread::onFinalise,              // ID_FINALISE_MESSAGE
    &GUIThread::onFinaliseSave,          // ID_FINALISE_SAVE_MESSAGE
    &GUIThread::onBrowserSetBoolean,     // ID_BROWSER_SETBOOLEAN_MESSAGE
    &GUIThread::onRecordRequest,         // ID_BROWSER_MESSAGE
    &GUIThread::onRecordRequest,         // ID_NODE_MESSAGE
    &GUIThread::onRecordRequest,         // ID_EVENTIN_MESSAGE
    &GUIThread::onRecordRequest,         // ID_EVENTOUT_MESSAGE
};

GuiThreadPtr GUIThread::make(HWND canvas) {
    GuiThreadPtr thread(new GUIThread(canvas));
    PollingLockScope state(stateLock());
    BridgeState& s = bridge();
    thread->browserId_ = ++s.hostThreadCount;
    s.hostReady = false;
    s.hostFailed = false;
    return thread;
}

GUIThread::~GUIThread() = default;

std::shared_ptr<Completion> GUIThread::expect(Msg m) {
    auto done = std::make_shared<Completion>();
    PollingLockScope state(stateLock());
    pending_[static_cast<int>(m)] = done;
    return done;
}

void GUIThread::complete(Msg m) {
    std::shared_ptr<Completion> done;
    {
        PollingLockScope state(stateLock());
        done = std::move(pending_[static_cast<int>(m)]);
    }
    if (done) done->signal();
}

bool GUIThread::ready() const {
    PollingLockScope state(stateLock());
    return ready_;
}

void GUIThread::endNow() {
    if (!endAndWait(5000)) bridgeTrace("Host thread %d did not end.", browserId_);
}

bool GUIThread::failStartUp(const char* message) {
    bridgeTrace("%s", message);
    {
        PollingLockScope state(stateLock());
        bridge().hostFailed = true;
    }
    started_.signal();
    return false;
}

bool GUIThread::initInstance() {
    if (!IsWindow(canvas_)) return failStartUp("Unexpected ERROR: There is no parent window.");
    bool known;
    {
        PollingLockScope state(stateLock());
        known = bridge().isKnown(canvas_);
    }
    if (!known) return failStartUp("Unexpected ERROR: Could not find parent window.");
    apartment_.emplace(COINIT_APARTMENTTHREADED);
    if (!apartment_->balanced()) bridgeTrace("CoInitialize problem");
    const RECT rect = outerSizeAtOrigin(canvas_);
    HWND window = CreateWindowExW(0, kThreadWindowClass, L"threadWindow", WS_CHILD | WS_VISIBLE, rect.left, rect.top,
                                  rect.right, rect.bottom, canvas_, reinterpret_cast<HMENU>(UINT_PTR{kThreadWindowId}),
                                  thisModule(), nullptr);
    if (!window) return failStartUp("Unexpected ERROR: Could not construct child window.");
    threadWindow_.store(window);
    if (!control_.create(kVrmlControlClsid, window, rect, kControlId))
        return failStartUp("Unexpected ERROR: Blaxxun Contact control could not be created.");
    controlWindow_.store(control_.window());
    vrml_ = VrmlControl(control_.dispatch());
    {
        PollingLockScope state(stateLock());
        bridge().hostReady = true;
    }
    started_.signal();
    return true;
}

void GUIThread::exitInstance() {
    objects_.clear();
    vrml_ = VrmlControl();
    HWND controlWindow = controlWindow_.exchange(nullptr);
    detachFromParent(controlWindow);
    control_.destroy();
    if (HWND window = threadWindow_.exchange(nullptr)) {
        detachFromParent(window);
        DestroyWindow(window);
    }
    apartment_.reset();
    std::array<std::shared_ptr<Completion>, kMessageCount> waiting;
    {
        PollingLockScope state(stateLock());
        --bridge().hostThreadCount;
        waiting = std::move(pending_);
    }
    // the end answers the finalise request; other waiters see the thread gone
    if (waiting[static_cast<int>(Msg::Finalise)]) waiting[static_cast<int>(Msg::Finalise)]->signal();
    started_.signal();
}

bool GUIThread::preTranslate(const MSG& msg) {
    // keyboard input never reaches the control
    return msg.message == WM_KEYDOWN || msg.message == WM_KEYUP;
}

void GUIThread::onMessage(UINT message, WPARAM w, LPARAM l) {
    for (int i = 0; i < kMessageCount; ++i) {
        if (g_messageIds[i] != 0 && g_messageIds[i] == message) {
            (this->*kHandlers[static_cast<std::size_t>(i)])(w, l);
            return;
        }
    }
}

void GUIThread::onIsReady(WPARAM, LPARAM l) {
    browserId_ = static_cast<int>(l);
    vrml_.call(member::Ready, {0});
    {
        PollingLockScope state(stateLock());
        ready_ = true;
    }
    complete(Msg::IsReady);
}

// The four text messages carry the address of a text in the sender's memory. Nobody in
// the library sends them and an address from a message is never read.
void GUIThread::onAddressMessage(WPARAM, LPARAM) { bridgeTrace("A text message carrying an address was ignored."); }

void GUIThread::onSetWalkSpeed(WPARAM, LPARAM l) { vrml_.call(member::WalkSpeed, {static_cast<double>(l)}); }
void GUIThread::onSetAvatarHeight(WPARAM, LPARAM l) { vrml_.call(member::AvatarHeight, {static_cast<double>(l)}); }
void GUIThread::onSetCollisionDistance(WPARAM, LPARAM l) {
    vrml_.call(member::CollisionDistance, {static_cast<double>(l)});
}
void GUIThread::onSetVisibilityLimit(WPARAM, LPARAM l) { vrml_.call(member::VisibilityLimit, {static_cast<double>(l)}); }
void GUIThread::onSetGravity(WPARAM, LPARAM l) { vrml_.call(member::Gravity, {l != 0}); }

void GUIThread::onSetFullscreen(WPARAM, LPARAM l) {
    const bool result = vrml_.boolean(member::Fullscreen, {l != 0}).value_or(false);
    {
        PollingLockScope state(stateLock());
        bridge().fullscreenResult = result;
    }
    complete(Msg::SetFullscreen);
}

void GUIThread::onSetVisible(WPARAM, LPARAM l) {
    visible_ = l != 0;
    if (HWND window = threadWindow_.load()) ShowWindow(window, visible_ ? SW_SHOW : SW_HIDE);
}

void GUIThread::onSaveState(WPARAM, LPARAM) {
    HWND window = threadWindow_.load();
    if (IsWindow(canvas_) && !parked_) {
        ShowWindow(window, SW_HIDE);
        parked_ = true;
        SetParent(window, topLevelAncestor(canvas_));
        ShowWindow(window, SW_HIDE);
    }
    complete(Msg::SaveState);
}

void GUIThread::onPaintNative(WPARAM, LPARAM l) {
    HWND canvas = reinterpret_cast<HWND>(l);
    if (!IsWindow(canvas)) {
        bridgeTrace("CANNOT LOAD, because I have no Window handle");
    } else {
        canvas_ = canvas;
        parked_ = false;
        HWND window = threadWindow_.load();
        SetParent(window, canvas_);
        if (visible_) ShowWindow(window, SW_SHOW);
    }
    complete(Msg::PaintNative);
}

void GUIThread::onRepaint(WPARAM, LPARAM) {
    if (!IsWindow(canvas_) || !visible_) return;
    bool ok = false;
    const RECT r = outerSizeAtOrigin(canvas_, &ok);
    if (!ok) return;
    if (HWND window = threadWindow_.load(); IsWindow(window)) MoveWindow(window, 0, 0, r.right, r.bottom, TRUE);
    if (IsWindow(control_.window())) control_.move(r, true);
}

void GUIThread::onCreateVrmlFromString(WPARAM, LPARAM) { complete(Msg::CreateVrmlFromString); }

void GUIThread::onFinalise(WPARAM, LPARAM) {
    detachFromParent(threadWindow_.load());
    quit();
}

void GUIThread::onFinaliseSave(WPARAM, LPARAM) {
    HWND window = threadWindow_.load();
    if (IsWindow(canvas_) && !parked_) {
        vrml_.call(member::LoadUrl, {kParkedWorld, u""});
        parked_ = true;
        SetParent(window, topLevelAncestor(canvas_));
        MoveWindow(window, 0, 0, 10, 10, TRUE);
        ShowWindow(window, SW_HIDE);
    }
    objects_.clear();
    complete(Msg::FinaliseSave);
}

// Requests that travel as records: served by the browser, node and field handlers. Until
// those exist the record is answered as not served, so no native waits in vain.
void GUIThread::onRecordRequest(WPARAM, LPARAM l) {
    std::shared_ptr<MessageRecord> record;
    {
        PollingLockScope state(stateLock());
        record = bridge().messages.find(static_cast<int>(l));
        if (record) {
            record->failed = true;
            record->disposable = true;
        }
    }
    if (record && record->completion) record->completion->signal();
}

// Served by the browser natives' handlers; until then the switch is left alone.
void GUIThread::onBrowserSetBoolean(WPARAM w, LPARAM) {
    bridgeTrace("Browser setBoolean %d is not served.", static_cast<int>(w));
}

// ---------------------------------------------------------------------------
// Library start and end

bool startLibrary() {
    if (FAILED(OleInitialize(nullptr))) return false;
    registerThreadWindowClass();
    PollingLockScope call(nativeCallLock());
    {
        PollingLockScope state(stateLock());
        bridge().hostReady = false;
        bridge().parkedThread.reset();
    }
    for (int i = 0; i < kMessageCount; ++i) {
        g_messageIds[i] = RegisterWindowMessageA(kMessageNames[i]);
        if (g_messageIds[i] == 0) bridgeTrace("Critical Error: Message %s could not be registered.", kMessageNames[i]);
    }
    return true;
}

void endLibrary() {
    while (nativeCallLock().waiting() || stateLock().waiting()) Sleep(100);
    for (;;) {
        BrowserThreadTable<GuiThreadPtr>::Entry entry{};
        {
            PollingLockScope state(stateLock());
            if (!bridge().threads.takeFront(entry)) break;
        }
        // not waited for: the thread keeps the module loaded until it has left it
        postWithRetry(*entry.thread, Msg::Finalise, 0, 0, 20, 50);
    }
    GuiThreadPtr parked;
    {
        PollingLockScope state(stateLock());
        parked = std::move(bridge().parkedThread);
    }
    if (parked) {
        auto done = parked->expect(Msg::Finalise);
        if (postWithRetry(*parked, Msg::Finalise, 0, 0, 50, 30)) {
            waitForHost(*done, *parked, 100);
        } else {
            parked->endNow();
        }
    }
    PollingLockScope state(stateLock());
    bridge().messages.clear();
    bridge().canvasWindows.clear();
    bridge().mainWindow = nullptr;
}

}  // namespace sceneport

using namespace sceneport;

// The VM's loading and unloading hooks: the library's start and end run here, outside
// the loader lock. The 32-bit module definition exports them under their decorated
// names, so they are defined there under names of their own.
#ifdef JNI_EXPORTS_BY_DEF
extern "C" jint JNICALL Sceneport_OnLoad(JavaVM*, void*)
#else
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM*, void*)
#endif
{
    return startLibrary() ? JNI_VERSION_1_2 : JNI_ERR;
}

#ifdef JNI_EXPORTS_BY_DEF
extern "C" void JNICALL Sceneport_OnUnload(JavaVM*, void*)
#else
extern "C" JNIEXPORT void JNICALL JNI_OnUnload(JavaVM*, void*)
#endif
{
    endLibrary();
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    // Freed while the process goes on: no host thread is left (each keeps the module
    // loaded while it runs). At process exit nothing is done: the other threads are gone.
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        ui::unregisterWindowClasses();
        UnregisterClassW(kThreadWindowClass, thisModule());
    }
    return TRUE;
}
