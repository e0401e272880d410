#include "harness.h"

#include <cstdio>
#include <mutex>

namespace sptest {

namespace {

// Null while the library is not loaded, also after a failed start or an unload, so the next call
// of library() tries again.
HMODULE g_library = nullptr;
// Created once and kept, so a library that is unloaded and loaded again meets the same VM.
testjvm::Vm* g_vm = nullptr;
// The handler runs on the thread that printed, which may be a host thread of the library while the
// test thread reads the list.
std::mutex g_traceMutex;
std::vector<std::string> g_traces;

// The library's trace is debug output: OutputDebugStringA raises DBG_PRINTEXCEPTION_C,
// which a vectored handler sees first.
LONG CALLBACK watchDebugOutput(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* r = info->ExceptionRecord;
    // For this exception the parameters are the text's length and its address, so two must be
    // present before the second is read.
    if (r->ExceptionCode == DBG_PRINTEXCEPTION_C && r->NumberParameters >= 2) {
        std::lock_guard<std::mutex> guard(g_traceMutex);
        g_traces.emplace_back(reinterpret_cast<const char*>(r->ExceptionInformation[1]));
        // Marks the exception as handled, so OutputDebugStringA returns to the library as usual;
        // other exceptions go on to the next handler.
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

// The accessors below read `browser`, `errorOccurred` and `cBrowser` by these names and
// signatures, so a change here has to be made there too.
void defineJavaSide(testjvm::Vm& vm) {
    vm.defineClass("vrml/external/Browser").field("cBrowser", "I").constructor("()V", [](testjvm::Invocation& in) {
        jvalue v;
        // A new Browser has the same -1 that browserIdOf gives for a canvas without one.
        v.i = -1;
        in.vm.setField(in.self, "cBrowser", "I", v);
        return jvalue{};
    });
    vm.defineClass("vrml/external/Node")
        .field("cBrowser", "I")
        .field("cNode", "I")
        .constructor("(II)V", [](testjvm::Invocation& in) {
            in.vm.setField(in.self, "cBrowser", "I", in.args.at(0));
            in.vm.setField(in.self, "cNode", "I", in.args.at(1));
            return jvalue{};
        });
    vm.defineClass("vrml/external/exception/InvalidVrmlException", "java/lang/Exception")
        .superConstructor("(Ljava/lang/String;)V");
    vm.defineClass("gr/tavo/vrml/VRMLCanvas")
        .field("browser", "Lvrml/external/Browser;")
        .field("errorOccurred", "Z")
        .constructor("()V", [](testjvm::Invocation&) { return jvalue{}; });
}

}  // namespace

testjvm::Vm& vm() {
    if (!g_vm) {
        // Added before library() loads the DLL, so that text printed while it loads and starts is
        // caught too. The 1 puts the handler ahead of those already registered.
        AddVectoredExceptionHandler(1, &watchDebugOutput);
        testjvm::VmOptions options;
        options.localCapacity = 64;
        g_vm = new testjvm::Vm(options);
        defineJavaSide(*g_vm);
    }
    return *g_vm;
}

HMODULE library() {
    if (!g_library) {
        vm();
        g_library = LoadLibraryW(L"Sceneport.dll");
        if (g_library) {
            // LoadLibraryW does not call JNI_OnLoad; that is the VM's job, done here by hand. The
            // cast goes through a plain function type to avoid a warning about incompatible
            // function types.
            auto onLoad = reinterpret_cast<jint(JNICALL*)(JavaVM*, void*)>(
                reinterpret_cast<void (*)()>(GetProcAddress(g_library, "JNI_OnLoad")));
            if (!onLoad || onLoad(vm().javaVM(), nullptr) == JNI_ERR) {
                FreeLibrary(g_library);
                g_library = nullptr;
            }
        }
    }
    return g_library;
}

bool libraryLoaded() { return g_library != nullptr; }

// The hook must run before FreeLibrary, while its code is still mapped. It is optional, so a
// missing export is passed over. Function pointers taken earlier are invalid afterwards.
void unloadLibrary() {
    if (!g_library) return;
    auto onUnload = reinterpret_cast<void(JNICALL*)(JavaVM*, void*)>(
        reinterpret_cast<void (*)()>(GetProcAddress(g_library, "JNI_OnUnload")));
    if (onUnload) onUnload(vm().javaVM(), nullptr);
    FreeLibrary(g_library);
    g_library = nullptr;
}

FARPROC exportedNative(const char* name) {
    // Going through library() loads the DLL when needed, so a native called after unloadLibrary()
    // starts it again.
    FARPROC p = GetProcAddress(library(), name);
    if (!p) ADD_FAILURE() << "no export " << name;
    return p;
}

Canvas newCanvas(int width, int height, int x, int y) {
    JNIEnv* env = vm().env();
    jobject local = vm().newObject("gr/tavo/vrml/VRMLCanvas");
    Canvas c;
    // The global reference keeps the object usable after the local one is deleted. Canvas has no
    // destructor, so the reference lasts until someone deletes it.
    c.object = env->NewGlobalRef(local);
    env->DeleteLocalRef(local);
    c.number = JawtStandIn_CreateCanvas(env, c.object, x, y, width, height);
    return c;
}

bool init(const Canvas& c) { return testjvm::callNative(vm(), SPN(initNativeObject), c.object) != JNI_FALSE; }
bool paint(const Canvas& c) { return testjvm::callNative(vm(), SPN(paintNativeObject), c.object) != JNI_FALSE; }
void save(const Canvas& c) { testjvm::callNative(vm(), SPN(saveNativeObject), c.object); }
void setVisible(const Canvas& c, bool visible) {
    testjvm::callNative(vm(), SPN(setNativeVisible), c.object, static_cast<jboolean>(visible ? JNI_TRUE : JNI_FALSE));
}
jintArray capture(const Canvas& c) { return testjvm::callNative(vm(), SPN(nativeGetCurrentImageArray), c.object); }
void finalize(const Canvas& c) { testjvm::callNative(vm(), SPN(nativeFinalize), c.object); }

jobject browserOf(const Canvas& c) { return vm().getField(c.object, "browser", "Lvrml/external/Browser;").l; }

int browserIdOf(const Canvas& c) {
    jobject b = browserOf(c);
    if (!b) return -1;
    const int id = vm().getField(b, "cBrowser", "I").i;
    vm().env()->DeleteLocalRef(b);
    return id;
}

bool errorOccurred(const Canvas& c) { return vm().getField(c.object, "errorOccurred", "Z").z != JNI_FALSE; }

// Returns a copy, so the caller can walk it while other threads add to the list.
std::vector<std::string> traces() {
    std::lock_guard<std::mutex> guard(g_traceMutex);
    return g_traces;
}

void clearTraces() {
    std::lock_guard<std::mutex> guard(g_traceMutex);
    g_traces.clear();
}

// Compares whole texts, so a trailing newline in the trace counts as a difference.
bool traced(const std::string& text) {
    for (const std::string& t : traces())
        if (t == text) return true;
    return false;
}

HWND threadWindowOf(HWND canvasWindow) { return FindWindowExW(canvasWindow, nullptr, L"SceneportThreadWindow", nullptr); }

HWND controlWindowIn(HWND threadWindow) { return GetWindow(threadWindow, GW_CHILD); }

void pump(int ms) {
    // The end time may wrap past zero. The signed difference in the loop condition copes with
    // that: with an end of 5 and a clock at 0xFFFFFFF0 it is 21, so the loop goes on. The body
    // runs at least once, even for 0 ms.
    const DWORD end = GetTickCount() + static_cast<DWORD>(ms);
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(5);
    } while (static_cast<int>(end - GetTickCount()) > 0);
}

vrmlstandin::Control& control() {
    static vrmlstandin::Control c;
    // The connection is tried once; if it fails, later calls do not retry but report the failure
    // again.
    static bool connected = c.connect();
    if (!connected) ADD_FAILURE() << "the VRML control stand-in is not registered";
    return c;
}

void failControlCreation() { control().FailCreation(1, E_FAIL); }

std::vector<vrmlstandin::Call> callsTo(const std::wstring& what, int controlNumber) {
    std::vector<vrmlstandin::Call> out;
    for (auto& c : control().calls(controlNumber))
        if (c.what == what) out.push_back(c);
    return out;
}

int recordsHeld(const Canvas& c, jobject browser) {
    HWND messages = nullptr;
    const DWORD host = GetWindowThreadProcessId(threadWindowOf(c.window()), nullptr);
    // Several hosts may be running, so the message window is picked by its thread: the one that
    // also owns the canvas's thread window.
    for (HWND m = nullptr; (m = FindWindowExW(HWND_MESSAGE, m, L"SceneportHostMessages", nullptr)) != nullptr;)
        if (GetWindowThreadProcessId(m, nullptr) == host) messages = m;
    auto getUiMode = nativeFn<decltype(&Java_vrml_external_Browser_getUiMode)>("Java_vrml_external_Browser_getUiMode");
    testjvm::callNative(vm(), getUiMode, browser);  // compacts the list when it ends
    clearTraces();
    // The request is posted and returns at once. The waited native after it is served later by the
    // same host, so the trace has been written by the time that native returns.
    PostMessageA(messages, RegisterWindowMessageA("ID_BROWSER_MESSAGE"), 99, 999999);
    testjvm::callNative(vm(), getUiMode, browser);  // served after it
    for (const std::string& t : traces()) {
        int id = 0, upper = 0;
        // Both numbers must parse and the index must be the one asked for. The upper bound is the
        // last valid index, so a bound of 4 means 5 records.
        if (std::sscanf(t.c_str(), "Getting Message FAILED, when given index = %d, where upper bound = %d", &id,
                        &upper) == 2 &&
            id == 999999)
            return upper + 1;
    }
    return -1;
}

int hostCount() {
    int n = 0;
    // Each search starts after the window found last; starting from null again would find the
    // first one forever.
    for (HWND w = nullptr; (w = FindWindowExW(HWND_MESSAGE, w, L"SceneportHostMessages", nullptr)) != nullptr;) ++n;
    return n;
}

void CanvasTest::SetUp() {
    ASSERT_NE(library(), nullptr);
    JawtStandIn_SetFailure(JAWT_STANDIN_OK);
    JawtStandIn_ClearLog();
    clearTraces();
    vm().clearFaults();
    control().Reset();
}

// These are non-fatal checks, so one failure does not hide the others or skip the clearing.
// Violations are cleared once reported, and faults both here and in SetUp, so that one test's
// leftovers do not fail the next.
void CanvasTest::TearDown() {
    EXPECT_TRUE(vm().violations().empty()) << vm().violationReport();
    vm().clearViolations();
    EXPECT_TRUE(jawtstandin::violations().empty());
    EXPECT_EQ(JawtStandIn_Held(), 0);
    EXPECT_TRUE(control().violations().empty()) << ::testing::PrintToString(control().violations());
    vm().clearFaults();
}

}  // namespace sptest
