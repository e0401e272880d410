// The form runtime's own behaviour under Wine: canvas drawing into the
// back-buffer, background pictures, check boxes, option buttons, the timer.
#include "fonts.h"
#include "form_runtime.h"
#include "sim_form.h"
#include "timed_form.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <memory>
#include <new>
#include <stdexcept>

namespace sim::win {
namespace {

void Pump(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

Rgb PixelOf(GdiCanvas& c, int x, int y) {
    const COLORREF p = GetPixel(c.Dc(), x, y);
    return Rgb{GetRValue(p), GetGValue(p), GetBValue(p)};
}

class FormRuntime : public testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<Form>(L"Test");
        ASSERT_TRUE(form->Create(nullptr, RECT{0, 0, 400, 300}));
    }
    void TearDown() override { form.reset(); }
    std::unique_ptr<Form> form;
};

TEST_F(FormRuntime, CanvasDrawsIntoItsBufferAndClearsToTheBackground) {
    const ControlSpec spec{Kind::PictureBox, L"pic", nullptr, 0, 0, 200, 100, nullptr, kPixels, Color::Fixed(kWhite), {}, nullptr};
    form->Build({&spec, 1});
    GdiCanvas& c = form->Get<PictureBox>(L"pic").Canvas();
    EXPECT_EQ(c.ScaleWidth(), 200);
    EXPECT_EQ(c.ScaleHeight(), 100);

    // Arcs run counter-clockwise as seen on the screen: 0 to pi/2 is the upper right quarter.
    c.Arc(100, 50, 30, kRed, 0, 3.14159265358979 / 2);
    EXPECT_EQ(PixelOf(c, 100 + 21, 50 - 21), kRed);
    EXPECT_EQ(PixelOf(c, 100 + 21, 50 + 21), kWhite);
    EXPECT_EQ(PixelOf(c, 100 - 21, 50 - 21), kWhite);

    // Dotted only at width 1; wide lines are solid.
    c.SetDrawStyle(LineStyle::Dot);
    c.Line(0, 90, 100, 90, kBlue);
    int blue = 0;
    for (int x = 0; x < 100; ++x) blue += PixelOf(c, x, 90) == kBlue;
    EXPECT_GT(blue, 20);
    EXPECT_LT(blue, 80);
    c.SetDrawWidth(3);
    c.Line(0, 95, 100, 95, kBlue);
    blue = 0;
    for (int x = 2; x < 98; ++x) blue += PixelOf(c, x, 95) == kBlue;
    EXPECT_EQ(blue, 96);

    // Filled circle follows the fill style and fill colour.
    c.SetDrawWidth(1);
    c.SetDrawStyle(LineStyle::Solid);
    c.SetFillStyle(FillStyle::Solid);
    c.SetFillColor(Rgb{0, 128, 0});
    c.Circle(30, 30, 10, kBlack);
    EXPECT_EQ(PixelOf(c, 30, 30), (Rgb{0, 128, 0}));
    EXPECT_EQ(PixelOf(c, 30, 20), kBlack);

    // Star field: black with 100 white points, kept as the background.
    PaintStarField(c);
    int white = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) white += PixelOf(c, x, y) == kWhite;
    EXPECT_GE(white, 90);  // a few stars may fall on one another
    EXPECT_LE(white, 100);
    c.Box(0, 0, 199, 99, kRed, true);
    c.Clear();
    int whiteAgain = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) whiteAgain += PixelOf(c, x, y) == kWhite;
    EXPECT_EQ(whiteAgain, white);
    EXPECT_EQ(c.State().currentX, 0);
}

TEST_F(FormRuntime, WideFilledBoxesEllipticalArcsAndFarCoordinates) {
    const ControlSpec spec{Kind::PictureBox, L"pic", nullptr, 0, 0, 200, 100, nullptr, kPixels, Color::Fixed(kWhite), {}, nullptr};
    form->Build({&spec, 1});
    GdiCanvas& c = form->Get<PictureBox>(L"pic").Canvas();
    auto count = [&](int l, int t, int r, int b, Rgb colour) {
        int n = 0;
        for (int y = t; y <= b; ++y)
            for (int x = l; x <= r; ++x) n += PixelOf(c, x, y) == colour;
        return n;
    };
    // A box of no width with line width 11 is an 11 px wide bar; width 3 adds a pixel all round.
    c.SetDrawWidth(11);
    c.Box(50, 10, 50, 20, kBlue, true);
    EXPECT_EQ(count(40, 0, 60, 30, kBlue), 11 * 21);
    EXPECT_EQ(PixelOf(c, 45, 5), kBlue);
    EXPECT_EQ(PixelOf(c, 55, 25), kBlue);
    c.SetDrawWidth(3);
    c.Box(100, 10, 110, 20, kRed, true);
    EXPECT_EQ(count(95, 5, 115, 25, kRed), 13 * 13);

    // Half an ellipse four times as high as wide: its left half only, 6 px up and down, 1.5 px across.
    c.Clear();
    c.SetDrawWidth(1);
    c.Arc(150, 50, 6, kBlack, 3.14159265358979 / 2, 3 * 3.14159265358979 / 2, 4);
    EXPECT_GT(count(147, 43, 150, 57, kBlack), 4);
    EXPECT_EQ(count(152, 40, 160, 60, kBlack), 0);
    EXPECT_EQ(count(140, 40, 146, 60, kBlack), 0);

    // A refracted ray heading for a huge y still shows its visible part, with its slope.
    c.Clear();
    c.Line(10, 10, 10 + 1e-12, 1e14, kRed);
    EXPECT_EQ(PixelOf(c, 10, 50), kRed);
    EXPECT_EQ(PixelOf(c, 10, 99), kRed);
    c.Line(0, 0, std::nan(""), 5, kBlue);  // nothing drawn, nothing broken
    c.Point(1e300, -1e300, kBlue);
    c.Circle(-1e20, 50, 10, kBlue);
    EXPECT_EQ(count(0, 0, 199, 99, kBlue), 0);
}

TEST_F(FormRuntime, PicturesLineShapesAndPointerShape) {
    const ControlSpec specs[] = {
        {Kind::PictureBox, L"picCanvas", nullptr, 0, 0, 200, 120, nullptr, kPixels, Color::Fixed(kWhite), {}, nullptr},
        {Kind::PictureBox, L"Sprite", L"picCanvas", 10, 10, 5, 5, nullptr, kPixels | kAutoSize, Color::Fixed(kBlack), {}, nullptr},
        {Kind::Line, L"Line1", nullptr, 20, 150, 120, 150, nullptr, kPixels, {}, Color::Fixed(kRed), nullptr},
    };
    form->Build(specs);
    // A sprite drawn through the portable canvas; the picture box takes its size.
    auto sprite = DrawPicture(16, 16, kBlack, [](Canvas& c) {
        c.SetFillStyle(FillStyle::Solid);
        c.SetFillColor(kRed);
        c.Circle(8, 8, 6, kRed);
    });
    PictureBox& box = form->Get<PictureBox>(L"Sprite");
    box.SetPicture(sprite);
    EXPECT_EQ(box.Width(), 16);
    EXPECT_EQ(box.Height(), 16);
    EXPECT_EQ(PixelOf(box.Canvas(), 8, 8), kRed);
    EXPECT_EQ(PixelOf(box.Canvas(), 0, 0), kBlack);
    box.Canvas().Clear();  // back to the picture
    EXPECT_EQ(PixelOf(box.Canvas(), 8, 8), kRed);

    // The line shape is painted by the form over its own surface.
    Shape& line = form->Get<Shape>(L"Line1");
    EXPECT_EQ(line.LineStart().x, 20);
    EXPECT_EQ(line.LineEnd().x, 120);
    ShowWindow(form->Hwnd(), SW_SHOWNA);
    UpdateWindow(form->Hwnd());
    Pump(50);
    {
        WindowDc dc(form->Hwnd());
        EXPECT_EQ(GetPixel(dc.get(), 70, 150), RGB(255, 0, 0));
        EXPECT_NE(GetPixel(dc.get(), 70, 153), RGB(255, 0, 0));
    }

    // The pointer shape changes at once when the pointer is over the control.
    PictureBox& canvas = form->Get<PictureBox>(L"picCanvas");
    POINT over{100, 100};
    ClientToScreen(canvas.Hwnd(), &over);
    SetCursorPos(over.x, over.y);
    Pump(30);
    ASSERT_EQ(WindowFromPoint(over), canvas.Hwnd());
    canvas.SetMousePointer(IDC_SIZEALL);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_SIZEALL));
    canvas.SetMousePointer(nullptr);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
    SetCursorPos(1000, 740);
}

TEST_F(FormRuntime, CheckBoxAndOptionButtonsRaiseClick) {
    const ControlSpec specs[] = {
        {Kind::CheckBox, L"check", nullptr, 0, 0, 120, 24, L"Εμφάνιση ίχνους", kPixels | kChecked, {}, {}, nullptr},
        {Kind::CheckBox, L"push", nullptr, 0, 30, 120, 24, L"Εστιακό", kPixels | kPushStyle, {}, {}, nullptr},
        {Kind::Frame, L"group", nullptr, 0, 60, 300, 60, L"Ρυθμίσεις", kPixels, {}, {}, nullptr},
        {Kind::OptionButton, L"water", L"group", 10, 20, 80, 24, L"Νερό", kPixels, {}, {}, nullptr},
        {Kind::OptionButton, L"mercury", L"group", 100, 20, 90, 24, L"Υδράργυρος", kPixels, {}, {}, nullptr},
    };
    form->Build(specs);
    auto& check = form->Get<CheckBox>(L"check");
    auto& push = form->Get<CheckBox>(L"push");
    auto& water = form->Get<OptionButton>(L"water");
    auto& mercury = form->Get<OptionButton>(L"mercury");
    EXPECT_EQ(check.Value(), 1);
    EXPECT_EQ(SendMessageW(check.Hwnd(), BM_GETCHECK, 0, 0), BST_CHECKED);

    int checkClicks = 0, pushClicks = 0, waterClicks = 0, mercuryClicks = 0;
    check.onClick = [&] { ++checkClicks; };
    push.onClick = [&] { ++pushClicks; };
    water.onClick = [&] { ++waterClicks; };
    mercury.onClick = [&] { ++mercuryClicks; };

    check.SetValue(1);  // unchanged: no Click
    EXPECT_EQ(checkClicks, 0);
    SendMessageW(check.Hwnd(), BM_CLICK, 0, 0);  // the user's click
    EXPECT_EQ(check.Value(), 0);
    EXPECT_EQ(checkClicks, 1);
    SendMessageW(push.Hwnd(), BM_CLICK, 0, 0);
    EXPECT_EQ(push.Value(), 1);
    EXPECT_EQ(SendMessageW(push.Hwnd(), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(pushClicks, 1);

    water.SetValue(true);  // from code: Click, also when set again
    water.SetValue(true);
    EXPECT_EQ(waterClicks, 2);
    SendMessageW(mercury.Hwnd(), BM_CLICK, 0, 0);
    EXPECT_TRUE(mercury.Value());
    EXPECT_FALSE(water.Value());
    EXPECT_EQ(SendMessageW(water.Hwnd(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(mercuryClicks, 1);
}

TEST_F(FormRuntime, TimerTicksOnThisThreadAndFollowsItsInterval) {
    Timer& timer = form->AddTimer(L"Timer1", 1000);
    int ticks = 0;
    const DWORD thread = GetCurrentThreadId();
    timer.onTick = [&] {
        EXPECT_EQ(GetCurrentThreadId(), thread);
        ++ticks;
    };
    Pump(150);
    EXPECT_EQ(ticks, 0);
    ApplyFrameRate(timer, L"50");
    EXPECT_EQ(timer.Interval(), 20);
    Pump(300);
    EXPECT_GE(ticks, 3);
    timer.SetTimerEnabled(false);
    const int stopped = ticks;
    Pump(100);
    EXPECT_EQ(ticks, stopped);
}

// A tick's drawing reaches the window before the tick returns, with no repaint
// left to ask for; drawing outside a tick, and a picture box with child windows
// over it (they must repaint over what changed), go through ordinary repaints.
TEST_F(FormRuntime, ATicksDrawingIsOnTheWindowWhenTheTickEnds) {
    const ControlSpec specs[] = {
        {.kind = Kind::PictureBox, .name = L"plain", .width = 150, .height = 100, .flags = kPixels,
         .back = Color::Fixed(kWhite)},
        {.kind = Kind::Shape, .name = L"dot", .parent = L"plain", .width = 6, .height = 6, .flags = kPixels,
         .back = Color::Fixed(kBlue), .fore = Color::Fixed(kBlue)},
        {.kind = Kind::PictureBox, .name = L"covered", .left = 200, .width = 150, .height = 100, .flags = kPixels,
         .back = Color::Fixed(kWhite)},
        {.kind = Kind::Label, .name = L"note", .parent = L"covered", .left = 100, .top = 80, .width = 40, .height = 15,
         .flags = kPixels},
    };
    form->Build(specs);
    ShowWindow(form->Hwnd(), SW_SHOWNA);
    Pump(50);
    PictureBox& plain = form->Get<PictureBox>(L"plain");
    PictureBox& covered = form->Get<PictureBox>(L"covered");
    Shape& dot = form->Get<Shape>(L"dot");
    auto onScreen = [](PictureBox& box, int x, int y) {
        WindowDc dc(box.Hwnd());
        return GetPixel(dc.get(), x, y);
    };
    auto pending = [](PictureBox& box) { return GetUpdateRect(box.Hwnd(), nullptr, FALSE) != FALSE; };

    Timer& timer = form->AddTimer(L"Timer1", 0);
    timer.onTick = [&] {
        plain.Canvas().Line(10, 10, 60, 10, kRed);
        dot.Move(40, 40);
        covered.Canvas().Line(10, 10, 60, 10, kRed);
    };
    SendMessageW(timer.Hwnd(), WM_TIMER, 1, 0);
    EXPECT_FALSE(pending(plain));
    EXPECT_EQ(onScreen(plain, 30, 10), RGB(255, 0, 0));
    EXPECT_EQ(onScreen(plain, 42, 42), RGB(0, 0, 255));
    EXPECT_TRUE(pending(covered));
    Pump(50);
    EXPECT_EQ(onScreen(covered, 30, 10), RGB(255, 0, 0));

    plain.Canvas().Line(10, 20, 60, 20, kRed);
    EXPECT_TRUE(pending(plain));
    Pump(50);
    EXPECT_EQ(onScreen(plain, 30, 20), RGB(255, 0, 0));
}

TEST_F(FormRuntime, NoTickAfterTheFormWindowIsGoneAndUnknownNamesThrow) {
    Timer& timer = form->AddTimer(L"Timer1", 10);
    int ticks = 0;
    timer.onTick = [&] { ++ticks; };
    Pump(100);
    ASSERT_GT(ticks, 0);
    DestroyWindow(form->Hwnd());  // as when the container deactivates the control
    EXPECT_EQ(form->Hwnd(), nullptr);
    const int before = ticks;
    Pump(100);
    EXPECT_EQ(ticks, before);

    EXPECT_THROW(form->Get<Label>(L"NoSuchLabel"), std::logic_error);
    EXPECT_THROW(form->Get<Label>(L"Timer1"), std::logic_error);  // there, but not a label
    EXPECT_EQ(form->Find(L"NoSuchLabel"), nullptr);
}


// A parent for forms that come and go, as the control's own window is for a real one.
HWND MakeParent(int x) {
    return CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, x, 0, 420, 320, nullptr, nullptr, nullptr,
                           nullptr);
}

COLORREF OnScreen(HWND hwnd, int x, int y) {
    WindowDc dc(hwnd);
    return GetPixel(dc.get(), x, y);
}


// A timed form whose slider changes while its children are built: the slider's Change
// handler puts Run back to its normal picture, which reaches the transport buttons.
// The models outlive the form's children (the sliders detach from theirs when they go).
struct RebuiltModels {
    TransportModel transport;
    SliderModel slider{0, 10, 0, 1, 1};
};

class RebuiltTimedForm : public RebuiltModels, public TimedForm {
public:
    static constexpr FormClass kClass{L"Rebuilt", L"Label1", L"", {6000, 4500}, nullptr};
    static constexpr TimedDesign kDesign{.transport = {.run = {0, 600}, .pause = {600, 600}, .clear = {1200, 600},
                                                       .catcher = {0, 500, 2000, 800}},
                                         .timerMs = 15};
    RebuiltTimedForm() : TimedForm(kClass, transport, kDesign) {}
    int builds = 0;

protected:
    void BuildChildren() override {
        ++builds;
        slider.onChange = [this] { transport.ShowNormal(TransportButton::Run); };
        GetForm().AddSlider(L"Slider1", nullptr, 0, 0, 1500, 300, slider);
        slider.SetValue(builds);
    }
    void OnShow() override {}
    void OnTick() override {}
};

// The old children (and the buttons' handler that refers to them) are let go only once
// the new ones stand: a handler run during the rebuild never reaches a freed form.
TEST(SimFormRebuild, AHandlerRunDuringTheRebuildReachesNoOldChild) {
    RebuiltTimedForm f;
    HWND parent = MakeParent(0);
    ASSERT_NE(f.Create(parent, RECT{0, 0, 400, 300}), nullptr);
    DestroyWindow(parent);
    parent = MakeParent(0);
    ASSERT_NE(f.Create(parent, RECT{0, 0, 400, 300}), nullptr);
    EXPECT_EQ(f.builds, 2);
    EXPECT_EQ(f.slider.Value(), 2);
    // The new buttons follow the model.
    f.transport.ButtonMouseMove(TransportButton::Run);
    Form& form = f.GetForm();
    EXPECT_EQ(form.Get<Image>(L"cmdRun").Picture(), form.Get<Image>(L"cmdRun_over").Picture());
    f.Terminate();
    DestroyWindow(parent);
}

// A control's form as the frame sees it: counts its builds and initialisations.
class CountingForm : public SimForm {
public:
    CountingForm() : SimForm(L"Counting", SIZE{6000, 4500}) {}
    int builds = 0, initializes = 0, clicks = 0;

protected:
    void Build() override {
        ++builds;
        const ControlSpec specs[] = {
            {.kind = Kind::Label, .name = L"echo", .width = 60, .height = 15, .caption = L"design", .flags = kPixels},
            {.kind = Kind::CheckBox, .name = L"check", .top = 20, .width = 80, .height = 20, .caption = L"c",
             .flags = kPixels | kChecked},
            {.kind = Kind::PictureBox, .name = L"pic", .top = 50, .width = 100, .height = 80, .flags = kPixels,
             .back = Color::Fixed(kWhite)},
            {.kind = Kind::Shape, .name = L"dot", .parent = L"pic", .width = 6, .height = 6, .flags = kPixels},
        };
        GetForm().Build(specs);
        GetForm().Get<CheckBox>(L"check").onClick = [this] { ++clicks; };
        GetForm().AddTimer(L"Timer1", 15);
    }
    void Initialize() override {
        ++initializes;
        GetForm().Get<PictureBox>(L"pic").Canvas().Line(0, 0, 50, 0, kRed);
    }
};

// The container destroys the control's windows and has them made again: the control
// keeps what its code changed, with no Click, no second initialisation and no Show.
TEST(SimFormRebuild, NewWindowsTakeTheStateOfTheOldAndInitializeRunsOnce) {
    CountingForm f;
    EXPECT_FALSE(f.HasForm());
    EXPECT_THROW(f.GetForm(), std::logic_error);
    HWND parent = MakeParent(0);
    ASSERT_NE(f.Create(parent, RECT{0, 0, 400, 300}), nullptr);
    EXPECT_EQ(f.initializes, 1);
    Form& first = f.GetForm();
    first.Get<Label>(L"echo").SetCaption(L"42");
    first.Get<Label>(L"echo").SetVisible(false);
    first.Get<CheckBox>(L"check").SetValue(0);
    first.Get<Shape>(L"dot").Move(30, 40);
    first.Get<Timer>(L"Timer1").SetInterval(50);
    ASSERT_EQ(f.clicks, 1);
    DestroyWindow(parent);
    // Drawing while the control has no window goes on in the canvas.
    f.GetForm().Get<PictureBox>(L"pic").Canvas().Line(0, 10, 50, 10, kBlue);

    parent = MakeParent(0);
    ASSERT_NE(f.Create(parent, RECT{0, 0, 400, 300}), nullptr);
    Form& second = f.GetForm();
    EXPECT_EQ(f.builds, 2);
    EXPECT_EQ(f.initializes, 1);
    EXPECT_EQ(second.Get<Label>(L"echo").Caption(), L"42");
    EXPECT_FALSE(second.Get<Label>(L"echo").Visible());
    EXPECT_EQ(second.Get<CheckBox>(L"check").Value(), 0);
    EXPECT_EQ(SendMessageW(second.Get<CheckBox>(L"check").Hwnd(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(f.clicks, 1);
    EXPECT_EQ(second.Get<Shape>(L"dot").Left(), 30);
    EXPECT_EQ(second.Get<Timer>(L"Timer1").Interval(), 50);
    PictureBox& pic = second.Get<PictureBox>(L"pic");
    EXPECT_EQ(PixelOf(pic.Canvas(), 20, 0), kRed);
    EXPECT_EQ(PixelOf(pic.Canvas(), 20, 10), kBlue);
    Pump(50);
    EXPECT_EQ(OnScreen(pic.Hwnd(), 20, 10), RGB(0, 0, 255));
    DestroyWindow(parent);
}

TEST_F(FormRuntime, SliderFrameHoldsItsEchoLabelAndSliderOrJoinsAFrameOfTheTable) {
    SliderModel model(1, 50, 20, 5, 1), other(1, 10, 5, 1, 1);
    const SliderFrame own{.frame = {.name = L"Frame1", .width = 2400, .height = 800, .caption = L"Κλίμακα χρόνου"},
                          .label = {.name = L"echo", .left = 1900, .top = 330, .width = 375, .height = 255,
                                    .caption = L"20", .flags = kCentre},
                          .slider = L"FramesSlider", .left = 120, .top = 240, .width = 1700, .height = 420};
    Slider& slider = AddSliderFrame(*form, own, model);
    const HWND frame = form->Get<FrameBox>(L"Frame1").Hwnd();
    EXPECT_EQ(GetParent(slider.Hwnd()), frame);
    EXPECT_EQ(GetParent(form->Get<Label>(L"echo").Hwnd()), frame);
    EXPECT_EQ(form->Get<Label>(L"echo").Caption(), L"20");
    EXPECT_EQ(&slider.Model(), &model);
    EXPECT_EQ(form->Get<FrameBox>(L"Frame1").Caption(), L"Κλίμακα χρόνου");

    const SliderFrame row{.frame = {.parent = L"Frame1"},
                          .label = {.name = L"rowEcho", .left = 1440, .top = 360, .width = 615, .height = 255},
                          .slider = L"RowSlider", .left = 120, .top = 600, .width = 1700, .height = 375};
    Slider& second = AddSliderFrame(*form, row, other);
    EXPECT_EQ(GetParent(second.Hwnd()), frame);
    EXPECT_EQ(GetParent(form->Get<Label>(L"rowEcho").Hwnd()), frame);
    form.reset();  // the sliders go before their models
}

// A form's models are members of the derived form and go before the base's windows:
// a slider going after its model must not touch the model's memory.
TEST_F(FormRuntime, ASliderGoingAfterItsModelLeavesTheModelsMemoryAlone) {
    alignas(SliderModel) unsigned char storage[sizeof(SliderModel)];
    auto* model = new (storage) SliderModel(1, 50, 20, 5, 1);
    const SliderFrame own{.frame = {.name = L"Frame1", .width = 2400, .height = 800},
                          .label = {.name = L"echo", .left = 1900, .top = 330, .width = 375, .height = 255},
                          .slider = L"FramesSlider", .left = 120, .top = 240, .width = 1700, .height = 420};
    AddSliderFrame(*form, own, *model);
    model->~SliderModel();
    std::fill(std::begin(storage), std::end(storage), static_cast<unsigned char>(0xAB));
    form.reset();
    EXPECT_TRUE(std::all_of(std::begin(storage), std::end(storage), [](unsigned char b) { return b == 0xAB; }));
}

// The wave controls' pointer catcher lies over the etched edge of their frame.
TEST_F(FormRuntime, AnImageWithoutPictureShowsTheFrameBeneathAndPictureBoxesTakeTheirForeColour) {
    const ControlSpec specs[] = {
        {.kind = Kind::Frame, .name = L"plain", .width = 150, .height = 90, .caption = L"Έλεγχος", .flags = kPixels},
        {.kind = Kind::Frame, .name = L"covered", .left = 200, .width = 150, .height = 90, .caption = L"Έλεγχος",
         .flags = kPixels},
        {.kind = Kind::Image, .name = L"catcher", .parent = L"covered", .width = 150, .height = 90, .flags = kPixels},
        {.kind = Kind::PictureBox, .name = L"pic", .top = 100, .width = 50, .height = 50, .flags = kPixels,
         .back = Color::Fixed(kWhite), .fore = Color::System(COLOR_BTNSHADOW)},
    };
    form->Build(specs);
    ShowWindow(form->Hwnd(), SW_SHOWNA);
    Pump(50);
    const HWND plain = form->Get<FrameBox>(L"plain").Hwnd(), catcher = form->Get<Image>(L"catcher").Hwnd();
    int differ = 0;
    for (int y = 0; y < 90; ++y)
        for (int x : {0, 1, 20, 75, 148, 149}) differ += OnScreen(plain, x, y) != OnScreen(catcher, x, y);
    for (int y : {0, 6, 7, 8, 88, 89})
        for (int x = 0; x < 150; ++x) differ += OnScreen(plain, x, y) != OnScreen(catcher, x, y);
    EXPECT_EQ(differ, 0);

    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    EXPECT_EQ(form->Get<PictureBox>(L"pic").Canvas().State().foreColor,
              (Rgb{GetRValue(shadow), GetGValue(shadow), GetBValue(shadow)}));
}


// An echo label on a frame's caption line ("n=" then the number) is not preceded by a
// stretch of the frame's edge, which would read as a minus sign; a label below the line
// leaves the edge alone.
TEST_F(FormRuntime, TheFrameEdgeStopsAtTheCaptionWhereAnEchoLabelFollowsIt) {
    const wchar_t* const caption = L"Δείκτης διάθλασης n=";
    const HDC screen = GetDC(nullptr);
    const HGDIOBJ was = SelectObject(screen, DefaultFont());
    SIZE text{};
    GetTextExtentPoint32W(screen, caption, static_cast<int>(wcslen(caption)), &text);
    TEXTMETRICW tm{};
    GetTextMetricsW(screen, &tm);
    SelectObject(screen, was);
    ReleaseDC(nullptr, screen);
    const int captionEnd = 8 + text.cx + 4, nearLabel = captionEnd + 5, farLabel = captionEnd + 40;
    const ControlSpec specs[] = {
        {.kind = Kind::Frame, .name = L"near", .width = 300, .height = 60, .caption = caption, .flags = kPixels},
        {.kind = Kind::Label, .name = L"nearEcho", .parent = L"near", .left = nearLabel, .width = 17,
         .height = 17, .caption = L"2", .flags = kPixels},
        {.kind = Kind::Frame, .name = L"far", .top = 80, .width = 300, .height = 60, .caption = caption,
         .flags = kPixels},
        {.kind = Kind::Label, .name = L"farEcho", .parent = L"far", .left = farLabel, .width = 17, .height = 17,
         .caption = L"2", .flags = kPixels},
        {.kind = Kind::Frame, .name = L"below", .top = 160, .width = 300, .height = 60, .caption = caption,
         .flags = kPixels},
        {.kind = Kind::Label, .name = L"belowEcho", .parent = L"below", .left = nearLabel, .top = 20, .width = 17,
         .height = 17, .caption = L"2", .flags = kPixels},
    };
    form->Build(specs);
    ShowWindow(form->Hwnd(), SW_SHOWNA);
    Pump(50);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const auto edgeBetween = [&](const wchar_t* frame, int from, int to) {
        int edge = 0;
        for (int y = tm.tmHeight / 2 - 1; y <= tm.tmHeight / 2 + 2; ++y)
            for (int x = from; x < to; ++x) edge += OnScreen(form->Get<FrameBox>(frame).Hwnd(), x, y) != face;
        return edge;
    };
    EXPECT_EQ(edgeBetween(L"near", captionEnd, nearLabel), 0);
    EXPECT_EQ(edgeBetween(L"far", captionEnd, farLabel), 0);
    EXPECT_GT(edgeBetween(L"below", captionEnd, farLabel), 20) << "a label below the caption line";
}

BOOL CALLBACK CountChildWindow(HWND, LPARAM count) {
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

BOOL CALLBACK CountThreadWindow(HWND h, LPARAM count) {
    ++*reinterpret_cast<int*>(count);
    EnumChildWindows(h, &CountChildWindow, count);
    return TRUE;
}

// This thread's windows, pop-ups (tool tips) included.
int ThreadWindows() {
    int count = 0;
    EnumThreadWindows(GetCurrentThreadId(), &CountThreadWindow, reinterpret_cast<LPARAM>(&count));
    return count;
}

// Sprites without windows have tool tips that follow them, gone with the form's window
// (a pop-up would otherwise belong to the container's top-level window and outlive it).
TEST(ShapeToolTips, FollowTheShapeAndGoWithTheFormsWindow) {
    HWND parent = MakeParent(0);
    const int before = ThreadWindows();
    {
        Form f(L"Tips");
        ASSERT_TRUE(f.Create(parent, RECT{0, 0, 300, 200}));
        const ControlSpec specs[] = {
            {.kind = Kind::PictureBox, .name = L"pic", .width = 200, .height = 150, .flags = kPixels},
            {.kind = Kind::Shape, .name = L"sun", .parent = L"pic", .width = 16, .height = 16, .flags = kPixels,
             .toolTip = L"Ήλιος"},
            {.kind = Kind::Shape, .name = L"earth", .parent = L"pic", .width = 8, .height = 8,
             .flags = kPixels | kHidden, .toolTip = L"Γη"},
        };
        f.Build(specs);
        const HWND pic = f.Get<PictureBox>(L"pic").Hwnd();
        const HWND tips = FindWindowExW(nullptr, nullptr, TOOLTIPS_CLASSW, nullptr);
        ASSERT_NE(tips, nullptr);
        EXPECT_EQ(SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0), 2);
        f.Get<Shape>(L"sun").Move(50, 60);
        wchar_t text[32] = {};
        TTTOOLINFOW ti{};
        ti.cbSize = sizeof(ti);
        ti.hwnd = pic;
        ti.uId = reinterpret_cast<UINT_PTR>(&f.Get<Shape>(L"sun"));
        ti.lpszText = text;
        ASSERT_TRUE(SendMessageW(tips, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&ti)));
        EXPECT_EQ(ti.rect.left, 50);
        EXPECT_EQ(ti.rect.bottom, 76);
        EXPECT_STREQ(text, L"Ήλιος");
        ti.uId = reinterpret_cast<UINT_PTR>(&f.Get<Shape>(L"earth"));
        ASSERT_TRUE(SendMessageW(tips, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&ti)));
        EXPECT_TRUE(IsRectEmpty(&ti.rect));  // a hidden sprite shows no tip
        DestroyWindow(f.Hwnd());
        EXPECT_EQ(ThreadWindows(), before);
        EXPECT_FALSE(IsWindow(tips));
    }
    DestroyWindow(parent);
}

// An exception in a handler ends that message, not the process; the form goes on.
TEST_F(FormRuntime, AFaultInAHandlerEndsOnlyThatMessage) {
    Timer& timer = form->AddTimer(L"Timer1", 0);
    int ticks = 0;
    timer.onTick = [&] {
        if (++ticks == 1) throw std::logic_error("form has no child 'Label7'");
    };
    EXPECT_EQ(SendMessageW(timer.Hwnd(), WM_TIMER, 1, 0), 0);
    SendMessageW(timer.Hwnd(), WM_TIMER, 1, 0);
    EXPECT_EQ(ticks, 2);
}

// Text whose design colours come out alike in the colour scheme is drawn in black or white.
TEST_F(FormRuntime, LabelTextStaysLegibleWhereItsColoursComeOutAlike) {
    const ControlSpec specs[] = {
        {.kind = Kind::Label, .name = L"dark", .width = 120, .height = 20, .caption = L"ΜΜΜΜΜΜ", .flags = kPixels,
         .back = Color::Fixed(kBlack), .fore = Color::Fixed(Rgb{0, 0, 40})},
        {.kind = Kind::Label, .name = L"red", .top = 30, .width = 120, .height = 20, .caption = L"ΜΜΜΜΜΜ",
         .flags = kPixels, .back = Color::Fixed(kWhite), .fore = Color::Fixed(kRed)},
    };
    form->Build(specs);
    ShowWindow(form->Hwnd(), SW_SHOWNA);
    Pump(50);
    auto count = [&](const wchar_t* name, COLORREF colour) {
        int n = 0;
        const HWND h = form->Get<Label>(name).Hwnd();
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 120; ++x) n += OnScreen(h, x, y) == colour;
        return n;
    };
    EXPECT_GT(count(L"dark", RGB(255, 255, 255)), 8);
    EXPECT_EQ(count(L"dark", RGB(0, 0, 40)), 0);
    EXPECT_GT(count(L"red", RGB(255, 0, 0)), 8);
}

// A wave control's tick: the canvas cleared and 2 406 points and 205 filled circles
// drawn anew. Each tick's picture is on the window when the tick ends (a whole-canvas
// change once froze the window after the first), and the tick stays cheap.
TEST_F(FormRuntime, AWaveTickRedrawsTheWholeCanvasOnTheWindowAndCostsLittle) {
    const ControlSpec spec{.kind = Kind::PictureBox, .name = L"picCanvas", .left = 120, .top = 840, .width = 8415,
                           .height = 3495, .back = Color::Fixed(kWhite)};
    form->Build({&spec, 1});
    form->Resize(600, 320);
    ShowWindow(form->Hwnd(), SW_SHOWNA);
    Pump(50);
    PictureBox& box = form->Get<PictureBox>(L"picCanvas");
    GdiCanvas& c = box.Canvas();
    int tick = 0;
    auto displacement = [&](int i) { return std::lround(25 * std::sin(0.0314 * (tick * 5 - i))); };
    Timer& timer = form->AddTimer(L"Timer1", 0);
    timer.onTick = [&] {
        c.Clear();
        c.SetFillStyle(FillStyle::Solid);
        c.SetFillColor(kRed);
        for (int i = 0; i <= 400; ++i) {
            const double x = 80 + i + displacement(i);
            for (int r = 1; r <= 5; ++r) c.Point(x, 80 - 10 * r, Rgb{0, 255, 0});
            c.Point(80 + i, 160 - displacement(i), Rgb{0, 255, 0});
        }
        for (int s = 0; s <= 400; s += 10)
            for (int r = 1; r <= 5; ++r) c.Circle(80 + s + displacement(s), 80 - 10 * r, 5, kRed);
    };
    // Pixels where the window and the buffer must agree after every tick.
    auto mismatches = [&] {
        WindowDc dc(box.Hwnd());
        int n = 0;
        for (int y = 20; y < 220; y += 3)
            for (int x = 40; x < 520; x += 7) n += GetPixel(dc.get(), x, y) != GetPixel(c.Dc(), x, y);
        return n;
    };
    for (tick = 1; tick <= 5; ++tick) {
        SendMessageW(timer.Hwnd(), WM_TIMER, 1, 0);
        EXPECT_EQ(mismatches(), 0) << "after tick " << tick;
    }

    FILETIME created, exited, kernel, user;
    auto cpuMs = [&] {
        GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
        auto ms = [](FILETIME f) { return ((static_cast<ULONGLONG>(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 1e4; };
        return ms(kernel) + ms(user);
    };
    const int ticks = 200;
    const double before = cpuMs();
    for (int i = 0; i < ticks; ++i, ++tick) SendMessageW(timer.Hwnd(), WM_TIMER, 1, 0);
    const double perTick = (cpuMs() - before) / ticks;
    std::printf("wave tick: %.3f ms of processor time\n", perTick);
    // The wave controls' own tests hold them to 5 % of their 15 ms; this guards the
    // frame against a drawing path that costs many times that (a GDI object per call).
    EXPECT_LT(perTick, 2.0);
}

// Small ellipses are written into the buffer from a stamp taken once from the
// system: the same pixels as the system's own ellipse, at any place, clipped.
TEST(SmallEllipses, AreThePixelsTheSystemDraws) {
    struct Case {
        double cx, cy, radius, aspect;
        int drawWidth;
        FillStyle fill;
    };
    const Case cases[] = {
        {20, 15, 5, 1, 1, FillStyle::Solid},        // a wave's ball
        {20.4, 14.6, 5, 1, 1, FillStyle::Solid},    // between pixels
        {2, 1, 5, 1, 1, FillStyle::Solid},          // cut by the top-left corner
        {38, 28, 7, 1, 1, FillStyle::Transparent},  // an outline cut by the bottom-right corner
        {20, 15, 9, 0.5, 3, FillStyle::Solid},      // wide pen, flattened
        {20, 15, 4, 2, 1, FillStyle::DiagonalCross},  // a hatched fill goes through the system
        {20, 15, 3, 1, 2, FillStyle::Transparent},
    };
    const COLORREF back = RGB(255, 255, 255);
    for (const Case& k : cases) {
        GdiCanvas c(nullptr, 40, 30, back);
        c.SetDrawWidth(k.drawWidth);
        c.SetFillStyle(k.fill);
        c.SetFillColor(kBlue);
        for (int twice = 0; twice < 2; ++twice) c.Ellipse(k.cx, k.cy, k.radius, kRed, k.aspect);

        GdiCanvas system(nullptr, 40, 30, back);
        double rx = k.radius, ry = k.radius;
        if (k.aspect < 1) ry = k.radius * k.aspect;
        if (k.aspect > 1) rx = k.radius / k.aspect;
        owners::UniqueGdi<HPEN> pen(CreatePen(PS_SOLID, k.drawWidth, RGB(255, 0, 0)));
        owners::UniqueGdi<HBRUSH> brush(k.fill == FillStyle::Solid ? CreateSolidBrush(RGB(0, 0, 255))
                                                                   : CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 255)));
        Selection sp(system.Dc(), pen.get());
        Selection sb(system.Dc(), k.fill == FillStyle::Transparent ? GetStockObject(NULL_BRUSH) : brush.get());
        ::Ellipse(system.Dc(), std::lround(k.cx - rx), std::lround(k.cy - ry), std::lround(k.cx + rx) + 1,
                  std::lround(k.cy + ry) + 1);
        GdiFlush();
        int differ = 0, red = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                differ += PixelOf(c, x, y) != PixelOf(system, x, y);
                red += PixelOf(c, x, y) == kRed;
            }
        EXPECT_EQ(differ, 0) << k.cx << "," << k.cy << " r " << k.radius;
        EXPECT_GT(red, 4) << k.cx << "," << k.cy << " r " << k.radius;
    }
}

TEST(Fonts, TitleFontShowsGreekAndTwipsFollowTheScreen) {
    EXPECT_TRUE(FontHasGlyphs(TitleFont(), L"ΚΕΚΛΙΜΕΝΑ ΕΠΙΠΕΔΑ"));
    EXPECT_TRUE(FontHasGlyphs(DefaultFont(), L"Ρυθμίσεις"));
    LOGFONTW lf{};
    GetObjectW(TitleFont(), sizeof(lf), &lf);
    EXPECT_EQ(lf.lfCharSet, GREEK_CHARSET);
    EXPECT_EQ(lf.lfHeight, -static_cast<LONG>(std::lround(13.5 * ScreenDpi() / 72.0)));
    EXPECT_EQ(TwipsToPixels(8055), MulDiv(8055, ScreenDpi(), 1440));
    if (ScreenDpi() == 96) {
        EXPECT_EQ(TwipsToPixels(8055), 537);
    }
}

}  // namespace
}  // namespace sim::win
