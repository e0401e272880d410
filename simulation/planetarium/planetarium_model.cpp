/*
 * Moves the three bodies and shows them in both views. Show resets the frame rate and the table,
 * paints the star fields and places the bodies; each Tick during a run advances the engine and
 * places them again. The table must be filled before anything is placed.
 */
#include "planetarium_model.h"

namespace sim::planetarium {

PlanetariumModel::PlanetariumModel(PlanetariumSurface& surface)
    : frameRate(transport, surface, true), surface_(surface) {
    // Lets the transport's reset end in Clear; capturing this is sound because the model cannot be
    // copied.
    transport.reset = [this] { Clear(); };
}

void PlanetariumModel::Show() {
    ResetPlanets();
    PaintBackgrounds();
    PlacePlanets();
}

void PlanetariumModel::Clear() {
    ResetPlanets();
    surface_.PicCanvas(View::SunCentred).Clear();
    surface_.PicCanvas(View::EarthCentred).Clear();
    PlacePlanets();
}

void PlanetariumModel::Tick() {
    if (!transport.running) return;
    AdvanceBodies();
}

void PlanetariumModel::InitPlanets() {
    frameRate.Reset();
    bodies.Init(kStartTable);
}

void PlanetariumModel::ResetPlanets() {
    InitPlanets();
    frameRate.ShowOnSlider();
}

void PlanetariumModel::PaintBackgrounds() {
    PaintStarField(surface_.PicCanvas(View::SunCentred));
    PaintStarField(surface_.PicCanvas(View::EarthCentred));
    surface_.EnableRun();
}

void PlanetariumModel::PlacePlanets() {
    if (bodies.BodyCount() != kBodies) return;  // not initialised yet
    const orbits::Offset earth = bodies.OffsetOf(2, 1);
    const bool tracks = surface_.Tracks() == 1;
    // Without trails both canvases are cleared at each placement; a value other than 0 or 1
    // neither clears nor draws points.
    if (surface_.Tracks() == 0) {
        surface_.PicCanvas(View::SunCentred).Clear();
        surface_.PicCanvas(View::EarthCentred).Clear();
    }
    for (View view : {View::SunCentred, View::EarthCentred}) {
        // At the start the Earth's offset is (40, 0), which puts the Sun at 114, the Earth at 154
        // and Mars at 194.
        const double shiftX = view == View::EarthCentred ? earth.dx : 0;
        const double shiftY = view == View::EarthCentred ? earth.dy : 0;
        for (int k = 1; k <= kBodies; ++k) {
            const orbits::Body& b = bodies(k);
            const double x = b.x - shiftX, y = b.y - shiftY;
            const double half = kSpriteSize[k - 1] / 2.0;
            surface_.MoveSprite(view, k, x - half, y - half);
            if (tracks) surface_.PicCanvas(view).Point(x, y, b.trailColour);
        }
    }
}

void PlanetariumModel::AdvanceBodies() {
    bodies.Advance();
    PlacePlanets();
}

}  // namespace sim::planetarium
