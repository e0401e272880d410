// The Telescope control as containers see it: created from the registered
// library by program identifier in our container and in Wine's ATL host, its
// lamp, lenses and eye dragged with the real mouse, deactivated and activated
// again, and checked on the screen where a model of its own puts things.
#include "hosted_fixture.h"
#include "recording_canvas.h"
#include "telescope_model.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace sim;
using namespace sim::telescope;
using namespace sim::testing_support;
using namespace simtest;

int Px(int twips) { return TwipsPx(twips); }

constexpr POINT kCanvas{120, 720};  // twips
constexpr Rgb kYellow{255, 255, 0};
constexpr Rgb kIris = kBlue;

// Centres of the panel's children, in twips of the form.
constexpr POINT kLamp_RLabel{2407, 7207}, kLen1_nLabel{4807, 7087}, kLen1_RLabel{4027, 7927},
    kLen2_nLabel{7327, 7087}, kLen2_RLabel{6547, 7927};
constexpr POINT kLen1_FPCheck{4027, 8827}, kLen2_FPCheck{6547, 8827};
constexpr POINT kLen1_RSliderTrackEnd{4875, 8167};

// The prediction: the same model on a recording canvas of the control's canvas size.
class Prediction : public TelescopeSurface {
public:
    Prediction() : canvas(Px(7695), Px(5655)), model(*this) { model.Present(); }
    RecordingCanvas canvas;
    TelescopeModel model;
    Canvas& PicCanvas() override { return canvas; }
    void SetCaption(Echo, const std::wstring&) override {}
    void SetFocalCheck(int lens, int value) override { model.FocalCheckClicked(lens, value); }
    void SetSizingPointer(bool) override {}
    // One drag as the control sees it: pressed at `from`, released at `to`.
    void Drag(POINT from, POINT to) {
        model.MouseDown(1, from.x, from.y);
        model.MouseMove(1, to.x, to.y);
        model.MouseUp();
    }
    // The rays' segments as drawn (each ray traced anew on a canvas of its own).
    std::vector<DrawOp> RaySegments() {
        RecordingCanvas rays(canvas.ScaleWidth(), canvas.ScaleHeight());
        model.ResetRays();
        for (int b = 0; b < kRays; ++b) model.TraceRay(rays, b);
        return rays.ops;
    }
};

class TelescopeHosted : public HostedControl {
protected:
    void SetUp() override { Open(L"Telescope"); }

    POINT OnCanvas(int x, int y) { return ScreenPoint(form, Px(kCanvas.x) + x, Px(kCanvas.y) + y); }
    Rgb At(const Shot& s, double x, double y) {
        return s.At(Px(kCanvas.x) + static_cast<int>(std::lround(x)), Px(kCanvas.y) + static_cast<int>(std::lround(y)));
    }
    std::wstring Text(POINT twips) { return TextOf(HostedControl::At(twips.x, twips.y)); }
    bool Pushed(POINT twips) {
        return SendMessageW(HostedControl::At(twips.x, twips.y), BM_GETCHECK, 0, 0) == BST_CHECKED;
    }

    // The screen against the prediction: each lens's line, each ray segment's middle,
    // the lamp's face, the eye's iris.
    void ExpectPicture(Prediction& p) {
        // Once the lenses and the lamp stand where predicted (a busy machine paints late).
        const Lens& last = p.model.lenses[1];
        const Lamp& lamp = p.model.lamp;
        EXPECT_TRUE(Eventually([&] {
            const Shot s = Screen();
            return At(s, last.x, last.y + last.h / 2 - 3) == kWhite && At(s, lamp.x, lamp.y + 5) == kRed;
        }));
        const Shot s = Screen();
        for (const Lens& l : p.model.lenses) {
            EXPECT_EQ(At(s, l.x, l.y + l.h / 2 - 3), kWhite) << "lens at " << l.x;
        }
        for (const DrawOp& seg : p.RaySegments()) {
            if (std::hypot(seg.x2 - seg.x1, seg.y2 - seg.y1) < 8) continue;
            const double mx = (seg.x1 + seg.x2) / 2, my = (seg.y1 + seg.y2) / 2;
            EXPECT_GT(CountNear(s, Px(kCanvas.x) + int(mx) - 1, Px(kCanvas.y) + int(my) - 1, Px(kCanvas.x) + int(mx) + 1,
                                Px(kCanvas.y) + int(my) + 1, kWhite, 0),
                      0)
                << "ray segment through " << mx << "," << my;
        }
        EXPECT_EQ(At(s, lamp.x, lamp.y + 5), kRed) << "the lamp's face";
        EXPECT_EQ(At(s, p.model.eye.x - 28, p.model.eye.y - 7), kIris) << "the iris";
    }

    void Drag(Prediction& p, POINT from, POINT to) {
        MouseDrag(OnCanvas(from.x, from.y), OnCanvas(to.x, to.y), 80);
        p.Drag(from, to);
    }
};

TEST_F(TelescopeHosted, FreshPictureAndPanel) {
    EXPECT_EQ(host->ExtentPixels().cx, Px(7920));
    EXPECT_EQ(host->ExtentPixels().cy, Px(9225));
    const Shot s = Screen();
    s.Save(OutputDir() / "telescope_fresh.bmp");
    EXPECT_EQ(Text(kLamp_RLabel), L"0");
    EXPECT_EQ(Text(kLen1_nLabel), L"2");
    EXPECT_EQ(Text(kLen1_RLabel), L"120");
    EXPECT_EQ(Text(kLen2_nLabel), L"2");
    EXPECT_EQ(Text(kLen2_RLabel), L"80");
    EXPECT_TRUE(Pushed(kLen1_FPCheck));
    EXPECT_TRUE(Pushed(kLen2_FPCheck));

    Prediction p;
    ExpectPicture(p);
    EXPECT_EQ(At(s, 20, 20), kBlack) << "the canvas";
    EXPECT_EQ(At(s, 210, 200), kBlue) << "the objective's right face";
    EXPECT_EQ(At(s, 190, 200), kBlue) << "its left face";
    // The focal points (the rays cross the objective's inner one, at 260, after it is drawn).
    for (double x : {140.0, 260.0, 340.0}) EXPECT_EQ(At(s, x, 202), kYellow) << "focal point at " << x;
    EXPECT_EQ(At(s, 260, 200), kWhite);
    EXPECT_EQ(At(s, 70, 175), kRed) << "the lamp's round back";
    EXPECT_EQ(At(s, 385, 212), (Rgb{240, 50, 50})) << "the eye's upper lid";
    EXPECT_EQ(At(s, 371, 218), kBlack) << "the pupil";
    EXPECT_GT(CountNear(s, Px(kCanvas.x) + 366, Px(kCanvas.y) + 193, Px(kCanvas.x) + 380, Px(kCanvas.y) + 208,
                        Rgb{140, 98, 57}, 0),
              6)
        << "the lashes";
    // Each ray ends in the eye: its last segment reaches the opening at x = 370.
    for (const Ray& r : p.model.rays) EXPECT_EQ(r.x1, 370);
}

TEST_F(TelescopeHosted, DragsByTheMouseAndReactivation) {
    Prediction p;
    // The lamp down onto the axis, the eyepiece left of the objective, the eye between them.
    Drag(p, POINT{90, 175}, POINT{90, 200});
    EXPECT_EQ(p.model.lamp.y, 200);
    Drag(p, POINT{300, 215}, POINT{150, 215});
    EXPECT_EQ(p.model.lenses[1].x, 150);
    Drag(p, POINT{390, 218}, POINT{250, 190});
    EXPECT_EQ(p.model.eye.x, 260);
    ExpectPicture(p);
    Screen().Save(OutputDir() / "telescope_dragged.bmp");

    // The objective pulled over the canvas's edge stays until the pointer comes back,
    // then jumps to keep its offset from the pointer.
    MouseTo(OnCanvas(205, 200));
    LeftButton(true);
    Pump(30);
    PointerTo(OnCanvas(Px(7695) + 40, 200));
    Pump(60);
    EXPECT_TRUE(Eventually([&] { return At(Screen(), 200, 240) == kWhite; })) << "still where it was";
    PointerTo(OnCanvas(235, 180));
    Pump(30);
    LeftButton(false);
    Pump(80);
    p.Drag(POINT{205, 200}, POINT{235, 180});
    EXPECT_EQ(p.model.lenses[0].x, 230);
    ExpectPicture(p);

    // Settings away from the design: a radius one large step up, the eyepiece's
    // focal points off.
    MouseClick(OnForm(form, kLen1_RSliderTrackEnd), 80);
    EXPECT_EQ(Text(kLen1_RLabel), L"125");
    MouseClick(OnForm(form, kLen2_FPCheck), 80);
    EXPECT_FALSE(Pushed(kLen2_FPCheck));
    p.model.rSliders[0].SetValue(125);
    p.model.FocalCheckClicked(1, 0);
    PointerAway();

    // Deactivated and activated again: new windows show the state as it was left.
    IOleInPlaceObject* inPlace = nullptr;
    ASSERT_EQ(S_OK, host->Control()->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)));
    EXPECT_EQ(S_OK, inPlace->InPlaceDeactivate());
    inPlace->Release();
    EXPECT_FALSE(IsWindow(form));
    ASSERT_EQ(S_OK, host->DoVerb(OLEIVERB_INPLACEACTIVATE));
    form = FindWindowExW(host->ControlWindow(), nullptr, L"SimulationFormControl", L"Telescope");
    ASSERT_NE(form, nullptr);
    Pump(200);
    EXPECT_EQ(Text(kLen1_RLabel), L"125");
    EXPECT_EQ(Text(kLen1_nLabel), L"2");
    EXPECT_TRUE(Pushed(kLen1_FPCheck));
    EXPECT_FALSE(Pushed(kLen2_FPCheck));
    ExpectPicture(p);
    const Shot s = Screen();
    s.Save(OutputDir() / "telescope_reactivated.bmp");
    EXPECT_NE(At(s, 150 + 40, 200), kYellow) << "the eyepiece's focal points stay off";

    // The new sliders show their moves: two steps on the track (the first also
    // gives the slider the focus, which repaints it anyway).
    MouseClick(OnForm(form, kLen1_RSliderTrackEnd), 80);
    MouseClick(OnForm(form, kLen1_RSliderTrackEnd), 80);
    PointerAway();
    EXPECT_EQ(Text(kLen1_RLabel), L"135");
    Pump(150);
    HWND slider = HostedControl::At(kLen1_RSliderTrackEnd.x, kLen1_RSliderTrackEnd.y);
    const Shot shown = Screen();
    RedrawWindow(slider, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_TRUE(Screen().pixels == shown.pixels) << "the thumb stood where the value is";
}

using TelescopeInAtlHost = AtlHosted;

TEST_F(TelescopeInAtlHost, ShowsTheScene) {
    Open(L"Telescope", SIZE{Px(7920), Px(9225)});
    EXPECT_EQ(WindowSize(window->ControlWindow()).cx, TwipsToPixels(7920));
    const auto at = [&](double x, double y) {
        return Capture(form).At(Px(kCanvas.x) + static_cast<int>(x), Px(kCanvas.y) + static_cast<int>(y));
    };
    EXPECT_TRUE(Eventually([&] { return at(200, 200) == kWhite; }));
    EXPECT_EQ(at(340, 200), kYellow);
    EXPECT_EQ(at(372, 211), kIris);
    Capture(form).Save(OutputDir() / "telescope_atl.bmp");
}

}  // namespace
