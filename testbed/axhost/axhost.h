// axhost: a small ActiveX control container of our own, for tests and demos.
//
// In-process use (tests):
//
//     CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
//     axhost::Options options;
//     options.bag = {{L"ms_per_frame", L"40"}};   // optional: loads through IPersistPropertyBag
//     std::unique_ptr<axhost::Host> host;
//     HRESULT hr = axhost::Host::Create(L"Simulation.Ramp", options, host);
//     HWND control = host->ControlWindow();       // the control's own in-place window
//     axhost::PumpMessages(200);                   // let timers and paints run
//     host->DoVerb(OLEIVERB_HIDE); host->DoVerb(OLEIVERB_SHOW);
//     host.reset();                                // Close, unsite, release, destroy the frame
//
// What the container does in Create, in order: creates the control by program
// identifier or "{CLSID}" text (CoCreateInstance, in-process), creates a top-level
// frame window titled Options::title (default: the identifier), sets the client site
// first when the control asks for it (OLEMISC_SETCLIENTSITEFIRST), then either loads
// the property bag (IPersistPropertyBag::Load, when Options::useBag or a bag entry is
// given) or starts a new instance (IPersistStreamInit::InitNew, else
// IPersistPropertyBag::InitNew), sets the client site if not done yet, sizes the frame's
// client area to the control's extent (GetExtent, HIMETRIC to screen pixels), shows
// the frame and activates the control in place (DoVerb OLEIVERB_INPLACEACTIVATE, then
// OLEIVERB_UIACTIVATE). The site answers ambient properties (UserMode True, UIDead
// False, MessageReflect False, ShowGrabHandles/ShowHatching False, DisplayName,
// LocaleID, BackColor, ForeColor) and counts the in-place notifications it gets.
//
// Program: axhost.exe <progid-or-{clsid}> [--bag key=value]... [--title text]
// shows the control in a top-level window titled with the identifier (or --title)
// until the window is closed; exit code 0, or 1 with a message on stderr when the
// control cannot be created or activated.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <ocidl.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace axhost {

struct Options {
    std::wstring title;  // frame window title; empty: the identifier given to Create
    // Values of the property bag handed to IPersistPropertyBag::Load (as strings;
    // the bag converts to the type the control asks for).
    std::vector<std::pair<std::wstring, std::wstring>> bag;
    bool useBag = false;       // load an (even empty) bag instead of starting a new instance
    bool showFrame = true;     // show the top-level window
    bool uiActivate = true;    // also UI-activate after in-place activation
    bool quitOnClose = false;  // post WM_QUIT when the frame window is destroyed
    // A push button beside the control, the container's second tab stop.
    bool tabSibling = false;
    // The message pump offers keys to the UI-active control first
    // (IOleInPlaceActiveObject::TranslateAccelerator), as containers do; false leaves the
    // control to forward what it does not use (IOleControlSite::TranslateAccelerator).
    // Tab on the container's own button is the container's either way.
    bool translateKeys = true;
};

// What the site was told by the control.
struct SiteEvents {
    int inPlaceActivations = 0;
    int uiActivations = 0;
    int uiDeactivations = 0;
    int inPlaceDeactivations = 0;
    int posRectChanges = 0;
    bool activeObjectSet = false;
    int focusGained = 0;  // IOleControlSite::OnFocus(TRUE)
    int focusLost = 0;    // OnFocus(FALSE)
};

class Site;

class Host {
public:
    static HRESULT Create(const std::wstring& progIdOrClsid, const Options& options, std::unique_ptr<Host>& out);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    HWND Frame() const { return frame_; }
    // The control's in-place window (IOleInPlaceObject::GetWindow), or nullptr.
    HWND ControlWindow() const;
    // The control's IOleObject (no reference added).
    IOleObject* Control() const { return object_; }
    HRESULT DoVerb(LONG verb);
    // The control's extent in screen pixels.
    SIZE ExtentPixels() const;
    const SiteEvents& Events() const;
    // Deactivates, closes and releases the control now; the frame stays.
    void CloseControl();
    // The container's push button beside the control (Options::tabSibling), or nullptr.
    HWND Sibling() const { return sibling_; }
    // The container's own Tab: from the control to the button and back (the control
    // entered at its first stop, or its last with Shift), or round into the control
    // when it is alone.
    void TabFromHere(bool forward);
    // A key for the container before it is dispatched (the message pumps call it): true
    // when it is used up.
    bool PreTranslate(MSG& msg);

private:
    friend class Site;
    Host() = default;
    static LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

    Options options_;
    HWND frame_ = nullptr;
    HWND sibling_ = nullptr;
    IOleObject* object_ = nullptr;
    Site* site_ = nullptr;
};

// Makes an IPropertyBag holding the given values (keys compared without case).
HRESULT CreatePropertyBag(const std::vector<std::pair<std::wstring, std::wstring>>& values, IPropertyBag** out);

// Dispatches messages for about `ms` milliseconds (timers, paints, posted messages);
// keys go through the hosts' containers first (Options::translateKeys).
void PumpMessages(DWORD ms);
// Dispatches messages until WM_QUIT; returns its exit code.
int RunMessageLoop();

}  // namespace axhost
