/*
 * Passes a change reported by the control on to a Java object without making the control wait for
 * Java. An EventOutObserver advises its ObserverSink on an event-out with itself as user data.
 * When the sink is called with that same pointer, it takes a reference and hands it to a new
 * thread, which enters the VM through VmThread, calls the Java method and drops the reference.
 * Removal first clears the sink's pointer to its owner under the sink's mutex, so a later report
 * starts nothing. The observer is deleted on whichever thread drops the last reference.
 */
#include "eai_observer.h"

#include <oleauto.h>

#include "bridge_trace.h"
#include "jni_support.h"

namespace sceneport {

namespace {

// JNI 1.2, the lowest interface version GetEnv is asked to provide.
constexpr jint kJniVersion = 0x00010002;

// Milliseconds since midnight, UTC, as the Java callback receives them.
double millisecondsOfDay() {
    SYSTEMTIME now;
    GetSystemTime(&now);
    // The hour is made a double first, so the sum is floating point. 01:02:03.004 gives 3600000 +
    // 120000 + 3000 + 4 = 3723004, and the value starts again from 0 at midnight UTC.
    return static_cast<double>(now.wHour) * 3600000.0 + now.wMinute * 60000.0 + now.wSecond * 1000.0 +
           now.wMilliseconds;
}

}  // namespace

VmThread::VmThread() : vm_(javaVm()) {
    if (!vm_) {
        bridgeTrace("Error occurred while trying to get javaVM. Status = %d", static_cast<int>(JNI_ERR));
        return;
    }
    void* env = nullptr;
    jint status = vm_->GetEnv(&env, kJniVersion);
    // Only a detached thread is attached here. A VmThread made on a thread that is already
    // attached gets JNI_OK from GetEnv, keeps attached_ false and so leaves the attachment to
    // whoever made it.
    if (status == JNI_EDETACHED) {
        status = vm_->AttachCurrentThread(&env, nullptr);
        attached_ = status == JNI_OK;
    }
    // Catches a failed GetEnv and a failed attach alike. env_ stays null, which is how callers
    // learn that they must not use JNI.
    if (status != JNI_OK) {
        bridgeTrace("Error occurred while trying to get JNIEnv. Status = %d", static_cast<int>(status));
        return;
    }
    env_ = static_cast<JNIEnv*>(env);
}

VmThread::~VmThread() {
    if (!attached_) return;
    if (env_) clearPending(env_);  // nothing may be pending when the thread leaves the VM
    if (const jint status = vm_->DetachCurrentThread(); status != JNI_OK)
        bridgeTrace("Error detaching currentThread. Status = %d", static_cast<int>(status));
}

// ---------------------------------------------------------------------------
// The sink the control calls. It knows its observer only while the advise stands.

class ObserverSink final : public eai::IEventOutObserver {
public:
    explicit ObserverSink(EventOutObserver* owner) : owner_(owner) {
        // Without the registered type library typeInfo_ stays null. Calls by name or through
        // Invoke then return E_NOTIMPL, while direct calls to callback still work.
        owners::ComPtr<ITypeLib> library;
        if (SUCCEEDED(LoadRegTypeLib(eai::kObserverTypeLib, eai::kObserverTypeLibMajor, eai::kObserverTypeLibMinor,
                                     LOCALE_NEUTRAL, library.put()))) {
            library->GetTypeInfoOfGuid(eai::kObserver, typeInfo_.put());
        }
    }
    // Waits for a callback that is just reading owner_. Once this returns, the sink can no longer
    // reach the observer, even if the control keeps the sink longer.
    void forget() {
        std::lock_guard<std::mutex> guard(mutex_);
        owner_ = nullptr;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Two observer identifiers lead to the same interface pointer, so a caller may ask by
        // either.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == eai::kObserver || riid == eai::kObserverAlias) {
            *out = static_cast<eai::IEventOutObserver*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
    ULONG STDMETHODCALLTYPE Release() override {
        const long left = --refs_;
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = typeInfo_ ? 1 : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
        if (!info) return E_POINTER;
        *info = nullptr;
        if (index != 0 || !typeInfo_) return DISP_E_BADINDEX;
        typeInfo_->AddRef();
        *info = typeInfo_.get();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (!typeInfo_) return E_NOTIMPL;
        return DispGetIDsOfNames(typeInfo_.get(), names, count, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* info, UINT* argError) override {
        if (!typeInfo_) return E_NOTIMPL;
        // DispInvoke unpacks the arguments by the type information and calls the matching virtual
        // method on this object, so a late-bound report ends in the same callback as a direct one.
        return DispInvoke(static_cast<eai::IEventOutObserver*>(this), typeInfo_.get(), id, flags, params, result, info,
                          argError);
    }

    // The control reports a change; the Java side hears of it on a thread of its own.
    HRESULT STDMETHODCALLTYPE callback(IDispatch*, double, IDispatch* userData) override {
        if (!userData) return S_OK;
        owners::ComPtr<EventOutObserver> observer;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            // advise passes its user data through the same cast to IDispatch, so the plain pointer
            // comparison holds. Reports with other user data are ignored with S_OK.
            if (!owner_ || userData != static_cast<IDispatch*>(owner_)) return S_OK;
            // The reference is taken while the lock still blocks forget, so the observer stays
            // alive after the lock is released, even if it is removed before the thread starts.
            observer = owners::ComPtr<EventOutObserver>(owner_);
        }
        observer.detach()->startCallback();  // the thread takes the reference
        return S_OK;
    }

private:
    ~ObserverSink() = default;
    std::atomic<long> refs_{1};
    std::mutex mutex_;
    EventOutObserver* owner_;  // not owned: the observer owns this sink and forgets it on removal
    owners::ComPtr<ITypeInfo> typeInfo_;
};

// ---------------------------------------------------------------------------

owners::ComPtr<EventOutObserver> EventOutObserver::make(owners::ComPtr<eai::IEventOut> eventOut, jobject javaObject) {
    return owners::ComPtr<EventOutObserver>::attach(new EventOutObserver(std::move(eventOut), javaObject));
}

EventOutObserver::EventOutObserver(owners::ComPtr<eai::IEventOut> eventOut, jobject javaObject)
    : javaObject_(owners::GlobalRef<jobject>::adopt(javaObject)), eventOut_(std::move(eventOut)) {
    // A new sink starts with one reference, which attach takes over. The sink gets a bare pointer
    // back, as a counted one would make a cycle that kept both alive.
    sink_ = owners::ComPtr<ObserverSink>::attach(new ObserverSink(this));
}

// Releasing a global reference needs an environment, so this thread is attached for the moment if
// necessary. Without a Java object nothing is attached.
EventOutObserver::~EventOutObserver() {
    if (!javaObject_) return;
    // the last holder may be a callback thread (attached) or the host thread (attached here)
    VmThread thread;
    if (thread.env()) javaObject_.reset(thread.env());
}

HRESULT EventOutObserver::advise() {
    owners::ComPtr<eai::IEventOut> eventOut;
    owners::ComPtr<ObserverSink> sink;
    {
        // The lock covers only the copying of the pointers. The call into the control is made
        // outside it, on local references that keep both objects alive even if remove runs
        // meanwhile.
        std::lock_guard<std::mutex> guard(mutex_);
        eventOut = eventOut_;
        sink = sink_;
    }
    if (!eventOut || !sink) return E_UNEXPECTED;
    return eventOut->advise(static_cast<eai::IEventOutObserver*>(sink.get()), static_cast<IDispatch*>(this));
}

void EventOutObserver::remove() {
    owners::ComPtr<eai::IEventOut> eventOut;
    owners::ComPtr<ObserverSink> sink;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Moving the members out makes a second call find no sink and return at once. The failure
        // path of an advise relies on this: it calls remove itself, and the table entry's
        // destructor calls it again.
        eventOut = std::move(eventOut_);
        sink = std::move(sink_);
    }
    if (!sink) return;
    // Done before unAdvise, so a report that arrives while the control is still letting go is
    // dropped.
    sink->forget();
    if (eventOut) eventOut->unAdvise(static_cast<eai::IEventOutObserver*>(sink.get()));
}

namespace {

// Allocated on the heap because startCallback may return before the new thread reads it. The
// thread copies it and frees it at once.
struct CallbackStart {
    EventOutObserver* observer;  // one reference, the thread's
    HMODULE module;              // one load of this library, the thread's
};

DWORD WINAPI callbackThread(void* parameter) {
    const CallbackStart start = *static_cast<CallbackStart*>(parameter);
    delete static_cast<CallbackStart*>(parameter);
    {
        VmThread thread;
        if (JNIEnv* env = thread.env()) {
            jobject object = start.observer->javaObject();
            jclass cls = object ? env->GetObjectClass(object) : nullptr;
            jfieldID cEvent = cls ? env->GetFieldID(cls, "cEvent", "I") : nullptr;
            if (cEvent) {
                env->GetIntField(object, cEvent);
                const double stamp = millisecondsOfDay();
                if (jmethodID callback = env->GetMethodID(cls, "callback", "(D)V"))
                    env->CallVoidMethod(object, callback, stamp);
            }
            clearPending(env);  // a missing member or a callback that threw
            if (cls) env->DeleteLocalRef(cls);
        }
        // the last reference deletes the Java object's global reference while attached
        start.observer->Release();
    }
    // Frees the library and ends the thread in one system call. A plain FreeLibrary could unmap
    // this code before the function had returned.
    FreeLibraryAndExitThread(start.module, 0);
}

}  // namespace

// Uses up one reference of the caller's in every case: the thread releases it at its end, and both
// failure paths release it here.
bool EventOutObserver::startCallback() {
    HMODULE module = nullptr;
    // Finds the module by an address inside it and adds to its load count, so the library stays
    // mapped while the thread runs.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&callbackThread),
                            &module)) {
        Release();
        return false;
    }
    auto* start = new CallbackStart{this, module};
    HANDLE thread = CreateThread(nullptr, 0, &callbackThread, start, 0, nullptr);
    if (!thread) {
        delete start;
        FreeLibrary(module);
        Release();
        return false;
    }
    // Closing the handle does not stop the thread. From here on the thread owns the start block
    // and the reference, so neither may be touched.
    CloseHandle(thread);
    return true;
}

HRESULT EventOutObserver::QueryInterface(REFIID riid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (riid == IID_IUnknown || riid == eai::kObserver) {
        *out = static_cast<eai::IEventOutObserver*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG EventOutObserver::AddRef() { return static_cast<ULONG>(++refs_); }

ULONG EventOutObserver::Release() {
    const long left = --refs_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

// This object serves the control as user data and is not called by name, so it offers no type
// information. Reports are handled by the sink.
HRESULT EventOutObserver::GetTypeInfoCount(UINT* count) {
    if (count) *count = 0;
    return S_OK;
}
HRESULT EventOutObserver::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info) *info = nullptr;
    return S_OK;
}
HRESULT EventOutObserver::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return S_OK; }
HRESULT EventOutObserver::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) { return S_OK; }

}  // namespace sceneport
