// The Run / Pause / Clear button set shared by the timer-driven controls: which
// picture each button shows and the Running flag, as the pointer and clicks move them.
#pragma once

#include <array>
#include <functional>

namespace sim {

enum class TransportButton { Run = 0, Pause = 1, Clear = 2 };
enum class ButtonLook { Normal, Hover, Pressed };

class TransportModel {
public:
    bool running = false;

    ButtonLook Look(TransportButton b) const { return looks_[static_cast<int>(b)]; }

    // The control's start step (run before Running becomes True) and its reset.
    std::function<void()> startStep;
    std::function<void()> reset;
    // Called whenever a button's look changes.
    std::function<void(TransportButton, ButtonLook)> onLook;

    void MouseOutMove();                  // pointer in the margin around the buttons
    void ButtonMouseMove(TransportButton b);
    void ButtonMouseDown(TransportButton b);
    void RunClick();
    void PauseClick() { running = false; }
    void ClearClick() {
        if (reset) reset();
    }
    // A slider handler puts a button back to its normal picture.
    void ShowNormal(TransportButton b) { SetLook(b, ButtonLook::Normal); }

private:
    void SetLook(TransportButton b, ButtonLook look);
    std::array<ButtonLook, 3> looks_{ButtonLook::Normal, ButtonLook::Normal, ButtonLook::Normal};
};

}  // namespace sim
