// The picture box: a canvas window whose drawing persists, with shapes over it.
#pragma once

#include "form_control.h"
#include "gdi_canvas.h"
#include "gdi_owners.h"
#include "keyboard.h"

#include <windows.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sim::win {

// The whole pixels that cover an object's bounds.
inline RECT PixelBox(const Bounds& b) {
    return RECT{static_cast<LONG>(std::floor(b.left)), static_cast<LONG>(std::floor(b.top)),
                static_cast<LONG>(std::ceil(b.right)) + 1, static_cast<LONG>(std::ceil(b.bottom)) + 1};
}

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

    // The objects drawn on the canvas that the keyboard reaches one at a time (those
    // the mouse drags): where each lies (canvas pixels), and what a key does to the
    // focused one (ctrl: the Ctrl key is down; true when the key was used).
    std::function<RECT(int item)> itemArea;
    std::function<bool(int item, Key key, bool ctrl)> onItemKey;
    // Which object has the focus when the canvas has it (-1: none).
    void SetFocusItem(int item);
    int FocusItem() const { return focusItem_; }
    // The focus mark follows the focused object (after it moved, or the focus or the
    // cues changed).
    void RefreshFocusMark();
    // The objects the keyboard reaches are `accessItems`' entries in the same order:
    // focusable, focused with the focus, and located where `itemArea` puts them.
    bool Describe(long child, AccessFacts& facts) const override;

protected:
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp) override;
    long AccessRole() const override { return ROLE_SYSTEM_GRAPHIC; }

private:
    // Buffer and shapes put together off-screen for `area`, then copied to `dest`,
    // so a moving shape never flickers.
    void Compose(HDC dest, RECT area);

    void PaintFocusMark(HDC dest, const RECT& area) const;

    std::unique_ptr<GdiCanvas> canvas_;
    int focusItem_ = -1;
    RECT mark_{};  // where the focus mark stands; empty when none
    MemoryDc scratchDc_ = CreateMemoryDc();  // composition of buffer and shapes for painting
    Bitmap scratch_;
};

}  // namespace sim::win
