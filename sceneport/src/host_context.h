// What the handlers of a host thread work on: the browser's control, its object tables,
// its browser id and the windows it keeps inside the canvas. One per host thread, touched
// only on that thread (the ready mark under stateLock).
#pragma once

#include <windows.h>

#include <owners/com.h>

#include <atomic>

#include "bridge_tables.h"
#include "control_surface.h"
#include "eai_observer.h"
#include "window_layer.h"

namespace sceneport {

// The control's objects a browser has handed to Java, by id.
struct BrowserObjects {
    ObjectTable<owners::ComPtr<IUnknown>> nodes, eventIns, eventOuts;
    ObjectTable<AdvisedObserver> observers;  // an observer leaves the control with its entry
    void clear() {
        nodes.clear();
        eventIns.clear();
        eventOuts.clear();
        observers.clear();
    }
};

struct HostContext {
    VrmlControl control;
    BrowserObjects objects;
    int browserId = 0;

    HWND canvas = nullptr;
    std::atomic<HWND> threadWindow{nullptr};
    std::atomic<HWND> controlWindow{nullptr};
    ui::ControlSite site;
    bool parked = false;
    bool visible = false;
    bool ready = false;       // under stateLock
    WPARAM endTicket = 0;     // the ticket of the request that ended the thread
};

}  // namespace sceneport
