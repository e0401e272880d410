/*
 * Moves a ball down a left plane, along a floor and up a right plane, and draws the scene through
 * the surface. All values live in the shared state s: settings are turned into geometry, which
 * also puts the ball back at its start, and the drawing and each timer step read from there. A
 * slider change runs the same chain and stops the run. Drawing must come before placing the ball,
 * because placement reads the pen width that drawing leaves on the canvas.
 */
#include "ramp_model.h"

#include "shared_routines.h"

#include <cmath>

namespace sim::ramp {

// The callbacks capture this, so the model must stay at one address.
RampModel::RampModel(RampSurface& surface) : surface_(surface) {
    leftAngleSlider.onChange = [this] { LeftAngleChanged(); };
    rightAngleSlider.onChange = [this] { RightAngleChanged(); };
    ballPositionSlider.onChange = [this] { BallPositionChanged(); };
    transport.reset = [this] { Clear(); };
}

void RampModel::Show() {
    ResetAndShow();
    ComputeGeometry();
    RedrawRamp();
    PlaceBall();
}

void RampModel::Clear() {
    // The planes are redrawn only by the slider handlers the reset may trigger.
    ResetAndShow();
    ComputeGeometry();
    PlaceBall();
    // Stopped here directly, so that it does not depend on a slider handler having run.
    transport.running = false;
}

void RampModel::Tick() {
    if (!transport.running) return;
    AdvanceBall();
}

void RampModel::ResetRamp() {
    s.angleDeg[0] = 45;
    s.angleDeg[1] = 45;
    s.planeLength[0] = s.planeLength[1] = s.planeLength[2] = 200;
    s.footX = 150;
    s.footY = 200;
    s.startDistance = 58;
}

// Points 0 to 3 run from the left top over both feet to the right top, with y growing downwards.
// At 45 degrees and length 200 they are about (8.6, 58.6), (150, 200), (350, 200) and (491.4,
// 58.6). Index 2 is the floor, whose angle stays 0.
void RampModel::ComputeGeometry() {
    for (int i = 0; i < 3; ++i) {
        s.angleRad[i] = kPi / 180 * s.angleDeg[i];
        s.runX[i] = std::cos(s.angleRad[i]) * s.planeLength[i];
        s.riseY[i] = std::sin(s.angleRad[i]) * s.planeLength[i];
    }
    s.pointX[0] = s.footX - s.runX[0];
    s.pointY[0] = s.footY - s.riseY[0];
    s.pointX[1] = s.footX;
    s.pointY[1] = s.footY;
    s.pointX[2] = s.footX + s.planeLength[2];
    s.pointY[2] = s.footY;
    s.pointX[3] = s.footX + s.planeLength[2] + s.runX[1];
    s.pointY[3] = s.footY - s.riseY[1];

    // Distance from the ball down to the foot, measured along the plane: 200 - 58 = 142 after a
    // reset.
    const auto d = static_cast<std::int16_t>(s.planeLength[0] - s.startDistance);
    s.ballX = s.footX - d * std::cos(s.angleRad[0]) + 1;
    s.ballY = s.footY - d * std::sin(s.angleRad[0]) + 1;
    // Any change of geometry therefore also restarts the motion from the left plane.
    s.ticks = 0;
    s.phase = 1;
}

double RampModel::StartHeight() const {
    return (s.pointY[1] - s.pointY[0]) - s.startDistance * std::sin(s.angleRad[0]);
}

void RampModel::ShowSettings() {
    ComputeGeometry();
    surface_.SetCaption(Caption::LeftAngle, NumberText(s.angleDeg[0]) + L"\u00B0");
    surface_.SetCaption(Caption::RightAngle, NumberText(s.angleDeg[1]) + L"\u00B0");
    // Taken before the sliders are set, since their handlers may change the state it is computed
    // from. After a reset: 141.4 - 58 * 0.707 = 100.4, so 100.
    const std::int16_t height = RoundToInt16(StartHeight());
    surface_.SetCaption(Caption::BallPosition, std::to_wstring(height));
    leftAngleSlider.SetValue(RoundToInt16(s.angleDeg[0]));
    rightAngleSlider.SetValue(RoundToInt16(s.angleDeg[1]));
    ballPositionSlider.SetValue(height);
}

void RampModel::ResetAndShow() {
    ResetRamp();
    ShowSettings();
}

void RampModel::LeftAngleChanged() {
    const std::wstring text = std::to_wstring(leftAngleSlider.Value()) + L"\u00B0";
    surface_.SetCaption(Caption::LeftAngle, text);
    surface_.SetCaption(Caption::LeftAngleLabel, text);
    s.angleDeg[0] = leftAngleSlider.Value();
    AfterSliderChange();
}

void RampModel::RightAngleChanged() {
    const std::wstring text = std::to_wstring(rightAngleSlider.Value()) + L"\u00B0";
    surface_.SetCaption(Caption::RightAngle, text);
    surface_.SetCaption(Caption::RightAngleLabel, text);
    s.angleDeg[1] = rightAngleSlider.Value();
    AfterSliderChange();
}

void RampModel::BallPositionChanged() {
    const int value = ballPositionSlider.Value();
    surface_.SetCaption(Caption::BallPosition, std::to_wstring(value));
    // Turns a height into a distance from the plane's top. Height 100 at 45 degrees lies 141.4
    // from the foot, so 200 - 141.4 = 58.6 becomes 59. The angle in radians must be current and
    // not zero.
    s.startDistance = RoundToInt16(s.planeLength[0] - value / std::sin(s.angleRad[0]));
    surface_.SetCaption(Caption::BallPositionLabel, std::to_wstring(value));
    AfterSliderChange();
}

void RampModel::AfterSliderChange() {
    ComputeGeometry();
    RedrawRamp();
    PlaceBall();
    transport.running = false;
}

void RampModel::DrawRamp(Canvas& c) {
    const double cos0 = std::cos(s.angleRad[0]), sin0 = std::sin(s.angleRad[0]);
    const double* px = s.pointX;
    const double* py = s.pointY;

    c.Clear();
    c.SetFillStyle(FillStyle::Solid);
    c.SetDrawWidth(1);
    c.SetDrawStyle(LineStyle::Dot);

    const double guideX = px[0], guideY = py[0] + s.startDistance * cos0;
    c.Line(px[0], py[1], guideX, guideY, kBlue);
    c.Line(guideX, guideY, px[0] + s.startDistance * cos0, py[0] + s.startDistance * sin0, kBlue);
    c.Line(guideX, guideY, px[3], py[0] + s.startDistance * sin0, kBlue);

    c.Line(px[1], py[1], px[0], py[1], kRed);
    c.Line(px[2], py[2], px[3], py[2], kRed);

    surface_.MoveLabel(Caption::BallPositionLabel, px[0] + 5, py[1] - 15);

    // The left plane rises to the left, so its angle is measured back from the half turn; the
    // right one starts at 0.
    c.Arc(px[1], py[1], 20, kRed, kPiSingle - s.angleRad[0], kPiSingle);
    c.Arc(px[2], py[2], 20, kRed, 0, s.angleRad[1]);

    // Subtracting the label's width keeps its right edge 30 px left of the foot, whatever the
    // text.
    surface_.MoveLabel(Caption::LeftAngleLabel, px[1] - (surface_.LabelWidth(Caption::LeftAngleLabel) + 30), py[1] - 15);
    surface_.MoveLabel(Caption::RightAngleLabel, px[2] + 30, py[2] - 15);

    c.SetDrawStyle(LineStyle::Solid);
    // This width stays set on the canvas and is read by PlaceBall and CheckPhase.
    c.SetDrawWidth(4);
    c.Line(px[0], py[0], px[1], py[1], kBlack);
    c.Line(px[1], py[1], px[2], py[2], kBlack);
    c.Line(px[2], py[2], px[3], py[3], kBlack);
}

void RampModel::PlaceBall() {
    const double w = surface_.PicCanvas().DrawWidth();
    const double bw = surface_.BallWidth(), bh = surface_.BallHeight();
    // With pen width 4, a 15 px ball and 45 degrees this is 7.5 + 5.66 - 2 = 11.2, which shifts
    // the ball clear of the slanted line. The vertical offset is used only by CheckPhase.
    s.ballOffsetX = bw / 2 + w / std::sin(s.angleRad[0]) - 2;
    s.ballOffsetY = bh / 2 + w / 2;
    surface_.MoveBall(s.ballX - bw / 2 + s.ballOffsetX, s.ballY - bh / 2);
}

void RampModel::AdvanceBall() {
    if (!transport.running) return;
    if (s.phase == 1) {
        s.ticks += 1;
        s.speed = 10 * std::sin(s.angleRad[0]) * s.ticks / 100;
        // Kept because the climb starts from the speed reached at the bottom.
        s.floorSpeed = s.speed;
        s.ballX += s.speed * std::cos(s.angleRad[0]);
        s.ballY += s.speed * std::sin(s.angleRad[0]);
    } else if (s.phase == 2) {
        s.ticks += 1;
        s.ballX += s.speed * std::cos(0.0);
        s.ballY += s.speed * std::sin(0.0);
    } else if (s.phase == 3) {
        // Computed before the tick is counted, so the first step uphill uses the full floor speed.
        s.speed = s.floorSpeed - 10 * std::sin(s.angleRad[1]) * s.ticks / 100;
        s.ballX += s.speed * std::cos(s.angleRad[1]);
        s.ballY -= s.speed * std::sin(s.angleRad[1]);
        s.ticks += 1;
    }
    // Tests with the offsets from the previous PlaceBall, so the ball must have been placed once
    // before the first step.
    CheckPhase();
    PlaceBall();
}

void RampModel::CheckPhase() {
    const double lineWidth = surface_.PicCanvas().DrawWidth();
    if (s.phase == 1) {
        if (s.ballY > s.pointY[1] - s.ballOffsetY) {
            s.phase = 2;
            s.ticks = 0;
        }
    } else if (s.phase == 2) {
        // With the same sizes the floor ends at 350 - 15 - 2 = 333.
        if (s.ballX > s.pointX[2] - surface_.BallWidth() - lineWidth / 2) {
            s.phase = 3;
            s.ticks = 0;
        }
    } else if (s.phase == 3) {
        // A negative speed means the top has been passed. The phase stays 3 until the geometry is
        // computed again.
        if (s.speed < 0) transport.running = false;
    }
}

}  // namespace sim::ramp
