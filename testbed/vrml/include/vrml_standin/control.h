// How tests drive the VRML control stand-in (VrmlStandIn.dll, target `vrml_standin`).
//
// The stand-in is an in-process ActiveX control registered in every win64 test prefix
// (regsvr32, ThreadingModel Apartment) under the class identifier
// {4B6E3013-6E45-11D0-9309-0020AFE05CC8}, together with the observer's type library
// {BAC50391-75D9-11D0-9315-0020AFE05CC8} 1.0 (IEventOutObserver, dual), embedded in the DLL. A test reaches the very module the control runs
// in with vrmlstandin::Control::connect(), which loads the DLL from its registered path;
// target `vrml_standin_control` gives this header's include folder.
//
// Controls. Each created control gets a number 1, 2, 3, ... in creation order (process-wide).
// Its home thread is the thread that created it. Containment: IOleObject (SetClientSite,
// DoVerb with OLEIVERB_INPLACEACTIVATE / SHOW / UIACTIVATE / HIDE, SetExtent/GetExtent,
// Close, GetMiscStatus), IOleInPlaceObject (SetObjectRects, InPlaceDeactivate, GetWindow),
// IOleInPlaceActiveObject, IOleControl, IPersistStreamInit (InitNew), IViewObject2 (Draw)
// and IDispatch. The control's window (class "VrmlStandInView") is created on in-place
// activation as a child of the site's window at the site's position rectangle.
//
// IDispatch answers every DISPID the bridge uses (1-21, 23, 24, 27, 30, 31, 33-36, 42-44,
// 50, 51, 53, 56, 62, 63, 67, 68, 70, 71); arguments are coerced to the declared types
// (S: VT_BSTR, F: VT_R4, I: VT_I4, I2: VT_I2, B: VT_BOOL, N: VT_DISPATCH); a node result
// is a VT_DISPATCH (null when not found). Plain
// properties (1-14) keep what is put; methods with a result return what a test set with
// SetResult, else the default below; worlds are real:
//   23 nLoadURL(url, param)  loads a VRML file (path or file: URL); unreadable -> empty world
//   1  put URL               loads likewise
//   21 world URL             the URL of the current world (default result)
//   17 name "VrmlStandIn", 18 version "1.0", 68 "" (default results)
//   27 getNode(name)         a new node object for the DEF name, or a null dispatch
//   30 createNode(text)      parses VRML node text into new nodes (not in the world until 31)
//   31 addNode(node)         adds a node object to the world's root
//   42 save(file)            writes the world as VRML text, returns true
//   44 fullscreen(b)         returns b;  50 ui mode returns 2;  35 timer(i) returns the old interval (0)
//   63, 36 return false;  19, 20 return 0.0;  51 / 15 / 16 / 33 / 34 / 62 / 24 ... only log
//   70 setNodeEventIn(node, eventIn, value text) -> true when set
//   71 getNodeEventOut(node, eventOut) -> the value as VRML text ("" when unknown)
//
// EAI objects (node, event-in, event-out) have the vtable layouts and interface identifiers
// the bridge expects; see vrml_standin/eai.h. Field types: VRML97's nineteen (codes 1-19).
// The world: a VRML97 subset: DEF/USE, nested nodes, ROUTE (kept, not run), comments, the
// node types Group, Transform, Shape, Appearance, Material, Box, Sphere, PixelTexture,
// TextureTransform, Coordinate, TextureCoordinate, Color, IndexedFaceSet, Text, Switch,
// Anchor, Viewpoint, WorldInfo, TimeSensor, ScalarInterpolator, OrientationInterpolator,
// and Script with eventIn/eventOut/field (and, as a leniency, exposedField) declarations of
// any type. An exposedField x answers event-ins "x" and "set_x" and event-outs "x" and
// "x_changed"; a field answers neither.
//
// Observers: event-out method 8 advises (observer, user data); the observer must answer
// QueryInterface for eai::kObserver, and method 7 of that interface is called. When the
// field changes (an event-in, 70, or WriteField), the control calls it (event-out object,
// time stamp, user data) once per advise, before the changing call returns, on the thread
// that made the change: the control's home thread (WriteField runs there too), or the Java
// thread that called 70. An advise lasts until unAdvise or until its event-out object is
// released for the last time.
//
// Strict: a call on an interface of the control or of an EAI object from a thread other
// than the control's home thread is a violation, except the ones the bridge makes from
// Java threads: get 4, 6, 10 and methods 19, 20, 35, 36, 42, 63, 70, 71. SetStrict(TRUE)
// makes those violations too (a bridge that routes them through the home thread passes). So are an unknown
// DISPID, a wrong invoke kind (put/get/method), a wrong argument count or an argument that
// does not coerce. AddRef and Release are allowed from any thread. A buffer an EAI
// setter reads or a getter writes that is shorter than the value is a violation too
// ("over-read" / "over-write"; the call then fails and leaves the buffer alone): buffers
// are sized as heap blocks of the C runtime, so one that starts no block (on the stack,
// inside a record) is not checked.
//
// The picture: the control's window is filled with four quadrants (see expectedPixel);
// the bottom-right one takes the diffuseColor of the world's first Material node.
//
// The log: one entry per call (thread, what, arguments), and events: "key" <vk> for each
// WM_KEYDOWN/WM_KEYUP its window receives, "create", "activate" (window made),
// "deactivate" (window gone), "destroy" (last reference released), "load" ok|<error>,
// "observer" <node.field> before each observer call, "test write", "createNode" failed.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace vrmlstandin {

// {4B6E3013-6E45-11D0-9309-0020AFE05CC8}
constexpr CLSID kClsid = {0x4B6E3013, 0x6E45, 0x11D0, {0x93, 0x09, 0x00, 0x20, 0xAF, 0xE0, 0x5C, 0xC8}};
constexpr wchar_t kClsidText[] = L"{4B6E3013-6E45-11D0-9309-0020AFE05CC8}";
constexpr wchar_t kViewClass[] = L"VrmlStandInView";

// Colours of the picture, as (red, green, blue).
constexpr COLORREF kTopLeft = RGB(220, 40, 40);
constexpr COLORREF kTopRight = RGB(40, 200, 60);
constexpr COLORREF kBottomLeft = RGB(40, 60, 220);
constexpr COLORREF kNoMaterial = RGB(230, 210, 40);  // bottom right without a Material

// The colour of pixel (x, y) of a width x height view: quadrants split at width / 2 and
// height / 2 (the right and bottom halves start there).
inline COLORREF expectedPixel(int x, int y, int width, int height, COLORREF bottomRight = kNoMaterial) {
    bool right = x >= width / 2, bottom = y >= height / 2;
    if (!bottom) return right ? kTopRight : kTopLeft;
    return right ? bottomRight : kBottomLeft;
}

// FailDispid's switch for a member that throws instead of failing.
constexpr HRESULT kThrowFromInvoke = static_cast<HRESULT>(0xE0000BADL);

struct Call {
    int control = 0;      // the control's number; 0 for an EAI object whose control is gone
    DWORD thread = 0;     // Win32 thread id of the caller
    std::wstring what;    // "put 1", "get 7", "call 23", "Node.getEventIn", "EventOut.advise",
                          // "key 65", "create", "activate", "destroy" ...
    std::wstring args;    // the arguments as text: "\"a.wrl\", \"\"", "0", "SFVEC3F 1 2 3" ...
};

// The exported functions, loaded from the registered module.
struct Control {
    HMODULE module = nullptr;

    // Clears log, violations, results, failures and the initial world.
    void(__cdecl* Reset)();
    // World text every control created afterwards starts with (null: empty world).
    void(__cdecl* SetInitialWorld)(const wchar_t* vrml);
    // Result of a DISPID (method result or property get) for every control; null clears it.
    void(__cdecl* SetResult)(int dispid, const VARIANT* value);
    // Makes every Invoke of the DISPID fail with hr (S_OK clears); kThrowFromInvoke makes it
    // throw a C++ exception (std::bad_alloc) out of Invoke instead.
    void(__cdecl* FailDispid)(int dispid, HRESULT hr);
    // No call from another thread than the control's own, not even the ones the bridge
    // may make from Java threads (cleared by Reset).
    void(__cdecl* SetStrict)(BOOL strict);
    // The next `count` creations of a control fail with hr.
    void(__cdecl* FailCreation)(int count, HRESULT hr);
    // getType of an event-in / event-out of that node and name reports `type` from now on.
    void(__cdecl* OverrideFieldType)(const wchar_t* node, const wchar_t* field, int type);

    int(__cdecl* ControlCount)();                 // controls created so far
    BOOL(__cdecl* IsAlive)(int control);          // not yet destroyed (last reference gone)
    HWND(__cdecl* ControlWindow)(int control);    // its window, null before activation
    DWORD(__cdecl* HomeThread)(int control);
    int(__cdecl* LiveEaiObjects)();               // node / event objects alive, all controls
    int(__cdecl* ObserverCount)(int control);     // advises in force
    // Property value last put (VT_EMPTY when never put); returns FALSE for an unknown control.
    BOOL(__cdecl* GetProperty)(int control, int dispid, VARIANT* out);

    // Text results: copy into buffer (at most size chars with NUL) and return the full
    // length, or -1 when the control, node or field does not exist.
    int(__cdecl* WorldUrl)(int control, wchar_t* buffer, int size);
    int(__cdecl* WorldText)(int control, wchar_t* buffer, int size);
    int(__cdecl* ReadField)(int control, const wchar_t* node, const wchar_t* field, wchar_t* buffer, int size);
    // Sets a field from VRML value text on the control's home thread (its window must be
    // alive and its thread pumping), calling observers; 0 on success, -1 otherwise.
    int(__cdecl* WriteField)(int control, const wchar_t* node, const wchar_t* field, const wchar_t* value);

    // Log lines "control\tthread\twhat\targs\n"; violations one per line.
    int(__cdecl* Log)(wchar_t* buffer, int size);
    void(__cdecl* ClearLog)();
    int(__cdecl* Violations)(wchar_t* buffer, int size);

    // Loads the registered module and resolves every function; false when one is missing.
    bool connect();

    std::wstring worldUrl(int control) const { return text([&](wchar_t* b, int n) { return WorldUrl(control, b, n); }); }
    std::wstring worldText(int control) const { return text([&](wchar_t* b, int n) { return WorldText(control, b, n); }); }
    std::wstring readField(int control, const wchar_t* node, const wchar_t* field) const {
        return text([&](wchar_t* b, int n) { return ReadField(control, node, field, b, n); });
    }
    std::vector<Call> calls(int control = 0) const;  // 0: every control
    std::vector<std::wstring> violations() const;

    template <typename F>
    static std::wstring text(F read) {
        int n = read(nullptr, 0);
        if (n < 0) return L"<none>";
        std::wstring s(static_cast<std::size_t>(n) + 1, L'\0');
        s.resize(static_cast<std::size_t>(read(s.data(), n + 1)));
        return s;
    }
};

inline bool Control::connect() {
    if (!module) {
        wchar_t path[MAX_PATH] = {};
        LONG size = sizeof(path);
        if (RegQueryValueW(HKEY_CLASSES_ROOT, L"CLSID\\{4B6E3013-6E45-11D0-9309-0020AFE05CC8}\\InprocServer32", path,
                           &size) != ERROR_SUCCESS) {
            return false;
        }
        module = LoadLibraryW(path);
        if (!module) return false;
    }
    bool ok = true;
    auto get = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(
            reinterpret_cast<void*>(GetProcAddress(module, name)));
        ok = ok && fn;
    };
    get(Reset, "VrmlStandIn_Reset");
    get(SetInitialWorld, "VrmlStandIn_SetInitialWorld");
    get(SetResult, "VrmlStandIn_SetResult");
    get(FailDispid, "VrmlStandIn_FailDispid");
    get(SetStrict, "VrmlStandIn_SetStrict");
    get(FailCreation, "VrmlStandIn_FailCreation");
    get(OverrideFieldType, "VrmlStandIn_OverrideFieldType");
    get(ControlCount, "VrmlStandIn_ControlCount");
    get(IsAlive, "VrmlStandIn_IsAlive");
    get(ControlWindow, "VrmlStandIn_ControlWindow");
    get(HomeThread, "VrmlStandIn_HomeThread");
    get(LiveEaiObjects, "VrmlStandIn_LiveEaiObjects");
    get(ObserverCount, "VrmlStandIn_ObserverCount");
    get(GetProperty, "VrmlStandIn_GetProperty");
    get(WorldUrl, "VrmlStandIn_WorldUrl");
    get(WorldText, "VrmlStandIn_WorldText");
    get(ReadField, "VrmlStandIn_ReadField");
    get(WriteField, "VrmlStandIn_WriteField");
    get(Log, "VrmlStandIn_Log");
    get(ClearLog, "VrmlStandIn_ClearLog");
    get(Violations, "VrmlStandIn_Violations");
    return ok;
}

inline std::vector<Call> Control::calls(int control) const {
    std::wstring all = text([&](wchar_t* b, int n) { return Log(b, n); });
    std::vector<Call> out;
    std::size_t pos = 0;
    while (pos < all.size()) {
        std::size_t end = all.find(L'\n', pos);
        if (end == std::wstring::npos) end = all.size();
        std::wstring line = all.substr(pos, end - pos);
        pos = end + 1;
        Call c;
        std::size_t t1 = line.find(L'\t'), t2 = line.find(L'\t', t1 + 1), t3 = line.find(L'\t', t2 + 1);
        if (t3 == std::wstring::npos) continue;
        c.control = std::stoi(line.substr(0, t1));
        c.thread = static_cast<DWORD>(std::stoul(line.substr(t1 + 1, t2 - t1 - 1)));
        c.what = line.substr(t2 + 1, t3 - t2 - 1);
        c.args = line.substr(t3 + 1);
        if (control == 0 || c.control == control) out.push_back(std::move(c));
    }
    return out;
}

inline std::vector<std::wstring> Control::violations() const {
    std::wstring all = text([&](wchar_t* b, int n) { return Violations(b, n); });
    std::vector<std::wstring> out;
    std::size_t pos = 0;
    while (pos < all.size()) {
        std::size_t end = all.find(L'\n', pos);
        if (end == std::wstring::npos) end = all.size();
        out.push_back(all.substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}

}  // namespace vrmlstandin
