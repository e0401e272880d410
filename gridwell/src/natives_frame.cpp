// AccessorState, COM per thread for the library's life, and failures into Java exceptions.
#include "natives_frame.h"

#include <objbase.h>

#include "jni_natives.h"
#include "text_rules.h"

namespace gridwell {

namespace {

AccessorState g_state;
DWORD g_loadingThread = 0;
constexpr const char* kExceptionClass = "com/kelvo/gridwell/GridwellException";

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

bool exceptionPending() {
    JNIEnv* e = env();
    jthrowable pending = e->ExceptionOccurred();
    if (!pending) return false;
    e->DeleteLocalRef(pending);
    return true;
}

}  // namespace

AccessorState& accessorState() { return g_state; }

void throwAutomationError(const AutomationFailure& failure) {
    JNIEnv* e = env();
    // JNI allows no further calls but a few while an exception is pending; the first
    // exception is the one Java should see.
    if (exceptionPending()) return;
    std::string message;
    if (failure.hasDescription) {
        message = toModifiedUtf8(failure.description);
    } else if (std::wstring system = systemMessage(failure.hr); !system.empty()) {
        message = toModifiedUtf8(system);
    } else {
        message = fallbackFailureMessage(static_cast<std::uint32_t>(failure.hr));
    }
    jclass cls = e->FindClass(kExceptionClass);
    if (!cls) return;  // the VM's class-lookup error is pending
    e->ThrowNew(cls, message.c_str());
    e->DeleteLocalRef(cls);
}

void throwMessageKeyError(const char* key) {
    AccessorState& s = accessorState();
    JNIEnv* e = s.environment;
    if (exceptionPending()) return;
    s.conversionFailed = true;
    LocalRef<jclass> cls(e->FindClass(kExceptionClass));
    if (!cls) return;
    LocalRef<jclass> accessorClass(e->GetObjectClass(s.accessor));
    jmethodID getMessage = e->GetMethodID(accessorClass.get(), "getMessageString", "(Ljava/lang/String;)Ljava/lang/String;");
    if (!getMessage) return;
    LocalRef<jstring> keyText(e->NewStringUTF(key));
    if (!keyText) return;
    LocalRef<jstring> text(static_cast<jstring>(e->CallObjectMethod(s.accessor, getMessage, keyText.get())));
    if (e->ExceptionCheck()) return;
    std::string message;
    if (text) {
        const char* chars = e->GetStringUTFChars(text.get(), nullptr);
        if (!chars) return;
        message = chars;
        e->ReleaseStringUTFChars(text.get(), chars);
    }
    e->ThrowNew(cls.get(), message.c_str());
}

void throwIllegalArgument() {
    JNIEnv* e = env();
    if (!exceptionPending()) {
        LocalRef<jclass> cls(e->FindClass("java/lang/IllegalArgumentException"));
        if (cls) e->ThrowNew(cls.get(), "");
    }
    throw JavaPending{};
}

std::optional<std::wstring> javaTextOrNull(jstring text) {
    if (!text) return std::nullopt;
    JNIEnv* e = env();
    const char* chars = e->GetStringUTFChars(text, nullptr);
    if (!chars) throw JavaPending{};  // OutOfMemoryError pending
    std::u16string wide = utf16FromModifiedUtf8(chars);
    e->ReleaseStringUTFChars(text, chars);
    return std::wstring(wide.begin(), wide.end());
}

std::wstring javaText(jstring text) {
    if (!text) throwIllegalArgument();
    return *javaTextOrNull(text);
}

jstring newJavaString(std::wstring_view text) {
    jstring s = env()->NewStringUTF(toModifiedUtf8(text).c_str());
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
    shutDown();
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        g_state.initialisationCount = 1;
        g_loadingThread = GetCurrentThreadId();
        break;
    case DLL_THREAD_ATTACH:
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        break;
    case DLL_THREAD_DETACH:
        CoUninitialize();
        // The loading thread's own initialisation has just been balanced.
        if (GetCurrentThreadId() == g_loadingThread) g_state.initialisationCount = 0;
        break;
    case DLL_PROCESS_DETACH:
        // Process exit: the other threads, the RPC ones among them, are gone and no
        // cross-process call can be relied on; the references are left to the process's end.
        if (reserved != nullptr) break;
        shutDown();
        // Initialisations belong to the thread that made them.
        if (GetCurrentThreadId() == g_loadingThread)
            for (; g_state.initialisationCount > 0; --g_state.initialisationCount) CoUninitialize();
        break;
    }
    return TRUE;
}
