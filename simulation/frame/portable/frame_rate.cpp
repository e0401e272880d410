/*
 * Links the frame-rate slider to the transport: moving the slider rewrites the caption and clears
 * the running flag, and the transport's start step later turns that caption into Timer1's
 * interval.
 */
#include "frame_rate.h"

namespace sim {

FrameRate::FrameRate(TransportModel& transport, FrameRateSurface& surface, bool runBackToNormal)
    : transport_(transport), surface_(surface), runBackToNormal_(runBackToNormal) {
    // Both callbacks capture this object's address, so it must outlive their use.
    slider.onChange = [this] { Changed(); };
    transport_.startStep = [this] { Apply(); };
}

void FrameRate::Apply() { ApplyFrameRate(surface_.Timer1(), surface_.FramesCaption()); }

void FrameRate::Changed() {
    // The new rate takes effect at the next Run.
    surface_.SetFramesCaption(NumberText(slider.Value()));
    if (runBackToNormal_) transport_.ShowNormal(TransportButton::Run);
    transport_.running = false;
}

}  // namespace sim
