// What every native shares: the process-wide AccessorState, the entry of a native call,
// the two ways a failure becomes a Java exception, and Java strings.
#pragma once

#include <jni.h>

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "automation.h"

namespace gridwell {

struct AccessorState {
    JNIEnv* environment = nullptr;  // of the call in progress only
    jobject accessor = nullptr;     // of the call in progress only
    ComPtr<IDispatch> application;
    ComPtr<IDispatch> workbook;
    ComPtr<IDispatch> worksheet;
    ComPtr<IDispatch> range;
    bool conversionFailed = false;
    unsigned initialisationCount = 0;
};

AccessorState& accessorState();

// Unwinds a native when a Java exception is already pending (the VM's own, or one this
// library has just thrown): the native then returns its empty result.
struct JavaPending {};

void throwAutomationError(const AutomationFailure& failure);
void throwMessageKeyError(const char* key);
[[noreturn]] void throwIllegalArgument();  // IllegalArgumentException(""), then unwinds

// Java String -> automation text (text rule). A null String is refused as an illegal
// argument; the "OrNull" form hands it back as empty for the parameters that may be null.
std::wstring javaText(jstring text);
std::optional<std::wstring> javaTextOrNull(jstring text);
// Automation text -> new Java String; unwinds when the VM cannot make one.
jstring newJavaString(std::wstring_view text);

// Closes every workbook without saving, switches alerts off and quits the current application.
void closeApplication();

// Entry of every native: stores the call's environment and receiver, runs the operation,
// and turns every failure into a pending Java exception and the empty result.
template <class Op>
auto nativeCall(JNIEnv* env, jobject self, Op&& op) -> decltype(op()) {
    using R = decltype(op());
    AccessorState& s = accessorState();
    s.environment = env;
    s.accessor = self;
    try {
        return op();
    } catch (const AutomationFailure& failure) {
        throwAutomationError(failure);
    } catch (const JavaPending&) {
    } catch (const std::bad_alloc&) {
        throwAutomationError(AutomationFailure{E_OUTOFMEMORY, false, {}});
    }
    if constexpr (!std::is_void_v<R>) return R{};
}

inline JNIEnv* env() { return accessorState().environment; }

// Throws JavaPending when the last JNI call left an exception.
inline void checkJava() {
    if (env()->ExceptionCheck()) throw JavaPending{};
}

// A local reference released at the end of its scope.
template <class T = jobject>
class LocalRef {
public:
    LocalRef() = default;
    explicit LocalRef(T ref) : ref_(ref) {}
    LocalRef(const LocalRef&) = delete;
    LocalRef& operator=(const LocalRef&) = delete;
    LocalRef(LocalRef&& o) noexcept : ref_(o.ref_) { o.ref_ = nullptr; }
    LocalRef& operator=(LocalRef&& o) noexcept {
        if (this != &o) {
            reset();
            ref_ = o.ref_;
            o.ref_ = nullptr;
        }
        return *this;
    }
    ~LocalRef() { reset(); }
    void reset() {
        if (ref_) env()->DeleteLocalRef(ref_);
        ref_ = nullptr;
    }
    T get() const { return ref_; }
    T release() {
        T r = ref_;
        ref_ = nullptr;
        return r;
    }
    explicit operator bool() const { return ref_ != nullptr; }

private:
    T ref_ = nullptr;
};

}  // namespace gridwell
