// The invocation interface (JavaVM) of the stand-in VM.
#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "vm_impl.h"

namespace testjvm {

namespace {

Impl& implOf(JavaVM* vm) { return *reinterpret_cast<VmBox*>(vm)->impl; }

bool supportedVersion(jint version) {
    switch (version) {
    case JNI_VERSION_1_1:
    case JNI_VERSION_1_2:
    case JNI_VERSION_1_4:
    case JNI_VERSION_1_6:
    case JNI_VERSION_1_8:
    case JNI_VERSION_9:
    case JNI_VERSION_10:
    case 0x00130000:  // 19
    case 0x00140000:  // 20
    case 0x00150000:  // 21
        return true;
    default:
        return false;
    }
}

jint JNICALL DestroyJavaVM(JavaVM* vm) {
    Impl& impl = implOf(vm);
    std::lock_guard g(impl.mu);
    // The VM object belongs to the test; here it only stops serving threads.
    if (ThreadState* ts = impl.currentThread()) impl.detach(*ts);
    impl.destroyed = true;
    return JNI_OK;
}

// A thread that attached as a non-daemon and ends without detaching: a Java VM waits for
// it for ever when it shuts down (the application never exits). Its end is noticed by a
// thread-specific key's destructor (a thread_local's storage may already be freed when its
// destructor runs under mingw); the VM reports and detaches the thread at its next look-up.
struct WatchedThread {
    ThreadKey self;
    std::vector<Impl*> vms;
};

void endOfWatchedThread(void* p) {
    std::unique_ptr<WatchedThread> watched(static_cast<WatchedThread*>(p));
    for (Impl* vm : watched->vms) {
        whileAlive(vm, [&](Impl& impl) { impl.noteEndedThread(watched->self); });
    }
}

// The calling thread's record. Called outside the VM lock: the first call on a thread may
// take the loader lock on Windows, which an ending thread holds while it runs the destructor.
WatchedThread& watchedThread() {
    static const pthread_key_t key = [] {
        pthread_key_t k{};
        if (pthread_key_create(&k, &endOfWatchedThread) != 0) std::abort();
        return k;
    }();
    auto* w = static_cast<WatchedThread*>(pthread_getspecific(key));
    if (!w) {
        w = new WatchedThread{currentThreadKey(), {}};
        pthread_setspecific(key, w);
    }
    return *w;
}

jint attach(JavaVM* vm, void** penv, const char* function, bool daemon) {
    Impl& impl = implOf(vm);
    auto& watched = watchedThread().vms;
    std::lock_guard g(impl.mu);
    if (!penv) {
        impl.violate(Rule::NullArgument, function, "the environment pointer is NULL");
        return JNI_ERR;
    }
    if (impl.destroyed) {
        *penv = nullptr;
        return JNI_ERR;
    }
    ThreadState* ts = impl.currentThread();
    if (!ts) {
        ts = &impl.attachCurrent(true);
        ts->daemon = daemon;
        ++impl.attachCalls;
        if (!daemon && std::find(watched.begin(), watched.end(), &impl) == watched.end()) watched.push_back(&impl);
    }
    *penv = &ts->box->env;
    return JNI_OK;
}

jint JNICALL AttachCurrentThread(JavaVM* vm, void** penv, void*) { return attach(vm, penv, "AttachCurrentThread", false); }

jint JNICALL AttachCurrentThreadAsDaemon(JavaVM* vm, void** penv, void*) {
    return attach(vm, penv, "AttachCurrentThreadAsDaemon", true);
}

jint JNICALL DetachCurrentThread(JavaVM* vm) {
    Impl& impl = implOf(vm);
    std::lock_guard g(impl.mu);
    ThreadState* ts = impl.currentThread();
    if (!ts) return JNI_OK;
    if (ts->nativeDepth > 0) {
        impl.violate(Rule::ThreadState, "DetachCurrentThread",
                     "the thread is inside a native method called from Java and cannot detach");
        return JNI_ERR;
    }
    for (auto& [ptr, pin] : impl.pins) {
        (void)ptr;
        if (pin.thread == ts && !pin.reported) {
            pin.reported = true;
            impl.violate(pin.kind == PinKind::ArrayElements || pin.kind == PinKind::ArrayCritical
                             ? Rule::UnreleasedArray
                             : Rule::UnreleasedString,
                         "DetachCurrentThread", "the thread detaches holding elements of a " + pin.obj->cls->javaName());
        }
    }
    impl.detach(*ts);
    ++impl.detachCalls;
    return JNI_OK;
}

jint JNICALL GetEnv(JavaVM* vm, void** penv, jint version) {
    Impl& impl = implOf(vm);
    std::lock_guard g(impl.mu);
    if (!penv) {
        impl.violate(Rule::NullArgument, "GetEnv", "the environment pointer is NULL");
        return JNI_ERR;
    }
    *penv = nullptr;
    ThreadState* ts = impl.currentThread();
    if (!ts || impl.destroyed) return JNI_EDETACHED;
    if (!supportedVersion(version)) return JNI_EVERSION;
    *penv = &ts->box->env;
    return JNI_OK;
}

const JNIInvokeInterface_ kInvoke = [] {
    JNIInvokeInterface_ t{};
    t.DestroyJavaVM = &DestroyJavaVM;
    t.AttachCurrentThread = &AttachCurrentThread;
    t.DetachCurrentThread = &DetachCurrentThread;
    t.GetEnv = &GetEnv;
    t.AttachCurrentThreadAsDaemon = &AttachCurrentThreadAsDaemon;
    return t;
}();

}  // namespace

const JNIInvokeInterface_* invokeTable() { return &kInvoke; }

}  // namespace testjvm
