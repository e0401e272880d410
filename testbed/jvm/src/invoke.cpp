// The invocation interface (JavaVM) of the stand-in VM.
#include <algorithm>
#include <cstdio>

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
// it for ever when it shuts down (the application never exits). Noticed when the
// thread's storage is destroyed, which also detaches it.
struct EndOfAttachedThread {
    std::vector<Impl*> vms;
    ~EndOfAttachedThread() {
        for (Impl* vm : vms) {
            whileAlive(vm, [](Impl& impl) {
                std::lock_guard g(impl.mu);
                ThreadState* ts = impl.currentThread();
                if (!ts || !ts->attachedByNative || ts->daemon) return;
                impl.violate(Rule::ThreadState, "thread end",
                             "a thread attached by AttachCurrentThread ended without DetachCurrentThread (the Java VM "
                             "would wait for it for ever at shutdown)");
                impl.detach(*ts);
            });
        }
    }
};
thread_local EndOfAttachedThread endOfAttachedThread;

jint attach(JavaVM* vm, void** penv, const char* function, bool daemon) {
    Impl& impl = implOf(vm);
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
        auto& watched = endOfAttachedThread.vms;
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
