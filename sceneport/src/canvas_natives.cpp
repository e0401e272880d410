// Natives of gr.tavo.vrml.VRMLCanvas: the canvas's native window through the AWT native
// interface, a host thread per canvas window, and the canvas's lifecycle.
#include <windows.h>

#include <jawt_md.h>

#include <owners/jni.h>
#include <owners/win.h>

#include <algorithm>
#include <vector>

#include "bridge_trace.h"
#include "host_thread.h"
#include "jni_natives.h"
#include "jni_support.h"
#include "picture_rows.h"
#include "requests.h"

namespace sceneport {

namespace {

using owners::LocalRef;

using GetAwt = jboolean(JNICALL*)(JNIEnv*, JAWT*);

// The lookup runs once, on the first call, and the static keeps its outcome. A failed lookup is
// kept too, so later calls get null again without another try.
GetAwt jawtEntry() {
    static GetAwt entry = [] {
        // the module the VM already loaded, else from the safe search path (never the
        // current directory); kept for the process's life, as an import would be
        HMODULE jawt = nullptr;
        // With flags 0 the call raises the module's reference count, so the entry point stays
        // valid as long as nothing here frees the module, just as after LoadLibraryExW.
        if (!GetModuleHandleExW(0, L"jawt.dll", &jawt))
            jawt = LoadLibraryExW(L"jawt.dll", nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
        if (!jawt) return GetAwt{};
#ifdef _WIN64
        FARPROC p = GetProcAddress(jawt, "JAWT_GetAWT");
#else
        // 32-bit stdcall exports carry the size of their arguments in the name: two pointers of 4
        // bytes give @8. The 64-bit build has no such decoration.
        FARPROC p = GetProcAddress(jawt, "_JAWT_GetAWT@8");
#endif
        return reinterpret_cast<GetAwt>(reinterpret_cast<void (*)()>(p));
    }();
    return entry;
}

// The canvas's drawing surface, locked with its info, for the native's duration; released
// in the order info, lock, surface, whatever was acquired.
class CanvasSurface {
public:
    // Takes the steps in the order JAWT demands and returns at the first that fails. The members
    // set so far then tell the destructor what to release, and window_ stays null.
    CanvasSurface(JNIEnv* env, jobject canvas) {
        // The version must be set before the call, because JAWT reads it from the struct to decide
        // which interface to fill in.
        awt_.version = JAWT_VERSION_1_3;
        GetAwt getAwt = jawtEntry();
        if (!getAwt || getAwt(env, &awt_) == JNI_FALSE) return;
        surface_ = awt_.GetDrawingSurface(env, canvas);
        if (!surface_) return;
        // Lock returns bit flags, so the error bit is masked out: a surface merely reported as
        // changed is still locked. After an error locked_ stays false and Unlock is not called.
        if (surface_->Lock(surface_) & JAWT_LOCK_ERROR) return;
        locked_ = true;
        info_ = surface_->GetDrawingSurfaceInfo(surface_);
        if (!info_ || !info_->platformInfo) return;
        HWND window = static_cast<JAWT_Win32DrawingSurfaceInfo*>(info_->platformInfo)->hwnd;
        if (IsWindow(window)) window_ = window;
    }
    // A copy would free the same surface and unlock it a second time, so the object cannot be
    // copied.
    CanvasSurface(const CanvasSurface&) = delete;
    CanvasSurface& operator=(const CanvasSurface&) = delete;
    ~CanvasSurface() {
        if (info_) surface_->FreeDrawingSurfaceInfo(info_);
        if (locked_) surface_->Unlock(surface_);
        if (surface_) awt_.FreeDrawingSurface(surface_);
    }
    // The canvas's native window; null when any step failed.
    HWND window() const { return window_; }

private:
    // Its function pointers are filled in by getAwt. The destructor uses them only when surface_
    // is set, which implies that getAwt succeeded.
    JAWT awt_{};
    JAWT_DrawingSurface* surface_ = nullptr;
    bool locked_ = false;
    JAWT_DrawingSurfaceInfo* info_ = nullptr;
    HWND window_ = nullptr;
};

// Finds the thread through the browser id that belongs to the canvas. The result can be empty, and
// the natives below test it before they post anything.
GuiThreadPtr hostThreadOf(JNIEnv* env, jobject canvas) { return findHostThread(canvasBrowserId(env, canvas)); }

// Tells the Java side of a failed start by setting the canvas's boolean field. If the field cannot
// be found, the pending Java exception is cleared and nothing is set.
void setErrorOccurred(JNIEnv* env, jobject canvas) {
    LocalRef<jclass> cls(env, env->GetObjectClass(canvas));
    jfieldID field = cls ? env->GetFieldID(cls.get(), "errorOccurred", "Z") : nullptr;
    if (!field) {
        clearPending(env);
        return;
    }
    env->SetBooleanField(canvas, field, JNI_TRUE);
}

// Creates the Java browser object, registers the thread under a new id and stores the
// object in the canvas. Returns the id, or -1 (with the step's message reported); a
// thread registered before a later step failed is removed again.
int connectBrowser(JNIEnv* env, jobject canvas, const GuiThreadPtr& thread) {
    LocalRef<jclass> cls(env, env->FindClass("vrml/external/Browser"));
    if (!cls) {
        // A failed JNI lookup leaves an exception pending, and most JNI calls are not allowed
        // until it is cleared. The same holds for the other failure branches here.
        clearPending(env);
        bridgeTrace("critical Error: NATIVE code cannot find the JAVA library containing vrml.external.Browser class.\n");
        return -1;
    }
    jmethodID constructor = env->GetMethodID(cls.get(), "<init>", "()V");
    if (!constructor) {
        clearPending(env);
        bridgeTrace("critical Error: NATIVE code cannot get the constructor method of the JAVA class vrml.external.Browser.\n");
        return -1;
    }
    LocalRef<jobject> browser(env, env->NewObject(cls.get(), constructor));
    if (!browser) {
        clearPending(env);
        bridgeTrace("critical Error: NATIVE code cannot create a JAVA vrml.external.Browser object.\n");
        return -1;
    }
    int id;
    {
        // The lock covers the registration alone; the JNI calls before and after it run without
        // it.
        PollingLockScope state(stateLock());
        id = bridge().threads.registerThread(thread);
    }
    // Returns -1 itself so that a failing step can undo the registration and leave in one
    // statement. Steps before the registration return a plain -1, as they have nothing to undo.
    auto unregister = [&] {
        PollingLockScope state(stateLock());
        bridge().threads.remove(id);
        return -1;
    };
    // without its id the object would name no browser: as failed as the other steps
    jfieldID cBrowser = env->GetFieldID(cls.get(), "cBrowser", "I");
    if (!cBrowser) {
        clearPending(env);
        bridgeTrace("critical Error: NATIVE code cannot get the browser ID field of vrml.external.Browser.\n");
        return unregister();
    }
    env->SetIntField(browser.get(), cBrowser, id);
    LocalRef<jclass> canvasClass(env, env->GetObjectClass(canvas));
    if (!canvasClass) {
        clearPending(env);
        bridgeTrace("critical Error: NATIVE code cannot get the class of thisObject, i.e. gr.tavo.vrml.VRMLCanvas.\n");
        return unregister();
    }
    jfieldID field = env->GetFieldID(canvasClass.get(), "browser", "Lvrml/external/Browser;");
    if (!field) {
        clearPending(env);
        bridgeTrace("critical Error: NATIVE code cannot get browser object ID of gr.tavo.vrml.VRMLCanvas.\n");
        return unregister();
    }
    env->SetObjectField(canvas, field, browser.get());
    return id;
}

// Undoes the entry that paintNativeObject makes before posting. Without this, the next paint would
// take the window for a known one and send only a repaint, never moving the host into it.
void forgetCanvasWindow(HWND window) {
    PollingLockScope state(stateLock());
    auto& windows = bridge().canvasWindows;
    windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
}

// A thread that started but will not serve a browser: ended, not left running.
void abandon(const GuiThreadPtr& thread) {
    if (!thread->ended()) thread->endNow();
}

// Starts a host thread for a new canvas window, waits until it is ready and then connects a Java
// browser object to it. JNI_TRUE does not by itself mean success: failures handled at the end are
// reported through errorOccurred instead.
jboolean initNativeObject(JNIEnv* env, jobject canvas) {
    CanvasSurface surface(env, canvas);
    HWND window = surface.window();
    if (!window) return JNI_FALSE;
    {
        // The test and the insertion share one hold of the lock, so no other holder can add the
        // same window between them.
        PollingLockScope state(stateLock());
        BridgeState& s = bridge();
        if (s.isKnown(window)) return JNI_TRUE;  // once per native window
        s.canvasWindows.push_back(window);
        s.mainWindow = window;
    }
    GuiThreadPtr thread = GUIThread::make(window);
    if (!thread->create()) {
        PollingLockScope state(stateLock());
        --bridge().hostThreadCount;
        return JNI_FALSE;
    }
    thread->setPriority(THREAD_PRIORITY_ABOVE_NORMAL);
    const DWORD previous = thread->resume();
    // The value is the suspend count before the call: 1 means the thread was suspended and now
    // runs, 0 that it was running already. With 2 it would still be suspended, and waiting for its
    // start would be pointless.
    if (previous != 0 && previous != 1) {
        bridgeTrace("Error: Cannot run Thread, SUSPEND COUNT returns %d.", static_cast<int>(previous));
        abandon(thread);
        return JNI_FALSE;
    }
    // start-up ends with hostReady or hostFailed, or with the thread's end
    waitForHost(thread->started(), *thread, 100);
    bool failed;
    {
        PollingLockScope state(stateLock());
        // A thread that ended without setting either flag also counts as failed, which is why
        // hostReady is tested as well.
        failed = bridge().hostFailed || !bridge().hostReady;
    }
    if (!failed) {
        if (!thread->handle()) {
            bridgeTrace("DLL error: blaxxunThread == NULL");
            abandon(thread);
            return JNI_FALSE;
        }
        int id;
        {
            PollingLockScope state(stateLock());
            id = bridge().threads.nextId();
        }
        // The ticket's number travels with the message, and wait() holds this call until the host
        // has answered or ended.
        Ticket ready;
        if (!postWithRetry(*thread, Msg::IsReady, ready.number(), id, 10, 1000)) {
            bridgeTrace("DLL error: ISREADY_MESSAGE could not be sent");
            abandon(thread);
            return JNI_FALSE;
        }
        if (!ready.wait(*thread, 100)) {
            failed = true;  // the host ended before it was ready
        } else {
            postWithRetry(*thread, Msg::SetVisible, 0, 0, 0, 0);  // the world starts hidden
            // Comes only after the host has reported ready, so the canvas is not given a browser
            // object for a host that never came up.
            failed = connectBrowser(env, canvas, thread) < 0;
        }
    }
    if (failed) {
        bridgeTrace("DLL error: Blaxxun Contact could not be initialised");
        setErrorOccurred(env, canvas);
        abandon(thread);
    }
    return JNI_TRUE;
}

// Sends one of two messages: a window already known gets a repaint without waiting, a new one has
// the host's windows moved into it, and this call waits for that.
jboolean paintNativeObject(JNIEnv* env, jobject canvas) {
    CanvasSurface surface(env, canvas);
    HWND window = surface.window();
    if (!window) return JNI_FALSE;
    GuiThreadPtr thread = hostThreadOf(env, canvas);
    if (!thread) return JNI_TRUE;
    {
        PollingLockScope state(stateLock());
        BridgeState& s = bridge();
        if (!s.isKnown(window)) s.canvasWindows.push_back(window);
        else window = nullptr;
    }
    if (!window) {
        postWithRetry(*thread, Msg::Repaint, 0, 0, 0, 0);  // fit to the canvas's size
        return JNI_TRUE;
    }
    // a new native window: the host's windows move into it
    Ticket done;
    if (!postWithRetry(*thread, Msg::PaintNative, done.number(), reinterpret_cast<LPARAM>(window), 10, 1000)) {
        forgetCanvasWindow(window);
        return JNI_FALSE;
    }
    done.wait(*thread, 30);
    return JNI_TRUE;
}

// Waits for the host's answer, so the call does not return while a running host is still saving. A
// canvas without a host returns at once.
void saveNativeObject(JNIEnv* env, jobject canvas) {
    GuiThreadPtr thread = hostThreadOf(env, canvas);
    if (!thread) return;
    Ticket done;
    if (!postWithRetry(*thread, Msg::SaveState, done.number(), 0, 10, 1000)) {
        bridgeTrace("Error! Could not send an ID_SAVE_STATE_MESSAGE");
        return;
    }
    done.wait(*thread, 30);
}

// Ticket number 0 means that nobody waits: the call returns before the host has changed the
// visibility.
void setNativeVisible(JNIEnv* env, jobject canvas, jboolean visible) {
    if (GuiThreadPtr thread = hostThreadOf(env, canvas))
        postWithRetry(*thread, Msg::SetVisible, 0, visible ? 1 : 0, 0, 0);
}

// Copies the control's window into a memory bitmap, reads that back as 32-bit rows and converts
// them for a Java int array. Any step that fails gives null.
jintArray captureImage(JNIEnv* env, jobject canvas) {
    GuiThreadPtr thread = hostThreadOf(env, canvas);
    if (!thread) return nullptr;
    HWND control = thread->controlWindow();
    RECT r{};
    if (!control || !GetWindowRect(control, &r)) return nullptr;
    const int width = r.right - r.left, height = r.bottom - r.top;
    const std::optional<std::int32_t> length = pictureLength(width, height);
    // The one length serves as the byte size of the pixel buffer and as the element count of the
    // Java array, so a size without a valid length stops here.
    if (!length) return nullptr;
    owners::WindowDc screen(control);
    if (!screen) return nullptr;
    owners::UniqueDc memory(CreateCompatibleDC(screen.get()));
    // The bitmap must be made from the screen DC: a new memory DC holds a 1 by 1 monochrome
    // bitmap, and a bitmap compatible with it would be monochrome too.
    owners::UniqueBitmap bitmap(CreateCompatibleBitmap(screen.get(), width, height));
    if (!memory || !bitmap) return nullptr;
    {
        // The inner scope ends the selection before GetDIBits, which requires that the bitmap is
        // not selected into a device context.
        owners::Selection selected(memory.get(), bitmap.get());
        if (!selected.ok() || !BitBlt(memory.get(), 0, 0, width, height, screen.get(), 0, 0, SRCCOPY)) return nullptr;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // bottom-up
    info.bmiHeader.biPlanes = 1;
    // At 4 bytes a pixel, rows always end on the 4-byte boundary DIBs need: a width of 3 gives 12
    // bytes and no padding.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = static_cast<DWORD>(*length);
    std::vector<std::uint8_t> bits(info.bmiHeader.biSizeImage);
    // The return value is the number of rows copied, so anything but the full height is a failure.
    if (GetDIBits(memory.get(), bitmap.get(), 0, static_cast<UINT>(height), bits.data(), &info, DIB_RGB_COLORS) !=
        height)
        return nullptr;
    const std::vector<std::int32_t> pixels = pictureFromBottomUpBgrx(bits.data(), width, height);
    jintArray array = env->NewIntArray(*length);
    if (!array) {
        clearPending(env);
        return nullptr;
    }
    // On Windows jint is a long, a type distinct from int32_t, so the pointer cast below depends
    // on both having the same size.
    static_assert(sizeof(jint) == sizeof(std::int32_t));
    env->SetIntArrayRegion(array, 0, *length, reinterpret_cast<const jint*>(pixels.data()));
    return array;
}

// Takes the thread out of the registry first, then asks it to finish, and ends it by force only if
// the message cannot be posted. A repeated call finds no thread under the id and does nothing.
void finalizeCanvas(JNIEnv* env, jobject canvas) {
    const int id = canvasBrowserId(env, canvas);
    GuiThreadPtr thread;
    {
        PollingLockScope state(stateLock());
        BridgeState& s = bridge();
        thread = s.threads.find(id);
        // The local pointer keeps the thread object usable after the removal, while lookups by
        // this id no longer find it.
        if (thread) s.threads.remove(id);
        s.messages.compact();
    }
    if (!thread) return;
    bool parkHere = false;
    if (isNtFamily(GetVersion())) {
        // the first browser finalised keeps its control alive, parked, until the library ends
        PollingLockScope state(stateLock());
        // Test and assignment share one lock, so a single thread gets the place. While it is
        // taken, later canvases get the plain Finalise.
        if (!bridge().parkedThread) {
            bridge().parkedThread = thread;
            parkHere = true;
        }
    }
    const Msg m = parkHere ? Msg::FinaliseSave : Msg::Finalise;
    Ticket done;
    if (postWithRetry(*thread, m, done.number(), 0, 50, 30)) {
        done.wait(*thread, parkHere ? 10 : 100);
        return;
    }
    thread->endNow();
    if (parkHere) {
        PollingLockScope state(stateLock());
        // The lock was released in between, so the entry is cleared only if it still holds this
        // thread.
        if (bridge().parkedThread == thread) bridge().parkedThread.reset();
    }
}

}  // namespace

}  // namespace sceneport

using namespace sceneport;

// The exported natives run one at a time under this lock, which is held during their waits for the
// host too. The state lock is taken separately inside, for short stretches.
extern "C" JNIEXPORT jboolean JNICALL SP_CANVAS(initNativeObject)(JNIEnv* env, jobject self) {
    PollingLockScope call(nativeCallLock());
    return initNativeObject(env, self);
}

extern "C" JNIEXPORT jboolean JNICALL SP_CANVAS(paintNativeObject)(JNIEnv* env, jobject self) {
    PollingLockScope call(nativeCallLock());
    return paintNativeObject(env, self);
}

extern "C" JNIEXPORT void JNICALL SP_CANVAS(saveNativeObject)(JNIEnv* env, jobject self) {
    PollingLockScope call(nativeCallLock());
    saveNativeObject(env, self);
}

extern "C" JNIEXPORT void JNICALL SP_CANVAS(setNativeVisible)(JNIEnv* env, jobject self, jboolean visible) {
    PollingLockScope call(nativeCallLock());
    setNativeVisible(env, self, visible);
}

extern "C" JNIEXPORT jintArray JNICALL SP_CANVAS(nativeGetCurrentImageArray)(JNIEnv* env, jobject self) {
    PollingLockScope call(nativeCallLock());
    return captureImage(env, self);
}

extern "C" JNIEXPORT void JNICALL SP_CANVAS(nativeFinalize)(JNIEnv* env, jobject self) {
    PollingLockScope call(nativeCallLock());
    finalizeCanvas(env, self);
}
