// axhost.exe <progid-or-{clsid}> [--bag key=value]... [--title text]
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "axhost.h"

// Turns the command line into one control identifier and the host options, then shows the control
// and dispatches messages until WM_QUIT, which closing the frame posts through quitOnClose.
// Argument errors return 2 before OLE is started; a failure to start OLE or to create the host
// returns 1.
int wmain(int argc, wchar_t** argv) {
    std::wstring id;
    axhost::Options options;
    options.quitOnClose = true;
    for (int i = 1; i < argc; ++i) {
        if (std::wcscmp(argv[i], L"--bag") == 0 && i + 1 < argc) {
            std::wstring pair = argv[++i];
            // The first equals sign splits the text, so a=b=c gives key a and value b=c. An empty
            // value is accepted.
            size_t eq = pair.find(L'=');
            if (eq == std::wstring::npos || eq == 0) {
                std::fwprintf(stderr, L"axhost: --bag wants key=value, got \"%ls\"\n", pair.c_str());
                return 2;
            }
            options.bag.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
        } else if (std::wcscmp(argv[i], L"--title") == 0 && i + 1 < argc) {
            options.title = argv[++i];
        } else if (id.empty() && argv[i][0] != L'-') {
            id = argv[i];
        } else {
            id.clear();
            break;
        }
    }
    if (id.empty()) {
        std::fwprintf(stderr, L"usage: axhost <progid-or-{clsid}> [--bag key=value]... [--title text]\n");
        return 2;
    }
    if (FAILED(OleInitialize(nullptr))) return 1;
    int rc = 0;
    {
        // The inner scope destroys the host before OleUninitialize runs.
        std::unique_ptr<axhost::Host> host;
        HRESULT hr = axhost::Host::Create(id, options, host);
        if (FAILED(hr)) {
            std::fwprintf(stderr, L"axhost: cannot show %ls (0x%08lx)\n", id.c_str(), static_cast<unsigned long>(hr));
            rc = 1;
        } else {
            rc = axhost::RunMessageLoop();
        }
    }
    OleUninitialize();
    return rc;
}
