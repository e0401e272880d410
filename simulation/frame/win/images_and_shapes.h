// Images (pictures in a window of their own) and shapes (windowless, painted by
// their container).
#pragma once

#include "form_control.h"
#include "gdi_owners.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

namespace sim::win {

// A picture shown at its own size (or stretched); no picture leaves it see-through.
class Image : public Control {
public:
    explicit Image(std::wstring name) : Control(std::move(name)) {}
    bool Create(HWND parent, const RECT& px);
    void SetPicture(std::shared_ptr<Bitmap> picture);
    const std::shared_ptr<Bitmap>& Picture() const { return picture_; }
    void SetToolTip(const std::wstring& text);
    void TakeStateFrom(Control& old) override;
    bool stretch = false;
    MouseHandler onMouseMove, onMouseDown, onMouseUp;
    std::function<void()> onClick;

    // A push button's click (the transport buttons).
    bool DoDefaultAction(long child) override;

protected:
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp) override;
    long AccessRole() const override { return ROLE_SYSTEM_GRAPHIC; }
    std::wstring AccessName() const override { return tipText_; }

private:
    std::shared_ptr<Bitmap> picture_;
    HWND tip_ = nullptr;
    std::wstring tipText_;
    bool pressed_ = false;
};

enum class ShapeKind { Rectangle, Circle, Oval, Line };

// A filled shape (or a line) lying over its container, moved rather than drawn.
// It has no window of its own: moving it repaints only the two small areas involved.
class Shape : public Control {
public:
    explicit Shape(std::wstring name) : Control(std::move(name)) {}
    ~Shape() override;
    bool Create(HWND parent, const RECT& px);
    ShapeKind kind = ShapeKind::Rectangle;
    Color border = Color::Fixed(kBlack);
    Color fill = Color::Fixed(kBlack);
    bool filled = true;
    int borderWidth = 1;

    // A line shape from one end to the other (container pixels).
    void SetLine(int x1, int y1, int x2, int y2);
    POINT LineStart() const { return from_; }
    POINT LineEnd() const { return to_; }
    // A picture shown at its own size in place of the shape: a sprite that moves
    // without a window of its own.
    std::shared_ptr<Bitmap> picture;

    void Move(double left, double top) override;
    void Resize(int width, int height) override;
    int Left() const override { return rect_.left; }
    int Top() const override { return rect_.top; }
    int Width() const override { return rect_.right - rect_.left; }
    int Height() const override { return rect_.bottom - rect_.top; }
    void SetVisible(bool visible) override;
    bool Visible() const override { return visible_; }
    const RECT& Area() const { return rect_; }
    Container* Owner() const { return owner_; }
    void TakeStateFrom(Control& old) override;
    // Paints the shape into dc whose origin lies at the container's client point `origin`.
    void Paint(HDC dc, POINT origin) const;
    // A tool tip over the shape, following it when it moves.
    void SetToolTip(const std::wstring& text);
    const std::wstring& ToolTip() const { return tip_; }

private:
    friend class Container;
    void Moved();
    RECT rect_{};
    std::wstring tip_;
    POINT from_{}, to_{};
    bool visible_ = true;
    Container* owner_ = nullptr;
};

}  // namespace sim::win
