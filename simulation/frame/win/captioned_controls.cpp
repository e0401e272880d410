#include "captioned_controls.h"

#include "control_support.h"
#include "fonts.h"
#include "gdi_owners.h"

#include <algorithm>
#include <string>

namespace sim::win {

// ---- Label ----

bool Label::Create(HWND parent, const RECT& px, const std::wstring& caption) {
    return CreateOwn(parent, px, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, caption.c_str());
}

void Label::SetCaption(const std::wstring& text) {
    if (Caption() == text) return;
    Control::SetCaption(text);
    InvalidateRect(hwnd_, nullptr, FALSE);
}

LRESULT Label::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_ERASEBKGND: return 1;
        case WM_NCHITTEST: return HTTRANSPARENT;
        case WM_PAINT: {
            BufferedPaint paint(hwnd_);
            const HDC dc = paint.Dc();
            RECT r = paint.Client();
            if (transparent) {
                PaintParentBackground(dc);
            } else {
                Brush b(CreateSolidBrush(back.Resolve()));
                FillRect(dc, &r, b.get());
            }
            if (border) DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
            Selection sf(dc, font ? font : DefaultFont());
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, fore.Resolve());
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

LRESULT FrameBox::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_PAINT) {
        PaintScope ps(hwnd_);
        RECT r{};
        GetClientRect(hwnd_, &r);
        Brush b(CreateSolidBrush(back.IsSet() ? back.Resolve() : GetSysColor(COLOR_BTNFACE)));
        FillRect(ps.dc(), &r, b.get());
        Selection sf(ps.dc(), font ? font : DefaultFont());
        TEXTMETRICW tm{};
        GetTextMetricsW(ps.dc(), &tm);
        RECT edge = r;
        edge.top += tm.tmHeight / 2;
        DrawEdge(ps.dc(), &edge, EDGE_ETCHED, BF_RECT);
        std::wstring text = Caption();
        if (!text.empty()) {
            SIZE sz{};
            GetTextExtentPoint32W(ps.dc(), text.c_str(), static_cast<int>(text.size()), &sz);
            RECT tr{8, 0, 8 + sz.cx + 4, tm.tmHeight};
            FillRect(ps.dc(), &tr, b.get());
            SetBkMode(ps.dc(), TRANSPARENT);
            SetTextColor(ps.dc(), GetSysColor(COLOR_BTNTEXT));
            TextOutW(ps.dc(), 10, 0, text.c_str(), static_cast<int>(text.size()));
        }
        PaintShapes(ps.dc(), ps.area(), POINT{0, 0});
        return 0;
    }
    return Container::Handle(msg, wp, lp);
}

// ---- CheckBox / OptionButton ----

bool CheckBox::Create(HWND parent, const RECT& px, const std::wstring& caption, bool pushStyle) {
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP | BS_CHECKBOX | BS_MULTILINE;
    if (pushStyle) style |= BS_PUSHLIKE;
    return CreateSystem(parent, L"BUTTON", px, style, 0, caption.c_str());
}

void CheckBox::SetValue(int value) {
    value = value ? 1 : 0;
    if (value == value_) return;
    value_ = value;
    if (hwnd_) SendMessageW(hwnd_, BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
    if (onClick) onClick();
}

void CheckBox::OnCommand(WORD code) {
    if (code == BN_CLICKED) SetValue(value_ ? 0 : 1);
}

bool OptionButton::Create(HWND parent, const RECT& px, const std::wstring& caption) {
    return CreateSystem(parent, L"BUTTON", px, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP | BS_RADIOBUTTON,
                        0, caption.c_str());
}

void OptionButton::SetValue(bool value) {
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
    value_ = true;
    if (onClick) onClick();
}

void OptionButton::OnCommand(WORD code) {
    if (code == BN_CLICKED) SetValue(true);
}

}  // namespace sim::win
