// The library's state, its locks, the host thread of each canvas and the registered
// messages between the natives and the host threads.
#pragma once

#include <windows.h>

#include <owners/com.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "bridge_tables.h"
#include "control_surface.h"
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

// The control's objects a browser has handed to Java, by id.
struct BrowserObjects {
    ObjectTable<owners::ComPtr<IUnknown>> nodes, eventIns, eventOuts;
    ObjectTable<owners::ComPtr<IUnknown>> observers;
    void clear() {
        nodes.clear();
        eventIns.clear();
        eventOuts.clear();
        observers.clear();
    }
};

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
// VRML control inside it, and serves the registered messages.
class GUIThread final : public ui::UiThread {
public:
    // Construction on the Java thread: counts the thread and clears hostReady and hostFailed.
    static GuiThreadPtr make(HWND canvas);
    ~GUIThread() override;

    // A completion mark for the next time the host serves `m`; the waiting native keeps
    // it. Made before the message is posted.
    std::shared_ptr<Completion> expect(Msg m);
    // Signalled when start-up has succeeded or failed.
    Completion& started() { return started_; }
    bool ready() const;  // under stateLock
    HWND controlWindow() const { return controlWindow_.load(); }
    HWND threadWindow() const { return threadWindow_.load(); }
    int browserId() const { return browserId_; }

    // Ends a thread whose start-up went on without it (no message needed); waits at most
    // a few seconds for it to go.
    void endNow();

protected:
    bool initInstance() override;
    void exitInstance() override;
    bool preTranslate(const MSG& msg) override;
    void onMessage(UINT message, WPARAM w, LPARAM l) override;

private:
    explicit GUIThread(HWND canvas) : canvas_(canvas) {}
    bool failStartUp(const char* message);
    void complete(Msg m);

    void onIsReady(WPARAM, LPARAM);
    void onAddressMessage(WPARAM, LPARAM);
    void onSetWalkSpeed(WPARAM, LPARAM);
    void onSetAvatarHeight(WPARAM, LPARAM);
    void onSetCollisionDistance(WPARAM, LPARAM);
    void onSetVisibilityLimit(WPARAM, LPARAM);
    void onSetGravity(WPARAM, LPARAM);
    void onSetFullscreen(WPARAM, LPARAM);
    void onSetVisible(WPARAM, LPARAM);
    void onSaveState(WPARAM, LPARAM);
    void onPaintNative(WPARAM, LPARAM);
    void onRepaint(WPARAM, LPARAM);
    void onCreateVrmlFromString(WPARAM, LPARAM);
    void onFinalise(WPARAM, LPARAM);
    void onFinaliseSave(WPARAM, LPARAM);
    void onRecordRequest(WPARAM, LPARAM);
    void onBrowserSetBoolean(WPARAM, LPARAM);

    using Handler = void (GUIThread::*)(WPARAM, LPARAM);
    static const std::array<Handler, kMessageCount> kHandlers;

    HWND canvas_;
    std::atomic<HWND> threadWindow_{nullptr};
    std::atomic<HWND> controlWindow_{nullptr};
    ui::ControlSite control_;
    VrmlControl vrml_;
    std::optional<owners::ComApartment> apartment_;
    bool parked_ = false;
    bool visible_ = false;
    bool ready_ = false;      // under stateLock
    int browserId_ = 0;
    BrowserObjects objects_;  // host thread only
    Completion started_;
    std::array<std::shared_ptr<Completion>, kMessageCount> pending_;  // under stateLock
};

// Library start (the Java VM loads the library) and end (it unloads it).
bool startLibrary();
void endLibrary();

}  // namespace sceneport
