#include "transport_model.h"

namespace sim {

namespace {
constexpr TransportButton kAll[] = {TransportButton::Run, TransportButton::Pause, TransportButton::Clear};
}

void TransportModel::SetLook(TransportButton b, ButtonLook look) {
    // The pictures are re-assigned on every event, as the buttons always did;
    // the window side skips repaints of unchanged pictures.
    looks_[static_cast<int>(b)] = look;
    if (onLook) onLook(b, look);
}

void TransportModel::MouseOutMove() {
    for (auto b : kAll) SetLook(b, ButtonLook::Normal);
}

void TransportModel::ButtonMouseMove(TransportButton hovered) {
    for (auto b : kAll) SetLook(b, b == hovered ? ButtonLook::Hover : ButtonLook::Normal);
}

void TransportModel::ButtonMouseDown(TransportButton b) {
    // Run never shows a pressed look: pressing it drops its highlight instead.
    SetLook(b, b == TransportButton::Run ? ButtonLook::Normal : ButtonLook::Pressed);
}

void TransportModel::RunClick() {
    if (running) return;
    if (startStep) startStep();
    running = true;
}

}  // namespace sim
