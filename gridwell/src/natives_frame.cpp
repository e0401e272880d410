// AccessorState, the native-call lock, COM per thread for the library's life, and
// failures into Java exceptions.
#include "natives_frame.h"

#include <objbase.h>

#include "jni_natives.h"
#include "text_rules.h"

namespace gridwell {

namespace {

AccessorState g_state;
DWORD g_loadingThread = 0;
constexpr const char* kExceptionClass = "com/kelvo/gridwell/GridwellException";

// Made before DllMain runs (static initialisation) and never while a native runs.
struct CallLock {
    CallLock() { InitializeCriticalSection(&section); }
    ~CallLock() { DeleteCriticalSection(&section); }
    CRITICAL_SECTION section;
} g_callLock;

std::u16string_view asU16(std::wstring_view w) { return {reinterpret_cast<const char16_t*>(w.data()), w.size()}; }

std::string toModifiedUtf8(std::wstring_view text) { return modifiedUtf8FromUtf16(asU16(text)); }

// The system's text for an HRESULT (neutral language, trailing line break kept), or empty.
std::wstring systemMessage(HRESULT hr) {
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(hr), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), reinterpret_cast<wchar_t*>(&buffer), 0,
        nullptr);
    std::wstring text;
    if (n > 0 && buffer) text.assign(buffer, n);
    if (buffer) LocalFree(buffer);
    return text;
}

bool exceptionPending(const JavaCall& java) {
    jthrowable pending = java.env->ExceptionOccurred();
    if (!pending) return false;
    java.env->DeleteLocalRef(pending);
    return true;
}

std::string failureMessage(const AutomationFailure& failure) {
    if (failure.hasDescription) return toModifiedUtf8(failure.description);
    if (std::wstring system = systemMessage(failure.hr); !system.empty()) return toModifiedUtf8(system);
    return fallbackFailureMessage(static_cast<std::uint32_t>(failure.hr));
}

}  // namespace

AccessorState& accessorState() { return g_state; }

NativeCallLock::NativeCallLock() { EnterCriticalSection(&g_callLock.section); }
NativeCallLock::~NativeCallLock() { LeaveCriticalSection(&g_callLock.section); }

void throwAutomationError(const JavaCall& java, const AutomationFailure& failure) noexcept {
    JNIEnv* e = java.env;
    // JNI allows no further calls but a few while an exception is pending; the first
    // exception is the one Java should see.
    if (exceptionPending(java)) return;
    std::string message;
    try {
        message = failureMessage(failure);
    } catch (...) {
        // no room for the text: the exception still goes, with an empty message
    }
    jclass cls = e->FindClass(kExceptionClass);
    if (!cls) return;  // the VM's class-lookup error is pending
    e->ThrowNew(cls, message.c_str());
    e->DeleteLocalRef(cls);
}

void throwMessageKeyError(const JavaCall& java, const char* key) noexcept {
    JNIEnv* e = java.env;
    if (exceptionPending(java)) return;
    g_state.conversionFailed = true;
    LocalRef<jclass> cls(java, e->FindClass(kExceptionClass));
    if (!cls) return;
    LocalRef<jclass> accessorClass(java, e->GetObjectClass(java.accessor));
    jmethodID getMessage = e->GetMethodID(accessorClass.get(), "getMessageString", "(Ljava/lang/String;)Ljava/lang/String;");
    if (!getMessage) return;
    LocalRef<jstring> keyText(java, e->NewStringUTF(key));
    if (!keyText) return;
    LocalRef<jstring> text(java, static_cast<jstring>(e->CallObjectMethod(java.accessor, getMessage, keyText.get())));
    if (e->ExceptionCheck()) return;
    std::string message;
    if (text) {
        const char* chars = e->GetStringUTFChars(text.get(), nullptr);
        if (!chars) return;
        try {
            message = chars;
        } catch (...) {
            // no room for the text: the exception still goes, with an empty message
        }
        e->ReleaseStringUTFChars(text.get(), chars);
    }
    e->ThrowNew(cls.get(), message.c_str());
}

void throwIllegalArgument(const JavaCall& java) {
    if (!exceptionPending(java)) {
        LocalRef<jclass> cls(java, java.env->FindClass("java/lang/IllegalArgumentException"));
        if (cls) java.env->ThrowNew(cls.get(), "");
    }
    throw JavaPending{};
}

std::optional<std::wstring> javaTextOrNull(const JavaCall& java, jstring text) {
    if (!text) return std::nullopt;
    JNIEnv* e = java.env;
    const char* chars = e->GetStringUTFChars(text, nullptr);
    if (!chars) throw JavaPending{};  // OutOfMemoryError pending
    std::u16string wide;
    try {
        wide = utf16FromModifiedUtf8(chars);
    } catch (...) {
        e->ReleaseStringUTFChars(text, chars);
        throw;
    }
    e->ReleaseStringUTFChars(text, chars);
    return std::wstring(wide.begin(), wide.end());
}

std::wstring javaText(const JavaCall& java, jstring text) {
    if (!text) throwIllegalArgument(java);
    return *javaTextOrNull(java, text);
}

jstring newJavaString(const JavaCall& java, std::wstring_view text) {
    jstring s = java.env->NewStringUTF(toModifiedUtf8(text).c_str());
    if (!s) throw JavaPending{};
    return s;
}

namespace {

// Loader-lock rule: while the loader runs this, no cross-process or thread-creating work
// may wait on another thread. Initialising a thread for the multithreaded apartment
// only joins the process's existing apartment and is done here as the Java VM's threads
// start; the application is shut down from JNI_OnUnload, outside the loader lock, and
// here only when the library is freed without that hook having run.
void emptyCurrentObjects() {
    g_state.range.reset();
    g_state.worksheet.reset();
    g_state.workbook.reset();
    g_state.application.reset();
}

void shutDown() {
    if (g_state.application) {
        try {
            closeApplication();
        } catch (...) {
            // nothing reaches Java from the unloading
        }
    }
    emptyCurrentObjects();
}

// Which threads this library initialised COM on: only a successful initialisation
// (S_OK, or S_FALSE when the thread was already in the multithreaded apartment) is
// balanced. A thread already in a single-threaded apartment keeps its COM as it was,
// and a thread that was running before the library was loaded is left alone as it ends.
DWORD g_initialisedSlot = TLS_OUT_OF_INDEXES;

bool initialiseThread() {
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const bool balanced = hr == S_OK || hr == S_FALSE;
    if (balanced && g_initialisedSlot != TLS_OUT_OF_INDEXES) TlsSetValue(g_initialisedSlot, reinterpret_cast<void*>(1));
    return balanced;
}

void uninitialiseThread() {
    if (g_initialisedSlot == TLS_OUT_OF_INDEXES || !TlsGetValue(g_initialisedSlot)) return;
    TlsSetValue(g_initialisedSlot, nullptr);
    CoUninitialize();
}

}  // namespace

}  // namespace gridwell

using namespace gridwell;

// The VM's own unloading hook, called before the library is freed and outside the
// loader lock. The 32-bit module definition exports it under its decorated name, so it
// is defined there under a name of its own (jni.h's declaration would add an undecorated export).
#ifdef GRIDWELL_EXPORTS_BY_DEF
extern "C" void JNICALL Gridwell_OnUnload(JavaVM*, void*)
#else
extern "C" JNIEXPORT void JNICALL JNI_OnUnload(JavaVM*, void*)
#endif
{
    NativeCallLock lock;
    shutDown();
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        g_initialisedSlot = TlsAlloc();
        g_state.initialisationCount = initialiseThread() ? 1 : 0;
        g_loadingThread = GetCurrentThreadId();
        break;
    case DLL_THREAD_ATTACH:
        initialiseThread();
        break;
    case DLL_THREAD_DETACH:
        // The loading thread's own initialisation is balanced here when it ends first.
        if (GetCurrentThreadId() == g_loadingThread) g_state.initialisationCount = 0;
        uninitialiseThread();
        break;
    case DLL_PROCESS_DETACH:
        // Process exit: the other threads, the RPC ones among them, are gone and no
        // cross-process call can be relied on; the references are left to the process's end.
        if (reserved != nullptr) break;
        shutDown();
        // Initialisations belong to the thread that made them.
        if (GetCurrentThreadId() == g_loadingThread && g_state.initialisationCount > 0) {
            g_state.initialisationCount = 0;
            uninitialiseThread();
        }
        if (g_initialisedSlot != TLS_OUT_OF_INDEXES) TlsFree(g_initialisedSlot);
        g_initialisedSlot = TLS_OUT_OF_INDEXES;
        break;
    }
    return TRUE;
}
