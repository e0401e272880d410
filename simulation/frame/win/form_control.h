// The base of the form runtime's controls: a window of ours (or a system control)
// behind a named object, and the container that holds children and windowless shapes.
#pragma once

#include "accessible.h"
#include "canvas.h"
#include "gdi_canvas.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace sim::win {

// A design colour: a fixed triple or a system colour index.
// A default-constructed Color is "not given" (the control keeps its own default).
struct Color {
    int systemIndex = -2;  // >= 0: GetSysColor(systemIndex); -1: rgb
    Rgb rgb;
    bool IsSet() const { return systemIndex != -2; }
    COLORREF Resolve() const { return systemIndex >= 0 ? GetSysColor(systemIndex) : ToColorRef(rgb); }
    static constexpr Color System(int index) { return Color{index, {}}; }
    static constexpr Color Fixed(Rgb c) { return Color{-1, c}; }
};
// Text colour `fore` on `back`, or black or white where the two are too close to read.
inline COLORREF LegibleOn(COLORREF fore, COLORREF back) {
    auto rgb = [](COLORREF c) { return Rgb{GetRValue(c), GetGValue(c), GetBValue(c)}; };
    const Rgb shown = LegibleTextColour(rgb(fore), rgb(back));
    return RGB(shown.r, shown.g, shown.b);
}

inline constexpr Color kButtonFace = Color::System(COLOR_BTNFACE);
inline constexpr Color kButtonText = Color::System(COLOR_BTNTEXT);

// Mouse arguments as the forms' handlers receive them: button 1 left, 2 right,
// 4 middle; shift 1 shift, 2 ctrl; position in the control's own pixels.
struct MouseArgs {
    int button = 0;
    int shift = 0;
    double x = 0, y = 0;
};
using MouseHandler = std::function<void(const MouseArgs&)>;

class Control {
    friend class Container;

public:
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    HWND Hwnd() const { return hwnd_; }
    const std::wstring& Name() const { return name_; }

    // Positions and sizes in pixels of the parent's client area.
    virtual void Move(double left, double top);
    virtual void Resize(int width, int height);
    virtual int Left() const;
    virtual int Top() const;
    virtual int Width() const;
    virtual int Height() const;
    virtual void SetVisible(bool visible);
    virtual bool Visible() const;
    void SetEnabled(bool enabled);
    virtual void SetCaption(const std::wstring& text);
    virtual std::wstring Caption() const;

    // A rebuilt form's child takes the state of the child of the same name it
    // replaces (whose window is gone): what the control's code may have changed.
    virtual void TakeStateFrom(Control& old);

    // Containers paint the part of themselves that lies under a transparent child.
    virtual void PaintBackgroundFor(HDC dc, const RECT& areaInClient, POINT destOrigin);

    // The control behind a window of ours (or null).
    static Control* FromHwnd(HWND hwnd);

    // Pointer shape over the control (a system cursor such as IDC_SIZEALL; null: the
    // arrow). When the pointer is over the control already it changes at once.
    void SetMousePointer(LPCWSTR systemCursor);

    // Paints these client areas straight onto the window, instead of asking the
    // system for a repaint; false when the control cannot (it is then invalidated).
    virtual bool PaintNow(const std::vector<RECT>& /*areas*/) { return false; }

    // ---- Assistive technology (accessible.h) ----
    // How the form's table describes the control.
    Accessibility access;
    // What only the form's code knows, added last (a pressed look, the running state).
    std::function<void(AccessFacts&)> describe;
    // The facts of the control (child 0) or of one of its windowless items (1..n);
    // false for a child it does not have.
    virtual bool Describe(long child, AccessFacts& facts) const;
    virtual long AccessItemCount() const { return 0; }
    // A screen reader's "do it" (a push button's click); false when there is none.
    virtual bool DoDefaultAction(long /*child*/) { return false; }
    // A screen reader moves the focus to the control or one of its items; false when
    // it cannot have the focus.
    virtual bool TakeFocus(long child);
    // Raises a win event for the control or one of its items (nothing without a window).
    void NotifyAccess(DWORD event, long child = CHILDID_SELF) const { sim::win::NotifyAccess(hwnd_, event, child); }

protected:
    explicit Control(std::wstring name) : name_(std::move(name)) {}
    bool CreateOwn(HWND parent, const RECT& px, DWORD style, DWORD exStyle, const wchar_t* text);
    bool CreateSystem(HWND parent, const wchar_t* cls, const RECT& px, DWORD style, DWORD exStyle, const wchar_t* text);
    virtual LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
    virtual void OnCommand(WORD /*code*/) {}
    void PaintParentBackground(HDC dc);
    LRESULT Default(UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcW(hwnd_, msg, wp, lp); }
    // The kind's own role, name and value, before the table's texts.
    virtual long AccessRole() const { return ROLE_SYSTEM_CLIENT; }
    virtual std::wstring AccessName() const { return Caption(); }
    virtual std::wstring AccessValue() const { return {}; }

    HWND hwnd_ = nullptr;
    std::wstring name_;

private:
    int left_ = 0, top_ = 0;
    bool shown_ = false;  // last visibility given, known without a window
    HCURSOR cursor_ = nullptr;
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    static void NoteChildWindow(HWND parent, DWORD style);
};

class Shape;

// Any control that holds children and routes their notifications. Shapes are
// windowless: the container paints them over its own surface.
class Container : public Control {
public:
    ~Container() override;
    Color back = kButtonFace;
    void PaintBackgroundFor(HDC dc, const RECT& area, POINT destOrigin) override;

    void AddShape(Shape* shape) { shapes_.push_back(shape); }
    void RemoveShape(Shape* shape);
    void InvalidateArea(const RECT& area);
    // Windowless items a screen reader finds inside the container: its shapes that
    // have a name (their table row's, else their tool tip), then what `accessItems` gives (a control's
    // draggable objects), numbered from 1 in that order.
    std::function<std::vector<AccessFacts>()> accessItems;
    bool Describe(long child, AccessFacts& facts) const override;
    long AccessItemCount() const override;
    // The child id of `accessItems`' entry `index` (from 0).
    long AccessIdOfItem(int index) const;
    // The tool tip of a shape, an area of this window that follows the shape (empty
    // text: none). The tip window belongs to this container and goes with its window.
    void SetShapeTip(const Shape& shape, const std::wstring& text);
    void MoveShapeTip(const Shape& shape);

protected:
    using Control::Control;
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp) override;
    // Paints the shapes that meet `area` (client coordinates) into dc, whose
    // origin lies at client point `origin`.
    void PaintShapes(HDC dc, const RECT& area, POINT origin) const;
    bool HasShapesIn(const RECT& area) const;
    // A child window lies over the surface (it is repainted with what is under it).
    bool HasChildWindows() const { return hasChildWindows_; }

private:
    friend class Control;
    std::vector<const Shape*> NamedShapes() const;
    std::vector<Shape*> shapes_;
    bool hasChildWindows_ = false;
    HWND tips_ = nullptr;
};

}  // namespace sim::win
