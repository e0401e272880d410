// The control's node, event-in and event-out objects: the vtables of
// vrml_standin/eai.h over the nodes of a World.
#include <malloc.h>

#include <algorithm>
#include <set>

#include "standin.h"

namespace vrmlstandin {

namespace {

using vrmlscene::FieldDecl;
using vrmlscene::FieldType;
using vrmlscene::NodePtr;
using vrmlscene::Value;

// Guards nodeObjects, declared further down. NodeObject's constructor and destructor and nodeOf
// take it, and none of them takes a world's lock while holding it.
std::mutex nodeObjectsMu;

// The bytes of the heap block `p` starts, or -1 when it starts none (a buffer on the stack,
// a pointer into a block): such a buffer cannot be sized and is not checked.
long long heapBlockBytes(const void* p) {
    if (!p) return -1;
    // Both the C runtime's heap and the process heap are tried, since a caller may have allocated
    // from either. HeapValidate has to come before HeapSize, because HeapSize is only defined for
    // a pointer that starts a block of that heap.
    for (HANDLE heap : {reinterpret_cast<HANDLE>(_get_heap_handle()), GetProcessHeap()}) {
        if (heap && HeapValidate(heap, 0, p)) {
            const SIZE_T n = HeapSize(heap, 0, p);
            if (n != static_cast<SIZE_T>(-1)) return static_cast<long long>(n);
        }
    }
    return -1;
}
// Lets nodeOf tell this program's node objects from foreign ones that answer the same interface
// id. Entries are stored as INode pointers, so lookups must use that same pointer type to compare
// equal addresses.
std::set<const void*> nodeObjects;  // INode pointers of the live node objects

// IUnknown with a reference count, IDispatch answering nothing, and the world.
template <typename Iface>
class EaiObject : public Iface {
public:
    // `iid` is the one interface the object answers besides IUnknown and IDispatch; IID_NULL means
    // it has none. The two counters go up here and down in the destructor, so they follow the
    // number of live objects.
    EaiObject(std::shared_ptr<World> world, NodePtr node, IID iid, const char* kind)
        : world_(std::move(world)), node_(std::move(node)), iid_(iid), kind_(kind) {
        ++state().eaiObjects;
        ++state().objects;
    }
    // Virtual because Release deletes through this base class, and derived destructors have
    // clean-up of their own: EventOut drops its advises and NodeObject leaves nodeObjects.
    virtual ~EaiObject() {
        --state().eaiObjects;
        --state().objects;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // The test against IID_NULL keeps an object without a typed interface from answering a
        // request for IID_NULL itself.
        if (riid == IID_IUnknown || riid == IID_IDispatch || (riid == iid_ && iid_ != IID_NULL)) {
            *out = static_cast<Iface*>(this);
            this->AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
    ULONG STDMETHODCALLTYPE Release() override {
        // The new count is kept in a local because refs_ is gone once the object has deleted
        // itself.
        long left = --refs_;
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (count) *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info) *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return DISP_E_MEMBERNOTFOUND;
    }

protected:
    // Passes the world a name such as "Node.getType", joined from kind_ and the method. The event
    // and node methods do this before they check their arguments, so refused calls reach the world
    // too.
    void call(const char* method, const std::wstring& args = L"") {
        world_->call(widen(std::string(kind_) + "." + method), args);
    }
    // A buffer the caller hands in must hold the `count` elements the call reads (or
    // writes); a shorter one is a recorded over-read (over-write) and the call fails
    // without touching it.
    template <typename T>
    bool holds(const char* method, const T* buffer, long long count, bool write) {
        const long long bytes = heapBlockBytes(buffer);
        // `count` is in elements of T, not bytes: three floats need 12 bytes, so an 8-byte heap
        // block is refused and a 16-byte one passes.
        const long long need = count * static_cast<long long>(sizeof(T));
        // An unknown size passes. That includes a null pointer, for which heapBlockBytes gives -1,
        // so callers have to test for null themselves before they touch the buffer.
        if (bytes < 0 || need <= bytes) return true;
        violation(L"control " + std::to_wstring(world_->number) + L": " + widen(std::string(kind_) + "." + method) +
                  (write ? L" over-write: " : L" over-read: ") + std::to_wstring(need) + L" bytes, the buffer holds " +
                  std::to_wstring(bytes));
        return false;
    }

    // Shared ownership: an event or node object that a caller still holds keeps its world and its
    // node alive.
    std::shared_ptr<World> world_;
    NodePtr node_;

private:
    // Starts at one, so a newly created object already carries the reference its creator hands to
    // the caller, with no AddRef needed.
    std::atomic<long> refs_{1};
    IID iid_;
    const char* kind_;
};

// The table is indexed by the field type's number. A zero entry, or a type outside 1 to 19, means
// no typed interface, and the object then answers only IUnknown and IDispatch.
IID typedIid(const unsigned long (&table)[20], FieldType t) {
    int i = static_cast<int>(t);
    return i > 0 && i < 20 && table[i] ? eai::iid(table[i]) : IID_NULL;
}

// --- event objects ------------------------------------------------------------------------

// What event-ins and event-outs share: the field they carry and its reported type.
template <typename Iface>
class EventObject : public EaiObject<Iface> {
public:
    // `in` picks both the interface table and the name used in call records, so it has to agree
    // with the derived class: newEventIn passes true, newEventOut false. The declaration is copied
    // into decl_, so the object does not depend on the original staying in place.
    EventObject(std::shared_ptr<World> w, NodePtr n, const FieldDecl& d, std::string name, bool in)
        : EaiObject<Iface>(std::move(w), std::move(n), typedIid(in ? eai::kEventInFirst : eai::kEventOutFirst, d.type),
                           in ? "EventIn" : "EventOut"),
          decl_(d), name_(std::move(name)) {}

    HRESULT STDMETHODCALLTYPE getType(int* type) override {
        this->call("getType");
        if (!type) return E_POINTER;
        auto& s = state();
        std::lock_guard g(s.mu);
        // The key is the node's DEF name and the event name as the caller asked for it, for
        // example "Box.size", not the storage name. An override changes only the number reported
        // here; reads, writes and the interface id still follow decl_.type.
        auto it = s.typeOverrides.find(this->node_->def + "." + name_);
        *type = it != s.typeOverrides.end() ? it->second : static_cast<int>(decl_.type);
        return S_OK;
    }

protected:
    FieldType type() const { return decl_.type; }
    // Returns a copy taken under the world's lock, so callers can work on it after the lock is
    // released. A field with nothing stored yet reads as the zero value of its type.
    Value current() {
        std::lock_guard g(this->world_->mu);
        auto it = this->node_->values.find(decl_.storage);
        return it != this->node_->values.end() ? it->second : Value::zero(decl_.type);
    }
    void set(Value v) {
        // The setters fill in only the data vectors; the type is stamped here, so a stored value
        // carries the declared type.
        v.type = decl_.type;
        // world_->mu is not held at this point; current() has released it before any setter gets
        // here.
        this->world_->setValue(this->node_, decl_.storage, std::move(v));
    }

    FieldDecl decl_;
    std::string name_;
};

// Event-ins: 7 type, 8 time stamp, 9 and 10 by type.
template <typename Iface>
class EventIn : public EventObject<Iface> {
public:
    using EventObject<Iface>::EventObject;
    // The time goes into the call record only; no field or world time changes.
    HRESULT STDMETHODCALLTYPE setTimeStamp(double t) override {
        this->call("setTimeStamp", std::to_wstring(t));
        return S_OK;
    }

protected:
    // Replaces one element (index < size) or appends one (index == size).
    template <typename T>
    HRESULT setOne(std::vector<T> Value::*member, int index, const T* element, int width) {
        Value v = this->current();
        auto& data = v.*member;
        // `index` counts elements and `width` the numbers in each. With width 3 and 6 numbers
        // stored, index 1 replaces numbers 3 to 5, index 2 starts at 6 and appends, and index 3
        // starts at 9 and is refused.
        std::size_t at = static_cast<std::size_t>(index) * static_cast<std::size_t>(width);
        // A negative index turns into a huge unsigned offset above, so the sign is tested before
        // the offset is used.
        if (index < 0 || at > data.size()) return E_INVALIDARG;
        if (at == data.size()) data.resize(at + static_cast<std::size_t>(width));
        // `data` refers into the local copy `v`, so the field itself stays as it was until set()
        // stores the whole value.
        std::copy(element, element + width, data.begin() + static_cast<std::ptrdiff_t>(at));
        this->set(std::move(v));
        return S_OK;
    }
};

// Adds no setter of its own: newEventIn falls back to it for types without a typed event-in
// interface, leaving getType and setTimeStamp.
class EventInPlain final : public EventIn<eai::IEventIn> {
    using EventIn::EventIn;
};

class EventInSFBool final : public EventIn<eai::IEventInSFBool> {
public:
    using EventIn::EventIn;
    HRESULT STDMETHODCALLTYPE setValue(VARIANT_BOOL b) override {
        call("setValue", b ? L"TRUE" : L"FALSE");
        Value v;
        // VARIANT_TRUE is -1, so any non-zero input is stored as 1.
        v.ints = {b ? 1 : 0};
        set(std::move(v));
        return S_OK;
    }
};

class EventInSFImage final : public EventIn<eai::IEventInSFImage> {
public:
    using EventIn::EventIn;
    HRESULT STDMETHODCALLTYPE setValue(int width, int height, int components, int count, BYTE* pixels) override {
        call("setValue", std::to_wstring(width) + L" " + std::to_wstring(height) + L" " + std::to_wstring(components) +
                             L" " + std::to_wstring(count));
        // Widened before multiplying, because 65536 by 65536 pixels would already overflow an int.
        long long bytes = static_cast<long long>(width) * height * components;
        // `count` may be larger than the image needs, and the surplus is ignored. A null buffer is
        // accepted only when the image has no bytes to read.
        if (width < 0 || height < 0 || components < 0 || components > 4 || count < bytes || (bytes && !pixels)) {
            return E_INVALIDARG;
        }
        if (!holds("setValue", pixels, bytes, false)) return E_INVALIDARG;
        Value v;
        // The stored layout is width, height and components, followed by one packed integer for
        // each pixel. EventOutSFImage depends on the first three positions.
        v.ints = {width, height, components};
        for (long long p = 0; p < static_cast<long long>(width) * height; ++p) {
            int32_t pixel = 0;
            // The first component ends up in the highest used byte: bytes 0x10, 0x20, 0x30 become
            // 0x102030. With zero components the pixel stays 0.
            for (int c = 0; c < components; ++c) pixel = (pixel << 8) | pixels[p * components + c];
            v.ints.push_back(pixel);
        }
        set(std::move(v));
        return S_OK;
    }
};

// A single number: SFTIME (double), SFFLOAT (float).
template <typename Iface, typename T, std::vector<T> Value::*Member>
class EventInSFNumber final : public EventIn<Iface> {
public:
    using EventIn<Iface>::EventIn;
    // Member selects which vector of Value receives the number, which lets one class serve both
    // times and floats.
    HRESULT STDMETHODCALLTYPE setValue(T value) override {
        this->call("setValue", std::to_wstring(value));
        Value v;
        (v.*Member).push_back(value);
        this->set(std::move(v));
        return S_OK;
    }
};
using EventInSFTime = EventInSFNumber<eai::IEventInSFTime, double, &Value::times>;
using EventInSFFloat = EventInSFNumber<eai::IEventInSFFloat, float, &Value::floats>;

class EventInSFVec final : public EventIn<eai::IEventInSFVec> {
public:
    using EventIn::EventIn;
    HRESULT STDMETHODCALLTYPE setValue(float* values) override {
        call("setValue");
        if (!values) return E_POINTER;
        // The caller passes no count, so the length comes from the field type: an SFVec3f reads
        // three floats, an SFRotation four.
        if (!holds("setValue", values, vrmlscene::components(type()), false)) return E_INVALIDARG;
        Value v;
        v.floats.assign(values, values + vrmlscene::components(type()));
        set(std::move(v));
        return S_OK;
    }
};

template <typename Iface, typename T, std::vector<T> Value::*Member>
class EventInMFNumbers final : public EventIn<Iface> {
public:
    using EventIn<Iface>::EventIn;
    HRESULT STDMETHODCALLTYPE setValue(int count, T* values) override {
        this->call("setValue", std::to_wstring(count));
        // At least one, so that a type without components still copies one number for each
        // element.
        int width = std::max(1, vrmlscene::components(this->type()));
        if (count < 0 || (count && !values)) return E_INVALIDARG;
        // `count` is in elements: 4 elements of width 3 mean 12 floats, or 48 bytes, to be read.
        if (!this->holds("setValue", values, static_cast<long long>(count) * width, false)) return E_INVALIDARG;
        Value v;
        (v.*Member).assign(values, values + static_cast<std::ptrdiff_t>(count) * width);
        this->set(std::move(v));
        return S_OK;
    }
    using Element = std::conditional_t<std::is_same_v<Iface, eai::IEventInMFVec>, float*, T>;
    HRESULT STDMETHODCALLTYPE set1Value(int index, Element value) override {
        this->call("set1Value", std::to_wstring(index));
        // For the vector interface Element is a pointer to one element's floats, which needs the
        // null and size checks; for the others it is the number itself, passed on as an array of
        // one.
        if constexpr (std::is_pointer_v<Element>) {
            if (!value) return E_POINTER;
            if (!this->holds("set1Value", value, vrmlscene::components(this->type()), false)) return E_INVALIDARG;
            return this->setOne(Member, index, value, vrmlscene::components(this->type()));
        } else {
            return this->setOne(Member, index, &value, 1);
        }
    }
};
using EventInMFFloat = EventInMFNumbers<eai::IEventInMFFloat, float, &Value::floats>;
using EventInMFInt32 = EventInMFNumbers<eai::IEventInMFInt32, int32_t, &Value::ints>;
using EventInMFVec = EventInMFNumbers<eai::IEventInMFVec, float, &Value::floats>;

class EventInSFNode final : public EventIn<eai::IEventInSFNode> {
public:
    using EventIn::EventIn;
    HRESULT STDMETHODCALLTYPE setValue(IDispatch* node) override {
        call("setValue", node ? L"node" : L"NULL");
        NodePtr n = nodeOf(node);
        // Null is a valid SFNode value and empties the field, but a non-null object that nodeOf
        // does not recognise is refused rather than stored as null.
        if (node && !n) return E_INVALIDARG;
        Value v;
        if (n) v.nodes = {n};
        set(std::move(v));
        return S_OK;
    }
};

class EventInMFNode final : public EventIn<eai::IEventInMFNode> {
public:
    using EventIn::EventIn;
    HRESULT STDMETHODCALLTYPE setValue(int count, IDispatch** nodes) override {
        call("setValue", std::to_wstring(count));
        if (count < 0 || (count && !nodes)) return E_INVALIDARG;
        // Measures the array of pointers, not the objects they point to.
        if (!holds("setValue", nodes, count, false)) return E_INVALIDARG;
        Value v;
        for (int i = 0; i < count; ++i) {
            NodePtr n = nodeOf(nodes[i]);
            // A null entry is refused here, unlike in SFNode. Nodes gathered so far sit in the
            // local value, so a failure part way leaves the field unchanged.
            if (!n) return E_INVALIDARG;
            v.nodes.push_back(n);
        }
        set(std::move(v));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE set1Value(int index, IDispatch* node) override {
        call("set1Value", std::to_wstring(index));
        NodePtr n = nodeOf(node);
        if (!n) return E_INVALIDARG;
        // A NodePtr is one element of width 1, so an index equal to the current size appends the
        // node.
        return setOne(&Value::nodes, index, &n, 1);
    }
};

class EventInMFString final : public EventIn<eai::IEventInMFString> {
public:
    using EventIn::EventIn;
    HRESULT STDMETHODCALLTYPE setValue(int count, BSTR* values) override {
        call("setValue", std::to_wstring(count));
        if (count < 0 || (count && !values)) return E_INVALIDARG;
        // Covers the array of BSTR pointers only; the strings themselves are converted one by one
        // below.
        if (!holds("setValue", values, count, false)) return E_INVALIDARG;
        Value v;
        for (int i = 0; i < count; ++i) v.strings.push_back(narrow(values[i]));
        set(std::move(v));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE set1Value(int index, BSTR value) override {
        call("set1Value", std::to_wstring(index));
        std::string s = narrow(value);
        return setOne(&Value::strings, index, &s, 1);
    }
};

// --- event-outs ------------------------------------------------------------------------------

template <typename Iface>
class EventOut : public EventObject<Iface> {
public:
    using EventObject<Iface>::EventObject;
    // Advises are matched by this object's address, so they must not outlast it: a later object
    // could be created at the same address. world_ is still valid here because base members are
    // destroyed after this body.
    ~EventOut() override {
        std::lock_guard g(this->world_->mu);
        std::erase_if(this->world_->advises, [&](const Advise& a) { return a.eventOut == static_cast<IDispatch*>(this); });
    }
    HRESULT STDMETHODCALLTYPE advise(IUnknown* observer, IDispatch* userData) override {
        this->call("advise", userData ? L"user data" : L"no user data");
        if (!observer) return E_POINTER;
        owners::ComPtr<IUnknown> sink;
        // The observer interface is what gets stored, not the IUnknown passed in; an object
        // without it cannot be advised.
        if (FAILED(observer->QueryInterface(eai::kObserver, sink.putVoid()))) return E_NOINTERFACE;
        std::lock_guard g(this->world_->mu);
        // The entry names the node and storage field as well as the event-out, so it says which
        // value it concerns. Advising the same observer twice makes two entries.
        this->world_->advises.push_back(
            {static_cast<IDispatch*>(this), sink, owners::ComPtr<IDispatch>(userData), this->node_, this->decl_.storage});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE unAdvise(IUnknown* observer) override {
        this->call("unAdvise");
        owners::ComPtr<IUnknown> sink;
        // Asks for the same interface as advise(), because the caller's IUnknown pointer may
        // differ from the stored observer pointer even for the same object.
        if (!observer || FAILED(observer->QueryInterface(eai::kObserver, sink.putVoid()))) return E_INVALIDARG;
        std::vector<Advise> gone;  // released outside the lock
        // Must stay below `sink` and `gone`: locals are destroyed in reverse order, so the lock is
        // released first and the observer references after it. Releasing them can run the
        // observer's own code.
        std::lock_guard g(this->world_->mu);
        auto& list = this->world_->advises;
        for (auto it = list.begin(); it != list.end(); ++it) {
            // Both the event-out and the observer have to match, so unAdvise must be called on the
            // same event-out object that advise was called on.
            if (it->eventOut == static_cast<IDispatch*>(this) && it->observer.get() == sink.get()) {
                gone.push_back(std::move(*it));
                // Erasing invalidates the iterator, so the loop ends here. One call removes one
                // entry; an observer advised twice needs two calls.
                list.erase(it);
                return S_OK;
            }
        }
        return E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE getTimeStamp(double* t) override {
        this->call("getTimeStamp");
        if (!t) return E_POINTER;
        std::lock_guard g(this->world_->mu);
        *t = this->world_->timeStamp;
        return S_OK;
    }
};

// Numbers of T one element of the value takes (a vector type's floats).
template <typename T>
long long elementWidth(vrmlscene::FieldType type) {
    // For T = float an SFVec3f gives 3 and an SFFloat 1. Any other T gives 1, whatever the field
    // type.
    return std::is_same_v<T, float> ? std::max(1, vrmlscene::components(type)) : 1;
}

// One element written out: numbers as they are, strings as new BSTRs, nodes as new node objects.
template <typename T>
void put(const Value& v, std::size_t i, T* out, const std::shared_ptr<World>& world) {
    // No range check is made here: `i` must be below v.size() and `out` must have room for one
    // element. Element 2 of an MFVec3f is copied from floats 6 to 8.
    if constexpr (std::is_same_v<T, float>) {
        int width = std::max(1, vrmlscene::components(v.type));
        std::copy_n(v.floats.begin() + static_cast<std::ptrdiff_t>(i) * width, width, out);
    } else if constexpr (std::is_same_v<T, int>) {
        *out = v.ints[i];
    } else if constexpr (std::is_same_v<T, BSTR>) {
        *out = SysAllocString(widen(v.strings[i]).c_str());
    } else if constexpr (std::is_same_v<T, IDispatch*>) {
        *out = newNodeObject(world, v.nodes[i]);
    } else if constexpr (std::is_same_v<T, double>) {
        *out = v.times[i];
    } else if constexpr (std::is_same_v<T, VARIANT_BOOL>) {
        *out = v.ints[i] ? VARIANT_TRUE : VARIANT_FALSE;
    }
}

template <typename T>
class EventOutSF final : public EventOut<eai::IEventOutSF<T>> {
public:
    using EventOut<eai::IEventOutSF<T>>::EventOut;
    HRESULT STDMETHODCALLTYPE getValue(T* out) override {
        this->call("getValue");
        if (!out) return E_POINTER;
        // Checked before the value is read, since the room a single value needs depends on the
        // type alone.
        if (!this->holds("getValue", out, elementWidth<T>(this->type()), true)) return E_INVALIDARG;
        Value v = this->current();
        // An empty value has no element 0 for put() to read, so the output is set to zero or null
        // instead.
        if (v.size() == 0) {  // SFNode NULL
            *out = T{};
            return S_OK;
        }
        put(v, 0, out, this->world_);
        return S_OK;
    }
};

template <typename T>
class EventOutMF final : public EventOut<eai::IEventOutMF<T>> {
public:
    using EventOut<eai::IEventOutMF<T>>::EventOut;
    HRESULT STDMETHODCALLTYPE getSize(int* size) override {
        this->call("getSize");
        if (!size) return E_POINTER;
        *size = static_cast<int>(this->current().size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE getValue(T* out) override {
        this->call("getValue");
        if (!out) return E_POINTER;
        // The same copy is used for the size check and for the writing, so a field that grows
        // meanwhile cannot make the write longer than what was checked.
        Value v = this->current();
        // Counted in numbers of T: an MFVec3f with 2 elements needs 6 floats, 24 bytes. An empty
        // value needs nothing and nothing is written.
        const long long whole = static_cast<long long>(v.size()) * elementWidth<T>(v.type);
        if (!this->holds("getValue", out, whole, true)) return E_INVALIDARG;
        std::size_t width = std::is_same_v<T, float> ? static_cast<std::size_t>(std::max(1, vrmlscene::components(v.type))) : 1;
        // `out` moves on by `width` numbers for each element, so vectors are packed one after the
        // other.
        for (std::size_t i = 0; i < v.size(); ++i) put(v, i, out + i * width, this->world_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get1Value(int index, T* out) override {
        this->call("get1Value", std::to_wstring(index));
        if (!out) return E_POINTER;
        if (!this->holds("get1Value", out, elementWidth<T>(this->type()), true)) return E_INVALIDARG;
        Value v = this->current();
        // Unlike set1Value, an index equal to the size is refused, because there is no element
        // there to read.
        if (index < 0 || static_cast<std::size_t>(index) >= v.size()) return E_INVALIDARG;
        put(v, static_cast<std::size_t>(index), out, this->world_);
        return S_OK;
    }
};

class EventOutSFImage final : public EventOut<eai::IEventOutSFImage> {
public:
    using EventOut::EventOut;
    HRESULT STDMETHODCALLTYPE getWidth(int* out) override { return part("getWidth", 0, out); }
    HRESULT STDMETHODCALLTYPE getHeight(int* out) override { return part("getHeight", 1, out); }
    HRESULT STDMETHODCALLTYPE getNumComponents(int* out) override { return part("getNumComponents", 2, out); }

private:
    // `i` is the position in the header EventInSFImage stores: 0 width, 1 height, 2 components.
    // The pixels after it are not read.
    HRESULT part(const char* name, std::size_t i, int* out) {
        call(name);
        if (!out) return E_POINTER;
        *out = current().ints.at(i);
        return S_OK;
    }
};

// The class chosen must implement the interface that typedIid finds for the same type, because
// QueryInterface hands out the object's own pointer under that id. The caller receives the first
// reference.
IDispatch* newEventIn(const std::shared_ptr<World>& w, const NodePtr& n, const FieldDecl& d, const std::string& name) {
    switch (d.type) {
    case FieldType::SFBool: return new EventInSFBool(w, n, d, name, true);
    case FieldType::SFImage: return new EventInSFImage(w, n, d, name, true);
    case FieldType::SFTime: return new EventInSFTime(w, n, d, name, true);
    case FieldType::SFFloat: return new EventInSFFloat(w, n, d, name, true);
    case FieldType::MFFloat: return new EventInMFFloat(w, n, d, name, true);
    case FieldType::MFInt32: return new EventInMFInt32(w, n, d, name, true);
    // One class serves these types, since it takes the number of floats from the field type: two
    // for SFVec2f, four for SFRotation.
    case FieldType::SFColor: case FieldType::SFRotation: case FieldType::SFVec2f: case FieldType::SFVec3f:
        return new EventInSFVec(w, n, d, name, true);
    case FieldType::MFColor: case FieldType::MFRotation: case FieldType::MFVec2f: case FieldType::MFVec3f:
        return new EventInMFVec(w, n, d, name, true);
    case FieldType::SFNode: return new EventInSFNode(w, n, d, name, true);
    case FieldType::MFNode: return new EventInMFNode(w, n, d, name, true);
    case FieldType::MFString: return new EventInMFString(w, n, d, name, true);
    default: return new EventInPlain(w, n, d, name, true);  // SFInt32, SFString: no typed interface
    }
}

// The template argument sets what the caller's buffer holds and which branch of put() fills it. As
// with event-ins, it has to fit the interface id for the type, and the caller owns the first
// reference.
IDispatch* newEventOut(const std::shared_ptr<World>& w, const NodePtr& n, const FieldDecl& d, const std::string& name) {
    switch (d.type) {
    case FieldType::SFBool: return new EventOutSF<VARIANT_BOOL>(w, n, d, name, false);
    case FieldType::SFImage: return new EventOutSFImage(w, n, d, name, false);
    case FieldType::SFTime: return new EventOutSF<double>(w, n, d, name, false);
    case FieldType::SFInt32: return new EventOutSF<int>(w, n, d, name, false);
    case FieldType::SFString: return new EventOutSF<BSTR>(w, n, d, name, false);
    case FieldType::SFNode: return new EventOutSF<IDispatch*>(w, n, d, name, false);
    // A plain float shares the class with the vectors because elementWidth gives it a width of 1.
    case FieldType::SFFloat: case FieldType::SFColor: case FieldType::SFRotation: case FieldType::SFVec2f:
    case FieldType::SFVec3f:
        return new EventOutSF<float>(w, n, d, name, false);
    case FieldType::MFInt32: return new EventOutMF<int>(w, n, d, name, false);
    case FieldType::MFString: return new EventOutMF<BSTR>(w, n, d, name, false);
    case FieldType::MFNode: return new EventOutMF<IDispatch*>(w, n, d, name, false);
    default: return new EventOutMF<float>(w, n, d, name, false);  // MFFLOAT and the vector types
    }
}

// --- nodes ----------------------------------------------------------------------------------

class NodeObject final : public EaiObject<eai::INode> {
public:
    NodeObject(std::shared_ptr<World> w, NodePtr n) : EaiObject(std::move(w), std::move(n), eai::kNode, "Node") {
        // Registered during construction, before newNodeObject can return the pointer, so nodeOf
        // recognises the object from its first use.
        std::lock_guard g(nodeObjectsMu);
        nodeObjects.insert(static_cast<eai::INode*>(this));
    }
    ~NodeObject() override {
        // The entry goes before the memory is freed, so a foreign object later placed at this
        // address is not taken for a node.
        std::lock_guard g(nodeObjectsMu);
        nodeObjects.erase(static_cast<eai::INode*>(this));
    }
    // The reference is into this object, so copy it while a reference to the object is held, as
    // nodeOf does.
    const NodePtr& node() const { return node_; }

    HRESULT STDMETHODCALLTYPE getType(BSTR* type) override {
        call("getType");
        if (!type) return E_POINTER;
        *type = SysAllocString(widen(node_->type).c_str());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE getEventIn(BSTR name, IDispatch** out) override { return event(name, out, true); }
    HRESULT STDMETHODCALLTYPE getEventOut(BSTR name, IDispatch** out) override { return event(name, out, false); }

private:
    // Each successful call creates a new event object, even for the same name. Two event-outs
    // obtained this way keep separate advises, and those of one end when that object is destroyed.
    HRESULT event(BSTR name, IDispatch** out, bool in) {
        std::string text = narrow(name);
        call(in ? "getEventIn" : "getEventOut", L"\"" + widen(text) + L"\"");
        if (!out) return E_POINTER;
        *out = nullptr;
        const FieldDecl* d = in ? node_->eventIn(text) : node_->eventOut(text);
        // An unknown name fails with the output already set to null.
        if (!d) return E_INVALIDARG;
        *out = in ? newEventIn(world_, node_, *d, text) : newEventOut(world_, node_, *d, text);
        return S_OK;
    }
};

}  // namespace

// A null node gives a null object, which is how an empty node reference reaches the caller.
// Otherwise a new wrapper is made, so two wrappers of one node have different addresses and are
// compared through nodeOf.
IDispatch* newNodeObject(const std::shared_ptr<World>& world, const NodePtr& node) {
    return node ? new NodeObject(world, node) : nullptr;
}

NodePtr nodeOf(IUnknown* object) {
    if (!object) return nullptr;
    // Declared before the lock so that it is released after the lock: if this is the last
    // reference, the NodeObject destructor takes nodeObjectsMu itself and would otherwise block on
    // it.
    owners::ComPtr<eai::INode> node;
    if (FAILED(object->QueryInterface(eai::kNode, node.putVoid())) || !node) return nullptr;
    std::lock_guard g(nodeObjectsMu);
    // Answering eai::kNode does not prove the object is a NodeObject, as another implementation
    // may do so too. Membership in the set is what makes the cast below valid.
    if (!nodeObjects.count(node.get())) return nullptr;
    return static_cast<NodeObject*>(node.get())->node();
}

}  // namespace vrmlstandin
