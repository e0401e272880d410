// The wave controls' model tests: a surface with a recording canvas (or one that
// draws nothing, for runs of thousands of ticks) and the echo labels.
#pragma once

#include "recording_canvas.h"
#include "wave_engine.h"

#include <map>
#include <string>

namespace sim::waves::fakes {

// Takes every drawing call and keeps none.
class NullCanvas : public Canvas {
public:
    double ScaleWidth() const override { return 561; }
    double ScaleHeight() const override { return 233; }
    double TextWidth(std::wstring_view) const override { return 0; }
    double TextHeight(std::wstring_view) const override { return 0; }
    void KeepAsBackground() override {}

protected:
    void DoClear() override {}
    void DoLine(double, double, double, double, Rgb) override {}
    void DoBox(double, double, double, double, Rgb, bool) override {}
    void DoEllipse(double, double, double, Rgb, double) override {}
    void DoArc(double, double, double, Rgb, double, double, double) override {}
    void DoPoint(double, double, Rgb) override {}
    void DoText(double, double, std::wstring_view) override {}
};

class FakeSurface : public WaveSurface {
public:
    RecordingCanvas recording{561, 233};  // picCanvas: 8415 x 3495 twips
    NullCanvas null;
    Canvas* canvas = &recording;
    std::map<Setting, std::wstring> captions;

    Canvas& PicCanvas() override { return *canvas; }
    void SetCaption(Setting which, const std::wstring& text) override { captions[which] = text; }
};

// The drawing calls of one kind, in order.
inline std::vector<DrawOp> OpsOf(const RecordingCanvas& c, OpKind kind) {
    std::vector<DrawOp> out;
    for (const DrawOp& op : c.ops)
        if (op.kind == kind) out.push_back(op);
    return out;
}

// The calls since the last Clear (the picture of the last DrawWave).
inline std::vector<DrawOp> LastPicture(const RecordingCanvas& c) {
    std::vector<DrawOp> out;
    for (const DrawOp& op : c.ops) {
        if (op.kind == OpKind::Clear) out.clear();
        else out.push_back(op);
    }
    return out;
}

}  // namespace sim::waves::fakes
