// Host side of the vrml.external.Node, EventIn and EventOut natives: ID_NODE_MESSAGE,
// ID_EVENTIN_MESSAGE and ID_EVENTOUT_MESSAGE by op, on the browser's host thread, served
// from the browser's object tables with the field-type tables of field_types.h.
#include <owners/com.h>

#include <string>
#include <utility>
#include <vector>

#include "bridge_trace.h"
#include "eai_interfaces.h"
#include "eai_observer.h"
#include "field_types.h"
#include "host_handlers.h"
#include "host_thread.h"

namespace sceneport {

namespace {

using namespace fields;
using owners::ComPtr;

// The record of a message, answered whichever way the handler leaves: a served record is
// disposable and a waited one is finished, so its native wakes on every path.
class Served {
public:
    // Taking the record by its id gives this object a share in it until the handler ends. An id
    // without a record leaves it empty, and the destructor then has nothing to answer.
    explicit Served(LPARAM messageId) : record_(takeRecord(messageId)) {}
    Served(const Served&) = delete;
    Served& operator=(const Served&) = delete;
    ~Served() {
        if (!record_) return;
        dispose(*record_);
        finish(*record_);
    }
    MessageRecord* operator->() const { return record_.get(); }
    MessageRecord& operator*() const { return *record_; }
    explicit operator bool() const { return static_cast<bool>(record_); }
    // Only marks the record. The waiting native is woken later by the destructor, so a handler can
    // mark a failure and still clean up before it returns.
    void fail() { record_->failed = true; }

private:
    std::shared_ptr<MessageRecord> record_;
};

// A table's interface, copied out before anything is called through it (a call that
// pumps messages may run another handler that changes the table).
template <typename I>
ComPtr<I> entry(ObjectTable<ComPtr<IUnknown>>& table, int id, REFIID iid) {
    // The table gives a pointer to its own slot, which may not outlast a change to the table, so
    // the query's separate reference is what callers keep. An unknown id and an object without the
    // interface both give null.
    ComPtr<IUnknown>* found = table.find(id);
    return found ? found->query<I>(iid) : ComPtr<I>();
}

// Takes event-ins and event-outs alike, since the cast only picks a slot in the method table. A
// call that fails without writing leaves UnknownType.
int fieldType(IDispatch* event) {
    int type = UnknownType;
    // method 7 of both kinds of event object
    static_cast<eai::IEventIn*>(event)->getType(&type);
    return type;
}

// Takes the length from the BSTR itself, so embedded zero characters survive, and null becomes
// empty text. The BSTR is copied, not freed: that stays with the caller.
std::u16string toText(BSTR b) {
    return b ? std::u16string(reinterpret_cast<const char16_t*>(b), SysStringLen(b)) : std::u16string();
}
// The first call measures and the second converts. Because the length is passed, no terminator is
// counted: one UTF-16 unit for é gives n = 2 bytes. Empty text gives n = 0 and an empty result.
std::string narrowForTrace(const std::u16string& text) {
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}
owners::UniqueBstr toBstr(const std::u16string& text) {
    return owners::makeBstr(std::wstring_view(reinterpret_cast<const wchar_t*>(text.data()), text.size()));
}

// ---------------------------------------------------------------------------
// ID_NODE_MESSAGE

void lookUpEvent(HostContext& host, Served& r, eai::INode* node, bool in) {
    owners::UniqueBstr name = toBstr(r->text);
    ComPtr<IDispatch> event;
    const HRESULT hr = in ? node->getEventIn(name.get(), event.put()) : node->getEventOut(name.get(), event.put());
    if (FAILED(hr) || !event) {
        bridgeTrace(in ? "INode:getEventIn(%s) failed \n" : "INode:getEventOut(%s) failed \n",
                    narrowForTrace(r->text).c_str());
        r.fail();
        return;
    }
    const int type = fieldType(event.get());
    auto& table = in ? host.objects.eventIns : host.objects.eventOuts;
    // Written before the test, so the native learns the type even when it is unknown. In that case
    // r->target still holds the node's id, and the event object is released on return.
    r->arg = type;
    // a field the Java side will not get an object for is not kept either
    if (!isKnown(type)) return;
    // The table gets a reference of its own, because the local one ends with this function. The
    // entry is filed under the browser's id.
    r->target = table.add(ComPtr<IUnknown>(event.get()), host.browserId);
}

}  // namespace

void onNodeRequest(HostContext& host, WPARAM op, LPARAM messageId) {
    // Declared first and so destroyed last: the interface pointers below are released before the
    // record is finished and the native wakes. The handlers for event-ins and event-outs keep the
    // same order.
    Served r(messageId);
    if (!r) return;
    auto node = entry<eai::INode>(host.objects.nodes, r->target, eai::kNode);
    if (!node) {
        r.fail();
        return;
    }
    switch (static_cast<NodeOp>(op)) {
    case NodeOp::GetEventIn: lookUpEvent(host, r, node.get(), true); break;
    case NodeOp::GetEventOut: lookUpEvent(host, r, node.get(), false); break;
    case NodeOp::GetType: {
        BSTR type = nullptr;
        if (SUCCEEDED(node->getType(&type))) r->text = toText(type);
        // The string belongs to the caller once getType returns it. SysFreeString accepts null, so
        // a failed call needs no branch of its own.
        SysFreeString(type);
        break;
    }
    case NodeOp::Finalize:
        // Dropping the local reference first means that removing the entry gives up the last one
        // held here.
        node.reset();
        host.objects.nodes.remove(r->target);
        break;
    default: r.fail(); break;
    }
}

// ---------------------------------------------------------------------------
// ID_EVENTIN_MESSAGE

namespace {

// The type picks the interface that is asked for, while the template argument only says how its
// methods are laid out. The caller must pair the two correctly, because the compiler cannot check
// it.
template <typename I>
ComPtr<I> typedIn(const ComPtr<IDispatch>& event, int type) {
    return event.query<I>(eai::eventInIid(type));
}

// Calls the planned method of the typed interface; false when the object does not give it
// or a node the call names is not in the table.
bool applySetter(HostContext& host, Served& r, InOp op, const SetterPlan& plan, const ComPtr<IDispatch>& event) {
    // The type whose interface the plan wants called, which also chooses between branches below.
    // It is used for the queries instead of the type the event reported.
    const int t = plan.iface;
    const bool whole = plan.call == SetCall::Whole;
    switch (op) {
    case InOp::Set1Float:
        if (t == MFFLOAT) {
            auto i = typedIn<eai::IEventInMFFloat>(event, t);
            // The comma drops the call's HRESULT, here and in the cases below. True therefore
            // means that the interface was there and the call was made, not that the control
            // accepted the value.
            return i && (i->set1Value(r->arg, r->floats[0]), true);
        }
        // A whole call replaces the field's single vector and needs no index. Otherwise r->arg is
        // the index of the element that the floats replace.
        if (whole) {
            auto i = typedIn<eai::IEventInSFVec>(event, t);
            return i && (i->setValue(r->floats.data()), true);
        } else {
            auto i = typedIn<eai::IEventInMFVec>(event, t);
            return i && (i->set1Value(r->arg, r->floats.data()), true);
        }
    case InOp::Set1Int: {
        auto i = typedIn<eai::IEventInMFInt32>(event, t);
        // With a single element, r->arg is the index and r->count carries the value itself.
        return i && (i->set1Value(r->arg, r->count), true);
    }
    case InOp::Set1Node: {
        // Here r->count is a node's table id. The node is looked up before the event's interface
        // is asked for, so a vanished node ends the operation without any call.
        auto node = entry<IDispatch>(host.objects.nodes, r->count, eai::kNode);
        if (!node) return false;
        if (whole) {
            auto i = typedIn<eai::IEventInSFNode>(event, t);
            return i && (i->setValue(node.get()), true);
        }
        auto i = typedIn<eai::IEventInMFNode>(event, t);
        return i && (i->set1Value(r->arg, node.get()), true);
    }
    case InOp::Set1String: {
        auto i = typedIn<eai::IEventInMFString>(event, t);
        owners::UniqueBstr value = toBstr(r->bstrValue);
        return i && (i->set1Value(r->arg, value.get()), true);
    }
    case InOp::SetBoolean: {
        auto i = typedIn<eai::IEventInSFBool>(event, t);
        return i && (i->setValue(r->boolValue ? VARIANT_TRUE : VARIANT_FALSE), true);
    }
    case InOp::SetFloat:
        if (t == SFFLOAT) {
            auto i = typedIn<eai::IEventInSFFloat>(event, t);
            return i && (i->setValue(r->floatValue), true);
        } else {
            auto i = typedIn<eai::IEventInMFFloat>(event, t);
            // A multiple-value field takes an array even for a lone float. With r->arg = 1 the
            // vector holds that float; with 0 it is empty and the field is set to no values.
            std::vector<float> one(static_cast<std::size_t>(r->arg), r->floatValue);  // 0 or 1 floats
            return i && (i->setValue(r->arg, one.data()), true);
        }
    case InOp::SetFloatArray:
        if (t == MFFLOAT) {
            auto i = typedIn<eai::IEventInMFFloat>(event, t);
            return i && (i->setValue(r->arg, r->floats.data()), true);
        } else {
            auto i = typedIn<eai::IEventInMFVec>(event, t);
            return i && (i->setValue(r->arg, r->floats.data()), true);
        }
    case InOp::SetImage: {
        auto i = typedIn<eai::IEventInSFImage>(event, t);
        return i && (i->setValue(r->width, r->height, r->components, r->arg, r->pixels.data()), true);
    }
    case InOp::SetInt: {
        auto i = typedIn<eai::IEventInMFInt32>(event, t);
        return i && (i->setValue(r->arg, r->ints.data()), true);
    }
    case InOp::SetNode: {
        // Holds the references while values holds bare pointers to the same nodes, so it must live
        // until setValue returns. All ids are resolved before the call: with two ids of which the
        // second is gone, the loop returns false and the field keeps its old value.
        std::vector<ComPtr<IDispatch>> nodes;
        for (int k = 0; k < r->arg; ++k) {
            nodes.push_back(entry<IDispatch>(host.objects.nodes, r->nodeIds[static_cast<std::size_t>(k)], eai::kNode));
            if (!nodes.back()) return false;  // one vanished node: nothing is set
        }
        std::vector<IDispatch*> values;
        for (auto& n : nodes) values.push_back(n.get());
        auto i = typedIn<eai::IEventInMFNode>(event, t);
        return i && (i->setValue(r->arg, values.data()), true);
    }
    case InOp::SetString: {
        // Owns the strings that values points to. When the vector grows, only the owners move and
        // the string memory stays put, so pointers collected earlier remain valid until the call.
        std::vector<owners::UniqueBstr> owned;
        std::vector<BSTR> values;
        for (int k = 0; k < r->arg; ++k) {
            owned.push_back(toBstr(r->strings[static_cast<std::size_t>(k)]));
            values.push_back(owned.back().get());
        }
        auto i = typedIn<eai::IEventInMFString>(event, t);
        return i && (i->setValue(r->arg, values.data()), true);
    }
    case InOp::SetTime: {
        auto i = typedIn<eai::IEventInSFTime>(event, t);
        return i && (i->setValue(r->timeValue), true);
    }
    // Finalize is dealt with before this function is called. Together with an op outside the
    // enumeration it ends at the false below, which the caller turns into a failure.
    case InOp::Finalize: break;
    }
    return false;
}

}  // namespace

void onEventInRequest(HostContext& host, WPARAM op, LPARAM messageId) {
    Served r(messageId);
    if (!r) return;
    auto event = entry<IDispatch>(host.objects.eventIns, r->target, IID_IDispatch);
    if (!event) {
        r.fail();
        return;
    }
    const InOp in = static_cast<InOp>(op);
    // Handled before the type is asked for, since letting an object go needs neither a type nor a
    // plan.
    if (in == InOp::Finalize) {
        event.reset();
        host.objects.eventIns.remove(r->target);
        return;
    }
    const int type = fieldType(event.get());
    // Decides from the operation and the field type together which call is allowed, so applySetter
    // only meets pairs that have a plan.
    const SetterPlan plan = setterPlan(in, type);
    if (plan.call == SetCall::Illegal) {
        // An operation may have no report text. The request then fails without a trace line.
        if (const char* report = illegalSetReport(in)) bridgeTrace(report, type);
        r.fail();
        return;
    }
    // Must come before applySetter, which indexes the record's arrays by r->arg and passes their
    // bare pointers on. A count larger than the array would read past its end.
    if (!holdsValue(in, plan, *r)) {
        bridgeTrace("Illegal call to EventIn operation %d, EventIn = %d: the count does not match the values given",
                    static_cast<int>(op), type);
        r.fail();
        return;
    }
    if (!applySetter(host, r, in, plan, event)) r.fail();
}

// ---------------------------------------------------------------------------
// ID_EVENTOUT_MESSAGE

namespace {

template <typename I>
ComPtr<I> typedOut(const ComPtr<IDispatch>& event, int type) {
    return event.query<I>(eai::eventOutIid(type));
}

// The observer is entered in the table before it is advised, so its lifetime is already tied to
// the entry when the control first learns of it.
void advise(HostContext& host, Served& r, const ComPtr<IDispatch>& event) {
    jobject javaObject;
    {
        // the native's global reference becomes the observer's
        PollingLockScope state(stateLock());
        // The exchange leaves null in the record, so the global reference has just one owner from
        // here on, and the observer releases it even when the advise fails.
        javaObject = static_cast<jobject>(std::exchange(r->javaObject, nullptr));
    }
    // If the query gives nothing, the observer is made with a null event-out. Its advise then
    // returns E_UNEXPECTED, which leads into the failure path below.
    auto observer = EventOutObserver::make(event.query<eai::IEventOut>(IID_IDispatch), javaObject);
    const int id = host.objects.observers.add(AdvisedObserver(observer), host.browserId);
    if (FAILED(observer->advise())) {
        // Takes the sink back first, so the remove that follows from the entry's destructor finds
        // nothing to do. The local pointer keeps the observer alive through both steps.
        observer->remove();
        host.objects.observers.remove(id);
        r.fail();
    }
}

// The getters write what the call gave, or 0 when it gave nothing.
void get(Served& r, OutOp op, GetCall call, int type, const ComPtr<IDispatch>& event) {
    switch (op) {
    case OutOp::Get1Float: {
        float value = 0;
        if (call == GetCall::Value) {
            if (auto i = typedOut<eai::IEventOutSF<float>>(event, type)) i->getValue(&value);
        } else if (auto i = typedOut<eai::IEventOutMF<float>>(event, type)) {
            i->get1Value(r->arg, &value);
        }
        r->floatValue = value;
        break;
    }
    case OutOp::Get1Int: {
        int value = 0;
        if (call == GetCall::ImagePart) {
            if (auto i = typedOut<eai::IEventOutSFImage>(event, type)) {
                int other = 0;
                // r->arg chooses one of the image's numbers. For 3 the result is height times
                // width, so an image 4 wide and 3 high gives 12. Any other index leaves 0.
                switch (r->arg) {
                case 0: i->getWidth(&value); break;
                case 1: i->getHeight(&value); break;
                case 2: i->getNumComponents(&value); break;
                case 3:
                    i->getHeight(&value);
                    i->getWidth(&other);
                    value *= other;
                    break;
                default: break;
                }
            }
        } else if (call == GetCall::Value) {
            if (auto i = typedOut<eai::IEventOutSF<int>>(event, type)) i->getValue(&value);
        } else if (auto i = typedOut<eai::IEventOutMF<int>>(event, type)) {
            i->get1Value(r->arg, &value);
        }
        // The answer replaces the event-out's table id in the record. The object was looked up
        // earlier, so the id is no longer needed.
        r->target = value;
        break;
    }
    case OutOp::Get1String: {
        BSTR value = nullptr;
        if (call == GetCall::Value) {
            if (auto i = typedOut<eai::IEventOutSF<BSTR>>(event, type)) i->getValue(&value);
        } else if (auto i = typedOut<eai::IEventOutMF<BSTR>>(event, type)) {
            i->get1Value(r->arg, &value);
        }
        // The text is copied into the record before the BSTR is freed. A null value becomes empty
        // text.
        r->bstrValue = toText(value);
        SysFreeString(value);
        break;
    }
    case OutOp::GetBoolean: {
        VARIANT_BOOL value = VARIANT_FALSE;
        if (auto i = typedOut<eai::IEventOutSF<VARIANT_BOOL>>(event, type)) i->getValue(&value);
        // VARIANT_TRUE is -1, so any value other than zero is turned into 1 for the Java side.
        r->boolValue = value ? 1 : 0;
        break;
    }
    case OutOp::GetFloat: {
        // the buffer holds the whole value, however long the Java array is
        std::vector<float> values;
        if (call == GetCall::Value) {
            // getValue receives a bare pointer and no length, so the buffer must be sized
            // beforehand. One value can take more than one float, hence valueLength with a size of
            // 1.
            values.resize(valueLength(call, type, 1));
            if (auto i = typedOut<eai::IEventOutSF<float>>(event, type)) i->getValue(values.data());
        } else if (auto i = typedOut<eai::IEventOutMF<float>>(event, type)) {
            int size = 0;
            // The size is asked for first and valueLength turns it into a buffer length. If
            // getSize writes nothing, size stays 0.
            i->getSize(&size);
            values.resize(valueLength(call, type, size));
            i->getValue(values.data());
        }
        r->floats = std::move(values);
        break;
    }
    case OutOp::GetInt: {
        std::vector<std::int32_t> values;
        if (auto i = typedOut<eai::IEventOutMF<int>>(event, type)) {
            int size = 0;
            i->getSize(&size);
            values.resize(valueLength(call, type, size));
            // Both types are 32 bits wide on Windows, so the control writes straight into the
            // vector's storage.
            i->getValue(reinterpret_cast<int*>(values.data()));
        }
        r->ints = std::move(values);
        break;
    }
    case OutOp::GetSize: {
        int size = 0;
        // method 11 of every multiple-value type
        if (auto i = typedOut<eai::IEventOutMF<float>>(event, type)) i->getSize(&size);
        r->target = size;
        break;
    }
    case OutOp::Advise:
    case OutOp::Finalize: break;
    }
}

}  // namespace

void onEventOutRequest(HostContext& host, WPARAM op, LPARAM messageId) {
    Served r(messageId);
    if (!r) return;
    auto event = entry<IDispatch>(host.objects.eventOuts, r->target, IID_IDispatch);
    if (!event) {
        r.fail();
        return;
    }
    const OutOp out = static_cast<OutOp>(op);
    // Advise and Finalize work on any event-out, so they leave before the type is asked for and a
    // getter is planned.
    if (out == OutOp::Advise) return advise(host, r, event);
    if (out == OutOp::Finalize) {
        // Only the table's hold on the event-out ends here. An observer advised on it has its own
        // reference and its own table entry, so its callbacks go on until that entry is removed.
        event.reset();
        host.objects.eventOuts.remove(r->target);
        return;
    }
    const int type = fieldType(event.get());
    // The plan rejects a getter that does not suit the field type before get runs, so the choice
    // of interface there rests on a legal pair.
    const GetCall call = getterPlan(out, type);
    if (call == GetCall::Illegal) {
        if (const char* report = illegalGetReport(out)) bridgeTrace(report, type);
        r.fail();
        return;
    }
    get(r, out, call, type, event);
}

}  // namespace sceneport
