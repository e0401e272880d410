#include "pressure_model.h"

#include "shared_routines.h"

#include <cmath>

namespace sim::pressure {

namespace {

constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kSliderLiquid{150, 150, 150};

// The column height of water, in pixels; heavier liquids stand lower by their specific weight.
constexpr double kWaterColumn = 135;

struct LiquidRow {
    double specificWeight;
    std::int16_t column;  // 135 / specific weight, rounded
    std::int16_t level;   // specific weight / 80 * 50 + 50, rounded (water keeps 50)
    Rgb colour;
};

constexpr LiquidRow kLiquids[] = {
    {1, 135, 50, {100, 100, 255}},
    {1.26, 107, 51, {200, 100, 100}},
    {13.5, 10, 58, {200, 200, 200}},
};

std::int16_t LevelFor(double specificWeight) { return RoundToInt16(specificWeight / 80 * 50 + 50); }

}  // namespace

PressureModel::PressureModel(PressureSurface& surface) : surface_(surface) {
    slider1.onChange = [this] { SliderChanged(); };
}

void PressureModel::Show() {
    InitPressure();
    ShowLiquid();
    RedrawPressure();
}

void PressureModel::InitPressure() {
    s.vesselLeft = 100;
    s.vesselBottom = 250;
    s.vesselHeight = 70;
    s.vesselWidth = 150;
    s.liquidLevel = 50;
    s.wallAngle = kPi / 180 * 90;
    s.columnHeight = 135;
    s.liquidColour = kLiquids[0].colour;
    s.tubeX = RoundToInt16(s.vesselWidth / 2.0 + s.vesselLeft);
    s.tubeTopX = 175;
    s.specificWeight = 1;
}

void PressureModel::ShowLiquid() {
    slider1.SetValue(RoundToInt16(s.specificWeight * 2));
    surface_.SelectOption(Liquid::Water);
}

void PressureModel::LiquidClicked(Liquid which) {
    const LiquidRow& row = kLiquids[static_cast<int>(which)];
    // The slider goes first; its own Change handler may run and is then overruled.
    s.specificWeight = row.specificWeight;
    slider1.SetValue(RoundToInt16(2 * row.specificWeight));
    s.columnHeight = row.column;
    s.liquidLevel = row.level;
    s.liquidColour = row.colour;
    RedrawPressure();
}

void PressureModel::SliderChanged() {
    s.specificWeight = slider1.Value() / 2.0;
    s.columnHeight = RoundToInt16(kWaterColumn / s.specificWeight);
    s.liquidLevel = LevelFor(s.specificWeight);
    s.liquidColour = kSliderLiquid;
    RedrawPressure();
}

void PressureModel::DrawPressure(Canvas& c) {
    c.Clear();
    DrawVesselLiquid(c);
    DrawVessel(c);
    DrawTube(c, s.columnHeight);
    DrawScale(c, s.columnHeight);
}

void PressureModel::DrawVesselLiquid(Canvas& c) {
    const double slope = std::tan(s.wallAngle);
    c.SetDrawWidth(3);
    c.Box(s.vesselLeft - s.liquidLevel / slope + 2, s.vesselBottom - s.liquidLevel,
          s.liquidLevel / slope + s.vesselLeft + s.vesselWidth - 2, s.vesselBottom, s.liquidColour, true);
}

void PressureModel::DrawVessel(Canvas& c) {
    const double slope = std::tan(s.wallAngle);
    c.SetDrawWidth(3);
    c.SetFillStyle(FillStyle::Solid);
    c.SetFillColor(kRed);
    c.Line(s.vesselLeft - s.vesselHeight / slope, s.vesselBottom - s.vesselHeight, s.vesselLeft, s.vesselBottom, kBlack);
    c.Line(s.vesselLeft, s.vesselBottom, s.vesselLeft + s.vesselWidth, s.vesselBottom, kBlack);
    c.Line(s.vesselLeft + s.vesselWidth, s.vesselBottom,
           s.vesselHeight / slope + s.vesselLeft + s.vesselWidth, s.vesselBottom - s.vesselHeight, kBlack);
}

void PressureModel::DrawTube(Canvas& c, std::int16_t p) {
    const double dx = s.tubeTopX - s.tubeX;
    s.tubeTopY = RoundToInt16(230 - std::sqrt(200.0 * 200.0 - dx * dx));

    // The liquid column, 11 px wide: a thick line whose round end is squared off
    // by a box of the column's width, so the top is flat at 175 - p.
    c.SetDrawWidth(11);
    c.Line(s.tubeX + 5, 230, s.tubeTopX + 5, 180 - p, s.liquidColour);
    c.SetDrawWidth(1);
    c.Box(s.tubeTopX, 175 - p, s.tubeTopX + 10, 188 - p, s.liquidColour, true);

    // The tube's walls, open at the bottom under the vessel's liquid surface, and its rounded top.
    c.Line(s.tubeTopX, s.tubeTopY, s.tubeX, 230, kBlue);
    c.Line(s.tubeTopX + 10, s.tubeTopY, s.tubeX + 10, 230, kBlue);
    c.Arc(s.tubeTopX + 5, s.tubeTopY, 5, kBlue, 0, kPiSingle);
}

void PressureModel::DrawScale(Canvas& c, std::int16_t p) {
    const double t = s.tubeX;
    const double yc = 180 - p - 5;
    const double surface = s.vesselBottom - s.liquidLevel;

    // Pointer from the column to the scale.
    c.Line(t + 11, yc, t + 130, yc, kRed);
    c.SetDrawWidth(3);
    c.Line(t + 21, yc, t + 130, yc, kRed);
    // Zero mark at the vessel's liquid surface, and the spine.
    c.Line(t + 120, surface, t + 140, surface, kRed);
    c.Line(t + 130, 20, t + 130, s.vesselBottom, kRed);

    c.SetDrawWidth(1);
    for (double y = surface - 10; y > 25; y -= 10) c.Box(t + 129, y, t + 131, y + 1, kGreen, true);

    c.SetDrawWidth(3);
    c.Box(t + 125, yc - 5, t + 135, yc + 5, kRed, true);
    c.Line(t + 100, s.vesselBottom, t + 160, s.vesselBottom, kRed);

    // The read-out panel with the column height.
    c.SetFillColor(kBlack);
    c.Box(t + 110, s.vesselBottom - 30, t + 150, s.vesselBottom - 10, kRed, false);
    c.SetForeColor(kWhite);
    c.SetCurrent(t + 150 - 30, s.vesselBottom - 10 - 16);
    c.PrintNumber(p);
}

}  // namespace sim::pressure
