/*
 * Labels and frames paint themselves from their own colours and caption, while check boxes and
 * option buttons are system BUTTON windows whose mark is set by message. A user's click arrives in
 * OnCommand and goes through the same SetValue that code calls, so both end in onClick.
 * TakeStateFrom copies the state of an earlier control of the same kind without raising onClick. A
 * label also tells its form when its text changes, because other widgets may take their accessible
 * name or value from it.
 */
#include "captioned_controls.h"

#include "control_support.h"
#include "fonts.h"
#include "form.h"
#include "gdi_owners.h"

#include <algorithm>
#include <string>

namespace sim::win {

// ---- Label ----

bool Label::Create(HWND parent, const RECT& px, const std::wstring& caption) {
    text_ = caption;
    return CreateOwn(parent, px, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, caption.c_str());
}

void Label::SetCaption(const std::wstring& text) {
    // An unchanged text costs no repaint and raises no accessibility event.
    if (text_ == text) return;
    text_ = text;
    Control::SetCaption(text);
    if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
    NotifyAccess(EVENT_OBJECT_NAMECHANGE);
    // The widgets it captions or whose value it echoes change with it.
    if (auto* form = FormOf(hwnd_)) form->CaptionChanged(*this);
}

void Label::TakeStateFrom(Control& old) {
    Control::TakeStateFrom(old);
    if (auto* before = dynamic_cast<Label*>(&old)) {
        back = before->back;
        fore = before->fore;
        SetCaption(before->text_);
    }
}

LRESULT Label::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        // The paint below covers the whole client area from a buffer, so erasing first would only
        // add flicker.
        case WM_ERASEBKGND: return 1;
        // The mouse goes through to the window underneath, so a label does not block clicks on
        // what it lies over.
        case WM_NCHITTEST: return HTTRANSPARENT;
        case WM_PAINT: {
            BufferedPaint paint(hwnd_);
            const HDC dc = paint.Dc();
            RECT r = paint.Client();
            COLORREF under = back.Resolve();
            if (transparent) {
                PaintParentBackground(dc);
                // The parent's plain colour stands for what was just painted, so that a legible
                // text colour can be chosen; without a container colour it is the button face.
                const auto* parent = dynamic_cast<Container*>(FromHwnd(GetParent(hwnd_)));
                under = parent && parent->back.IsSet() ? parent->back.Resolve() : GetSysColor(COLOR_BTNFACE);
            } else {
                Brush b(CreateSolidBrush(back.Resolve()));
                FillRect(dc, &r, b.get());
            }
            // BF_ADJUST shrinks r by the edge. A 100 by 20 label leaves 1,1 to 99,19, and the text
            // then gets one more pixel of room at the left and right.
            if (border) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
            Selection sf(dc, font ? font : DefaultFont());
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, LegibleOn(fore.Resolve(), under));
            UINT fmt = DT_WORDBREAK | DT_NOPREFIX;
            fmt |= align == Align::Centre ? DT_CENTER : align == Align::Right ? DT_RIGHT : DT_LEFT;
            std::wstring text = Caption();
            RECT tr = r;
            if (border) InflateRect(&tr, -1, 0);
            DrawTextW(dc, text.c_str(), -1, &tr, fmt);
            return 0;
        }
        default: break;
    }
    return Control::Handle(msg, wp, lp);
}

// ---- FrameBox ----

bool FrameBox::Create(HWND parent, const RECT& px, const std::wstring& caption) {
    return CreateOwn(parent, px, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT,
                     caption.c_str());
}

// An echo label placed on the caption line after the caption reads as part of it ("n="
// then the number): the edge must not run between them, or "2" reads "−2".
int FrameBox::CaptionGapEnd(int captionEnd, int lineHeight) const {
    int end = captionEnd;
    for (HWND child = GetWindow(hwnd_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child)) continue;
        RECT c{};
        GetWindowRect(child, &c);
        MapWindowPoints(HWND_DESKTOP, hwnd_, reinterpret_cast<POINT*>(&c), 2);
        // With captionEnd 42 and lineHeight 13, a child at left 45, top 0, bottom 12 moves the end
        // to 45. One that starts at 30, or lies below the line, is ignored. The rightmost match
        // wins.
        if (c.top < lineHeight && c.bottom > 0 && c.left >= captionEnd - 1) end = std::max<int>(end, c.left);
    }
    return end;
}

// Draws relative to the DC's origin, which lets WM_PAINT and PaintBackgroundFor share it. The
// caption must follow the edge, since it blanks a piece of it.
void FrameBox::PaintFace(HDC dc) {
    RECT r{};
    GetClientRect(hwnd_, &r);
    Brush b(CreateSolidBrush(back.IsSet() ? back.Resolve() : GetSysColor(COLOR_BTNFACE)));
    FillRect(dc, &r, b.get());
    Selection sf(dc, font ? font : DefaultFont());
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    RECT edge = r;
    // The edge runs through the middle of the caption line: a text height of 13 puts it at y = 6.
    edge.top += tm.tmHeight / 2;
    DrawEdge(dc, &edge, EDGE_ETCHED, BF_RECT);
    std::wstring text = Caption();
    if (!text.empty()) {
        SIZE sz{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &sz);
        // The text starts at 10, so two pixels stay clear on both sides: a caption 30 wide is
        // drawn from 10 to 40 in a gap from 8 to 42.
        RECT tr{8, 0, 8 + sz.cx + 4, tm.tmHeight};
        tr.right = CaptionGapEnd(tr.right, tm.tmHeight);
        FillRect(dc, &tr, b.get());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, LegibleOn(GetSysColor(COLOR_BTNTEXT), back.IsSet() ? back.Resolve() : GetSysColor(COLOR_BTNFACE)));
        TextOutW(dc, 10, 0, text.c_str(), static_cast<int>(text.size()));
    }
    PaintShapes(dc, r, POINT{0, 0});
}

void FrameBox::PaintBackgroundFor(HDC dc, const RECT& area, POINT destOrigin) {
    if (!hwnd_) return Container::PaintBackgroundFor(dc, area, destOrigin);
    const int saved = SaveDC(dc);
    // The clip is given in the caller's coordinates, so it has to be set before the origin moves.
    // With area.left 50 and destOrigin.x 0, the frame's column 50 then lands at 0. RestoreDC
    // undoes both.
    IntersectClipRect(dc, destOrigin.x, destOrigin.y, destOrigin.x + area.right - area.left,
                      destOrigin.y + area.bottom - area.top);
    OffsetViewportOrgEx(dc, destOrigin.x - area.left, destOrigin.y - area.top, nullptr);
    PaintFace(dc);
    RestoreDC(dc, saved);
}

LRESULT FrameBox::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_PAINT) {
        PaintScope ps(hwnd_);
        PaintFace(ps.dc());
        return 0;
    }
    return Container::Handle(msg, wp, lp);
}

// ---- CheckBox / OptionButton ----

bool CheckBox::Create(HWND parent, const RECT& px, const std::wstring& caption, bool pushStyle) {
    // BS_CHECKBOX does not toggle by itself; the mark changes when OnCommand calls SetValue, which
    // keeps value_ and the window in step.
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP | BS_CHECKBOX | BS_MULTILINE;
    if (pushStyle) style |= BS_PUSHLIKE;
    return CreateSystem(parent, L"BUTTON", px, style, 0, caption.c_str());
}

void CheckBox::SetValue(int value) {
    // Any nonzero value counts as 1, so setting 5 on a checked box is no change and raises no
    // Click.
    value = value ? 1 : 0;
    if (value == value_) return;
    // The value and mark are in place before onClick runs, so a handler reads the new value and
    // may set the same one again without recursion.
    ShowValue(value);
    if (onClick) onClick();
}

void CheckBox::ShowValue(int value) {
    value_ = value;
    // BM_SETCHECK sends no BN_CLICKED back, so this cannot loop through OnCommand.
    if (hwnd_) SendMessageW(hwnd_, BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
}

// The model already holds the value: no Click.
void CheckBox::TakeStateFrom(Control& old) {
    Control::TakeStateFrom(old);
    if (auto* before = dynamic_cast<CheckBox*>(&old)) ShowValue(before->value_);
}

void OptionButton::TakeStateFrom(Control& old) {
    Control::TakeStateFrom(old);
    if (auto* before = dynamic_cast<OptionButton*>(&old)) {
        // SetValue is bypassed because it would clear the siblings and raise Click.
        value_ = before->value_;
        if (hwnd_) SendMessageW(hwnd_, BM_SETCHECK, value_ ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

void CheckBox::OnCommand(WORD code) {
    if (code == BN_CLICKED) SetValue(value_ ? 0 : 1);
}

bool OptionButton::Create(HWND parent, const RECT& px, const std::wstring& caption) {
    return CreateSystem(parent, L"BUTTON", px, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP | BS_RADIOBUTTON,
                        0, caption.c_str());
}

void OptionButton::SetValue(bool value) {
    // Clearing raises no Click and leaves the siblings alone, which also ends the calls made by
    // the loop below.
    if (!value) {
        value_ = false;
        if (hwnd_) SendMessageW(hwnd_, BM_SETCHECK, BST_UNCHECKED, 0);
        return;
    }
    if (hwnd_) {
        // Only one option button of a container is set.
        for (HWND sib = GetWindow(GetParent(hwnd_), GW_CHILD); sib; sib = GetWindow(sib, GW_HWNDNEXT)) {
            if (sib == hwnd_) continue;
            if (auto* other = dynamic_cast<OptionButton*>(FromHwnd(sib))) other->SetValue(false);
        }
        SendMessageW(hwnd_, BM_SETCHECK, BST_CHECKED, 0);
    }
    // The siblings are already clear at this point, so onClick sees this button as the one that is
    // set.
    value_ = true;
    if (onClick) onClick();
}

void OptionButton::OnCommand(WORD code) {
    if (code == BN_CLICKED) SetValue(true);
}

}  // namespace sim::win
