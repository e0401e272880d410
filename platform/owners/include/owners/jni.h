// Owners of JNI references: a local reference deleted when the owner goes (natives that
// make many locals in a loop must not run out of the frame's capacity), and a global
// reference deleted through the VM's invocation interface from any attached thread.
#pragma once

#include <jni.h>

#include <utility>

namespace owners {

template <typename T = jobject>
class LocalRef {
public:
    LocalRef() noexcept = default;
    LocalRef(JNIEnv* env, T ref) noexcept : env_(env), ref_(ref) {}
    LocalRef(const LocalRef&) = delete;
    LocalRef& operator=(const LocalRef&) = delete;
    LocalRef(LocalRef&& other) noexcept : env_(other.env_), ref_(std::exchange(other.ref_, nullptr)) {}
    LocalRef& operator=(LocalRef&& other) noexcept {
        if (this != &other) {
            reset();
            env_ = other.env_;
            ref_ = std::exchange(other.ref_, nullptr);
        }
        return *this;
    }
    ~LocalRef() { reset(); }

    T get() const noexcept { return ref_; }
    explicit operator bool() const noexcept { return ref_ != nullptr; }
    void reset() noexcept {
        if (T old = std::exchange(ref_, nullptr)) env_->DeleteLocalRef(old);
    }
    // Hands the reference to the caller (a native's result).
    [[nodiscard]] T release() noexcept { return std::exchange(ref_, nullptr); }

private:
    JNIEnv* env_ = nullptr;
    T ref_ = nullptr;
};

// A global reference; deleted with the environment of the thread that lets it go.
template <typename T = jobject>
class GlobalRef {
public:
    GlobalRef() noexcept = default;
    GlobalRef(JNIEnv* env, T local) noexcept : ref_(local ? static_cast<T>(env->NewGlobalRef(local)) : nullptr) {}
    GlobalRef(const GlobalRef&) = delete;
    GlobalRef& operator=(const GlobalRef&) = delete;
    GlobalRef(GlobalRef&& other) noexcept : ref_(std::exchange(other.ref_, nullptr)) {}
    GlobalRef& operator=(GlobalRef&& other) noexcept {
        std::swap(ref_, other.ref_);
        return *this;
    }
    // A global reference outliving its deletion is a leak, not a fault: the owner
    // cannot know a thread's environment, so it must be reset explicitly.
    ~GlobalRef() = default;

    // Takes over a global reference somebody else made (and hands ownership over with it).
    static GlobalRef adopt(T global) noexcept {
        GlobalRef owner;
        owner.ref_ = global;
        return owner;
    }
    [[nodiscard]] T release() noexcept { return std::exchange(ref_, nullptr); }

    T get() const noexcept { return ref_; }
    explicit operator bool() const noexcept { return ref_ != nullptr; }
    void reset(JNIEnv* env) noexcept {
        if (T old = std::exchange(ref_, nullptr)) env->DeleteGlobalRef(old);
    }

private:
    T ref_ = nullptr;
};

}  // namespace owners
