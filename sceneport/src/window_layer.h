// A small window framework of our own for the host threads: user-interface threads with
// a message loop, a pre-translation hook and registered messages dispatched through a
// table; one ActiveX control site in a child window.
//
// Registered messages go to a message-only window of the thread rather than to the
// thread's queue: modal loops (menus, dialogs, moving and sizing) dispatch window
// messages but drop thread messages.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <ocidl.h>
#include <olectl.h>

#include <owners/com.h>
#include <owners/win.h>

#include <atomic>
#include <memory>

namespace sceneport::ui {

bool registerWindowClasses();

class UiThread : public std::enable_shared_from_this<UiThread> {
public:
    virtual ~UiThread();
    UiThread(const UiThread&) = delete;
    UiThread& operator=(const UiThread&) = delete;

    // Creates the thread suspended (default stack and security). The thread keeps this
    // object and the module loaded until it has left the module's code.
    bool create();
    // ResumeThread's result: the previous suspend count, or (DWORD)-1.
    DWORD resume();
    bool setPriority(int priority) { return SetThreadPriority(thread_.get(), priority) != 0; }
    HANDLE handle() const { return thread_.get(); }
    DWORD id() const { return id_; }
    // The thread has ended (or never ran).
    bool ended() const;
    // Posts a registered message to the thread's message window; false when the thread
    // has no message window (not started, ended) or the post was refused.
    bool post(UINT message, WPARAM w, LPARAM l) const;
    // Asks the thread's loop to end without a message (the loop watches an event).
    void requestEnd();
    // Asks for the end and waits for the thread to end, at most timeoutMs.
    bool endAndWait(DWORD timeoutMs);

protected:
    UiThread();
    // On the thread, before the loop; false ends the thread at once.
    virtual bool initInstance() = 0;
    // On the thread, after the loop (also after a failed initInstance).
    virtual void exitInstance() = 0;
    // A message taken from the queue; true drops it.
    virtual bool preTranslate(const MSG&) { return false; }
    // A message that reached the message window.
    virtual void onMessage(UINT message, WPARAM w, LPARAM l) = 0;
    // Ends the loop after the current message.
    void quit() { PostQuitMessage(0); }

private:
    friend bool registerWindowClasses();
    static DWORD WINAPI entry(void* self);
    static LRESULT CALLBACK windowProc(HWND, UINT, WPARAM, LPARAM);
    void run();

    owners::UniqueHandle thread_;
    owners::UniqueHandle endEvent_;
    DWORD id_ = 0;
    std::atomic<HWND> messageWindow_{nullptr};
    std::shared_ptr<UiThread> self_;  // held by the running thread
};

// This library's module (window classes are registered under it).
HMODULE thisModule();

// Registers the message window class once, before any thread may start (library start);
// unregisters it at library end, once no host thread is left.
bool registerWindowClasses();
void unregisterWindowClasses();

// One ActiveX control in place inside a parent window (the container side: client
// site, in-place site and frame, ambient properties). Lives on the parent's thread.
class ControlSite {
public:
    ControlSite() = default;
    ~ControlSite();
    ControlSite(const ControlSite&) = delete;
    ControlSite& operator=(const ControlSite&) = delete;

    // Creates the control by class identifier and activates it in place inside `parent`
    // at `rect` with control id `id`. False (and nothing left) on failure.
    bool create(const CLSID& clsid, HWND parent, const RECT& rect, UINT id);
    // Deactivates, unsites and releases the control; its window goes with it.
    void destroy();
    HWND window() const { return window_; }
    owners::ComPtr<IDispatch> dispatch() const;
    // Moves the control's window (and tells the control its new rectangle).
    void move(const RECT& rect, bool repaint);

private:
    class Site;
    Site* site_ = nullptr;
    owners::ComPtr<IOleObject> object_;
    HWND window_ = nullptr;
};

}  // namespace sceneport::ui
