// Labels, frames, check boxes and option buttons.
#pragma once

#include "form_control.h"

#include <windows.h>

#include <functional>
#include <string>

namespace sim::win {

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
    std::wstring Caption() const override { return text_; }
    void TakeStateFrom(Control& old) override;

protected:
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp) override;
    long AccessRole() const override { return ROLE_SYSTEM_STATICTEXT; }

private:
    std::wstring text_;
};

// A captioned group ("frame").
class FrameBox : public Container {
public:
    explicit FrameBox(std::wstring name) : Container(std::move(name)) {}
    bool Create(HWND parent, const RECT& px, const std::wstring& caption);
    HFONT font = nullptr;
    // A transparent child over the frame shows the frame's face, etched edge and caption included.
    void PaintBackgroundFor(HDC dc, const RECT& area, POINT destOrigin) override;

protected:
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp) override;
    long AccessRole() const override { return ROLE_SYSTEM_GROUPING; }

private:
    // The whole face in client coordinates of dc.
    void PaintFace(HDC dc);
    int CaptionGapEnd(int captionEnd, int lineHeight) const;
};

class CheckBox : public Control {
public:
    explicit CheckBox(std::wstring name) : Control(std::move(name)) {}
    bool Create(HWND parent, const RECT& px, const std::wstring& caption, bool pushStyle);
    int Value() const { return value_; }
    // Click follows every change of Value, by the user or by code.
    void SetValue(int value);
    std::function<void()> onClick;
    void TakeStateFrom(Control& old) override;

protected:
    void OnCommand(WORD code) override;

private:
    void ShowValue(int value);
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
    void TakeStateFrom(Control& old) override;

protected:
    void OnCommand(WORD code) override;

private:
    bool value_ = false;
};

}  // namespace sim::win
