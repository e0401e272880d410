// The host threads, their messages and the library's start and end.
#include "host_thread.h"

#include <algorithm>

#include "bridge_trace.h"
#include "host_handlers.h"
#include "jni_natives.h"
#include "jni_support.h"
#include "requests.h"

namespace sceneport {

namespace {

// Msg, this table, g_messageIds and kHandlers share one index, so a name moved here alone would
// pair a message with another message's handler.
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

// Filled by startLibrary. An entry stays 0 when its registration fails, and both postWithRetry and
// onMessage treat 0 as no message.
UINT g_messageIds[kMessageCount] = {};

// The arguments are the milliseconds after which a sleeping waiter looks again. Where both locks
// are needed, this one is taken first and g_stateLock inside it.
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

// GetParent also returns the owner of a popup window, so the climb goes on through owners. A
// window with neither is its own answer.
HWND topLevelAncestor(HWND window) {
    for (HWND parent; (parent = GetParent(window)) != nullptr;) window = parent;
    return window;
}

// Moves the screen rectangle to the origin, so right and bottom are width and height: (100,
// 50)-(740, 530) gives {0, 0, 640, 480}. On failure the result is empty, and only `ok` tells that
// from a window of no size.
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
// Indexes without a range check, so m must be one of the enumerators.
UINT messageId(Msg m) { return g_messageIds[static_cast<int>(m)]; }

PollingLock& nativeCallLock() { return g_nativeCallLock; }
PollingLock& stateLock() { return g_stateLock; }
BridgeState& bridge() { return g_state; }

// Takes no lock itself: the caller must hold stateLock, as isOurCanvas and initInstance do.
bool BridgeState::isKnown(HWND canvas) const {
    return std::find(canvasWindows.begin(), canvasWindows.end(), canvas) != canvasWindows.end();
}

// The caller gets a share of the thread object, which keeps it alive after the lock is released
// even if its table entry is removed meanwhile.
GuiThreadPtr findHostThread(int browserId) {
    PollingLockScope state(stateLock());
    return bridge().threads.find(browserId);
}

// With pauseMs 20 and retries 50 a post is tried at most 51 times, with 50 pauses or about one
// second between them. With retries -1 the counter never matches, so only success or the thread's
// end stops the loop.
bool postWithRetry(const GUIThread& thread, Msg m, WPARAM w, LPARAM l, int pauseMs, int retries) {
    const UINT id = messageId(m);
    if (id == 0) return false;
    for (int attempt = 0;; ++attempt) {
        if (thread.post(id, w, l)) return true;
        if (attempt == retries || thread.ended()) return false;
        Sleep(static_cast<DWORD>(pauseMs));
    }
}

// The thread's end is part of the wait's condition, because a host that has gone can no longer
// signal the mark.
bool waitForHost(Completion& done, const GUIThread& thread, int pollMs) {
    return done.wait([&thread] { return thread.ended(); }, pollMs);
}

// ---------------------------------------------------------------------------
// Requests and tickets

Ticket::Ticket() : done_(std::make_shared<Completion>()) {
    // Number and entry are made under one lock, before the number can travel in a message, so the
    // host's answer cannot arrive ahead of the entry.
    PollingLockScope state(stateLock());
    BridgeState& s = bridge();
    if (++s.lastTicket == 0) ++s.lastTicket;  // 0 carries no ticket
    number_ = s.lastTicket;
    s.tickets.emplace(number_, done_);
}

// If completeTicket has already removed the entry, the erase finds nothing and does no harm.
Ticket::~Ticket() {
    PollingLockScope state(stateLock());
    bridge().tickets.erase(number_);
}

// The members are initialised in declaration order: the native-call lock is held before the field
// is read and the thread looked up. They go in reverse, so the thread pointer is dropped before
// the lock is released.
NativeCall::NativeCall(JNIEnv* env, jobject self)
    : lock_(nativeCallLock()), browserId_(browserIdOf(env, self)), thread_(findHostThread(browserId_)) {}

// The entry is removed under the lock but signalled after it, so the woken native does not run
// into stateLock. The shared pointer keeps the mark alive if the Ticket goes in between, and a
// second call with the same number finds nothing.
void completeTicket(WPARAM number, int value) {
    std::shared_ptr<Completion> done;
    {
        PollingLockScope state(stateLock());
        auto& tickets = bridge().tickets;
        if (auto it = tickets.find(number); it != tickets.end()) {
            done = std::move(it->second);
            tickets.erase(it);
        }
    }
    if (done) done->signal(value);
}

Request::Request(bool waited) : record_(std::make_shared<MessageRecord>()), waited_(waited) {
    if (waited) record_->completion = std::make_shared<Completion>();
}

// A waited request marks its record and compacts the list; an unwaited one that was never accepted
// only marks it. An accepted unwaited record is left alone, since the host may not have looked it
// up yet.
Request::~Request() {
    if (!waited_ && accepted_) return;  // the host disposes of it once served
    PollingLockScope state(stateLock());
    record_->disposable = true;
    if (waited_) bridge().messages.compact();
}

bool Request::post(const GUIThread& thread, Msg m, int op, int pauseMs, int retries) {
    int id;
    {
        PollingLockScope state(stateLock());
        // Added before the post, because the host thread may look the id up as soon as the message
        // is in its queue.
        id = bridge().messages.add(record_);
    }
    accepted_ = postWithRetry(thread, m, static_cast<WPARAM>(op), id, pauseMs, retries);
    return accepted_;
}

// Only for a request built with waited = true: any other record has no completion to dereference.
bool Request::wait(const GUIThread& thread, int pollMs) { return waitForHost(*record_->completion, thread, pollMs); }

// The returned share keeps the record alive for the handler after the lock is released, even when
// the native's Request has gone.
std::shared_ptr<MessageRecord> takeRecord(LPARAM messageId) {
    PollingLockScope state(stateLock());
    return bridge().messages.find(static_cast<int>(messageId));
}

void finish(MessageRecord& record) {
    if (record.completion) record.completion->signal();
}

void dispose(MessageRecord& record) {
    PollingLockScope state(stateLock());
    record.disposable = true;
}

// finish comes last because it wakes the waiting native, which must find `failed` already set.
void failRequest(MessageRecord& record) {
    record.failed = true;
    dispose(record);
    finish(record);
}

// ---------------------------------------------------------------------------
// The host threads' own handlers (the canvas's windows and the world's settings)

namespace {

// `ready` is set before the ticket is completed, so a native woken by it sees the new value. If
// the control call throws, `ready` stays unset and onMessage still completes the ticket, so
// completion alone does not prove readiness.
void onIsReady(HostContext& host, WPARAM ticket, LPARAM l) {
    host.browserId = static_cast<int>(l);
    host.control.call(member::Ready, {0});
    {
        PollingLockScope state(stateLock());
        host.ready = true;
    }
    completeTicket(ticket);
}

// The four text messages carry the address of a text in the sender's memory. Nobody in
// the library sends them and an address from a message is never read.
void onAddressMessage(HostContext&, WPARAM, LPARAM) { bridgeTrace("A text message carrying an address was ignored."); }

template <const ControlMember& M>
void onSetNumber(HostContext& host, WPARAM, LPARAM l) {
    // An lParam holds a whole number only: 5 reaches the control as 5.0, and a fraction cannot
    // travel this way.
    host.control.call(M, {static_cast<double>(l)});
}

void onSetGravity(HostContext& host, WPARAM, LPARAM l) { host.control.call(member::Gravity, {l != 0}); }

void onSetVisible(HostContext& host, WPARAM, LPARAM l) {
    // Remembered even when there is no window yet, because onPaintNative and onRepaint decide by
    // it later.
    host.visible = l != 0;
    if (HWND window = host.threadWindow.load()) ShowWindow(window, host.visible ? SW_SHOW : SW_HIDE);
}

// Windows destroys child windows together with their parent, so the thread's window is moved from
// the canvas to the canvas's top-level window to outlive it. `parked` keeps a second save from
// moving it again. The ticket is completed in either case, so the sender does not wait for a move
// that was not needed.
void onSaveState(HostContext& host, WPARAM ticket, LPARAM) {
    HWND window = host.threadWindow.load();
    if (IsWindow(host.canvas) && !host.parked) {
        ShowWindow(window, SW_HIDE);
        host.parked = true;
        SetParent(window, topLevelAncestor(host.canvas));
        ShowWindow(window, SW_HIDE);
    }
    completeTicket(ticket);
}

// A canvas window the library attached, of this process: the only windows the host's
// windows may move into.
bool isOurCanvas(HWND window) {
    // Stays 0 when the window does not exist, which never equals this process's id.
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId()) return false;
    PollingLockScope state(stateLock());
    return bridge().isKnown(window);
}

// Brings the thread's window, parked or not, into the given canvas. The handle is only a number
// from a message, so it is checked before it is stored. Refusals complete the ticket with the same
// value as success, so the sender learns only that the request was handled.
void onPaintNative(HostContext& host, WPARAM ticket, LPARAM l) {
    HWND canvas = reinterpret_cast<HWND>(l);
    if (!IsWindow(canvas)) {
        bridgeTrace("CANNOT LOAD, because I have no Window handle");
    } else if (!isOurCanvas(canvas)) {
        bridgeTrace("CANNOT LOAD, because I have no CWnd");
    } else {
        host.canvas = canvas;
        // Cleared so that the next save state or finalise save moves the window out again.
        host.parked = false;
        HWND window = host.threadWindow.load();
        SetParent(window, host.canvas);
        if (host.visible) ShowWindow(window, SW_SHOW);
    }
    completeTicket(ticket);
}

// Fits both the thread's window and the control inside it to the canvas's present outer size.
// Nothing is resized while the host is hidden or the canvas is gone.
void onRepaint(HostContext& host, WPARAM, LPARAM) {
    if (!IsWindow(host.canvas) || !host.visible) return;
    bool ok = false;
    const RECT r = outerSizeAtOrigin(host.canvas, &ok);
    if (!ok) return;
    if (HWND window = host.threadWindow.load(); IsWindow(window)) MoveWindow(window, 0, 0, r.right, r.bottom, TRUE);
    if (IsWindow(host.site.window())) host.site.move(r, true);
}

// Nothing sends it: createVrmlFromString throws on the Java thread.
void onCreateVrmlFromString(HostContext&, WPARAM ticket, LPARAM) { completeTicket(ticket); }

// The ticket is only stored here, and exitInstance completes it once the control and windows are
// gone, so the waiter does not go on too early. PostQuitMessage acts on the calling thread's
// queue, so this must run on the host thread.
void onFinalise(HostContext& host, WPARAM ticket, LPARAM) {
    detachFromParent(host.threadWindow.load());
    host.endTicket = ticket;  // completed by the thread's end
    PostQuitMessage(0);
}

// Parks the window as onSaveState does, but first loads kParkedWorld and shrinks the window to 10
// by 10; the thread itself goes on running. The objects are cleared even when the window was
// already parked.
void onFinaliseSave(HostContext& host, WPARAM ticket, LPARAM) {
    HWND window = host.threadWindow.load();
    if (IsWindow(host.canvas) && !host.parked) {
        host.control.call(member::LoadUrl, {kParkedWorld, u""});
        host.parked = true;
        SetParent(window, topLevelAncestor(host.canvas));
        MoveWindow(window, 0, 0, 10, 10, TRUE);
        ShowWindow(window, SW_HIDE);
    }
    host.objects.clear();
    completeTicket(ticket);
}

// Every registered message's handler, in registration order.
constexpr HostHandler kHandlers[kMessageCount] = {
    &onIsReady,                                   // ID_ISREADY_MESSAGE
    &onAddressMessage,                            // ID_SETURL_MESSAGE
    &onAddressMessage,                            // ID_SETRENDERMODE_MESSAGE
    &onSetNumber<member::WalkSpeed>,              // ID_SETWALKSPEED_MESSAGE
    &onAddressMessage,                            // ID_SETDESCRIPTION_MESSAGE
    &onAddressMessage,                            // ID_SETWORLD_MESSAGE
    &onSetNumber<member::AvatarHeight>,           // ID_SETAVATARHEIGHT_MESSAGE
    &onSetNumber<member::CollisionDistance>,      // ID_SETCOLLISIONDISTANCE_MESSAGE
    &onSetNumber<member::VisibilityLimit>,        // ID_SETVISIBILITYLIMIT_MESSAGE
    &onSetGravity,                                // ID_SETGRAVITY_MESSAGE
    &onSetFullscreen,                             // ID_SETFULLSCREEN_MESSAGE
    &onSetVisible,                                // ID_SETVISIBLE_MESSAGE
    &onSaveState,                                 // ID_SAVE_STATE_MESSAGE
    &onPaintNative,                               // ID_PAINT_NATIVE_MESSAGE
    &onRepaint,                                   // ID_REPAINT_MESSAGE
    &onCreateVrmlFromString,                      // ID_CREATEVRMLFROMSTRING_MESSAGE
    &onFinalise,                                  // ID_FINALISE_MESSAGE
    &onFinaliseSave,                              // ID_FINALISE_SAVE_MESSAGE
    &onBrowserSetBoolean,                         // ID_BROWSER_SETBOOLEAN_MESSAGE
    &onBrowserRequest,                            // ID_BROWSER_MESSAGE
    &onNodeRequest,                               // ID_NODE_MESSAGE
    &onEventInRequest,                            // ID_EVENTIN_MESSAGE
    &onEventOutRequest,                           // ID_EVENTOUT_MESSAGE
};

// Messages whose lParam names a record.
constexpr bool carriesRecord(Msg m) {
    // For these four wParam is the op, not a ticket. Completing it as one could end the wait of an
    // unrelated native: op 3 would answer ticket 3.
    return m == Msg::Browser || m == Msg::Node || m == Msg::EventIn || m == Msg::EventOut;
}

}  // namespace

// ---------------------------------------------------------------------------
// GUIThread

GuiThreadPtr GUIThread::make(HWND canvas) {
    GuiThreadPtr thread(new GUIThread(canvas));
    PollingLockScope state(stateLock());
    BridgeState& s = bridge();
    // The count doubles as a first browser id: with two threads counted, the new one gets 3.
    // onIsReady replaces it with the id it is sent.
    thread->context_.browserId = ++s.hostThreadCount;
    // The two flags are shared by all host threads, so the outcome of one start-up must be read
    // before the next make clears it.
    s.hostReady = false;
    s.hostFailed = false;
    return thread;
}

GUIThread::~GUIThread() = default;

bool GUIThread::ready() const {
    PollingLockScope state(stateLock());
    return context_.ready;
}

void GUIThread::endNow() {
    if (!endAndWait(5000)) bridgeTrace("A host thread did not end.");
}

// The flag is set before the signal, so a thread woken by started() finds the outcome in place.
// The constant false lets initInstance return the call directly.
bool GUIThread::failStartUp(const char* message) {
    bridgeTrace("%s", message);
    {
        PollingLockScope state(stateLock());
        bridge().hostFailed = true;
    }
    started_.signal();
    return false;
}

// Start-up runs on the host thread: check the canvas, enter the COM apartment, create the child
// window, then the control inside it. Each step needs the one before, and each way out signals
// started_, so the creator is not left waiting.
bool GUIThread::initInstance() {
    HostContext& host = context_;
    if (!IsWindow(host.canvas)) return failStartUp("Unexpected ERROR: There is no parent window.");
    bool known;
    {
        PollingLockScope state(stateLock());
        known = bridge().isKnown(host.canvas);
    }
    if (!known) return failStartUp("Unexpected ERROR: Could not find parent window.");
    // A control in a single-threaded apartment belongs to the thread that made it, so this comes
    // before the site is created and stays until exitInstance has released everything.
    apartment_.emplace(COINIT_APARTMENTTHREADED);
    if (!apartment_->balanced()) bridgeTrace("CoInitialize problem");
    const RECT rect = outerSizeAtOrigin(host.canvas);
    HWND window = CreateWindowExW(0, kThreadWindowClass, L"threadWindow", WS_CHILD | WS_VISIBLE, rect.left, rect.top,
                                  rect.right, rect.bottom, host.canvas,
                                  reinterpret_cast<HMENU>(UINT_PTR{kThreadWindowId}), thisModule(), nullptr);
    if (!window) return failStartUp("Unexpected ERROR: Could not construct child window.");
    // The window handles are stored atomically because controlWindow() and threadWindow() read
    // them without stateLock.
    host.threadWindow.store(window);
    if (!host.site.create(kVrmlControlClsid, window, rect, kControlId))
        return failStartUp("Unexpected ERROR: Blaxxun Contact control could not be created.");
    host.controlWindow.store(host.site.window());
    host.control = VrmlControl(host.site.dispatch());
    {
        PollingLockScope state(stateLock());
        bridge().hostReady = true;
    }
    started_.signal();
    return true;
}

// Takes down in reverse order of start-up: objects and control interfaces first, then the site,
// the window and at last the apartment, since COM pointers must be released before COM is closed
// on their thread.
void GUIThread::exitInstance() {
    HostContext& host = context_;
    host.objects.clear();
    host.control = VrmlControl();
    // Exchanged for null before the window goes, so other threads reading the handle from here on
    // get null instead of a dying window.
    HWND controlWindow = host.controlWindow.exchange(nullptr);
    detachFromParent(controlWindow);
    host.site.destroy();
    if (HWND window = host.threadWindow.exchange(nullptr)) {
        detachFromParent(window);
        DestroyWindow(window);
    }
    apartment_.reset();
    {
        PollingLockScope state(stateLock());
        --bridge().hostThreadCount;
    }
    // the end answers the finalise request; other waiters see the thread gone
    completeTicket(host.endTicket);
    // Signalled here too, so a waiter for the start-up also wakes when the thread simply ends.
    started_.signal();
}

bool GUIThread::preTranslate(const MSG& msg) {
    // keyboard input never reaches the control
    return msg.message == WM_KEYDOWN || msg.message == WM_KEYUP;
}

// The ids are given out by the system at run time, so they cannot be case labels and the table is
// searched instead. The index found picks the handler.
void GUIThread::onMessage(UINT message, WPARAM w, LPARAM l) {
    for (int i = 0; i < kMessageCount; ++i) {
        // Without the test for 0, a name that failed to register would match WM_NULL, whose number
        // is 0.
        if (g_messageIds[i] == 0 || g_messageIds[i] != message) continue;
        try {
            kHandlers[i](context_, w, l);
        } catch (...) {
            // nothing is thrown into the message loop: the request fails, its native wakes
            bridgeTrace("A request to the host thread failed: %s.", kMessageNames[i]);
            // A record's waiter hangs on the completion in the record, any other waiter on the
            // ticket in wParam. For a message without a ticket, wParam 0 does nothing.
            if (carriesRecord(static_cast<Msg>(i))) {
                if (auto record = takeRecord(l)) failRequest(*record);
            } else {
                completeTicket(w);
            }
        }
        return;
    }
}

// ---------------------------------------------------------------------------
// Library start and end

bool startLibrary() {
    // FAILED lets S_FALSE through, so a thread on which OLE was already initialised counts as
    // success.
    if (FAILED(OleInitialize(nullptr))) return false;
    registerThreadWindowClass();
    // before any host thread can start: two starting at once both find it there
    ui::registerWindowClasses();
    PollingLockScope call(nativeCallLock());
    {
        PollingLockScope state(stateLock());
        bridge().hostReady = false;
        bridge().parkedThread.reset();
    }
    for (int i = 0; i < kMessageCount; ++i) {
        // The system gives the same id for the same name throughout the session. A failure is only
        // traced: start-up goes on, and posts of that message return false at once.
        g_messageIds[i] = RegisterWindowMessageA(kMessageNames[i]);
        if (g_messageIds[i] == 0) bridgeTrace("Critical Error: Message %s could not be registered.", kMessageNames[i]);
    }
    return true;
}

void endLibrary() {
    while (nativeCallLock().waiting() || stateLock().waiting()) Sleep(100);
    // Each entry is taken out under the lock but posted to without it, since the retries may last
    // about a second and the ending threads need stateLock in exitInstance.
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
        // Moved out so that the wait below runs without stateLock. The parked thread takes that
        // lock in exitInstance before it completes the ticket, so waiting with it held would never
        // end.
        parked = std::move(bridge().parkedThread);
    }
    if (parked) {
        Ticket done;
        if (postWithRetry(*parked, Msg::Finalise, done.number(), 0, 50, 30)) {
            done.wait(*parked, 100);
        } else {
            parked->endNow();
        }
    }
    // Taken only after `done` has left its scope: the Ticket's destructor locks stateLock too, and
    // the lock is not re-entrant.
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
extern "C" jint JNICALL Sceneport_OnLoad(JavaVM* vm, void*)
#else
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*)
#endif
{
    keepJavaVm(vm);
    // JNI_ERR makes the VM refuse the library, so loading it fails in Java.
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
        // Windows does not remove a DLL's window classes when the DLL is unloaded, so they are
        // unregistered here by hand.
        ui::unregisterWindowClasses();
        UnregisterClassW(kThreadWindowClass, thisModule());
    }
    return TRUE;
}
