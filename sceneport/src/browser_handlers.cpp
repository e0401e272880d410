// Host side of the vrml.external.Browser natives: ID_BROWSER_MESSAGE by op,
// ID_BROWSER_SETBOOLEAN_MESSAGE and ID_SETFULLSCREEN_MESSAGE, on the browser's host thread.
#include "bridge_trace.h"
#include "browser_ops.h"
#include "host_handlers.h"
#include "host_thread.h"
#include "requests.h"

namespace sceneport {

namespace {

// What a string or boolean code calls on each side (null: the code has no such side).
struct CodeRow {
    int code;
    const ControlMember* get;
    const ControlMember* set;
};

// getString 4 reads the user-interface mode (DISPID 50) and answers its name.
constexpr CodeRow kStringCodes[] = {
    {1, &member::String17, nullptr},
    {2, &member::String18, nullptr},
    {3, &member::String21, nullptr},
    {4, &member::UiMode, &member::PutString3},
    {5, &member::GetString7, &member::PutString7},
    {9, nullptr, &member::SetString24},
    {15, &member::String68, &member::SetString67},
    {17, nullptr, &member::SetString53},
    {18, nullptr, &member::SetString56},
    {20, nullptr, &member::SetString43},
};

// Code 7 is a 16-bit property of which the low byte is the answer.
constexpr CodeRow kBooleanCodes[] = {
    {6, &member::GetBool10, &member::PutBool10},
    {7, &member::GetShort4, &member::PutShort4},
    {8, &member::GetBool6, &member::PutBool6},
    {11, nullptr, &member::Call15},
    {12, nullptr, &member::Call16},
    {13, nullptr, &member::Call33},
    {14, nullptr, &member::Call34},
    {16, &member::Bool63, &member::Call62},
    {21, &member::Bool36, nullptr},
};

// Null means either an unknown code or a known one without the wanted side: code 9 has only a
// setter, so reading it gives null just as code 99 does. Callers report both as an unknown
// operation.
template <std::size_t N>
const ControlMember* lookUp(const CodeRow (&table)[N], int code, bool get) {
    for (const CodeRow& row : table)
        if (row.code == code) return get ? row.get : row.set;
    return nullptr;
}

std::optional<std::u16string> readString(const VrmlControl& control, const ControlMember& m) {
    // The mode is recognised by the address of its member object, not by a code. A missing integer
    // is passed on as -1, and uiModeName decides what that gives.
    if (&m == &member::UiMode) return uiModeName(control.integer(m).value_or(-1));
    return control.text(m);
}

bool readBoolean(const VrmlControl& control, const ControlMember& m) {
    // Only the low byte counts for a 16-bit property: 0x0100 reads as false, 0x0101 as true. A
    // missing answer reads as false for both kinds.
    if (m.out == ValueType::I2) return (control.integer(m).value_or(0) & 0xFF) != 0;
    return control.boolean(m).value_or(false);
}

// Op 5 and 14: the node the control answers goes into the node table.
void makeNode(HostContext& host, MessageRecord& r, const ControlMember& m) {
    owners::ComPtr<IUnknown> node = host.control.node(m, {std::u16string_view(r.text)});
    if (!node) {
        r.failed = true;
        return;
    }
    // The table takes over the reference and returns the entry's id. That id and the browser id
    // are what the waiting native needs to build its Java node.
    r.target = host.objects.nodes.add(std::move(node), host.browserId);
    r.arg = host.browserId;
}

}  // namespace

// Takes the record named by the message, lets op choose the control call and writes the answer
// into the record's slots. Cases that end in break have a waiting native and reach finish below;
// those that return after dispose were posted without a waiter. A new waited op must therefore
// break, or its native sleeps until the host ends.
void onBrowserRequest(HostContext& host, WPARAM op, LPARAM messageId) {
    std::shared_ptr<MessageRecord> record = takeRecord(messageId);
    if (!record) return;
    MessageRecord& r = *record;
    const VrmlControl& control = host.control;
    const int code = static_cast<int>(op);
    switch (code) {
    case kAddNode: {
        // copied out: the call may pump messages and a handler may change the table
        owners::ComPtr<IUnknown> node;
        if (owners::ComPtr<IUnknown>* entry = host.objects.nodes.find(r.target)) node = *entry;
        if (node) control.call(member::AddNode, {node.get()});
        else r.failed = true;
        dispose(r);
        return;
    }
    case kCreateNode:
    case kGetNode:
        makeNode(host, r, code == kCreateNode ? member::CreateNode : member::GetNode);
        break;
    case kGetString:
        // A known code the control does not answer gives an empty string and is no failure; only a
        // failed lookup sets failed, which the native getString turns into null.
        if (const ControlMember* m = lookUp(kStringCodes, r.target, true)) {
            r.text = readString(control, *m).value_or(u"");
        } else {
            r.failed = true;
            bridgeTrace("Unknown operation = %d in Browser getString.", r.target);
            r.text = u"Unknown operation.";
        }
        break;
    case kGetUiMode:
        // 0 stands for no answer from the control; the native itself returns -1 when the request
        // was not served.
        r.target = control.integer(member::UiMode).value_or(0);
        break;
    case kLoadUrl:
        control.call(member::LoadUrl, {std::u16string_view(r.text), std::u16string_view(r.text2)});
        dispose(r);
        return;
    case kSetString:
        if (const ControlMember* m = lookUp(kStringCodes, r.target, false)) {
            control.call(*m, {std::u16string_view(r.text)});
        } else {
            r.failed = true;
            bridgeTrace("Unknown operation = %d in Browser setString.", r.target);
        }
        dispose(r);
        return;
    case kSave:
        control.call(member::Save, {std::u16string_view(r.text)});
        break;
    case kGetBoolean:
        // An unknown code needs no failed mark: 0 already reads as false in the native.
        if (const ControlMember* m = lookUp(kBooleanCodes, r.target, true)) {
            r.boolValue = readBoolean(control, *m);
        } else {
            r.boolValue = 0;
            bridgeTrace("Unknown operation = %d in Browser getBoolean.", r.target);
        }
        break;
    case kCurrentSpeed:
        r.floatValue = control.real(member::CurrentSpeed).value_or(0.0f);
        break;
    case kCurrentFrameRate:
        r.floatValue = control.real(member::CurrentFrameRate).value_or(0.0f);
        break;
    case kSetTimerInterval:
        // The interval comes in through arg and the control's answer goes back through target.
        r.target = control.integer(member::SetTimerInterval, {r.arg}).value_or(0);
        break;
    case kSaveWorld:
        // Same member as kSave, but here its boolean answer is kept.
        r.boolValue = control.boolean(member::Save, {std::u16string_view(r.text)}).value_or(false);
        break;
    case kSetNodeEventIn:
        r.boolValue = control
                          .boolean(member::SetNodeEventIn, {std::u16string_view(r.text), std::u16string_view(r.text2),
                                                            std::u16string_view(r.bstrValue)})
                          .value_or(false);
        break;
    case kGetNodeEventOut:
        r.bstrValue = control.text(member::GetNodeEventOut, {std::u16string_view(r.text), std::u16string_view(r.text2)})
                          .value_or(u"");
        break;
    case kForgetNode:
        host.objects.nodes.remove(r.target);  // releases the node
        dispose(r);
        return;
    default:
        // whoever waits for it wakes
        bridgeTrace("Unknown operation = %d in Browser.", code);
        failRequest(r);
        return;
    }
    dispose(r);
    // Comes last: once the waiter wakes it reads the slots, so they must be complete by now.
    finish(r);
}

// Code and value travel in the message itself, so there is no record to dispose and no waiter to
// wake.
void onBrowserSetBoolean(HostContext& host, WPARAM code, LPARAM value) {
    const ControlMember* m = lookUp(kBooleanCodes, static_cast<int>(code), false);
    if (!m) {
        bridgeTrace("Unknown operation = %d in Browser setBoolean.", static_cast<int>(code));
        return;
    }
    // A member without an argument is called the same way for true and false.
    if (m->in[0] == ValueType::None) host.control.call(*m);
    else host.control.call(*m, {value != 0});
}

void onSetFullscreen(HostContext& host, WPARAM ticket, LPARAM value) {
    // The control is called before the lock is taken, so the lock covers only the store. The
    // ticket is completed after the lock is dropped, and the native reads 1 as true.
    const bool result = host.control.boolean(member::Fullscreen, {value != 0}).value_or(false);
    {
        PollingLockScope state(stateLock());
        bridge().fullscreenResult = result;
    }
    completeTicket(ticket, result ? 1 : 0);
}

}  // namespace sceneport
