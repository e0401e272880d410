// The form runtime of the simulation controls: child windows of our own that
// behave like the designer's controls the forms were laid out with (labels,
// frames, picture boxes, images, shapes, check boxes, option buttons, the
// horizontal slider, the timer), and a form built from a table of them.
#pragma once

#include "canvas.h"
#include "gdi_canvas.h"
#include "shared_routines.h"
#include "slider_model.h"
#include "gdi_owners.h"

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <span>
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
    std::wstring Caption() const;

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

protected:
    explicit Control(std::wstring name) : name_(std::move(name)) {}
    bool CreateOwn(HWND parent, const RECT& px, DWORD style, DWORD exStyle, const wchar_t* text);
    bool CreateSystem(HWND parent, const wchar_t* cls, const RECT& px, DWORD style, DWORD exStyle, const wchar_t* text);
    virtual LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
    virtual void OnCommand(WORD /*code*/) {}
    void PaintParentBackground(HDC dc);
    LRESULT Default(UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcW(hwnd_, msg, wp, lp); }

    HWND hwnd_ = nullptr;
    std::wstring name_;

private:
    int left_ = 0, top_ = 0;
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

protected:
    using Control::Control;
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp) override;
    // Paints the shapes that meet `area` (client coordinates) into dc, whose
    // origin lies at client point `origin`.
    void PaintShapes(HDC dc, const RECT& area, POINT origin) const;
    // A child window lies over the surface (it is repainted with what is under it).
    bool HasChildWindows() const { return hasChildWindows_; }

private:
    friend class Control;
    std::vector<Shape*> shapes_;
    bool hasChildWindows_ = false;
};

enum class Align { Left, Centre, Right };

class Label : public Control {
public:
    explicit Label(std::wstring name) : Control(std::move(name)) {}
    bool Create(HWND parent, const RECT& px, const std::wstring& caption);
    Color back = kButtonFace;
    Color fore = kButtonText;
    Align align = Align::Left;
    bool border = false;
    bool transparent = false;
    HFONT font = nullptr;
    void SetCaption(const std::wstring& text) override;

protected:
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp) override;
};

// A captioned group ("frame").
class FrameBox : public Container {
public:
    explicit FrameBox(std::wstring name) : Container(std::move(name)) {}
    bool Create(HWND parent, const RECT& px, const std::wstring& caption);
    HFONT font = nullptr;

protected:
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp) override;
};

class PictureBox : public Container {
public:
    explicit PictureBox(std::wstring name) : Container(std::move(name)) {}
    bool Create(HWND parent, const RECT& px);
    GdiCanvas& Canvas() { return *canvas_; }
    // The picture becomes the background (what Clear returns to); with autoSize
    // the box takes the picture's size first (the canvas is made anew then).
    void SetPicture(const std::shared_ptr<Bitmap>& picture);
    bool autoSize = false;
    void PaintBackgroundFor(HDC dc, const RECT& area, POINT destOrigin) override;
    bool PaintNow(const std::vector<RECT>& areas) override;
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

// A picture shown at its own size (or stretched); no picture leaves it see-through.
class Image : public Control {
public:
    explicit Image(std::wstring name) : Control(std::move(name)) {}
    bool Create(HWND parent, const RECT& px);
    void SetPicture(std::shared_ptr<Bitmap> picture);
    const std::shared_ptr<Bitmap>& Picture() const { return picture_; }
    void SetToolTip(const std::wstring& text);
    bool stretch = false;
    MouseHandler onMouseMove, onMouseDown, onMouseUp;
    std::function<void()> onClick;

protected:
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    std::shared_ptr<Bitmap> picture_;
    HWND tip_ = nullptr;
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
    // Paints the shape into dc whose origin lies at the container's client point `origin`.
    void Paint(HDC dc, POINT origin) const;

private:
    friend class Container;
    RECT rect_{};
    POINT from_{}, to_{};
    bool visible_ = true;
    Container* owner_ = nullptr;
};

class CheckBox : public Control {
public:
    explicit CheckBox(std::wstring name) : Control(std::move(name)) {}
    bool Create(HWND parent, const RECT& px, const std::wstring& caption, bool pushStyle);
    int Value() const { return value_; }
    // Click follows every change of Value, by the user or by code.
    void SetValue(int value);
    std::function<void()> onClick;

protected:
    void OnCommand(WORD code) override;

private:
    int value_ = 0;
};

class OptionButton : public Control {
public:
    explicit OptionButton(std::wstring name) : Control(std::move(name)) {}
    bool Create(HWND parent, const RECT& px, const std::wstring& caption);
    bool Value() const { return value_; }
    // Setting True (by code or click) clears the other option buttons of the
    // same container and raises Click, also when it was True already.
    void SetValue(bool value);
    std::function<void()> onClick;

protected:
    void OnCommand(WORD code) override;

private:
    bool value_ = false;
};

// Horizontal slider of our own over a SliderModel (mouse and keyboard).
class Slider : public Control {
public:
    explicit Slider(std::wstring name) : Control(std::move(name)) {}
    ~Slider() override;
    bool Create(HWND parent, const RECT& px, SliderModel& model);
    SliderModel& Model() { return *model_; }
    // Thumb centre of a value in client pixels (tests and hit testing).
    int ThumbCentre(int value) const;

protected:
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    int ValueAt(int x) const;
    RECT ThumbRect() const;
    SliderModel* model_ = nullptr;
    bool dragging_ = false;
};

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

protected:
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    void Restart();
    std::int32_t interval_ = 0;
    bool enabled_ = false;
};

// Modal message box with an OK button.
void ShowMessage(HWND owner, const std::wstring& text, const std::wstring& title);

// ---- Forms described as data ----

enum class Kind { Label, Frame, PictureBox, Image, Shape, Line, CheckBox, OptionButton };
enum : unsigned {
    kBorder = 1u << 0,
    kCentre = 1u << 1,
    kRight = 1u << 2,
    kTransparent = 1u << 3,
    kHidden = 1u << 4,
    kTitleFont = 1u << 5,
    kPushStyle = 1u << 6,
    kChecked = 1u << 7,
    kStretch = 1u << 8,
    kCircle = 1u << 9,
    kPixels = 1u << 10,  // placement given in pixels (children of a pixel-scaled picture box)
    kAutoSize = 1u << 11,  // picture box sized to its picture
};

// One child of a form as the design lays it out. Written with named fields, as
// the layout tables read: {.kind = Kind::Label, .name = L"Label10", .left = 2400,
// .top = 480, .width = 3375, .height = 255, .caption = L"...", .flags = kBorder | kCentre}.
struct ControlSpec {
    Kind kind = Kind::Label;
    const wchar_t* name = nullptr;
    const wchar_t* parent = nullptr;  // nullptr: the form itself
    int left = 0, top = 0, width = 0, height = 0;  // twips unless kPixels; a Line's x1, y1, x2, y2
    const wchar_t* caption = nullptr;
    unsigned flags = 0;
    Color back{};
    Color fore{};
    const wchar_t* toolTip = nullptr;
};

// The control's top window; children are built from a table.
class Form : public Container {
public:
    explicit Form(std::wstring name) : Container(std::move(name)) {}
    ~Form() override;
    bool Create(HWND parent, const RECT& px);
    void Build(std::span<const ControlSpec> table);
    // Sliders have a model that the caller owns; placement in twips.
    Slider& AddSlider(const wchar_t* name, const wchar_t* parent, int left, int top, int width, int height,
                      SliderModel& model, bool hidden = false);
    Timer& AddTimer(const wchar_t* name, std::int32_t intervalMs);

    // The child of that name, or null.
    Control* Find(const std::wstring& name) const;
    // The child of that name and kind; a name the form does not have, or a child of
    // another kind, is a fault in the form's code: it throws std::logic_error naming it.
    template <typename T>
    T& Get(const std::wstring& name) const {
        T* child = dynamic_cast<T*>(Find(name));
        if (!child) NoSuchChild(name);
        return *child;
    }
    HWND ParentWindowOf(const wchar_t* parent) const;

protected:
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    [[noreturn]] void NoSuchChild(const std::wstring& name) const;

    std::vector<std::unique_ptr<Control>> children_;
    std::map<std::wstring, Control*> byName_;
};

RECT PixelRect(int left, int top, int width, int height, bool twips);

}  // namespace sim::win
