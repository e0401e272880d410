// The operations of ID_BROWSER_MESSAGE (its wParam). From 101 on they carry the calls
// that reach the control from a Java thread, so the control is only ever called on its
// own thread; the messages are the library's own.
#pragma once

namespace sceneport {

enum BrowserOp : int {
    kAddNode = 1,
    kCreateNode = 5,
    kGetNode = 14,
    kGetString = 19,
    kGetUiMode = 20,
    kLoadUrl = 24,
    kSetString = 34,
    kSave = 38,
    // arrive with the same results as a call on the Java thread
    kGetBoolean = 101,        // target = code -> boolValue
    kCurrentSpeed = 102,      // -> floatValue
    kCurrentFrameRate = 103,  // -> floatValue
    kSetTimerInterval = 104,  // arg = interval -> target
    kSaveWorld = 105,         // text = file -> boolValue
    kSetNodeEventIn = 106,    // text = node, text2 = event-in, bstrValue = value -> boolValue
    kGetNodeEventOut = 107,   // text = node, text2 = event-out -> bstrValue
    // a node entry no Java object came to hold: removed again
    kForgetNode = 108,  // target = node id
};

}  // namespace sceneport
