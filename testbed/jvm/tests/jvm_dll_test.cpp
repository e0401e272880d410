// jvm.dll stand-in: a library that imports JNI_GetCreatedJavaVMs from jvm.dll
// reaches the test program's VM, and a callback thread attaches through it.
#include <gtest/gtest.h>

#include <thread>

#include <testjvm/jvm_dll.h>

using namespace testjvm;

namespace {

// The VM has to exist before the exported function is asked for it, since the function reports VMs
// already created in this process.
TEST(JvmDll, ExportedGetCreatedJavaVMsFindsTheTestsVm) {
    VmOptions o;
    o.printViolations = false;
    Vm vm(o);
    HMODULE dll = connectJvmDll();
    ASSERT_NE(dll, nullptr);
    using GetCreated = jint(JNICALL*)(JavaVM**, jsize, jsize*);
    auto get = reinterpret_cast<GetCreated>(reinterpret_cast<void*>(GetProcAddress(dll, "JNI_GetCreatedJavaVMs")));
    ASSERT_NE(get, nullptr);

    // The thread that built the Vm counts as attached, so a fresh one is needed to see
    // JNI_EDETACHED first. A failed ASSERT in here leaves the lambda, not the test.
    std::thread([&] {
        JavaVM* found = nullptr;
        jsize count = 0;
        ASSERT_EQ(get(&found, 1, &count), JNI_OK);
        ASSERT_EQ(count, 1);
        JNIEnv* env = nullptr;
        EXPECT_EQ(found->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_2), JNI_EDETACHED);
        ASSERT_EQ(found->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr), JNI_OK);
        EXPECT_NE(env->FindClass("java/lang/String"), nullptr);
        EXPECT_EQ(found->DetachCurrentThread(), JNI_OK);
    }).join();
    // Read after join; the creating thread's own attachment is not counted.
    EXPECT_EQ(vm.attachCount(), 1u);
    EXPECT_EQ(vm.detachCount(), 1u);
    EXPECT_TRUE(vm.violations().empty()) << vm.violationReport();
}

}  // namespace
