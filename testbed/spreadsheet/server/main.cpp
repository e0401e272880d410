// The stand-in's program: registration (/RegServer, /UnregServer) and the local
// server that hands out one Application per process, the way the real application
// does for automation clients. The process ends after Quit, or when the last object
// that clients hold is released.
#include "objects.h"

#include <tlhelp32.h>

namespace standin {
namespace {

// {4F6A2E51-8C3B-4D7E-9B12-3A5C7E9D1F20}
const CLSID CLSID_SpreadsheetStandIn = {0x4f6a2e51, 0x8c3b, 0x4d7e, {0x9b, 0x12, 0x3a, 0x5c, 0x7e, 0x9d, 0x1f, 0x20}};
const wchar_t kClsidText[] = L"{4F6A2E51-8C3B-4D7E-9B12-3A5C7E9D1F20}";
const wchar_t kProgId[] = L"Excel.Application";

constexpr UINT WM_APP_REVOKE = WM_APP + 1; // the one instance is out: no second client here
constexpr UINT WM_APP_END = WM_APP + 2;    // last object gone
constexpr UINT WM_APP_QUIT = WM_APP + 3;   // Quit was called
constexpr UINT kIdleMs = 60000;            // started, but no client came

DWORD g_mainThread = 0;
bool g_created = false;

class Factory final : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *out = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        IDispatch* app = nullptr;
        try {
            app = newApplication();
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        HRESULT hr = app->QueryInterface(riid, out);
        app->Release();
        if (SUCCEEDED(hr)) {
            g_created = true;
            PostThreadMessageW(g_mainThread, WM_APP_REVOKE, 0, 0);
        }
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

LONG setValue(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY k = nullptr;
    LONG rc = RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    rc = RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(k);
    return rc;
}

int registerServer() {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 1;
    const std::wstring classes = L"Software\\Classes\\";
    const std::wstring clsid = classes + L"CLSID\\" + kClsidText;
    LONG rc = ERROR_SUCCESS;
    for (LONG r : {setValue(HKEY_LOCAL_MACHINE, clsid, nullptr, L"Spreadsheet application stand-in"),
                   setValue(HKEY_LOCAL_MACHINE, clsid + L"\\LocalServer32", nullptr, L"\"" + std::wstring(path) + L"\""),
                   setValue(HKEY_LOCAL_MACHINE, clsid + L"\\ProgID", nullptr, kProgId),
                   setValue(HKEY_LOCAL_MACHINE, classes + kProgId, nullptr, L"Spreadsheet application stand-in"),
                   setValue(HKEY_LOCAL_MACHINE, classes + kProgId + L"\\CLSID", nullptr, kClsidText)})
        if (r != ERROR_SUCCESS) rc = r;
    return rc == ERROR_SUCCESS ? 0 : 1;
}

int unregisterServer() {
    const std::wstring classes = L"Software\\Classes\\";
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, (classes + L"CLSID\\" + kClsidText).c_str());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, (classes + kProgId).c_str());
    return 0;
}

void onLastObjectGone() { PostThreadMessageW(g_mainThread, WM_APP_END, 0, 0); }

// The client process that started us (one application per process: our only client).
// Wine does not collect the references of a client that ended without releasing them,
// so we watch that process and end with it.
owners::UniqueFile launchingClient() {
    owners::UniqueFile snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snap) return {};
    PROCESSENTRY32W pe{};
    pe.dwSize = sizeof pe;
    DWORD parent = 0;
    for (BOOL ok = Process32FirstW(snap.get(), &pe); ok; ok = Process32NextW(snap.get(), &pe))
        if (pe.th32ProcessID == GetCurrentProcessId()) parent = pe.th32ParentProcessID;
    if (!parent) return {};
    pe.dwSize = sizeof pe;
    for (BOOL ok = Process32FirstW(snap.get(), &pe); ok; ok = Process32NextW(snap.get(), &pe)) {
        if (pe.th32ProcessID != parent) continue;
        for (const wchar_t* launcher : {L"rpcss.exe", L"svchost.exe", L"services.exe", L"dllhost.exe", L"explorer.exe"})
            if (_wcsicmp(pe.szExeFile, launcher) == 0) return {};
        return owners::UniqueFile(OpenProcess(SYNCHRONIZE, FALSE, parent));
    }
    return {};
}

int serve() {
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
    g_mainThread = GetCurrentThreadId();
    MSG msg;
    PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE); // the thread's queue exists from here on
    setLastObjectGoneHandler(onLastObjectGone);
    static Factory factory;
    DWORD cookie = 0;
    if (FAILED(CoRegisterClassObject(CLSID_SpreadsheetStandIn, &factory, CLSCTX_LOCAL_SERVER, REGCLS_SINGLEUSE, &cookie)))
        return 1;
    bool registered = true;
    UINT_PTR idle = SetTimer(nullptr, 0, kIdleMs, nullptr);
    owners::UniqueFile client = launchingClient();
    bool quit = false, done = false;
    while (!done) {
        HANDLE watched[1] = {client.get()};
        DWORD count = client ? 1 : 0;
        DWORD woke = MsgWaitForMultipleObjectsEx(count, watched, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (count && woke == WAIT_OBJECT_0) break; // the client ended without letting go
        while (!done && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) done = true;
            else if (msg.hwnd == nullptr && msg.message == WM_APP_REVOKE) {
                if (registered) CoRevokeClassObject(cookie);
                registered = false;
            } else if (msg.hwnd == nullptr && msg.message == WM_APP_END) {
                done = DispatchObject::liveObjects() == 0;
            } else if (msg.hwnd == nullptr && msg.message == WM_APP_QUIT) {
                quit = done = true;
            } else if (msg.hwnd == nullptr && msg.message == WM_TIMER && msg.wParam == idle) {
                KillTimer(nullptr, idle);
                done = !g_created;
            } else {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
    }
    if (registered) CoRevokeClassObject(cookie);
    // The reply to Quit leaves through the RPC threads after the call returned; give it time.
    if (quit) Sleep(150);
    ExitProcess(0); // clients still holding objects see the server gone, as with the real application
}

} // namespace

void requestQuit() { PostThreadMessageW(g_mainThread, WM_APP_QUIT, 0, 0); }

} // namespace standin

int wmain(int argc, wchar_t** argv) {
    for (int i = 1; i < argc; ++i) {
        const wchar_t* a = argv[i];
        if (*a == L'/' || *a == L'-') ++a;
        if (_wcsicmp(a, L"RegServer") == 0) return standin::registerServer();
        if (_wcsicmp(a, L"UnregServer") == 0) return standin::unregisterServer();
    }
    return standin::serve();
}
