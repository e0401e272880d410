// The picture box: a canvas window whose drawing persists, with shapes over it.
#pragma once

#include "form_control.h"
#include "gdi_canvas.h"
#include "gdi_owners.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace sim::win {

class PictureBox : public Container {
public:
    explicit PictureBox(std::wstring name) : Container(std::move(name)) {}
    bool Create(HWND parent, const RECT& px);
    GdiCanvas& Canvas() { return *canvas_; }
    // The picture becomes the background (what Clear returns to); with autoSize
    // the box takes the picture's size first (the canvas is made anew then).
    void SetPicture(const std::shared_ptr<Bitmap>& picture);
    bool autoSize = false;
    Color fore{};  // the canvas's first fore colour (text); not given: black
    void PaintBackgroundFor(HDC dc, const RECT& area, POINT destOrigin) override;
    bool PaintNow(const std::vector<RECT>& areas) override;
    void TakeStateFrom(Control& old) override;
    MouseHandler onMouseDown, onMouseMove, onMouseUp;

protected:
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    // Buffer and shapes put together off-screen for `area`, then copied to `dest`,
    // so a moving shape never flickers.
    void Compose(HDC dest, RECT area);

    std::unique_ptr<GdiCanvas> canvas_;
    MemoryDc scratchDc_ = CreateMemoryDc();  // composition of buffer and shapes for painting
    Bitmap scratch_;
};

}  // namespace sim::win
