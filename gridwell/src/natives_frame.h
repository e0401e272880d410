// What every native shares: the process-wide AccessorState, the entry of a native call
// and its lock, the two ways a failure becomes a Java exception, and Java strings.
#pragma once

#include <jni.h>

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "automation.h"

namespace gridwell {

// The current automation objects every native works on; one per process.
struct AccessorState {
    ComPtr<IDispatch> application;
    ComPtr<IDispatch> workbook;
    ComPtr<IDispatch> worksheet;
    ComPtr<IDispatch> range;
    bool conversionFailed = false;
    unsigned initialisationCount = 0;
};

AccessorState& accessorState();

// The native call in progress: its JNI environment and receiving object, valid only
// during that call and handed to whatever needs them (nothing keeps them).
struct JavaCall {
    JNIEnv* env;
    jobject accessor;
};

// Unwinds a native when a Java exception is already pending (the VM's own, or one this
// library has just thrown): the native then returns its empty result.
struct JavaPending {};

// Never throw: whatever goes wrong inside them ends in a pending Java exception or none.
void throwAutomationError(const JavaCall& java, const AutomationFailure& failure) noexcept;
void throwMessageKeyError(const JavaCall& java, const char* key) noexcept;
[[noreturn]] void throwIllegalArgument(const JavaCall& java);  // IllegalArgumentException(""), then unwinds

// Java String -> automation text (text rule). A null String is refused as an illegal
// argument; the "OrNull" form hands it back as empty for the parameters that may be null.
std::wstring javaText(const JavaCall& java, jstring text);
std::optional<std::wstring> javaTextOrNull(const JavaCall& java, jstring text);
// Automation text -> new Java String; unwinds when the VM cannot make one.
jstring newJavaString(const JavaCall& java, std::wstring_view text);

// Closes every workbook without saving, switches alerts off and quits the current application.
void closeApplication();

// One native at a time in the whole process: the current objects are shared by every
// caller, whichever thread and accessor object it comes from. The same thread may
// enter again (a Java method the library calls may call back into it).
class NativeCallLock {
public:
    NativeCallLock();
    ~NativeCallLock();
    NativeCallLock(const NativeCallLock&) = delete;
    NativeCallLock& operator=(const NativeCallLock&) = delete;
};

// Entry of every native: holds the lock, hands the call's environment and receiver to
// the operation, and turns every failure into a pending Java exception and the empty
// result. No C++ exception leaves it.
template <class Op>
auto nativeCall(JNIEnv* env, jobject self, Op&& op) noexcept -> decltype(op(std::declval<const JavaCall&>())) {
    using R = decltype(op(std::declval<const JavaCall&>()));
    NativeCallLock lock;
    const JavaCall java{env, self};
    try {
        return op(java);
    } catch (const AutomationFailure& failure) {
        throwAutomationError(java, failure);
    } catch (const JavaPending&) {
    } catch (const std::bad_alloc&) {
        throwAutomationError(java, AutomationFailure{E_OUTOFMEMORY, false, {}});
    } catch (...) {
        throwAutomationError(java, AutomationFailure{E_FAIL, false, {}});
    }
    if constexpr (!std::is_void_v<R>) return R{};
}

// Throws JavaPending when the last JNI call left an exception.
inline void checkJava(const JavaCall& java) {
    if (java.env->ExceptionCheck()) throw JavaPending{};
}

// A local reference released at the end of its scope.
template <class T = jobject>
class LocalRef {
public:
    LocalRef() = default;
    LocalRef(const JavaCall& java, T ref) : env_(java.env), ref_(ref) {}
    LocalRef(const LocalRef&) = delete;
    LocalRef& operator=(const LocalRef&) = delete;
    LocalRef(LocalRef&& o) noexcept : env_(o.env_), ref_(std::exchange(o.ref_, nullptr)) {}
    LocalRef& operator=(LocalRef&& o) noexcept {
        if (this != &o) {
            reset();
            env_ = o.env_;
            ref_ = std::exchange(o.ref_, nullptr);
        }
        return *this;
    }
    ~LocalRef() { reset(); }
    void reset() {
        if (T r = std::exchange(ref_, nullptr)) env_->DeleteLocalRef(r);
    }
    T get() const { return ref_; }
    [[nodiscard]] T release() { return std::exchange(ref_, nullptr); }
    explicit operator bool() const { return ref_ != nullptr; }

private:
    JNIEnv* env_ = nullptr;
    T ref_ = nullptr;
};

}  // namespace gridwell
