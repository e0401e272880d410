// How tests talk to the web-browser control stand-in.
//
// The stand-in appends one UTF-8 line per request it gets to the file named by the
// environment variable below (inherited from whoever starts the hosting program):
//   Activate                        in-place activation in the container's window
//   StatusBar 0|1                   the StatusBar property was set
//   Navigate <url> <optionals>      optionals: empty, missing, null or mixed
//   Link <url>                      a link followed on a test's request
//   GoBack <url> | GoBack failed    (GoForward likewise)
//   Refresh / Stop / Close
// Its view is a child window of class kStandInViewClass; a test sends it WM_COPYDATA
// to make it fire events or follow a link (payload: UTF-16 text, no terminator needed).
#pragma once

namespace standin {

constexpr wchar_t kLogVariable[] = L"BROWSER_STANDIN_LOG";
constexpr wchar_t kViewClass[] = L"BrowserStandInView";

enum CopyDataCode : unsigned long {
    kFireStatusTextChange = 1,  // payload: the status text
    kFireStatusBar = 2,         // payload: "0" or "1"
    kFollowLink = 3,            // payload: the URL
};

// A Navigate to an address that starts with this fails with E_FAIL.
constexpr wchar_t kFailingUrlPrefix[] = L"standin:fail";
// Every successful Navigate fires StatusTextChange with this prefix and the URL.
constexpr wchar_t kOpeningText[] = L"Opening ";

}  // namespace standin
