// Demo: a Java canvas (of the Java VM and JAWT stand-ins) showing the VRML control
// stand-in through the real Sceneport.dll, until the frame is closed or the time is up.
// Usage: sceneport_demo [seconds]
#include <jawt_standin/control.h>
#include <testjvm/vm.h>
#include <vrml_standin/control.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "../src/jni_natives.h"

namespace {

// GetProcAddress returns a generic function pointer, so the cast goes through void (*)() to the
// wanted type. A missing export stays null through both casts.
template <class F>
F native(HMODULE library, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}
// The type comes from the declaration in jni_natives.h and the text from the same name, so a call
// always has the declared signature of the export it looks up.
#define DEMO_NATIVE(lib, name) native<decltype(&SP_CANVAS(name))>(lib, "Java_gr_tavo_vrml_VRMLCanvas_" #name)
#define DEMO_BROWSER(lib, name) \
    native<decltype(&Java_vrml_external_Browser_##name)>(lib, "Java_vrml_external_Browser_" #name)

// The DEF name Paint is what main later addresses to recolour the box, so the two must stay in
// step.
constexpr wchar_t kWorld[] =
    L"#VRML V2.0 utf8\n"
    L"DEF Lesson Transform { children [ Shape { appearance Appearance { material DEF Paint Material {\n"
    L"  diffuseColor 0.95 0.55 0.1 } } geometry Box { size 2 2 2 } } ] }\n";

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number gives 0: the closing loop is then skipped, and the demo ends after
    // its fixed pauses of about two seconds.
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    testjvm::Vm vm;
    // The classes are defined before JNI_OnLoad and the canvas calls run, so that their fields and
    // constructors exist whenever the library looks them up.
    vm.defineClass("vrml/external/Browser").field("cBrowser", "I").constructor("()V", [](testjvm::Invocation&) {
        return jvalue{};
    });
    vm.defineClass("vrml/external/Node").field("cBrowser", "I").field("cNode", "I").constructor(
        "(II)V", [](testjvm::Invocation& in) {
            // The two ints are stored in the order of the signature (II)V: browser id first, node
            // id second.
            in.vm.setField(in.self, "cBrowser", "I", in.args.at(0));
            in.vm.setField(in.self, "cNode", "I", in.args.at(1));
            return jvalue{};
        });
    vm.defineClass("gr/tavo/vrml/VRMLCanvas")
        .field("browser", "Lvrml/external/Browser;")
        .field("errorOccurred", "Z")
        .constructor("()V", [](testjvm::Invocation&) { return jvalue{}; });

    vrmlstandin::Control control;
    if (control.connect()) control.SetInitialWorld(kWorld);

    HMODULE library = LoadLibraryW(L"Sceneport.dll");
    // A library that did not load and one without JNI_OnLoad both end up as a null pointer here,
    // and so share the error exit below.
    auto onLoad = library ? native<jint(JNICALL*)(JavaVM*, void*)>(library, "JNI_OnLoad") : nullptr;
    if (!onLoad || onLoad(vm.javaVM(), nullptr) == JNI_ERR) {
        std::fprintf(stderr, "Sceneport.dll could not be loaded\n");
        return 1;
    }
    JNIEnv* env = vm.env();
    // The global reference keeps the canvas object valid for all the native calls up to
    // nativeFinalize.
    jobject canvas = env->NewGlobalRef(vm.newObject("gr/tavo/vrml/VRMLCanvas"));
    const int number = JawtStandIn_CreateCanvas(env, canvas, 80, 60, 480, 360);
    SetWindowTextW(JawtStandIn_FrameWindow(number), L"Sceneport demo");

    const bool started = testjvm::callNative(vm, DEMO_NATIVE(library, initNativeObject), canvas);
    testjvm::callNative(vm, DEMO_NATIVE(library, setNativeVisible), canvas, static_cast<jboolean>(JNI_TRUE));
    testjvm::callNative(vm, DEMO_NATIVE(library, paintNativeObject), canvas);
    // Read as well as the return value, because init also returns true when the control could not
    // be created.
    const bool failed = vm.getField(canvas, "errorOccurred", "Z").z;
    std::printf("initNativeObject: %s, errorOccurred: %s\n", started ? "true" : "false", failed ? "true" : "false");
    Sleep(500);
    if (jintArray picture = testjvm::callNative(vm, DEMO_NATIVE(library, nativeGetCurrentImageArray), canvas)) {
        std::printf("captured %zu ints (4 per pixel)\n", vm.arrayLength(picture));
    }
    std::fflush(stdout);

    // The world changes through the External Authoring Interface: the box is repainted in
    // another colour, and a node made from text joins the world.
    Sleep(1500);
    // The field is null when no browser was started; the whole authoring part is then left out.
    jobject browser = vm.getField(canvas, "browser", "Lvrml/external/Browser;").l;
    if (browser) {
        const bool set = testjvm::callNative(vm, DEMO_BROWSER(library, setNodeEventIn), browser,
                                             vm.newString(std::string_view("Paint")),
                                             vm.newString(std::string_view("set_diffuseColor")),
                                             vm.newString(std::string_view("0.15 0.45 0.95")));
        // The title has Greek letters, so the text is passed as UTF-16. A null result means no
        // node was made: addNode is skipped and the line below prints "failed".
        jobject made = testjvm::callNative(vm, DEMO_BROWSER(library, createNode), browser,
                                           vm.newString(std::u16string_view(u"DEF Title WorldInfo { title \"Σκηνή\" }")));
        if (made) testjvm::callNative(vm, DEMO_BROWSER(library, addNode), browser, made);
        jstring mode = testjvm::callNative(vm, DEMO_BROWSER(library, getString), browser, jint{4});
        std::printf("EAI: setNodeEventIn Paint.set_diffuseColor: %s; createNode + addNode: %s; mode %s\n",
                    set ? "true" : "false", made ? "done" : "failed", mode ? vm.stringUtf8(mode).c_str() : "null");
        SetWindowTextW(JawtStandIn_FrameWindow(number), L"Sceneport demo: EAI");
    }
    std::fflush(stdout);
    // Ten passes of 100 ms make a second, so 30 seconds are 300 passes. Closing the frame ends the
    // loop within about one pass.
    for (int i = 0; i < seconds * 10 && IsWindow(JawtStandIn_FrameWindow(number)); ++i) Sleep(100);
    // Called while the VM and the canvas reference still exist, since the native works on that
    // object.
    testjvm::callNative(vm, DEMO_NATIVE(library, nativeFinalize), canvas);
    // TerminateProcess does not flush the C streams, so output still buffered would be lost.
    std::fflush(stdout);
    // Ends the process without running the destructors of vm and control or the library's detach
    // code.
    TerminateProcess(GetCurrentProcess(), 0);
    return 0;
}
