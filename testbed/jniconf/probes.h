// JNI conformance probes: each does one thing that JNI defines and reports what it
// saw, so the same probe can run in a real Java VM and in the Java VM stand-in.
// Portable: jni.h and the C++ standard library only.
#pragma once

#include <jni.h>

#include <string>
#include <string_view>
#include <vector>

namespace jniconf {

// Normal probes follow every JNI rule and report a result text (ASCII) that must be the
// same in every conforming VM. Misuse probes each break one rule on purpose; what
// counts is whether the VM notices.
enum class ProbeKind { Normal, Misuse };

struct Probe {
    const char* name;
    ProbeKind kind;
    // Runs inside a native method of the driver class `jniconf.Probes` (`driver` is that
    // class); leaves no exception pending. A probe that needs a second native call
    // answers "again" and is called once more.
    std::string (*run)(JNIEnv* env, jclass driver);
};

const std::vector<Probe>& probes();
const Probe* findProbe(std::string_view name);

}  // namespace jniconf

// The natives of jniconf.Probes (static String[] list(), static String run(String)).
extern "C" {
JNIEXPORT jobjectArray JNICALL Java_jniconf_Probes_list(JNIEnv* env, jclass driver);
JNIEXPORT jstring JNICALL Java_jniconf_Probes_run(JNIEnv* env, jclass driver, jstring name);
}
