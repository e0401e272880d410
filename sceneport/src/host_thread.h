// The library's state, its locks, the host thread of each canvas and the registered
// messages between the natives and the host threads.
#pragma once

#include <windows.h>

#include <owners/com.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "bridge_tables.h"
#include "control_surface.h"
#include "host_context.h"
#include "polling_lock.h"
#include "window_layer.h"

namespace sceneport {

// The 23 registered messages, in the order they are registered.
enum class Msg {
    IsReady,
    SetUrl,
    SetRenderMode,
    SetWalkSpeed,
    SetDescription,
    SetWorld,
    SetAvatarHeight,
    SetCollisionDistance,
    SetVisibilityLimit,
    SetGravity,
    SetFullscreen,
    SetVisible,
    SaveState,
    PaintNative,
    Repaint,
    CreateVrmlFromString,
    Finalise,
    FinaliseSave,
    BrowserSetBoolean,
    Browser,
    Node,
    EventIn,
    EventOut,
};
inline constexpr int kMessageCount = 23;
const char* messageName(Msg m);
UINT messageId(Msg m);  // 0 when its registration failed

class GUIThread;
using GuiThreadPtr = std::shared_ptr<GUIThread>;

// Everything but the locks is read and written under stateLock().
struct BridgeState {
    bool hostReady = false;
    bool hostFailed = false;
    bool fullscreenResult = false;
    GuiThreadPtr parkedThread;
    int hostThreadCount = 0;
    BrowserThreadTable<GuiThreadPtr> threads;
    MessageList messages;
    // Canvas windows the library has attached; a canvas window in here is known.
    std::vector<HWND> canvasWindows;
    HWND mainWindow = nullptr;
    // Completions of the waited requests without a record, by ticket number (requests.h).
    std::map<WPARAM, std::shared_ptr<Completion>> tickets;
    WPARAM lastTicket = 0;

    bool isKnown(HWND canvas) const;
};

PollingLock& nativeCallLock();  // held by every native from entry to return
PollingLock& stateLock();       // short reads and writes of the state; after nativeCallLock
BridgeState& bridge();

// The host thread of a browser id (nullptr when the id names none), under stateLock.
GuiThreadPtr findHostThread(int browserId);

// Posts until accepted: the first try and up to `retries` more, `pauseMs` apart.
bool postWithRetry(const GUIThread& thread, Msg m, WPARAM w, LPARAM l, int pauseMs, int retries);
// Waits for a completion mark; false when the host thread ended first.
bool waitForHost(Completion& done, const GUIThread& thread, int pollMs);

// The host thread of one canvas: owns the child window in the canvas window and the
// VRML control inside it, and serves the registered messages through one dispatch table
// (host_handlers.h) whose handlers work on the thread's HostContext.
class GUIThread final : public ui::UiThread {
public:
    // Construction on the Java thread: counts the thread and clears hostReady and hostFailed.
    static GuiThreadPtr make(HWND canvas);
    ~GUIThread() override;

    // Signalled when start-up has succeeded or failed.
    Completion& started() { return started_; }
    bool ready() const;  // under stateLock
    HWND controlWindow() const { return context_.controlWindow.load(); }
    HWND threadWindow() const { return context_.threadWindow.load(); }

    // Ends a thread whose start-up went on without it (no message needed); waits at most
    // a few seconds for it to go.
    void endNow();

protected:
    bool initInstance() override;
    void exitInstance() override;
    bool preTranslate(const MSG& msg) override;
    void onMessage(UINT message, WPARAM w, LPARAM l) override;

private:
    explicit GUIThread(HWND canvas) { context_.canvas = canvas; }
    bool failStartUp(const char* message);

    HostContext context_;  // host thread only, once started
    std::optional<owners::ComApartment> apartment_;
    Completion started_;
};

// Library start (the Java VM loads the library) and end (it unloads it).
bool startLibrary();
void endLibrary();

}  // namespace sceneport
