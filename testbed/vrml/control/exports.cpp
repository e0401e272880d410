// The VRML control stand-in's module: COM entry points, registration, and the
// test-control functions of vrml_standin/control.h.
#include <owners/win.h>

#include "standin.h"

using namespace vrmlstandin;

// C linkage keeps the exported names undecorated, so the plain strings Control::connect passes to
// GetProcAddress match. A new export needs a pointer of the same signature in Control and a get()
// line there; the cast in connect checks no types.
#define STANDIN_API extern "C" __declspec(dllexport)

namespace {

// One static instance serves every request, so the reference counts are constants and
// QueryInterface hands out the pointer without AddRef. Holding the factory does not count toward
// DllCanUnloadNow; a client that must keep the module loaded calls LockServer.
class Factory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // a static object
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        {
            // The block releases s.mu before createControl runs. A std::mutex is not recursive, so
            // creation code that locked the state again would deadlock.
            State& s = state();
            std::lock_guard g(s.mu);
            // After FailCreation(2, E_FAIL) two calls return E_FAIL and the third reaches
            // createControl. Calls refused above for a null out or for aggregation do not use up
            // the count, and a count of zero or less fails nothing.
            if (s.failCreations > 0) {
                --s.failCreations;
                return s.creationFailure;
            }
        }
        return createControl(iid, out);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        if (lock) {
            ++state().locks;
        } else {
            --state().locks;
        }
        return S_OK;
    }
};

Factory factory;

// Control numbers start at 1, so control 3 is worlds[2]. The result is null for a number out of
// range and for a world whose last owner has gone. The returned pointer keeps the world alive
// after s.mu is released, so callers lock World::mu without holding both locks.
std::shared_ptr<World> world(int control) {
    State& s = state();
    std::lock_guard g(s.mu);
    if (control < 1 || static_cast<std::size_t>(control) > s.worlds.size()) return nullptr;
    return s.worlds[static_cast<std::size_t>(control - 1)].lock();
}

// Returns the full length without the NUL, even when the copy was cut: "hello" with size 3 stores
// "he" and a NUL and returns 5. A null buffer or a size of 0 only measures, which is how
// Control::text learns the length before its second call.
int copyOut(const std::wstring& text, wchar_t* buffer, int size) {
    if (buffer && size > 0) {
        std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
        text.copy(buffer, n);
        buffer[n] = L'\0';
    }
    return static_cast<int>(text.size());
}

// Null becomes an empty string, so SetInitialWorld(nullptr) stores an empty initial world.
std::string utf8(const wchar_t* text) { return text ? narrow(text, wcslen(text)) : std::string(); }

using ComPtrTypeLib = owners::ComPtr<ITypeLib>;
constexpr GUID kObserverLibrary = eai::iid(0xBAC50391);

const wchar_t kClassKey[] = L"CLSID\\{4B6E3013-6E45-11D0-9309-0020AFE05CC8}";

// Creates the key or opens an existing one; a null name writes the key's default value.
bool setKey(const std::wstring& path, const wchar_t* name, const std::wstring& value) {
    HKEY raw = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &raw, nullptr) !=
        ERROR_SUCCESS) {
        return false;
    }
    owners::UniqueKey key(raw);
    // REG_SZ data is sized in bytes and includes the terminator: L"Apartment" is (9 + 1) * 2 = 20
    // bytes.
    return RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

}  // namespace

// --- COM -----------------------------------------------------------------------------------------

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (clsid != kClsid) return CLASS_E_CLASSNOTAVAILABLE;
    return factory.QueryInterface(iid, out);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    return state().objects == 0 && state().locks == 0 ? S_OK : S_FALSE;
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(moduleHandle(), path, MAX_PATH);
    // A path that does not fit is cut and reported as n == MAX_PATH, so that case must fail too,
    // or a broken path would be registered.
    if (n == 0 || n >= MAX_PATH) return E_FAIL;
    std::wstring key = kClassKey;
    // The chain stops at the first failure and leaves the keys already written;
    // DllUnregisterServer removes the whole tree. With the Apartment model, COM creates the
    // control directly on a creating single-threaded apartment's own thread.
    bool ok = setKey(key, nullptr, L"VRML control stand-in") && setKey(key + L"\\Control", nullptr, L"") &&
              setKey(key + L"\\InprocServer32", nullptr, path) &&
              setKey(key + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
    if (!ok) return SELFREG_E_CLASS;
    // The observer's type library, as the control's installation registers it.
    ComPtrTypeLib library;
    // The type library is a resource of this DLL, so the module's own path is loaded.
    return SUCCEEDED(LoadTypeLibEx(path, REGKIND_REGISTER, library.put())) ? S_OK : SELFREG_E_TYPELIB;
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
    // The result is ignored, so a library that is not registered does not matter; the class key
    // alone decides the return value.
    UnRegisterTypeLib(kObserverLibrary, 1, 0, LOCALE_NEUTRAL, sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32);
    LSTATUS rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, kClassKey);
    // A missing key counts as success, so unregistering twice works.
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? S_OK : SELFREG_E_CLASS;
}

// --- test control --------------------------------------------------------------------------------

STANDIN_API void VrmlStandIn_Reset() {
    State& s = state();
    std::lock_guard g(s.mu);
    s.log.clear();
    s.violations.clear();
    s.results.clear();
    s.failures.clear();
    s.failCreations = 0;
    s.creationFailure = S_OK;
    s.initialWorld.clear();
    s.typeOverrides.clear();
    s.strict = false;
}

STANDIN_API void VrmlStandIn_SetStrict(BOOL strict) { state().strict = strict != FALSE; }

STANDIN_API void VrmlStandIn_SetInitialWorld(const wchar_t* vrml) {
    State& s = state();
    std::lock_guard g(s.mu);
    s.initialWorld = utf8(vrml);
}

STANDIN_API void VrmlStandIn_SetResult(int dispid, const VARIANT* value) {
    State& s = state();
    std::lock_guard g(s.mu);
    if (!value) {
        s.results.erase(dispid);
        return;
    }
    // VariantCopy duplicates a string and adds a reference to an interface, so the caller still
    // owns and clears its own value. The source is only read, hence the const_cast.
    VariantCopy(s.results[dispid].put(), const_cast<VARIANT*>(value));
}

STANDIN_API void VrmlStandIn_FailDispid(int dispid, HRESULT hr) {
    State& s = state();
    std::lock_guard g(s.mu);
    // Any success code clears the entry, not just S_OK. kThrowFromInvoke has the top bit set, so
    // it counts as a failure and is stored.
    if (SUCCEEDED(hr)) {
        s.failures.erase(dispid);
    } else {
        s.failures[dispid] = hr;
    }
}

STANDIN_API void VrmlStandIn_FailCreation(int count, HRESULT hr) {
    State& s = state();
    std::lock_guard g(s.mu);
    s.failCreations = count;
    s.creationFailure = hr;
}

STANDIN_API void VrmlStandIn_OverrideFieldType(const wchar_t* node, const wchar_t* field, int type) {
    State& s = state();
    std::lock_guard g(s.mu);
    // Node L"Ball" and field L"translation" give the key "Ball.translation"; whether such a node
    // exists is not checked.
    s.typeOverrides[utf8(node) + "." + utf8(field)] = type;
}

STANDIN_API int VrmlStandIn_ControlCount() {
    State& s = state();
    std::lock_guard g(s.mu);
    return static_cast<int>(s.worlds.size());
}

// Reads alive instead of calling world(), because EAI objects share the World and can keep it
// after the control is destroyed.
STANDIN_API BOOL VrmlStandIn_IsAlive(int control) {
    State& s = state();
    std::lock_guard g(s.mu);
    return control >= 1 && static_cast<std::size_t>(control) <= s.alive.size() &&
           s.alive[static_cast<std::size_t>(control - 1)];
}

STANDIN_API HWND VrmlStandIn_ControlWindow(int control) {
    auto w = world(control);
    return w ? w->window.load() : nullptr;
}

STANDIN_API DWORD VrmlStandIn_HomeThread(int control) {
    auto w = world(control);
    return w ? w->homeThread : 0;
}

STANDIN_API int VrmlStandIn_LiveEaiObjects() { return state().eaiObjects; }

STANDIN_API int VrmlStandIn_ObserverCount(int control) {
    auto w = world(control);
    // An unknown control gives 0, the same as a control without advises.
    if (!w) return 0;
    std::lock_guard g(w->mu);
    return static_cast<int>(w->advises.size());
}

STANDIN_API BOOL VrmlStandIn_GetProperty(int control, int dispid, VARIANT* out) {
    auto w = world(control);
    if (!w || !out) return FALSE;
    // VariantCopy clears its destination first, so out must be initialised before it. A property
    // never put stays VT_EMPTY and still returns TRUE.
    VariantInit(out);
    std::lock_guard g(w->mu);
    if (auto it = w->properties.find(dispid); it != w->properties.end()) VariantCopy(out, it->second.get());
    return TRUE;
}

STANDIN_API int VrmlStandIn_WorldUrl(int control, wchar_t* buffer, int size) {
    auto w = world(control);
    if (!w) return -1;
    std::lock_guard g(w->mu);
    return copyOut(widen(w->url), buffer, size);
}

STANDIN_API int VrmlStandIn_WorldText(int control, wchar_t* buffer, int size) {
    auto w = world(control);
    if (!w) return -1;
    std::lock_guard g(w->mu);
    return copyOut(widen(vrmlscene::writeScene(w->scene)), buffer, size);
}

STANDIN_API int VrmlStandIn_ReadField(int control, const wchar_t* node, const wchar_t* field, wchar_t* buffer, int size) {
    auto w = world(control);
    if (!w) return -1;
    std::lock_guard g(w->mu);
    vrmlscene::NodePtr n = w->scene.find(utf8(node));
    if (!n) return -1;
    const vrmlscene::FieldDecl* d = n->decl(utf8(field));
    if (!d) d = n->eventOut(utf8(field));
    if (!d) return -1;
    // The value is looked up by d->storage, since the name asked for may differ from the one it is
    // stored under.
    return copyOut(widen(vrmlscene::writeValue(n->values.at(d->storage))), buffer, size);
}

// Packs the arguments into a Request and runs the change on the control's home thread. The result
// starts at -1 and becomes 0 only as the last step, so every early exit reports failure.
STANDIN_API int VrmlStandIn_WriteField(int control, const wchar_t* node, const wchar_t* field, const wchar_t* value) {
    auto w = world(control);
    if (!w) return -1;
    struct Request {
        World* world;
        std::string node, field, value;
        int result = -1;
    } request{w.get(), utf8(node), utf8(field), utf8(value)};
    // The lambda captures nothing because runOnControlThread takes a plain function pointer;
    // everything it needs comes through p.
    auto run = [](void* p) {
        auto* r = static_cast<Request*>(p);
        World& world = *r->world;
        vrmlscene::NodePtr n;
        vrmlscene::Value v;
        std::string storage;
        {
            // Covers the lookup and the parse, which both read the scene. It ends before setValue,
            // so this lock is not held while observers are called.
            std::lock_guard g(world.mu);
            n = world.scene.find(r->node);
            // Only decl is tried, so a name that ReadField finds through eventOut alone cannot be
            // written here.
            const vrmlscene::FieldDecl* d = n ? n->decl(r->field) : nullptr;
            std::string error;
            if (!d || !vrmlscene::parseValue(r->value, d->type, world.scene, v, error)) return;
            storage = d->storage;
        }
        // Logged before setValue, so this entry precedes those of the observers it triggers.
        logLine(world.number, L"test write", widen(r->node + "." + r->field + " " + r->value));
        world.setValue(n, storage, std::move(v));
        r->result = 0;
    };
    if (!runOnControlThread(w->window.load(), w->homeThread, run, &request)) return -1;
    return request.result;
}

STANDIN_API int VrmlStandIn_Log(wchar_t* buffer, int size) {
    State& s = state();
    std::lock_guard g(s.mu);
    return copyOut(s.log, buffer, size);
}

// Violations stay; only Reset clears them.
STANDIN_API void VrmlStandIn_ClearLog() {
    State& s = state();
    std::lock_guard g(s.mu);
    s.log.clear();
}

STANDIN_API int VrmlStandIn_Violations(wchar_t* buffer, int size) {
    State& s = state();
    std::lock_guard g(s.mu);
    return copyOut(s.violations, buffer, size);
}
