/*
 * Places three orbiting bodies on a canvas so that body 2 stays still and the others move around
 * it. A tick advances the bodies and then draws them; a speed or distance slider draws the old
 * state first, then edits one body and stops the run. Reset loads the start table before it sets
 * the sliders, because the slider values are read from the bodies.
 */
#include "combination_model.h"

#include <cmath>

namespace sim::combination {

CombinationModel::CombinationModel(CombinationSurface& surface)
    : frameRate(transport, surface, true), surface_(surface) {
    planetSlider.onChange = [this] { PlanetChanged(); };
    satelliteSlider.onChange = [this] { SatelliteChanged(); };
    distanceSlider.onChange = [this] { DistanceChanged(); };
    transport.reset = [this] { Clear(); };
}

void CombinationModel::Show() {
    ResetCombination();
    PaintBackground();
    PlaceCombination();
}

void CombinationModel::Clear() {
    ResetCombination();
    surface_.PicCanvas().Clear();
    PlaceCombination();
}

void CombinationModel::Tick() {
    if (!transport.running) return;
    AdvanceBodies();
}

void CombinationModel::InitCombination() {
    bodies.Init(kStartTable);
    frameRate.Reset();
}

void CombinationModel::ResetCombination() {
    InitCombination();
    frameRate.ShowOnSlider();
    // A slider that moves here runs its handler, which writes the same value into the body just
    // reset and stops the run. The distance starts as 181 - 154 = 27.
    planetSlider.SetValue(RoundToInt16(bodies(2).angleStep));
    satelliteSlider.SetValue(RoundToInt16(bodies(3).angleStep));
    distanceSlider.SetValue(RoundToInt16(bodies(3).x - bodies(1).x));
}

void CombinationModel::PaintBackground() {
    PaintStarField(surface_.PicCanvas());
    surface_.EnableRun();
}

void CombinationModel::PlaceCombination() {
    if (bodies.BodyCount() != kBodies) return;  // not initialised yet
    // Subtracting this offset puts body 2 where body 1 stands in the engine's coordinates. At the
    // start it is 240 - 154 = 86 across, so body 1 lands at x 68, body 2 at 154 and body 3 at 95.
    const orbits::Offset earth = bodies.OffsetOf(2, 1);
    // With trails off the canvas is wiped at each placement; with trails on the points pile up
    // until something clears it.
    if (surface_.Tracks() == 0) surface_.PicCanvas().Clear();
    for (int k = 1; k <= kBodies; ++k) {
        const orbits::Body& b = bodies(k);
        const double x = b.x - earth.dx, y = b.y - earth.dy;
        const double half = kImageSize[k - 1] / 2.0;
        surface_.MoveImage(k, x - half, y - half);
        if (surface_.Tracks() == 1) surface_.PicCanvas().Point(x, y, b.trailColour);
    }
}

void CombinationModel::AdvanceBodies() {
    bodies.Advance();
    PlaceCombination();
}

void CombinationModel::BeforeModelChange() {
    surface_.PicCanvas().Clear();
    PlaceCombination();
}

void CombinationModel::AfterSliderChange(Caption label, int value) {
    surface_.SetCaption(label, std::to_wstring(value));
    transport.ShowNormal(TransportButton::Run);
    transport.running = false;
}

void CombinationModel::PlanetChanged() {
    BeforeModelChange();
    if (bodies.BodyCount() == kBodies) bodies(2).angleStep = planetSlider.Value();
    AfterSliderChange(Caption::Planet, planetSlider.Value());
}

void CombinationModel::SatelliteChanged() {
    BeforeModelChange();
    if (bodies.BodyCount() == kBodies) bodies(3).angleStep = satelliteSlider.Value();
    AfterSliderChange(Caption::Satellite, satelliteSlider.Value());
}

void CombinationModel::DistanceChanged() {
    BeforeModelChange();
    const int distance = distanceSlider.Value();
    if (bodies.BodyCount() == kBodies) {
        // The satellite keeps its angle on the small circle and takes the new
        // distance as its radius. (Moving it only sideways would leave it off
        // the circle whose radius the label shows whenever it is not level with
        // the planet; at the start, level and to the right, both agree.)
        orbits::Body& satellite = bodies(3);
        const orbits::Body& planet = bodies(1);
        // With body 3 at 90 degrees and a distance of 15, it lands at the planet's x and 15
        // further down.
        const double theta = orbits::kPi / 180 * satellite.angle;
        satellite.x = planet.x + distance * std::cos(theta);
        satellite.y = planet.y + distance * std::sin(theta);
    }
    AfterSliderChange(Caption::Distance, distance);
}

}  // namespace sim::combination
