// Random input for a control's form: clicks and drags (either button) anywhere on it, slider keys
// and drags, keys (Tab, Shift+Tab, arrows, Page, Home, End, Space, Enter) to the focused
// widget or any stop of the focus order, Run, Pause, Clear, hide and show, and the control's own methods (Magnets')
// with random and hostile arguments. Afterwards the control must still
// tick, and its GDI objects (counted by our owners) and windows (enumerated) must
// be back to their count before the run.
//
//   simulation_fuzz --class <Class> [--inputs N] [--seed S]
//
// The seed is printed first; passing it again replays the same inputs (timer ticks
// in between may fall differently).
#include "control_form.h"
#include "form_classes.h"
#include "form_host.h"
#include "form_runtime.h"
#include "fonts.h"
#include "sim_form.h"
#include "gdi_owners.h"

#include <windows.h>
#include <windowsx.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace sim;
using namespace sim::win;
using sim::testing_support::Pump;

// Every window of this thread: top-level ones with their children, and message-only ones.
BOOL CALLBACK CountOne(HWND, LPARAM count) {
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}
BOOL CALLBACK CountWithChildren(HWND h, LPARAM count) {
    ++*reinterpret_cast<int*>(count);
    EnumChildWindows(h, &CountOne, count);
    return TRUE;
}
int CountWindows() {
    int count = 0;
    EnumThreadWindows(GetCurrentThreadId(), &CountWithChildren, reinterpret_cast<LPARAM>(&count));
    for (HWND h = FindWindowExW(HWND_MESSAGE, nullptr, nullptr, nullptr); h;
         h = FindWindowExW(HWND_MESSAGE, h, nullptr, nullptr))
        if (GetWindowThreadProcessId(h, nullptr) == GetCurrentThreadId()) ++count;
    return count;
}

// Message boxes (a collision notice) are answered as a user would, so the run goes on.
int g_boxesAnswered = 0;
BOOL CALLBACK AnswerIfMessageBox(HWND h, LPARAM) {
    wchar_t cls[16] = {};
    GetClassNameW(h, cls, 16);
    if (std::wcscmp(cls, L"#32770") == 0 && IsWindowVisible(h)) {
        PostMessageW(h, WM_COMMAND, IDOK, 0);
        ++g_boxesAnswered;
    }
    return TRUE;
}
void CALLBACK AnswerMessageBoxes(HWND, UINT, UINT_PTR, DWORD) {
    EnumThreadWindows(GetCurrentThreadId(), &AnswerIfMessageBox, 0);
}

struct Args {
    std::wstring cls;
    int inputs = 10000;
    unsigned seed = 0;
    bool seeded = false;
};

bool Parse(int argc, wchar_t** argv, Args& a) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::wstring k = argv[i], v = argv[i + 1];
        if (k == L"--class") a.cls = v;
        else if (k == L"--inputs") a.inputs = std::wcstol(v.c_str(), nullptr, 10);
        else if (k == L"--seed") a.seed = static_cast<unsigned>(std::wcstoul(v.c_str(), nullptr, 10)), a.seeded = true;
        else return false;
    }
    return !a.cls.empty() && a.inputs > 0;
}

class Fuzzer {
public:
    Fuzzer(Form& form, ControlForm& control, unsigned seed) : form_(form), control_(control), random_(seed) {
        Collect(form_.Hwnd());
    }

    void Run(int inputs) {
        for (int i = 0; i < inputs; ++i) {
            Input();
            // The input and any due tick now; painting and a few ticks every 50 inputs.
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_POSTMESSAGE | PM_QS_INPUT)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            if (i % 50 == 49) Pump(15);
        }
    }

    int hides = 0, shows = 0, clicks = 0, drags = 0, keys = 0, slides = 0, buttons = 0, methods = 0;
    int methodFaults = 0;  // a call answered otherwise than its arguments call for

private:
    void Collect(HWND parent) {
        for (HWND h = GetWindow(parent, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
            if (Control* c = Control::FromHwnd(h)) {
                if (auto* s = dynamic_cast<Slider*>(c)) sliders_.push_back(s);
            }
            Collect(h);
        }
    }
    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    // The innermost visible child under a point of the form's client area.
    HWND Target(POINT& p) {
        HWND h = form_.Hwnd();
        for (;;) {
            HWND next = ChildWindowFromPointEx(h, p, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
            if (!next || next == h) return h;
            MapWindowPoints(h, next, &p, 1);
            h = next;
        }
    }
    POINT AnyPoint() {
        RECT r{};
        GetClientRect(form_.Hwnd(), &r);
        return POINT{Below(std::max<LONG>(1, r.right)), Below(std::max<LONG>(1, r.bottom))};
    }
    static void Post(HWND h, UINT msg, WPARAM wp, POINT p) { PostMessageW(h, msg, wp, MAKELPARAM(p.x, p.y)); }

    void Click(HWND h, POINT p, bool right) {
        Post(h, WM_MOUSEMOVE, 0, p);
        Post(h, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, right ? MK_RBUTTON : MK_LBUTTON, p);
        Post(h, right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, p);
    }

    void Input() {
        if (!form_.Hwnd()) return;
        switch (Below(25)) {
            case 0: case 1: case 2: case 3: case 4: case 5: {  // a click anywhere
                POINT p = AnyPoint();
                Click(Target(p), p, Below(5) == 0);
                ++clicks;
                break;
            }
            case 6: case 7: case 8: {  // a drag from anywhere, across and beyond the window it started in
                POINT p = AnyPoint();
                HWND h = Target(p);
                const bool right = Below(4) == 0;
                const WPARAM held = right ? MK_RBUTTON : MK_LBUTTON;
                Post(h, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, held, p);
                for (int k = Below(6); k >= 0; --k) {
                    p.x += Below(121) - 60;
                    p.y += Below(121) - 60;
                    Post(h, WM_MOUSEMOVE, held, p);
                }
                Post(h, right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, p);
                ++drags;
                break;
            }
            case 9: case 10: case 11: {  // slider keys
                if (sliders_.empty()) break;
                static const WPARAM kKeys[] = {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_PRIOR, VK_NEXT, VK_HOME, VK_END};
                Slider* s = sliders_[Below(static_cast<int>(sliders_.size()))];
                PostMessageW(s->Hwnd(), WM_KEYDOWN, kKeys[Below(8)], 0);
                ++keys;
                break;
            }
            case 12: case 13: {  // a slider's thumb dragged somewhere
                if (sliders_.empty()) break;
                Slider* s = sliders_[Below(static_cast<int>(sliders_.size()))];
                if (!s->Hwnd()) break;
                const POINT from{s->ThumbCentre(s->Model().Value()), 6};
                const POINT to{Below(s->Width() + 40) - 20, 6};
                Post(s->Hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, from);
                Post(s->Hwnd(), WM_MOUSEMOVE, MK_LBUTTON, to);
                Post(s->Hwnd(), WM_LBUTTONUP, 0, to);
                ++slides;
                break;
            }
            case 14: case 15: case 16: case 17: {  // Run, Pause or Clear
                static const wchar_t* kButtons[] = {L"cmdRun", L"cmdRun", L"cmdPause", L"cmdClear"};
                Control* b = form_.Find(kButtons[Below(4)]);
                if (!b || !b->Hwnd()) break;
                Click(b->Hwnd(), POINT{5, 5}, false);
                ++buttons;
                break;
            }
            case 18: {  // hidden and shown again: Show runs anew
                if (Below(4) != 0) break;
                ShowWindow(form_.Hwnd(), SW_HIDE);
                ++hides;
                Pump(0);
                ShowWindow(form_.Hwnd(), SW_SHOWNA);
                control_.Show();
                ++shows;
                break;
            }
            case 19: case 20:  // the control's own methods
                if (MagnetsMethods* m = control_.Magnets()) {
                    CallMagnetsMethod(*m);
                    ++methods;
                }
                break;
            case 21: case 22: case 23: {  // keys, to the focused widget or to any stop of the focus order
                const auto order = form_.FocusOrder();
                if (order.empty()) break;
                const auto anyStop = [&] { return static_cast<std::size_t>(Below(static_cast<int>(order.size()))); };
                if (Below(4) == 0) form_.FocusStopAt(anyStop());
                if (Below(8) == 0) form_.Tab(false);  // Shift+Tab (a posted key carries no Shift)
                static const WPARAM kAnyKeys[] = {VK_TAB,  VK_TAB,  VK_LEFT, VK_RIGHT, VK_UP,    VK_DOWN,
                                                  VK_PRIOR, VK_NEXT, VK_HOME, VK_END,  VK_SPACE, VK_RETURN};
                const WPARAM k = kAnyKeys[Below(static_cast<int>(std::size(kAnyKeys)))];
                HWND target = GetFocus();
                if (Below(3) == 0)
                    if (Control* c = form_.Find(order[anyStop()].widget)) target = c->Hwnd();
                if (!target) break;
                PostMessageW(target, WM_KEYDOWN, k, 1);
                PostMessageW(target, WM_KEYUP, k, 0xC0000001);
                ++keys;
                break;
            }
            default:  // the pointer just passing by
                POINT p = AnyPoint();
                Post(Target(p), WM_MOUSEMOVE, 0, p);
                break;
        }
    }

    // Magnet numbers and cells: mostly sensible, often at or past the edges of their range.
    std::int16_t Any16() {
        static const std::int16_t kEdges[] = {1, 2, 0, 3, -1, 32767, -32768, 1311, -1311, 14, 11};
        switch (Below(3)) {
            case 0: return kEdges[Below(static_cast<int>(std::size(kEdges)))];
            case 1: return static_cast<std::int16_t>(Below(65536) - 32768);
            default: return static_cast<std::int16_t>(Below(40) - 5);
        }
    }
    double AnyStrength() {
        static const double kEdges[] = {0.0, -0.0, -1.0, 1.0, 1.0 / 8000, 2.0 / 8000, 1e-310, 1e300,
                                        std::numeric_limits<double>::quiet_NaN(),
                                        std::numeric_limits<double>::infinity(),
                                        -std::numeric_limits<double>::infinity()};
        if (Below(2)) return kEdges[Below(static_cast<int>(std::size(kEdges)))];
        return std::uniform_real_distribution<double>(-0.01, 0.05)(random_);
    }
    void CallMagnetsMethod(MagnetsMethods& m) {
        auto expect = [this](bool holds) { methodFaults += !holds; };
        switch (Below(7)) {
            case 0: expect(m.DrawAll() == S_OK); break;
            case 1: expect(m.DrawMagnets() == S_OK); break;
            case 2: expect(m.DrawField() == S_OK); break;
            case 3: {
                const HRESULT hr = m.DrawVector(Any16(), Any16());
                expect(hr == S_OK || hr == E_INVALIDARG);
                break;
            }
            case 4: {
                std::int32_t colour = -1;
                expect(m.FieldColor(AnyStrength(), Below(2) == 0, colour) == S_OK && colour >= 0 &&
                       colour <= 0xFFFFFF);
                break;
            }
            default: {
                const std::int16_t i = Any16();
                const HRESULT hr = Below(2) ? m.SwapMagnet(i) : m.CalculateMCoords(i);
                expect(hr == ((i == 1 || i == 2) ? S_OK : E_INVALIDARG));
                break;
            }
        }
    }

    Form& form_;
    ControlForm& control_;
    std::mt19937 random_;
    std::vector<Slider*> sliders_;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Args args;
    if (!Parse(argc, argv, args)) {
        std::fprintf(stderr, "usage: simulation_fuzz --class <Class> [--inputs N] [--seed S]\n");
        return 2;
    }
    if (!args.seeded) args.seed = std::random_device{}() ^ static_cast<unsigned>(GetTickCount());
    std::printf("simulation_fuzz --class %ls --inputs %d --seed %u\n", args.cls.c_str(), args.inputs, args.seed);
    std::fflush(stdout);

    const FormClass* cls = nullptr;
    for (const FormClass& c : FormClasses())
        if (args.cls == c.className) cls = &c;
    if (!cls || !cls->factory) {
        std::fprintf(stderr, "FAIL: %ls has no form of its own\n", args.cls.c_str());
        return 1;
    }

    simtest::FormHost host(cls->className, POINT{20, 20});  // it keeps the real pointer out of the way
    SetTimer(nullptr, 0, 100, &AnswerMessageBoxes);

    auto control = cls->factory(*cls);
    if (!host.Open(*control)) {
        std::fprintf(stderr, "FAIL: the form was not created\n");
        return 1;
    }
    Pump(150);  // painted once: lazily made buffers and fonts exist
    auto* simForm = dynamic_cast<SimForm*>(control.get());
    Form& form = simForm->GetForm();

    // Ticks reach the control's step through Timer1's handler.
    int ticks = 0;
    if (auto* timer = dynamic_cast<Timer*>(form.Find(L"Timer1"))) {
        auto step = timer->onTick;
        timer->onTick = [&ticks, step] {
            ++ticks;
            if (step) step();
        };
    }

    const long gdiBefore = LiveGdiObjects();
    const int windowsBefore = CountWindows();
    const auto start = std::chrono::steady_clock::now();
    Fuzzer fuzzer(form, *control, args.seed);
    fuzzer.Run(args.inputs);
    Pump(200);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d inputs in %.1f s: %d clicks, %d drags, %d slider keys, %d slider drags, %d transport clicks, "
                "%d hide/show, %d message boxes answered, %d ticks\n",
                args.inputs, seconds, fuzzer.clicks, fuzzer.drags, fuzzer.keys, fuzzer.slides, fuzzer.buttons,
                fuzzer.hides, g_boxesAnswered, ticks);
    if (fuzzer.methods) std::printf("%d method calls, %d answered wrongly\n", fuzzer.methods, fuzzer.methodFaults);

    int failures = 0;
    auto fail = [&](const char* what) {
        std::printf("FAIL: %s (replay with --seed %u)\n", what, args.seed);
        ++failures;
    };
    if (!form.Hwnd() || !IsWindow(form.Hwnd())) fail("the form's window is gone");

    // Still alive: a fresh Show, then Run keeps the timer ticking into the step.
    if (form.Find(L"Timer1")) {
        control->Show();
        Pump(50);
        Control* run = form.Find(L"cmdRun");
        if (run && run->Hwnd()) {
            PostMessageW(run->Hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
            PostMessageW(run->Hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        }
        const int before = ticks;
        Pump(1300);  // the slowest frame rate ticks once a second
        if (ticks <= before) fail("the timer no longer ticks");
        if (Control* pause = form.Find(L"cmdPause"); pause && pause->Hwnd()) {
            PostMessageW(pause->Hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
            PostMessageW(pause->Hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        }
    }
    Pump(200);
    const long gdiAfter = LiveGdiObjects();
    const int windowsAfter = CountWindows();
    std::printf("GDI objects %ld before, %ld after; windows %d before, %d after\n", gdiBefore, gdiAfter,
                windowsBefore, windowsAfter);
    if (gdiAfter != gdiBefore) fail("GDI objects not back to their count");
    if (windowsAfter != windowsBefore) fail("windows not back to their count");
    if (fuzzer.methodFaults) fail("methods answered otherwise than their arguments call for");

    control->Terminate();
    control.reset();
    if (failures == 0) std::printf("PASS\n");
    return failures == 0 ? 0 : 1;
}
