/*
 * Runs a callback at intervals from a message-only window: the setters store the interval and the
 * enabled flag, Restart rebuilds the system timer from both, and its WM_TIMER messages reach
 * onTick.
 */
#include "form_timer.h"

#include "paint_batch.h"

namespace sim::win {

// ---- Timer ----

bool Timer::Create(std::int32_t intervalMs, bool enabled) {
    if (!CreateOwn(HWND_MESSAGE, RECT{0, 0, 0, 0}, 0, 0, L"")) return false;
    interval_ = intervalMs;
    enabled_ = enabled;
    Restart();
    return true;
}

void Timer::Restart() {
    if (!hwnd_) return;
    // Dropped first, so that a disabled timer or an interval of 0 or less leaves nothing running.
    KillTimer(hwnd_, 1);
    if (enabled_ && interval_ > 0) SetTimer(hwnd_, 1, static_cast<UINT>(interval_), nullptr);
}

void Timer::SetInterval(std::int32_t ms) {
    interval_ = ms;
    Restart();
}

void Timer::TakeStateFrom(Control& old) {
    // Only the interval is carried over; the enabled flag stays as it is.
    if (auto* before = dynamic_cast<Timer*>(&old)) SetInterval(before->interval_);
}

void Timer::Stop() {
    enabled_ = false;
    Restart();
}

void Timer::SetTimerEnabled(bool enabled) {
    enabled_ = enabled;
    Restart();
}

LRESULT Timer::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_TIMER && wp == 1) {
        PaintBatch batch;
        if (onTick) onTick();
        return 0;
    }
    if (msg == WM_DESTROY) KillTimer(hwnd_, 1);
    return Control::Handle(msg, wp, lp);
}

}  // namespace sim::win
