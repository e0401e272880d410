// Many Java threads on two canvases at once: every native of the node and field classes
// mixed, with advises whose callbacks run while the threads go on.
#include <atomic>
#include <cstdlib>
#include <map>
#include <thread>

#include "field_harness.h"

#include <tlhelp32.h>

using namespace sptest;

namespace {

// Threads of this process now.
int processThreads() {
    // A thread snapshot covers the whole system, so the entries have to be filtered by process.
    // Thread32First fails unless dwSize is set beforehand.
    int n = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++n;
    CloseHandle(snapshot);
    return n;
}

class FieldConcurrencyTest : public FieldFixture {};

constexpr int kThreads = 8;
// Natives per thread; SCENEPORT_NATIVES_PER_THREAD makes a shorter run.
int nativesPerThread() {
    // Text that is not a number gives 0. The threads then only look up and finalise their objects,
    // and the check that every thread has sets in the log fails.
    const char* text = std::getenv("SCENEPORT_NATIVES_PER_THREAD");
    return text ? std::atoi(text) : 10000;
}
// Thread 3 at i = 42 sets 300042; dividing gives back 3, the remainder 42. Threads count from 1,
// so their values are never below the base. i has to stay under 100000, and the sums stay far
// below 2^24, up to which a float holds every whole number exactly.
constexpr int kValueBase = 100000;  // thread k sets k * base + i

}  // namespace

TEST_F(FieldConcurrencyTest, EightJavaThreadsOnTwoCanvasesLoseNothing) {
    Canvas second = newCanvas(160, 120, 240, 40);
    ASSERT_TRUE(init(second));
    // Read right after the second canvas is started, so ControlCount is the number of its control.
    // Both arrays are indexed with k % 2: odd threads work on the second canvas, even ones on the
    // first.
    const int controls[2] = {controlNumber(), control().ControlCount()};
    jobject scripts[2] = {scriptNode(), nullptr};
    {
        jobject local = nodeOf(second, "S");
        ASSERT_NE(local, nullptr);
        // A local reference is valid only on the thread that made it; the worker threads need a
        // global one.
        scripts[1] = vm().env()->NewGlobalRef(local);
        vm().env()->DeleteLocalRef(local);
    }
    control().ClearLog();
    clearCallbacks();
    // Counted with the global reference to the second script already made; the check at the end
    // allows for that.
    const std::size_t globalsBefore = vm().liveGlobalRefs();
    const int threadsBefore = processThreads();
    DWORD handlesBefore = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handlesBefore);

    const int kNatives = nativesPerThread();
    std::atomic<int> natives{0};
    std::atomic<int> wrongReads{0};
    auto work = [&](int k) {
        JNIEnv* env = vm().env();  // attaches this thread
        jobject script = scripts[k % 2];
        env->PushLocalFrame(32);
        // Global, because the local results go when the frame is popped just below, while the loop
        // uses these three objects to its end.
        jobject in = env->NewGlobalRef(eventInOf(script, L"set_sffloat"));
        jobject out = env->NewGlobalRef(eventOutOf(script, L"mffloat_changed"));
        jobject flag = env->NewGlobalRef(eventInOf(script, L"set_sfbool"));
        env->PopLocalFrame(nullptr);
        // The three look-ups above are natives too.
        int done = 3;
        int advises = 0;
        // Bounded by natives made, not by i, since some steps make two or three. A thread may
        // therefore go over the target by up to two.
        for (int i = 0; done < kNatives; ++i) {
            env->PushLocalFrame(32);
            switch (i % 10) {
            case 0: case 1: case 2: case 3: case 4:
                setFloat(in, 1, static_cast<float>(k * kValueBase + i));
                ++done;
                break;
            // No thread sets mffloat, so its first element and its size must read the same
            // throughout, however the other sets interleave.
            case 5:
                if (get1Float(out, 0) != 1.0f) ++wrongReads;
                ++done;
                break;
            case 6:
                if (getSize(out) != 5) ++wrongReads;
                ++done;
                break;
            case 7: {
                jobject e = eventInOf(script, L"set_mfint32");
                if (!e) ++wrongReads;
                finalizeEventIn(e);
                done += 2;
                break;
            }
            case 8:
                // True at i = 8, 1008, 2008 and so on, up to five times a thread. The event-out is
                // finalised at once, but its advise stays and goes on calling back.
                if (i % 1000 == 8 && advises < 5) {
                    jobject watched = eventOutOf(script, L"sfbool_changed");
                    advise(watched);
                    finalizeEventOut(watched);
                    ++advises;
                    done += 3;
                } else {
                    if (nodeType(script) != u"Script") ++wrongReads;
                    ++done;
                }
                break;
            case 9:
                // i = 9 sets TRUE, 509 FALSE, 1009 TRUE. These sets change the field the advises
                // watch, so they are what brings the callbacks.
                if (i % 500 == 9) {
                    setBoolean(flag, (i / 500) % 2 == 0);
                } else {
                    setTime(flag, 1.0);  // an illegal call: refused, changes nothing
                }
                ++done;
                break;
            }
            env->PopLocalFrame(nullptr);
        }
        finalizeEventIn(in);
        finalizeEventOut(out);
        finalizeEventIn(flag);
        env->DeleteGlobalRef(in);
        env->DeleteGlobalRef(out);
        env->DeleteGlobalRef(flag);
        natives += done + 3;
        // Without this the VM would still count the thread as attached, and the check at the end
        // would fail.
        vm().javaVM()->DetachCurrentThread();
    };
    const auto t0 = GetTickCount64();
    std::vector<std::thread> threads;
    for (int k = 1; k <= kThreads; ++k) threads.emplace_back(work, k);
    for (auto& t : threads) t.join();
    const auto elapsed = GetTickCount64() - t0;
    std::printf("%d natives from %d Java threads on 2 canvases in %llu ms (%.0f us per native), %zu callbacks\n",
                natives.load(), kThreads, static_cast<unsigned long long>(elapsed),
                1000.0 * static_cast<double>(elapsed) / natives.load(), callbacks().size());
    EXPECT_EQ(wrongReads.load(), 0);

    // every set of every thread reached its canvas's control, in the order it was posted
    std::map<int, std::vector<int>> setsOf;  // thread -> values in the order the control saw them
    std::map<int, int> canvasOf;
    for (const vrmlstandin::Call& c : control().calls()) {
        // Arguments without a point are passed over before std::stof, which throws on text that
        // does not begin with a number.
        if (c.what != L"EventIn.setValue" || c.args.find(L'.') == std::wstring::npos) continue;
        const int value = static_cast<int>(std::stof(c.args));
        if (value < kValueBase) continue;
        setsOf[value / kValueBase].push_back(value % kValueBase);
        canvasOf[value / kValueBase] = c.control;
    }
    ASSERT_EQ(setsOf.size(), static_cast<std::size_t>(kThreads));
    for (auto& [k, values] : setsOf) {
        SCOPED_TRACE(k);
        EXPECT_EQ(canvasOf[k], controls[(k % 2)]);
        ASSERT_FALSE(values.empty());
        bool ordered = true;
        // Strictly rising, so a set that arrived twice fails as well as one out of order.
        for (std::size_t i = 1; i < values.size(); ++i) ordered = ordered && values[i] > values[i - 1];
        EXPECT_TRUE(ordered);
        // none missing: i % 10 < 5 for every i below the last
        std::size_t expected = 0;
        // The bound is the last value seen, as the i at which a thread stops follows from its
        // count of natives. For a last value of 23 the sum takes 0 to 4, 10 to 14 and 20 to 23,
        // which makes 14.
        for (int i = 0; i <= values.back(); ++i) expected += i % 10 < 5;
        EXPECT_EQ(values.size(), expected);
    }
    EXPECT_GT(callbacks().size(), 0u);
    // no record stays in the message list (the waited native that asks is the one left)
    for (const Canvas* c : {&canvas, &second}) {
        jobject browser = browserOf(*c);
        EXPECT_LE(recordsHeld(*c, browser), 1);
        vm().env()->DeleteLocalRef(browser);
    }

    // at the end nothing is left: host threads, callback threads, global references, handles
    vm().env()->DeleteGlobalRef(scripts[1]);
    finalize(second);
    finalize(canvas);
    // Keeps TearDown from finalising the first canvas again.
    canvasFinalized = true;
    EXPECT_TRUE(eventually([&] { return vm().attachedThreadCount() == attachedAtStart; }, 20000));
    EXPECT_TRUE(eventually([&] { return hostCount() <= 1; }, 5000));  // the first finalised one stays parked
    EXPECT_TRUE(eventually([&] { return processThreads() <= threadsBefore; }, 10000))
        << processThreads() << " threads, " << threadsBefore << " before";
    // One fewer than before, because the reference to the second script was counted and has been
    // deleted. The first script's belongs to the fixture, which frees it in TearDown.
    EXPECT_TRUE(eventually([&] { return vm().liveGlobalRefs() <= globalsBefore - 1; }, 5000))
        << vm().liveGlobalRefs() << " global references, " << globalsBefore << " before";
    DWORD handlesAfter = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handlesAfter);
    EXPECT_LE(handlesAfter, handlesBefore + 8) << handlesAfter << " handles, " << handlesBefore << " before";
    EXPECT_TRUE(vm().violations().empty()) << vm().violationReport();
}
