// The AWT native interface stand-in: JAWT_GetAWT and the drawing surfaces of test
// canvases, whose windows live on a toolkit thread of this DLL. The test-control
// functions are documented in jawt_standin/control.h.
#define JAWT_STANDIN_BUILD
#include <jawt_md.h>
#include <jawt_standin/control.h>
#include <owners/win.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// --- state -------------------------------------------------------------------------------

struct Canvas {
    int id = 0;
    jobject component = nullptr;  // global reference
    HWND frame = nullptr;
    HWND window = nullptr;  // the current native window, possibly destroyed
};

// Surface and Info point at each other, so the name has to be known before Info is defined.
struct Surface;

// One info handed to a caller. dsi.platformInfo points at win and dsi.clip at clip, both inside
// this same object, so an Info has to stay at its address from the moment those pointers are set
// until it is erased.
struct Info {
    JAWT_DrawingSurfaceInfo dsi{};
    JAWT_Win32DrawingSurfaceInfo win{};
    owners::WindowDc dc;  // win.hdc, given back when the info goes
    JAWT_Rectangle clip{};
    Surface* surface = nullptr;
};

// A drawing surface handed to a caller. info is not owned: it points into State::infos and is null
// while no info is out, which is how a second request is recognised. canvas holds the number and
// not a pointer, so the window is looked up anew for each info.
struct Surface {
    JAWT_DrawingSurface ds{};  // first: a JAWT_DrawingSurface* is a Surface*
    int canvas = 0;
    bool locked = false;
    Info* info = nullptr;
};

// Everything the calls share, guarded by mu. Surfaces and infos are held through unique_ptr
// because callers keep raw pointers to their members, and those must not move when a vector grows.
// mu is not recursive, so code that holds it must not call an exported function that locks it too.
struct State {
    std::mutex mu;
    std::vector<Canvas> canvases;
    int lastCanvas = 0;
    std::vector<std::unique_ptr<Surface>> surfaces;
    std::vector<std::unique_ptr<Info>> infos;
    std::string log, violations;
    int failure = JAWT_STANDIN_OK;
    HWND deadHandle = nullptr;
};

// Built on first use, whichever call comes first. It locks nothing: the caller takes mu before it
// touches the fields.
State& state() {
    static State s;
    return s;
}

// The caller holds s.mu, here and in the lookups below. The log tells what was called and
// violations tells what was wrong, so one bad call can add a line to both.
void note(State& s, const std::string& line) { s.log += line + "\n"; }
void violate(State& s, const std::string& line) { s.violations += line + "\n"; }

// The pointer goes into the vector, so it may dangle once a canvas is added or the list is swapped
// out. Use it only under the same hold of the lock.
Canvas* canvasById(State& s, int id) {
    for (Canvas& c : s.canvases) {
        if (c.id == id) return &c;
    }
    return nullptr;
}

// Compares addresses and never reads through ds, so a null, foreign or already freed pointer can
// be looked up and simply yields null.
Surface* knownSurface(State& s, JAWT_DrawingSurface* ds) {
    for (auto& p : s.surfaces) {
        if (&p->ds == ds) return p.get();
    }
    return nullptr;
}

Info* knownInfo(State& s, JAWT_DrawingSurfaceInfo* dsi) {
    for (auto& p : s.infos) {
        if (&p->dsi == dsi) return p.get();
    }
    return nullptr;
}

// Returns the full length even when the buffer is null or too short, so a caller can ask for the
// size first. With the text "Unlock\n" and size 4, the buffer gets "Unl" and a NUL, and the result
// is 7. detail::lines in the header relies on this: it reads with size 0, then with 7 + 1.
int copyOut(const std::string& text, char* buffer, int size) {
    if (buffer && size > 0) {
        std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
        text.copy(buffer, n);
        buffer[n] = '\0';
    }
    return static_cast<int>(text.size());
}

// --- the toolkit thread --------------------------------------------------------------------

constexpr wchar_t kFrameClass[] = L"JawtStandInFrame";
constexpr wchar_t kCanvasClass[] = L"JawtStandInCanvas";
constexpr wchar_t kToolkitClass[] = L"JawtStandInToolkit";
// Carries a function pointer in wParam and its context in lParam; toolkitProc calls the one with
// the other.
constexpr UINT kRunMessage = WM_APP + 1;

// The handle of this DLL, found from the address of a function inside it; GetModuleHandle(nullptr)
// would give the hosting program instead. Classes are registered and windows created with the same
// handle, so the class names resolve. The reference count is left unchanged, so nothing has to be
// released.
HINSTANCE module() {
    static HINSTANCE m = [] {
        HMODULE h = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&module), &h);
        return h;
    }();
    return m;
}

LRESULT CALLBACK toolkitProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == kRunMessage) {
        reinterpret_cast<void (*)(void*)>(wp)(reinterpret_cast<void*>(lp));
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// window and threadId are written by the toolkit thread before it sets started, and read by others
// only after the wait on that event.
struct Toolkit {
    HWND window = nullptr;  // message-only window that runs requests
    DWORD threadId = 0;
    HANDLE started = nullptr;
};

// One WNDCLASSW is reused, as RegisterClassW copies what it needs. The order matters: frame and
// canvas take DefWindowProcW, and only then is the procedure switched to toolkitProc for the last
// class.
void registerClasses() {
    WNDCLASSW wc{};
    wc.hInstance = module();
    wc.lpfnWndProc = DefWindowProcW;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kFrameClass;
    RegisterClassW(&wc);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    wc.lpszClassName = kCanvasClass;
    RegisterClassW(&wc);
    wc.lpfnWndProc = toolkitProc;
    wc.hbrBackground = nullptr;
    wc.lpszClassName = kToolkitClass;
    RegisterClassW(&wc);
}

DWORD WINAPI toolkitMain(void* param) {
    auto* tk = static_cast<Toolkit*>(param);
    registerClasses();
    // Has to be created on this thread, because a window's messages are handled by the thread that
    // created it. That is what moves the requests of onToolkit over here.
    tk->window = CreateWindowExW(0, kToolkitClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module(), nullptr);
    tk->threadId = GetCurrentThreadId();
    SetEvent(tk->started);
    MSG msg;
    // The comparison with 0 ends the loop on WM_QUIT (0) and also on an error (-1), which a plain
    // truth test would take for a message.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

// Started on first use and left running until the process ends, like the AWT toolkit.
Toolkit& toolkit() {
    static Toolkit tk;
    static std::once_flag once;
    // Concurrent first callers wait here until the thread has published its window and id. The
    // wait needs the new thread to run, so the first use must not happen inside DllMain, where the
    // loader lock would hold that thread back.
    std::call_once(once, [] {
        tk.started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (HANDLE thread = CreateThread(nullptr, 0, &toolkitMain, &tk, 0, nullptr)) {
            WaitForSingleObject(tk.started, INFINITE);
            // Closes only the handle; the thread goes on running.
            CloseHandle(thread);
        }
        CloseHandle(tk.started);
        tk.started = nullptr;
    });
    return tk;
}

// Runs f on the toolkit thread and returns when it is done, so f may capture the caller's locals
// by reference. Pass a temporary lambda: for a named one F would be deduced as a reference, and F*
// would not compile.
template <typename F>
void onToolkit(F&& f) {
    Toolkit& tk = toolkit();
    // Already on the toolkit thread, for instance inside a function given to
    // JawtStandIn_RunOnToolkitThread: f is called directly.
    if (GetCurrentThreadId() == tk.threadId) {
        f();
        return;
    }
    // SendMessageW blocks until toolkitProc has returned, which keeps &f valid. The unary plus
    // turns the captureless lambda into a plain function pointer that fits in wParam.
    SendMessageW(tk.window, kRunMessage, reinterpret_cast<WPARAM>(+[](void* p) { (*static_cast<F*>(p))(); }),
                 reinterpret_cast<LPARAM>(&f));
}

// Call it on the toolkit thread, which then owns the window. The frame is a popup without borders,
// so a child at (0, 0) of the frame's size covers its client area exactly.
HWND makeCanvasWindow(HWND frame, int width, int height) {
    return CreateWindowExW(0, kCanvasClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0,
                           width, height, frame, nullptr, module(), nullptr);
}

// The left and top of a client rectangle are 0, so right and bottom are the width and height. For
// a window that is gone the result stays all zero.
RECT clientRect(HWND hwnd) {
    RECT r{};
    GetClientRect(hwnd, &r);
    return r;
}

// --- the JAWT functions ------------------------------------------------------------------

jint JNICALL surfaceLock(JAWT_DrawingSurface* ds) {
    State& s = state();
    std::lock_guard g(s.mu);
    Surface* surface = knownSurface(s, ds);
    if (!surface) {
        violate(s, "Lock of a surface that was not handed out or is freed");
        return JAWT_LOCK_ERROR;
    }
    // Tested before anything is locked: the surface stays unlocked, and an Unlock after this error
    // counts as a violation.
    if (s.failure == JAWT_STANDIN_LOCK_ERROR) {
        note(s, "Lock error");
        return JAWT_LOCK_ERROR;
    }
    note(s, "Lock ok");
    if (surface->locked) {
        violate(s, "Lock of a surface that is locked");
        return JAWT_LOCK_ERROR;
    }
    surface->locked = true;
    return 0;
}

JAWT_DrawingSurfaceInfo* JNICALL surfaceGetInfo(JAWT_DrawingSurface* ds) {
    State& s = state();
    std::unique_lock g(s.mu);
    Surface* surface = knownSurface(s, ds);
    // A surface has at most one info out. In the message below, !surface is tested first so that
    // surface->info is not read through null.
    if (!surface || !surface->locked || surface->info) {
        note(s, "GetDrawingSurfaceInfo null");
        violate(s, !surface          ? "GetDrawingSurfaceInfo of a surface that was not handed out or is freed"
                   : surface->info ? "GetDrawingSurfaceInfo while an info of the surface is out"
                                   : "GetDrawingSurfaceInfo of a surface that is not locked");
        return nullptr;
    }
    if (s.failure == JAWT_STANDIN_NO_INFO) {
        note(s, "GetDrawingSurfaceInfo null");
        return nullptr;
    }
    Canvas* canvas = canvasById(s, surface->canvas);
    HWND hwnd = canvas ? canvas->window : nullptr;
    if (s.failure == JAWT_STANDIN_DEAD_WINDOW) {
        if (!s.deadHandle) {
            // The lock is let go while waiting for the toolkit thread, which may be running a
            // test's function that needs the same lock.
            g.unlock();
            HWND dead = nullptr;
            onToolkit([&] {
                // A window is created and destroyed at once to obtain a handle that was real and
                // is now dead. It is kept in deadHandle, so later infos get the same one.
                dead = CreateWindowExW(0, kCanvasClass, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, module(), nullptr);
                DestroyWindow(dead);
            });
            g.lock();
            s.deadHandle = dead;
        }
        hwnd = s.deadHandle;
    }
    auto info = std::make_unique<Info>();
    info->surface = surface;
    info->win.hwnd = hwnd;
    // A dead or null window still yields an info: hwnd is passed on as it is, while the bounds
    // stay zero and hdc stays null. For a live canvas of 300 x 200 the bounds are {0, 0, 300,
    // 200}.
    if (IsWindow(hwnd)) {
        RECT r = clientRect(hwnd);
        info->dsi.bounds = {0, 0, r.right, r.bottom};
        info->dc = owners::WindowDc(hwnd);
        info->win.hdc = info->dc.get();
    }
    info->clip = info->dsi.bounds;
    info->dsi.platformInfo = &info->win;
    info->dsi.ds = ds;
    info->dsi.clipSize = 1;
    info->dsi.clip = &info->clip;
    // Taken before the move below, after which the local pointer is empty.
    surface->info = info.get();
    s.infos.push_back(std::move(info));
    note(s, "GetDrawingSurfaceInfo ok");
    return &surface->info->dsi;
}

void JNICALL surfaceFreeInfo(JAWT_DrawingSurfaceInfo* dsi) {
    State& s = state();
    std::lock_guard g(s.mu);
    note(s, "FreeDrawingSurfaceInfo");
    Info* info = knownInfo(s, dsi);
    if (!info) {
        violate(s, "FreeDrawingSurfaceInfo of an info that was not handed out or is freed");
        return;
    }
    // Recorded, but the info is freed all the same.
    if (!info->surface->locked) violate(s, "FreeDrawingSurfaceInfo after its surface was unlocked");
    // Cleared before the Info goes, so the surface keeps no dangling pointer and can hand out a
    // new info. Erasing the Info also gives back its DC.
    info->surface->info = nullptr;
    std::erase_if(s.infos, [&](const auto& p) { return p.get() == info; });
}

void JNICALL surfaceUnlock(JAWT_DrawingSurface* ds) {
    State& s = state();
    std::lock_guard g(s.mu);
    note(s, "Unlock");
    Surface* surface = knownSurface(s, ds);
    if (!surface || !surface->locked) {
        violate(s, surface ? "Unlock of a surface that is not locked"
                           : "Unlock of a surface that was not handed out or is freed");
        return;
    }
    // Recorded, yet the surface is unlocked. Lock, GetDrawingSurfaceInfo, Unlock,
    // FreeDrawingSurfaceInfo therefore gives two violations: one here and one when the info is
    // freed after the unlock.
    if (surface->info) violate(s, "Unlock while an info of the surface is out");
    surface->locked = false;
}

JAWT_DrawingSurface* JNICALL getDrawingSurface(JNIEnv* env, jobject target) {
    State& s = state();
    std::vector<std::pair<int, jobject>> candidates;
    int failure;
    {
        std::lock_guard g(s.mu);
        // Read once and used for the whole call, so a JawtStandIn_SetFailure in between cannot
        // change the outcome halfway.
        failure = s.failure;
        for (const Canvas& c : s.canvases) candidates.emplace_back(c.id, c.component);
    }
    // 0 means no match, which works because canvas numbers start at 1.
    int found = 0;
    if (env && target && failure != JAWT_STANDIN_NO_SURFACE) {
        // JNI outside the stand-in's lock: the VM takes locks of its own.
        for (auto& [id, ref] : candidates) {
            if (env->IsSameObject(target, ref)) {
                found = id;
                break;
            }
        }
    }
    std::lock_guard g(s.mu);
    if (failure == JAWT_STANDIN_NO_SURFACE) {
        note(s, "GetDrawingSurface null");
        return nullptr;
    }
    if (!found) {
        note(s, "GetDrawingSurface null");
        violate(s, !env ? "GetDrawingSurface with a null JNIEnv" : "GetDrawingSurface of an object that is no test canvas");
        return nullptr;
    }
    auto surface = std::make_unique<Surface>();
    surface->canvas = found;
    // env and target are stored as given; no reference of its own is taken on the target.
    surface->ds.env = env;
    surface->ds.target = target;
    surface->ds.Lock = &surfaceLock;
    surface->ds.GetDrawingSurfaceInfo = &surfaceGetInfo;
    surface->ds.FreeDrawingSurfaceInfo = &surfaceFreeInfo;
    surface->ds.Unlock = &surfaceUnlock;
    s.surfaces.push_back(std::move(surface));
    note(s, "GetDrawingSurface " + std::to_string(found));
    return &s.surfaces.back()->ds;
}

void JNICALL freeDrawingSurface(JAWT_DrawingSurface* ds) {
    State& s = state();
    std::lock_guard g(s.mu);
    note(s, "FreeDrawingSurface");
    Surface* surface = knownSurface(s, ds);
    if (!surface) {
        violate(s, "FreeDrawingSurface of a surface that was not handed out or is freed");
        return;
    }
    // Both this violation and the next are only recorded; the surface is freed regardless.
    if (surface->locked) violate(s, "FreeDrawingSurface of a surface that is locked");
    if (surface->info) {
        violate(s, "FreeDrawingSurface while an info of the surface is out");
        // Marks the info for the erase below, so that it goes together with its surface and is not
        // left pointing at freed memory.
        surface->info->surface = nullptr;
    }
    std::erase_if(s.infos, [&](const auto& p) { return p->surface == nullptr; });
    std::erase_if(s.surfaces, [&](const auto& p) { return p.get() == surface; });
}

// The rest of the table (since 1.4 and 9) answers nothing.
void JNICALL awtLock(JNIEnv*) {}
void JNICALL awtUnlock(JNIEnv*) {}
jobject JNICALL getComponent(JNIEnv*, void*) { return nullptr; }
jobject JNICALL createEmbeddedFrame(JNIEnv*, void*) { return nullptr; }
void JNICALL setBounds(JNIEnv*, jobject, jint, jint, jint, jint) {}
void JNICALL synthesizeWindowActivation(JNIEnv*, jobject, jboolean) {}

// An exact match, not a minimum: a version between two of these is refused.
bool knownVersion(jint version) {
    return version == JAWT_VERSION_1_3 || version == JAWT_VERSION_1_4 || version == JAWT_VERSION_1_7 ||
           version == JAWT_VERSION_9;
}

}  // namespace

// Exported as JAWT_GetAWT (win64) or _JAWT_GetAWT@8 (win32) by the module definition.
extern "C" jboolean JNICALL JawtStandIn_GetAWT(JNIEnv* env, JAWT* awt) {
    State& s = state();
    std::lock_guard g(s.mu);
    if (!awt || !env) {
        note(s, "GetAWT refused");
        violate(s, !awt ? "GetAWT with a null structure" : "GetAWT with a null JNIEnv");
        return JNI_FALSE;
    }
    if (s.failure == JAWT_STANDIN_GETAWT_FALSE || !knownVersion(awt->version)) {
        note(s, "GetAWT refused");
        return JNI_FALSE;
    }
    awt->GetDrawingSurface = &getDrawingSurface;
    awt->FreeDrawingSurface = &freeDrawingSurface;
    awt->Lock = &awtLock;
    awt->Unlock = &awtUnlock;
    awt->GetComponent = &getComponent;
    // These members were added to the end of the structure in 9, so a caller that asks for less
    // may have no room for them.
    if (awt->version >= JAWT_VERSION_9) {
        awt->CreateEmbeddedFrame = &createEmbeddedFrame;
        awt->SetBounds = &setBounds;
        awt->SynthesizeWindowActivation = &synthesizeWindowActivation;
    }
    note(s, "GetAWT ok");
    return JNI_TRUE;
}

// --- test control ----------------------------------------------------------------------------

JAWT_STANDIN_API int JawtStandIn_CreateCanvas(JNIEnv* env, jobject component, int x, int y, int width, int height) {
    if (!env || !component) return 0;
    // A global reference outlives this call and can be compared from any thread, which
    // getDrawingSurface needs.
    jobject ref = env->NewGlobalRef(component);
    if (!ref) return 0;
    HWND frame = nullptr, window = nullptr;
    onToolkit([&] {
        frame = CreateWindowExW(0, kFrameClass, L"JAWT stand-in frame", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, x, y,
                                width, height, nullptr, nullptr, module(), nullptr);
        // If the frame failed, window stays null too, so the one test below covers both failures.
        if (frame) window = makeCanvasWindow(frame, width, height);
    });
    State& s = state();
    std::lock_guard g(s.mu);
    if (!window) {
        if (frame) onToolkit([&] { DestroyWindow(frame); });
        env->DeleteGlobalRef(ref);
        return 0;
    }
    // Numbers are never reused, even after JawtStandIn_Reset, as lastCanvas is not set back. An
    // old number then finds nothing instead of a newer canvas.
    s.canvases.push_back(Canvas{++s.lastCanvas, ref, frame, window});
    return s.lastCanvas;
}

// Returns the stored handle without checking it, so after JawtStandIn_DestroyCanvasWindow this is
// still the old, dead one.
JAWT_STANDIN_API HWND JawtStandIn_CanvasWindow(int canvas) {
    State& s = state();
    std::lock_guard g(s.mu);
    Canvas* c = canvasById(s, canvas);
    return c ? c->window : nullptr;
}

JAWT_STANDIN_API HWND JawtStandIn_FrameWindow(int canvas) {
    State& s = state();
    std::lock_guard g(s.mu);
    Canvas* c = canvasById(s, canvas);
    return c ? c->frame : nullptr;
}

JAWT_STANDIN_API HWND JawtStandIn_RecreateCanvasWindow(int canvas) {
    // Both getters take the lock themselves, so they are called before it is taken here.
    HWND frame = JawtStandIn_FrameWindow(canvas), old = JawtStandIn_CanvasWindow(canvas), fresh = nullptr;
    if (!frame) return nullptr;
    onToolkit([&] {
        // The size comes from the frame, because the old canvas window may already be gone.
        RECT r = clientRect(frame);
        if (IsWindow(old)) DestroyWindow(old);
        fresh = makeCanvasWindow(frame, r.right, r.bottom);
    });
    State& s = state();
    std::lock_guard g(s.mu);
    // Looked up again, since the canvas may have been removed while the lock was not held.
    if (Canvas* c = canvasById(s, canvas)) c->window = fresh;
    return fresh;
}

JAWT_STANDIN_API void JawtStandIn_DestroyCanvasWindow(int canvas) {
    HWND old = JawtStandIn_CanvasWindow(canvas);
    onToolkit([&] {
        // For an unknown canvas old is null and nothing happens. The stored handle is left as it
        // is on purpose: surfaceGetInfo passes it on.
        if (IsWindow(old)) DestroyWindow(old);
    });
}

JAWT_STANDIN_API void JawtStandIn_ResizeCanvas(int canvas, int width, int height) {
    HWND frame = JawtStandIn_FrameWindow(canvas), window = JawtStandIn_CanvasWindow(canvas);
    onToolkit([&] {
        // The frame is resized even when the canvas window is gone, so a later
        // JawtStandIn_RecreateCanvasWindow picks up the new size.
        if (IsWindow(frame)) SetWindowPos(frame, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (IsWindow(window)) SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    });
}

JAWT_STANDIN_API void JawtStandIn_RunOnToolkitThread(void (*fn)(void* context), void* context) {
    if (fn) onToolkit([&] { fn(context); });
}

// Starts the toolkit thread if nothing has yet.
JAWT_STANDIN_API DWORD JawtStandIn_ToolkitThreadId() { return toolkit().threadId; }

JAWT_STANDIN_API void JawtStandIn_SetFailure(int failure) {
    State& s = state();
    std::lock_guard g(s.mu);
    // Not checked: the value is only compared for equality, so a number outside the enum acts like
    // JAWT_STANDIN_OK.
    s.failure = failure;
}

JAWT_STANDIN_API int JawtStandIn_Log(char* buffer, int size) {
    State& s = state();
    std::lock_guard g(s.mu);
    return copyOut(s.log, buffer, size);
}

JAWT_STANDIN_API void JawtStandIn_ClearLog() {
    State& s = state();
    std::lock_guard g(s.mu);
    s.log.clear();
}

JAWT_STANDIN_API int JawtStandIn_Held() {
    State& s = state();
    std::lock_guard g(s.mu);
    // A locked surface with its info out counts 3: surface, info and lock. Freeing the info leaves
    // 2, Unlock 1 and FreeDrawingSurface 0.
    int held = static_cast<int>(s.surfaces.size() + s.infos.size());
    for (const auto& p : s.surfaces) held += p->locked ? 1 : 0;
    return held;
}

JAWT_STANDIN_API int JawtStandIn_Violations(char* buffer, int size) {
    State& s = state();
    std::lock_guard g(s.mu);
    return copyOut(s.violations, buffer, size);
}

JAWT_STANDIN_API void JawtStandIn_Reset(JNIEnv* env) {
    State& s = state();
    std::vector<Canvas> canvases;
    {
        std::lock_guard g(s.mu);
        // Taken out under the lock and destroyed after it is released, because onToolkit waits for
        // another thread and DeleteGlobalRef enters the VM.
        canvases.swap(s.canvases);
        s.log.clear();
        s.violations.clear();
        s.failure = JAWT_STANDIN_OK;
        // Gives back the DCs while their windows still exist. Pointers a caller still holds are
        // unknown from here on, so using them is recorded as a violation.
        s.infos.clear();
        s.surfaces.clear();
    }
    for (const Canvas& c : canvases) {
        onToolkit([&] {
            // Destroying the frame also destroys the canvas window and its children.
            if (IsWindow(c.frame)) DestroyWindow(c.frame);
        });
        if (env) env->DeleteGlobalRef(c.component);
    }
}
