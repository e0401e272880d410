// Our container for the system's web-browser control: client site, in-place site and
// frame, and the sink of the two browser events the window reacts to.
#pragma once

#include <windows.h>
#include <exdisp.h>
#include <ole2.h>

#include <string>

#include "owners/com.h"

namespace navigate {

class BrowserEvents {
public:
    virtual void OnStatusTextChange(const std::wstring& text) = 0;
    virtual void OnStatusBar(bool visible) = 0;
protected:
    ~BrowserEvents() = default;
};

class BrowserSite;

class BrowserHost {
public:
    BrowserHost() = default;
    BrowserHost(const BrowserHost&) = delete;
    BrowserHost& operator=(const BrowserHost&) = delete;
    ~BrowserHost() { Destroy(); }

    // Creates the control, sites it in parent at rect and listens to its events.
    HRESULT Create(HWND parent, const RECT& rect, BrowserEvents* events);
    void Destroy();
    void SetRect(const RECT& rect);

    HRESULT PutStatusBar(bool visible);
    bool StatusBar() const;
    // With allOptionals, flags, target frame, post data and headers are passed as
    // empty values; otherwise they are left out, as a call with the URL alone does.
    HRESULT Navigate(const std::wstring& url, bool allOptionals);
    HRESULT GoBack();
    HRESULT GoForward();
    HRESULT Refresh();
    HRESULT Stop();

    // Gives the in-place active control the first look at keyboard input.
    bool TranslateAccelerator(MSG* msg);

private:
    BrowserSite* site_ = nullptr;  // owned by COM reference counting
    owners::ComPtr<IOleObject> object_;
    owners::ComPtr<IWebBrowser2> browser_;
    DWORD adviseCookie_ = 0;
};

}  // namespace navigate
