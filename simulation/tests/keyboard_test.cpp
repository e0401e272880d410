// Keyboard-only scenarios of the nine controls in Wine's ATL host, with real key
// presses (SendInput to the focused window): Tab reaches every widget of the focus
// order in turn, each shown with a focus mark, and comes round again, Shift+Tab goes
// back, and each widget's keys
// change what the mouse changes (a slider's thumb and echo, a check box, an option,
// the picture buttons' pressed look and the animation, the dragged objects). And the
// container's part in our own container: Tab leaves the control at its ends and
// comes back into it.
#include "hosted_fixture.h"
#include "owners/com.h"

#include <olectl.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <ostream>
#include <string>
#include <vector>

namespace simtest {
namespace {

using sim::testing_support::Capture;
using sim::testing_support::Shot;

// What the focused stop is, told apart by what a test can see of its window.
enum class Widget { Slider, Button, PictureButton, CanvasObject };

// What the keys at a stop must show.
enum : unsigned {
    kWidgetChanges = 1u << 0,  // the focused widget's pixels
    kCanvasAnimates = 1u << 1,  // the canvas goes on changing by itself
    kCanvasStill = 1u << 2,     // the canvas stands still
};

struct Stop {
    Widget widget;
    std::vector<WORD> keys;
    unsigned expect = 0;
};

struct Scenario {
    const wchar_t* cls;
    SIZE designTwips;
    POINT canvas;  // a point of picCanvas (twips on the form): where the animation shows
    std::vector<Stop> stops;
};

// A slider to its end and one small step back: a change whatever its start value.
const std::vector<WORD> kSliderKeys{VK_END, VK_LEFT};
const Stop kSlider{Widget::Slider, kSliderKeys, kWidgetChanges};
const Stop kToggle{Widget::Button, {VK_SPACE}, kWidgetChanges};
// Run by Enter: the animation starts. Pause by Space: its pressed picture, and the
// animation stops. Clear by Enter: its pressed picture.
const Stop kTransport[] = {{Widget::PictureButton, {VK_RETURN}, kCanvasAnimates},
                           {Widget::PictureButton, {VK_SPACE}, kWidgetChanges | kCanvasStill},
                           {Widget::PictureButton, {VK_RETURN}, kWidgetChanges}};
// An object on the canvas, four arrow steps to the right.
const Stop kDragRight{Widget::CanvasObject, {VK_RIGHT, VK_RIGHT, VK_RIGHT, VK_RIGHT}, kWidgetChanges};

std::vector<Stop> Join(std::initializer_list<std::vector<Stop>> parts) {
    std::vector<Stop> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}
const std::vector<Stop> kButtons(std::begin(kTransport), std::end(kTransport));

const Scenario kScenarios[] = {
    {L"Ramp", {8310, 8040}, {2000, 3000}, Join({{kSlider, kSlider}, kButtons})},
    {L"Planetarium", {10350, 7320}, {2000, 2500}, Join({{kToggle, kSlider}, kButtons})},
    {L"CombinationalPlanetarium", {7680, 6345}, {2000, 2500},
     Join({{kToggle, kSlider, kSlider, kSlider, kSlider}, kButtons})},
    {L"Newton1", {7950, 6705}, {2000, 3000}, Join({{kSlider, kSlider}, kButtons})},
    // Water is chosen at the start: Space on it changes nothing; the other two take the choice.
    {L"Pressure", {7095, 8310}, {}, {{Widget::Button, {}, 0}, kToggle, kToggle, kSlider}},
    {L"Telescope", {7920, 9225}, {},
     {kDragRight, kDragRight, kDragRight, kDragRight, kSlider, kSlider, kSlider, kToggle, kSlider, kSlider, kToggle}},
    // Magnet 1 dragged, magnet 2 reversed by Space (as by a right click).
    {L"Magnets", {5805, 6630}, {}, {kDragRight, {Widget::CanvasObject, {VK_SPACE}, kWidgetChanges}, kSlider}},
    {L"LongitudinalOscillation", {8625, 6840}, {2000, 2500}, Join({kButtons, {kSlider, kSlider, kSlider, kSlider}})},
    {L"TransversalOscillation", {8640, 6960}, {2000, 2500}, Join({kButtons, {kSlider, kSlider, kSlider, kSlider}})},
};

std::string Name(const wchar_t* cls) { return std::string(cls, cls + std::wcslen(cls)); }
void PrintTo(const Scenario& s, std::ostream* os) { *os << Name(s.cls); }
void PrintTo(Widget w, std::ostream* os) {
    const char* names[] = {"slider", "system button", "picture button", "canvas object"};
    *os << names[static_cast<int>(w)];
}

void Chord(WORD modifier, WORD vk) {
    INPUT in[4]{};
    for (INPUT& i : in) i.type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[3].ki.wVk = modifier;
    in[1].ki.wVk = in[2].ki.wVk = vk;
    in[2].ki.dwFlags = in[3].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(4, in, sizeof(INPUT));
}

Widget KindOf(HWND h) {
    wchar_t cls[32] = {};
    GetClassNameW(h, cls, 32);
    if (_wcsicmp(cls, L"Button") == 0) return Widget::Button;
    RECT r{};
    GetClientRect(h, &r);
    if (r.right > 200 && r.bottom > 100) return Widget::CanvasObject;
    return r.right <= 40 && r.bottom <= 40 ? Widget::PictureButton : Widget::Slider;
}

// The pixels of a child of the form.
std::vector<sim::Rgb> PixelsOf(HWND form, HWND child) {
    Pump(60);
    const Shot shot = Capture(form);
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(HWND_DESKTOP, form, reinterpret_cast<POINT*>(&r), 2);
    std::vector<sim::Rgb> px;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) px.push_back(shot.At(x, y));
    return px;
}

class KeyboardOnly : public AtlHosted, public ::testing::WithParamInterface<Scenario> {};

TEST_P(KeyboardOnly, TabReachesEveryWidgetAndItsKeysWorkAsTheMouse) {
    const Scenario& s = GetParam();
    Open(s.cls, SIZE{TwipsPx(s.designTwips.cx), TwipsPx(s.designTwips.cy)});
    PointerAway();
    SetForegroundWindow(GetParent(window->Host()));
    // The container gives the control the focus: it goes on to the first stop.
    SetFocus(window->ControlWindow());
    Pump(200);
    const HWND canvas = s.canvas.x ? ChildWindowFromPointEx(form, POINT{TwipsPx(s.canvas.x), TwipsPx(s.canvas.y)},
                                                            CWP_SKIPINVISIBLE)
                                   : nullptr;
    std::vector<HWND> visited;
    for (std::size_t i = 0; i < s.stops.size(); ++i) {
        const Stop& stop = s.stops[i];
        SCOPED_TRACE(testing::Message() << "stop " << i);
        const HWND focus = GetFocus();
        ASSERT_TRUE(focus && IsChild(form, focus)) << "the focus left the control";
        EXPECT_EQ(KindOf(focus), stop.widget);
        if (stop.widget != Widget::CanvasObject && !visited.empty()) {
            EXPECT_NE(focus, visited.back()) << "a new widget";
        }
        visited.push_back(focus);

        const auto before = PixelsOf(form, focus);
        const auto canvasBefore = canvas ? PixelsOf(form, canvas) : std::vector<sim::Rgb>{};
        for (WORD k : stop.keys) {
            Key(k);
            Pump(40);
        }
        Pump(300);
        if (stop.expect & kWidgetChanges) {
            EXPECT_TRUE(PixelsOf(form, focus) != before) << "the keys changed nothing";
        }
        if (stop.expect & kCanvasAnimates) {
            ASSERT_TRUE(canvas);
            const auto first = PixelsOf(form, canvas);
            EXPECT_TRUE(first != canvasBefore) << "running";
            EXPECT_TRUE(Eventually([&] { return PixelsOf(form, canvas) != first; })) << "and going on";
        }
        if (stop.expect & kCanvasStill) {
            ASSERT_TRUE(canvas);
            const auto first = PixelsOf(form, canvas);
            Pump(400);
            EXPECT_TRUE(PixelsOf(form, canvas) == first) << "paused";
        }
        EXPECT_EQ(GetFocus(), focus) << "the keys kept the focus";
        // Our widgets draw the focus: the mark goes when the focus moves on. (The system
        // draws its own buttons' focus; Wine's option buttons showed none after Space.)
        const auto focused = PixelsOf(form, focus);
        Key(VK_TAB);
        Pump(100);
        if (stop.widget != Widget::Button) {
            EXPECT_TRUE(Eventually([&] { return PixelsOf(form, focus) != focused; }, 1000)) << "no focus mark";
        }
    }
    // Past the last stop the ATL host does not take the focus on: it comes round to the
    // first; Shift+Tab goes back to the last.
    EXPECT_EQ(GetFocus(), visited.front());
    Chord(VK_SHIFT, VK_TAB);
    Pump(100);
    EXPECT_EQ(GetFocus(), visited.back());
}

INSTANTIATE_TEST_SUITE_P(NineControls, KeyboardOnly, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return Name(info.param.cls); });

// Our container with a button beside the control: Tab goes through the control's
// stops, leaves it at its last for the button and comes back in at its first;
// Shift+Tab likewise the other way round. Once with the container offering the keys
// to the control first (its TranslateAccelerator), once with the control handing the
// Tab past its ends to the site (IOleControlSite::TranslateAccelerator).
class ContainerTab : public HostedControl, public ::testing::WithParamInterface<bool> {};

TEST_P(ContainerTab, TabLeavesTheControlAtItsEndsAndComesBack) {
    axhost::Options options;
    options.tabSibling = true;
    options.translateKeys = GetParam();
    Open(L"Magnets", options);  // three stops: magnet 1, magnet 2, SizeSlider
    const HWND canvas = At(2000, 3000), slider = At(1000, 5950), button = host->Sibling();
    ASSERT_NE(button, nullptr);
    const auto press = [](WORD vk, bool shift = false) {
        if (shift) {
            Chord(VK_SHIFT, vk);
        } else {
            Key(vk);
        }
        axhost::PumpMessages(120);
    };
    EXPECT_EQ(GetFocus(), canvas) << "UI activation puts the focus on the first stop";
    press(VK_TAB);
    EXPECT_EQ(GetFocus(), canvas) << "magnet 2, on the same canvas";
    press(VK_TAB);
    EXPECT_EQ(GetFocus(), slider);
    const int lost = host->Events().focusLost, gained = host->Events().focusGained;
    press(VK_TAB);
    EXPECT_EQ(GetFocus(), button) << "past the last stop: the container's next control";
    EXPECT_EQ(host->Events().focusLost, lost + 1) << "OnFocus(FALSE)";
    press(VK_TAB);
    EXPECT_EQ(GetFocus(), canvas) << "back in at the first stop";
    EXPECT_EQ(host->Events().focusGained, gained + 1) << "OnFocus(TRUE)";
    press(VK_TAB, true);
    EXPECT_EQ(GetFocus(), button) << "Shift+Tab before the first stop leaves too";
    press(VK_TAB, true);
    EXPECT_EQ(GetFocus(), slider) << "and comes back in at the last";
    // Keys inside still reach the focused widget through the container.
    const std::wstring size = TextOf(At(3000, 5450));
    press(VK_HOME);
    EXPECT_NE(TextOf(At(3000, 5450)), size);
    EXPECT_EQ(TextOf(At(3000, 5450)), L"15");

    // The control tells the container it uses Enter, and has no mnemonics.
    owners::ComPtr<IOleControl> control;
    ASSERT_EQ(host->Control()->QueryInterface(IID_IOleControl, control.putVoid()), S_OK);
    CONTROLINFO info{sizeof(info)};
    ASSERT_EQ(control->GetControlInfo(&info), S_OK);
    EXPECT_EQ(info.dwFlags, static_cast<DWORD>(CTRLINFO_EATS_RETURN));
    EXPECT_EQ(info.cAccel, 0);
}

INSTANTIATE_TEST_SUITE_P(BothWays, ContainerTab, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "ContainerTranslates" : "ControlForwards";
                         });

}  // namespace
}  // namespace simtest
