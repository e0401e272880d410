// TNavigator: the browser window with its toolbar (Tools) and status bar (Status).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "browser_host.h"
#include "launch_options.h"
#include "owners/win.h"

namespace navigate {

enum class StartOutcome {
    Run,          // show the window and run
    EndAtStart,   // show the window; the message loop ends at once (no URL)
    Usage,        // show the usage message and end
};

class Navigator final : BrowserEvents {
public:
    explicit Navigator(HINSTANCE instance) : instance_(instance) {}
    Navigator(const Navigator&) = delete;
    Navigator& operator=(const Navigator&) = delete;
    ~Navigator();

    // The window from its design, hidden, with its bars and the browser control.
    HRESULT Create();
    // The command line's part of start-up: bars, caption, handover, URL, geometry, navigation.
    StartOutcome FormCreate(const std::vector<std::wstring>& args);
    void Show(int showCommand);
    void Destroy();

    HWND hwnd() const { return hwnd_; }
    bool TranslateAccelerator(MSG* msg) { return browser_.TranslateAccelerator(msg); }

private:
    static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
    HWND CreateTools();
    HWND CreateStatus();
    void Layout();
    LRESULT OnNotify(NMHDR* header);

    void btnHomeClick();
    void btnBackClick();
    void btnForwardClick();
    void btnRefreshClick();
    void btnStopClick();
    void OnStatusTextChange(const std::wstring& text) override;  // WebBrowserStatusTextChange
    void OnStatusBar(bool visible) override;                      // WebBrowserStatusBar

    HINSTANCE instance_;
    HWND hwnd_ = nullptr;
    HWND tools_ = nullptr;
    HWND status_ = nullptr;
    owners::UniqueImageList images_;
    owners::UniqueImageList hotImages_;
    BrowserHost browser_;
    int dpi_ = 96;
    bool centred_ = true;
    bool maximised_ = false;  // taken over from a maximised earlier window
    std::wstring startURL_;
};

}  // namespace navigate
