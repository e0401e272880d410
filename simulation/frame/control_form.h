// The seam between the COM control object (registration, OLE control
// interfaces, property bags) and the form that a control shows (child
// windows, model, drawing). The COM side creates one form per control
// instance and forwards the lifecycle events to it.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "magnets_methods.h"

#include <cstdint>
#include <memory>

namespace sim {

// Reads values the container saved with the control.
class PropertyReader {
public:
    virtual ~PropertyReader() = default;
    // True and the value when the key is present and converts to a 32-bit integer.
    virtual bool ReadInt32(const wchar_t* key, std::int32_t& value) = 0;
};

// The container's side of the control's keyboard, answered by the COM side.
class KeyboardSite {
public:
    virtual ~KeyboardSite() = default;
    // Tab went past the first (forward false) or last stop of the control: true when
    // the container moved the focus on to its next control.
    virtual bool TabOut(bool forward) = 0;
    // The keyboard focus came into the control's windows (true) or left them.
    virtual void FocusInside(bool inside) = 0;
};

class ControlForm {
public:
    virtual ~ControlForm() = default;

    // Design size of the control surface in twips; the control's extent and the size
    // of its window in a container follow from it.
    virtual SIZE DesignSizeTwips() const = 0;

    // Creates the form's window as a WS_CHILD of parent covering rect; children keep
    // their design positions whatever the size. Returns the window or nullptr.
    // The parent is the control's own window; destroying it (the container deactivates
    // the control) destroys the form's window with it, and a later activation calls
    // Create again on the same form. Window() must then report nullptr or the new window.
    virtual HWND Create(HWND parent, const RECT& rect) = 0;
    virtual HWND Window() const = 0;

    // A new instance (no saved state) / a saved instance being loaded.
    virtual void InitProperties() {}
    virtual void ReadProperties(PropertyReader&) {}

    // The control became visible (each time, not only the first).
    virtual void Show() = 0;
    // The control is going away.
    virtual void Terminate() = 0;

    // The control's own automation methods (magnets_methods.h), or null: only
    // Magnets' default interface has any. The form that serves them returns itself.
    virtual MagnetsMethods* Magnets() { return nullptr; }

    // Keyboard: Tab inside the control, to the next (previous) stop of its focus order;
    // false at an end, the focus unchanged (the container takes it on).
    virtual bool TabInside(bool /*forward*/) { return false; }
    // Where the form reports Tab past its ends and the focus coming and going (the
    // COM side; null: nobody).
    virtual void SetKeyboardSite(KeyboardSite* /*site*/) {}
};

// Makes the form of the class with the given name ("Ramp", "Planetarium", ...).
// Classes whose simulation is not built yet get a form with their title and size only.
std::unique_ptr<ControlForm> CreateControlForm(const wchar_t* className);

}  // namespace sim
