// What assistive technology learns about the form runtime's own widgets: one
// IAccessible for every window of ours (answered through WM_GETOBJECT), driven
// by what each control describes of itself and of its windowless items.
// System buttons (check boxes, option buttons) keep the system's own answers.
#pragma once

#include <windows.h>
#include <oleacc.h>

#include <string>

namespace sim::win {

class Control;

// The facts of the control (child 0) or of one of its windowless items (1..n).
struct AccessFacts {
    std::wstring name, value, description, action;
    long role = ROLE_SYSTEM_CLIENT;
    long state = 0;
    RECT area{};  // client coordinates of the control's window
};

// How a form's table describes a widget: a fixed name, or the caption of another
// child of the form (the label or frame that captions it); the label that echoes
// its value; a description; a role. Empty fields keep what the widget's kind gives.
struct Accessibility {
    const wchar_t* name = nullptr;
    const wchar_t* nameFrom = nullptr;
    const wchar_t* valueFrom = nullptr;
    const wchar_t* description = nullptr;
    long role = 0;
};

// One row of a form's table: the child and how it is described.
struct AccessRow {
    const wchar_t* widget;
    Accessibility access;
};

// A draggable object's place as its accessible value tells it ("x = 120, y = 200",
// canvas pixels, rounded).
std::wstring PositionText(double x, double y);

// The answer to WM_GETOBJECT for a window of ours (OBJID_CLIENT; 0 for anything else).
LRESULT AccessibleObjectFor(HWND hwnd, WPARAM wp, LPARAM lp);

// Raises a win event for a window of ours (child 0) or one of its items (1..n).
void NotifyAccess(HWND hwnd, DWORD event, long child = CHILDID_SELF);

}  // namespace sim::win
