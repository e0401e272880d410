// Which form each control class shows. The library's list of classes
// (simulation/form_classes.cpp) maps every class to its form factory; a class
// without one yet shows a form with its title only.
#pragma once

#include "control_form.h"

#include <windows.h>

#include <memory>
#include <span>

namespace sim {

struct FormClass;
using FormFactory = std::unique_ptr<ControlForm> (*)(const FormClass&);

struct FormClass {
    const wchar_t* className;  // "Ramp"
    const wchar_t* titleName;  // the title label, "Label9"
    const wchar_t* title;      // its caption
    SIZE designTwips;          // size of the control surface
    FormFactory factory;       // nullptr: not built yet, the title-only form stands in
};

// The library's classes, in the order of its class list.
std::span<const FormClass> FormClasses();

namespace win {
// The form of `className` from `classes`: its factory's, or the title-only form; null for an unknown name.
std::unique_ptr<ControlForm> CreateForm(std::span<const FormClass> classes, const wchar_t* className);
std::unique_ptr<ControlForm> CreateTitleOnlyForm(const FormClass& cls);
}  // namespace win

}  // namespace sim
