/*
 * Steps a satellite past a fixed Earth and ends the flight at the picture's edge or on contact.
 * Each tick, while running, adds gravity to the velocity, moves the body, repositions the sprites
 * and tests for an end. An ended flight, like a change of the speed slider, restores the start
 * table with the slider's speed and pauses. The bodies array and the running flag are the state
 * these paths share.
 */
#include "newton1_model.h"

#include <cmath>

namespace sim::newton1 {

namespace {

struct StartRow {
    double x, y, vx, vy, mass, radius;
};

// The Earth, then the satellite above it moving right.
constexpr StartRow kStart[kBodyCount] = {
    {146, 150, 0, 0, 30, 62},
    {150, 80, 6.6, 0, 1, 4},
};

}  // namespace

// transport is declared before frameRate, so it is already constructed when passed here.
Newton1Model::Newton1Model(Newton1Surface& surface) : frameRate(transport, surface, false), surface_(surface) {
    speedSlider.onChange = [this] { SpeedChanged(); };
    transport.reset = [this] { Clear(); };
}

void Newton1Model::Show() {
    ResetSatellite();
    PaintStarField(surface_.PicCanvas());
    surface_.EnableRun();
    PlaceBodies();
}

void Newton1Model::Clear() {
    // Moving the speed slider back to 33 pauses through its Change handler;
    // Clear itself leaves Running alone.
    ResetSatellite();
    surface_.PicCanvas().Clear();
    PlaceBodies();
}

void Newton1Model::Tick() {
    if (!transport.running) return;
    AdvanceSatellite();
}

void Newton1Model::InitSatellite() {
    bodyCount = kBodyCount;
    frameRate.Reset();
    for (int i = 0; i < kBodyCount; ++i) {
        const StartRow& r = kStart[i];
        bodies[i] = Body{r.x, r.y, r.vx, r.vy, r.mass, r.radius};
    }
}

void Newton1Model::ResetSatellite() {
    InitSatellite();
    // 6.6 * 5 gives 33. The bodies are restored first because a changed value runs SpeedChanged,
    // which sets the same speed again and pauses.
    speedSlider.SetValue(RoundToInt32(bodies[1].vx * kSpeedScale));
    frameRate.ShowOnSlider();
    surface_.SetSpeedCaption(NumberText(kSpeedScale * bodies[1].vx));
}

void Newton1Model::PlaceBodies() {
    for (int i = 0; i < kBodyCount; ++i) {
        // Bodies hold centres but sprites are placed by their corner: the Earth at 146 - 122 / 2 =
        // 85.
        surface_.MoveBody(i, bodies[i].x - surface_.BodyWidth(i) / 2, bodies[i].y - surface_.BodyHeight(i) / 2);
    }
}

void Newton1Model::AdvanceSatellite() {
    if (!transport.running) return;
    // Every pair pulls; only the bodies after the first (the Earth) move.
    for (int i = 0; i < bodyCount - 1; ++i) {
        for (int j = i + 1; j < bodyCount; ++j) {
            Body& a = bodies[i];
            Body& b = bodies[j];
            const double dx = a.x - b.x, dy = a.y - b.y;
            const double d2 = dy * dy + dx * dx;
            const double f = a.mass * kGravity * b.mass / d2;
            const double r = std::sqrt(d2);
            // dx / r and dy / r point towards a. At the start d2 is 16 + 4900 = 4916, so f is
            // about 0.61, nearly all of it downward.
            b.vx += dx / r * f / b.mass;
            b.vy += dy / r * f / b.mass;
        }
    }
    for (int k = 1; k < bodyCount; ++k) {
        bodies[k].x += bodies[k].vx;
        bodies[k].y += bodies[k].vy;
    }
    PlaceBodies();
    CheckSatellite();
}

FlightEnd Newton1Model::CheckSatellite() {
    const Body& earth = bodies[0];
    const Body& sat = bodies[1];
    Canvas& canvas = surface_.PicCanvas();
    const double w = canvas.ScaleWidth(), h = canvas.ScaleHeight();
    FlightEnd end = FlightEnd::None;
    if (sat.x - sat.radius < 0 || sat.x + sat.radius > w || sat.y - sat.radius < 0 || sat.y + sat.radius > h) {
        end = FlightEnd::LeftPicture;
    } else {
        const double dx = earth.x - sat.x, dy = earth.y - sat.y;
        // The squared distance is rounded first, so 4355.6 becomes 4356, exactly the contact
        // distance of 66, and is no collision yet.
        const double d = std::sqrt(static_cast<double>(RoundToInt32(dx * dx + dy * dy)));
        if (d >= earth.radius + sat.radius) return FlightEnd::None;
        end = FlightEnd::Collision;
        // Paused before the box opens, so the ticks it lets through step nothing.
        transport.running = false;
        // On false the form, and this model inside it, is gone, so only the local end may be used.
        if (!surface_.ShowCollisionMessage()) return end;
    }
    transport.running = false;
    SpeedChanged();
    surface_.PicCanvas().Clear();
    PlaceBodies();
    return end;
}

void Newton1Model::SpeedChanged() {
    // kSpeedScale is a double, so 33 gives 6.6 without truncation.
    const double speed = speedSlider.Value() / kSpeedScale;
    InitSatellite();
    bodies[1].vx = speed;
    surface_.SetSpeedCaption(NumberText(speed * kSpeedScale));
    transport.running = false;
    // The paused picture shows the satellite where the flight will start again.
    PlaceBodies();
}

}  // namespace sim::newton1
