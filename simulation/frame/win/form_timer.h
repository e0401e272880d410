// The form's timer.
#pragma once

#include "form_control.h"
#include "shared_routines.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

namespace sim::win {

// Ticks on the user-interface thread while enabled.
class Timer : public Control, public IntervalTimer {
public:
    explicit Timer(std::wstring name) : Control(std::move(name)) {}
    bool Create(std::int32_t intervalMs, bool enabled);
    void SetInterval(std::int32_t ms) override;
    std::int32_t Interval() const override { return interval_; }
    void SetTimerEnabled(bool enabled);
    bool TimerEnabled() const { return enabled_; }
    // The form's window is gone: no tick may reach the form's children any more.
    void Stop();
    std::function<void()> onTick;
    void TakeStateFrom(Control& old) override;

protected:
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    void Restart();
    std::int32_t interval_ = 0;
    bool enabled_ = false;
};

}  // namespace sim::win
