// Watching event-outs: the `EventOutObserver` of one advise (the user data the control
// hands back), its observer sink, and the short-lived threads that tell the Java event-out
// object of a change.
#pragma once

#include <windows.h>

#include <jni.h>
#include <owners/com.h>
#include <owners/jni.h>

#include <atomic>
#include <mutex>

#include "eai_interfaces.h"

namespace sceneport {

// The current thread's environment for the library's VM, attached for this object's life
// when it was not attached already. Failures are traced with the library's three texts.
class VmThread {
public:
    VmThread();
    ~VmThread();
    VmThread(const VmThread&) = delete;
    VmThread& operator=(const VmThread&) = delete;
    JNIEnv* env() const { return env_; }  // null when no environment could be had

private:
    JavaVM* vm_ = nullptr;
    JNIEnv* env_ = nullptr;
    bool attached_ = false;
};

class ObserverSink;

// One advise: holds the Java event-out object (a global reference), the control's
// event-out and the sink advised on it. Made and removed on the host thread; callback
// threads hold a reference while they run, so the Java object lives until the last of
// them has left.
class EventOutObserver final : public eai::IEventOutObserver {
public:
    // Takes over the global reference.
    static owners::ComPtr<EventOutObserver> make(owners::ComPtr<eai::IEventOut> eventOut, jobject javaObject);

    // Advises the sink on the event-out (event-out method 8).
    HRESULT advise();
    // Unadvises and lets the event-out go; afterwards the control holds neither the sink
    // nor this object, and no further callback starts. Host thread.
    void remove();

    jobject javaObject() const { return javaObject_.get(); }
    // Starts a callback thread for this advise; false when none could be started.
    bool startCallback();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override;
    HRESULT STDMETHODCALLTYPE callback(IDispatch*, double, IDispatch*) override { return S_OK; }

private:
    EventOutObserver(owners::ComPtr<eai::IEventOut> eventOut, jobject javaObject);
    ~EventOutObserver();

    std::atomic<long> refs_{1};
    std::mutex mutex_;  // the event-out and the sink
    owners::GlobalRef<jobject> javaObject_;
    owners::ComPtr<eai::IEventOut> eventOut_;
    owners::ComPtr<ObserverSink> sink_;
};

// An entry of the observer table: an observer leaves the control when its entry goes.
class AdvisedObserver {
public:
    explicit AdvisedObserver(owners::ComPtr<EventOutObserver> observer) : observer_(std::move(observer)) {}
    AdvisedObserver(AdvisedObserver&&) noexcept = default;
    AdvisedObserver& operator=(AdvisedObserver&& other) noexcept {
        std::swap(observer_, other.observer_);
        return *this;
    }
    ~AdvisedObserver() {
        if (observer_) observer_->remove();
    }

private:
    owners::ComPtr<EventOutObserver> observer_;
};

}  // namespace sceneport
