// The VRML control stand-in as the bridge meets it: created by class identifier in a
// container on a host thread, called by DISPID, its EAI objects through their vtables,
// observers, the picture, and what it records.
#include <axhost.h>
#include <gtest/gtest.h>
#include <owners/com.h>
#include <owners/win.h>
#include <vrml_standin/control.h>
#include <vrml_standin/eai.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace {

using namespace vrmlstandin;
namespace eai = vrmlstandin::eai;
using owners::ComPtr;
using owners::Variant;

// The tests find these nodes by their DEF names. Values they depend on are the blue Material M,
// which colours the picture, the 3 by 2 image of P and the Greek text of TXT, which shows that
// characters outside ASCII survive.
const wchar_t kWorld[] = LR"(#VRML V2.0 utf8
DEF T Transform { translation 1 2 3 children [
  Shape { appearance Appearance { material DEF M Material { diffuseColor 0 0 1 } }
          geometry IndexedFaceSet { coord DEF C Coordinate { point [ 0 0 0 ] } } } ] }
DEF TXT Text { string [ "Ελλάδα" ] }
DEF P PixelTexture { image 3 2 1 1 2 3 4 5 6 }
DEF SC Script { eventOut MFInt32 numbers }
)";

// Shared by all the tests and usable only after connect(), so each suite connects first and then
// resets what an earlier test left behind.
Control api;

// A host thread: a container with the control, pumping messages; run() executes code there.
class HostThread {
public:
    // Returns only when the thread is ready, so the accessors and run() can be used at once. If
    // the control could not be made, the thread still runs and created() tells the error.
    HostThread() {
        thread_ = std::thread([this] {
            // Declared first and so destroyed last: the control and the container must be gone
            // before COM is closed on this thread.
            owners::ComApartment apartment;
            std::unique_ptr<axhost::Host> host;
            created_ = axhost::Host::Create(kClsidText, axhost::Options{}, host);
            if (host) {
                host->Control()->QueryInterface(IID_IDispatch, dispatch_.putVoid());
                window_ = host->ControlWindow();
            }
            // A message-only window. Windows delivers messages sent to it on the thread that made
            // it, which is how run() gets its code over here.
            runner_ = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
            SetWindowLongPtrW(runner_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&runnerProc));
            id_ = GetCurrentThreadId();
            // Set last. The other members are plain variables, and the waiting constructor may
            // read them only after it has seen this atomic flag.
            ready_ = true;
            MSG msg;
            while (!quit_ && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
            // The test's reference goes before the container that holds the control, and on the
            // thread that made both.
            dispatch_.reset();
            host.reset();
            DestroyWindow(runner_);
        });
        while (!ready_) Sleep(5);
    }
    ~HostThread() {
        // The flag is set on the host thread itself, but GetMessageW handles sent messages inside
        // and goes on waiting. The message posted next makes it return so that the loop sees the
        // flag.
        run([this] { quit_ = true; });
        PostThreadMessageW(id_, WM_NULL, 0, 0);
        thread_.join();
    }
    // SendMessageW returns only when the code has run, so passing the address of the local `fn`
    // and capturing the test's variables by reference are both fine. A failed ASSERT inside the
    // code leaves only that function; the test goes on after run().
    void run(std::function<void()> fn) { SendMessageW(runner_, WM_APP, 0, reinterpret_cast<LPARAM>(&fn)); }

    HRESULT created() const { return created_; }
    IDispatch* dispatch() const { return dispatch_.get(); }
    HWND window() const { return window_; }
    DWORD id() const { return id_; }

private:
    static LRESULT CALLBACK runnerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
        if (m == WM_APP) {
            (*reinterpret_cast<std::function<void()>*>(l))();
            return 0;
        }
        return DefWindowProcW(h, m, w, l);
    }
    std::thread thread_;
    // Only these two are read by one thread while the other may be writing them.
    std::atomic<bool> ready_{false}, quit_{false};
    HRESULT created_ = E_FAIL;
    ComPtr<IDispatch> dispatch_;
    HWND window_ = nullptr, runner_ = nullptr;
    DWORD id_ = 0;
};

Variant bstr(const std::wstring& s) {
    Variant v;
    v->vt = VT_BSTR;
    v->bstrVal = SysAllocString(s.c_str());
    return v;
}

// Invoke with text arguments in declared order (the control converts them).
HRESULT invoke(IDispatch* d, DISPID id, WORD flags, const std::vector<std::wstring>& texts, Variant* result = nullptr) {
    // Owns the strings. The VARIANTs in `reversed` are plain copies that point to them, so `args`
    // has to live until Invoke returns.
    std::vector<Variant> args;
    for (const auto& t : texts) args.push_back(bstr(t));
    std::vector<VARIANT> reversed;
    // DISPPARAMS holds the arguments from last to first.
    for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(*it->get());
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    // COM wants the new value of a property put to be a named argument with this special
    // identifier.
    if (flags == DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &named;
        params.cNamedArgs = 1;
    }
    Variant ignored;
    return d->Invoke(id, IID_NULL, 0, flags, &params, result ? result->put() : ignored.put(), nullptr, nullptr);
}

std::wstring text(const Variant& v) {
    // VariantChangeType would give "-1" and "0" for booleans, which the tests could not tell from
    // numbers.
    if (v.type() == VT_BOOL) return v->boolVal ? L"True" : L"False";
    Variant s;
    // A value without a text form, such as an object, becomes its type number in angle brackets,
    // so a failed comparison shows what came.
    if (FAILED(VariantChangeType(s.get(), const_cast<VARIANT*>(v.get()), 0, VT_BSTR))) return L"<" + std::to_wstring(v.type()) + L">";
    return s->bstrVal ? s->bstrVal : L"";
}

class VrmlControl : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(api.connect()); }
    void SetUp() override {
        // The order matters: Reset() first, then the world, and only then the host thread, whose
        // control is to start with that world.
        api.Reset();
        api.SetInitialWorld(kWorld);
        host = std::make_unique<HostThread>();
        ASSERT_EQ(host->created(), S_OK);
        // Controls are numbered by creation, so the count is the number of the newest one. The
        // window comparison below confirms it.
        control = api.ControlCount();
        ASSERT_NE(host->window(), nullptr);
        ASSERT_EQ(api.ControlWindow(control), host->window());
    }
    void TearDown() override {
        // Ends the thread and with it the control. The counts after it catch a reference that the
        // test or the control has kept, so a test must release its EAI pointers before this point.
        host.reset();
        EXPECT_FALSE(api.IsAlive(control));
        EXPECT_EQ(api.LiveEaiObjects(), 0);
    }
    std::vector<std::wstring> violations() { return api.violations(); }

    std::unique_ptr<HostThread> host;
    int control = 0;
};

TEST_F(VrmlControl, AnswersItsDispidsOnItsOwnThread) {
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    std::wstring saved = std::wstring(dir) + L"vrml-standin-saved.wrl";
    std::wstring loaded = std::wstring(dir) + L"vrml-standin-loaded.wrl";
    std::ofstream(std::filesystem::path(loaded)) << "DEF LOADED Group {}\n";

    host->run([&] {
        IDispatch* d = host->dispatch();
        struct Case {
            DISPID id;
            WORD flags;
            std::vector<std::wstring> args;
            const wchar_t* result;  // as text; null: no result looked at
        };
        // The rows run in order and build on each other. The second 35 returns the 100 that the
        // first one set, 71 reads what 70 wrote, and 42 saves the world with the new translation
        // before 23 replaces it.
        const Case cases[] = {
            {2, DISPATCH_PROPERTYPUT, {L"wire"}, nullptr},
            {2, DISPATCH_PROPERTYGET, {}, L"wire"},
            {7, DISPATCH_PROPERTYGET, {}, L""},
            {4, DISPATCH_PROPERTYGET, {}, L"0"},
            {17, DISPATCH_METHOD, {}, L"VrmlStandIn"},
            {50, DISPATCH_METHOD, {}, L"2"},
            {44, DISPATCH_METHOD, {L"-1"}, L"True"},
            {35, DISPATCH_METHOD, {L"100"}, L"0"},
            {35, DISPATCH_METHOD, {L"50"}, L"100"},
            {63, DISPATCH_METHOD, {}, L"False"},
            {70, DISPATCH_METHOD, {L"T", L"set_translation", L"4 5 6"}, L"True"},
            {70, DISPATCH_METHOD, {L"T", L"nothing", L"4 5 6"}, L"False"},
            {71, DISPATCH_METHOD, {L"T", L"translation_changed"}, L"4 5 6"},
            {71, DISPATCH_METHOD, {L"NOBODY", L"x"}, L""},
            {42, DISPATCH_METHOD, {saved}, L"True"},
            {23, DISPATCH_METHOD, {loaded, L""}, nullptr},
            {21, DISPATCH_METHOD, {}, loaded.c_str()},
            {23, DISPATCH_METHOD, {L"blaxxunCC3d.wrl", L""}, nullptr},
            {21, DISPATCH_METHOD, {}, L"blaxxunCC3d.wrl"},
            {51, DISPATCH_METHOD, {L"0"}, nullptr},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.id);
            Variant result;
            // Leaves the lambda at the first failed call; the checks after run() are still made.
            ASSERT_EQ(invoke(d, c.id, c.flags, c.args, &result), S_OK);
            if (c.result) {
                EXPECT_EQ(text(result), c.result);
            }
        }
        Variant mode;
        mode->vt = VT_I4;
        mode->lVal = 7;
        // Comes after the table, in which 50 still has to give its own answer of 2.
        api.SetResult(50, mode.get());
        Variant result;
        invoke(d, 50, DISPATCH_METHOD, {}, &result);
        EXPECT_EQ(text(result), L"7");
        api.FailDispid(17, E_FAIL);
        EXPECT_EQ(invoke(d, 17, DISPATCH_METHOD, {}), E_FAIL);
    });
    // The file was saved before the other worlds were loaded, so it must hold the translation set
    // through 70.
    std::wstringstream file;
    file << std::wifstream(std::filesystem::path(saved)).rdbuf();
    EXPECT_NE(file.str().find(L"translation 4 5 6"), std::wstring::npos) << file.str();
    EXPECT_EQ(api.worldText(control), L"#VRML V2.0 utf8\n");  // the unreadable world leaves it empty
    Variant put;
    ASSERT_TRUE(api.GetProperty(control, 2, put.get()));
    EXPECT_EQ(text(put), L"wire");

    auto calls = api.calls(control);
    // Makes sure that front() below has something to return.
    ASSERT_GE(calls.size(), 3u);
    // Creation is among the recorded calls, so this covers it as well.
    for (const Call& c : calls) EXPECT_EQ(c.thread, host->id()) << c.what;
    EXPECT_EQ(calls.front().what, L"create");
    bool sawLoad = false;
    // Recorded arguments are quoted and joined with a comma and a space; an empty one shows as "".
    for (const Call& c : calls) sawLoad |= c.what == L"call 23" && c.args == L"\"" + loaded + L"\", \"\"";
    EXPECT_TRUE(sawLoad);
    // A result forced by the test is not counted as a violation.
    EXPECT_TRUE(violations().empty());
}

// A violation is recorded beside the normal answer: a call on the wrong thread still succeeds, and
// a malformed one also returns its usual COM error.
TEST_F(VrmlControl, RecordsCallsOnTheWrongThreadAndMalformedCalls) {
    IDispatch* d = host->dispatch();  // called from the test's thread
    Variant result;
    EXPECT_EQ(invoke(d, 4, DISPATCH_PROPERTYGET, {}, &result), S_OK);  // made on Java threads: allowed
    EXPECT_EQ(invoke(d, 71, DISPATCH_METHOD, {L"T", L"translation"}, &result), S_OK);
    EXPECT_TRUE(violations().empty());
    EXPECT_EQ(invoke(d, 17, DISPATCH_METHOD, {}, &result), S_OK);
    // Made on the control's own thread, so that each of these calls is wrong in one way only and
    // adds one entry.
    host->run([&] {
        EXPECT_EQ(invoke(d, 99, DISPATCH_METHOD, {}), DISP_E_MEMBERNOTFOUND);
        EXPECT_EQ(invoke(d, 51, DISPATCH_METHOD, {}), DISP_E_BADPARAMCOUNT);
        EXPECT_EQ(invoke(d, 2, DISPATCH_METHOD, {}), DISP_E_MEMBERNOTFOUND);
        EXPECT_EQ(invoke(d, 31, DISPATCH_METHOD, {L"not a node"}), DISP_E_TYPEMISMATCH);
    });
    auto v = violations();
    // One for the call to 17 and four from the block above, in the order of the calls. The size is
    // asserted because the lines below index the list.
    ASSERT_EQ(v.size(), 5u);
    EXPECT_NE(v[0].find(L"call 17 on thread"), std::wstring::npos) << v[0];
    EXPECT_NE(v[1].find(L"DISPID 99 is not a member"), std::wstring::npos) << v[1];
    EXPECT_NE(v[2].find(L"with 0 arguments instead of 1"), std::wstring::npos) << v[2];
    EXPECT_NE(v[3].find(L"invoked as a method"), std::wstring::npos) << v[3];
    EXPECT_NE(v[4].find(L"does not convert"), std::wstring::npos) << v[4];
}

// The bridge's side of an advise: counts callbacks and where they came from.
class Observer final : public eai::IEventOutObserver {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == eai::kObserver || riid == eai::kObserver2) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Only counts: the observer lives on the test's stack and must not delete itself. The count
    // starts at 1 for the test, so a final 1 shows that the control has given back all its
    // references.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE callback(IDispatch* value, double, IDispatch* userData) override {
        threads.push_back(GetCurrentThreadId());
        ComPtr<eai::IEventOutSF<float>> out;
        // The value comes as a plain IDispatch and is asked for its SFVec3f form. Only the first
        // number is kept, which is enough to tell the changes apart.
        if (value && SUCCEEDED(value->QueryInterface(eai::iid(eai::kEventOutFirst[eai::SFVEC3F]), out.putVoid()))) {
            float v[3] = {};
            out->getValue(v);
            seen.push_back(v[0]);
        }
        // Kept without a reference, for comparing the address only.
        lastUserData = userData;
        return S_OK;
    }
    ULONG refs = 1;
    std::vector<DWORD> threads;
    std::vector<float> seen;
    IDispatch* lastUserData = nullptr;
};

// Each field type has its own interface, and its identifier is found by the type's number. The
// result is empty when the object is of another type, which the tests use as a check.
template <typename T>
ComPtr<T> typed(IDispatch* object, eai::FieldType type, bool in) {
    ComPtr<T> out;
    object->QueryInterface(eai::iid((in ? eai::kEventInFirst : eai::kEventOutFirst)[type]), out.putVoid());
    return out;
}

// The typed point fields of the world's coordinate node C.
struct CoordPoint {
    ComPtr<eai::IEventInMFVec> in;
    ComPtr<eai::IEventOutMF<float>> out;
};
// Needs a world with a node named C, since the node is used without a check. The returned pointers
// hold their own references, so the node and the untyped events can go.
CoordPoint coordPoint(IDispatch* control) {
    Variant c;
    invoke(control, 27, DISPATCH_METHOD, {L"C"}, &c);
    ComPtr<eai::INode> coord;
    c->pdispVal->QueryInterface(eai::kNode, coord.putVoid());
    ComPtr<IDispatch> pointIn, pointOut;
    owners::UniqueBstr point(SysAllocString(L"point"));
    coord->getEventIn(point.get(), pointIn.put());
    coord->getEventOut(point.get(), pointOut.put());
    return {typed<eai::IEventInMFVec>(pointIn.get(), eai::MFVEC3F, true),
            typed<eai::IEventOutMF<float>>(pointOut.get(), eai::MFVEC3F, false)};
}

TEST_F(VrmlControl, NodesEventsAndObservers) {
    Observer observer;
    // Declared outside the lambda because the change made further down must still reach the
    // observer after run() has returned.
    ComPtr<IDispatch> out;  // the advises last as long as the event-out object
    host->run([&] {
        IDispatch* d = host->dispatch();
        Variant node;
        ASSERT_EQ(invoke(d, 27, DISPATCH_METHOD, {L"T"}, &node), S_OK);
        ASSERT_EQ(node.type(), VT_DISPATCH);
        ComPtr<eai::INode> t;
        ASSERT_EQ(node->pdispVal->QueryInterface(eai::kNode, t.putVoid()), S_OK);
        BSTR type = nullptr;
        t->getType(&type);
        EXPECT_STREQ(type, L"Transform");
        SysFreeString(type);

        // event-in and event-out of one exposed field
        ComPtr<IDispatch> in, nothing;
        owners::UniqueBstr setName(SysAllocString(L"set_translation")), outName(SysAllocString(L"translation_changed"));
        ASSERT_EQ(t->getEventIn(setName.get(), in.put()), S_OK);
        ASSERT_EQ(t->getEventOut(outName.get(), out.put()), S_OK);
        // "translation_changed" names only the event-out. A failed lookup must also leave the
        // pointer null.
        EXPECT_TRUE(FAILED(t->getEventIn(outName.get(), nothing.put())));
        EXPECT_EQ(nothing.get(), nullptr);
        int code = 0;
        // The returned pointer is used as IEventIn directly, without QueryInterface, so the object
        // handed out must have that very vtable.
        reinterpret_cast<eai::IEventIn*>(in.get())->getType(&code);
        EXPECT_EQ(code, eai::SFVEC3F);
        EXPECT_FALSE(typed<eai::IEventInSFBool>(in.get(), eai::SFBOOL, true));  // only its own type
        auto set = typed<eai::IEventInSFVec>(in.get(), eai::SFVEC3F, true);
        auto get = typed<eai::IEventOutSF<float>>(out.get(), eai::SFVEC3F, false);
        ASSERT_TRUE(set && get);

        // two advises: each change calls both, on this thread, with the user data
        auto* eo = reinterpret_cast<eai::IEventOut*>(out.get());
        ASSERT_EQ(eo->advise(&observer, d), S_OK);
        // The same observer again: advises are not merged, so each change from here on is seen
        // twice.
        ASSERT_EQ(eo->advise(&observer, d), S_OK);
        EXPECT_EQ(api.ObserverCount(control), 2);
        float v[3] = {7, 8, 9};
        ASSERT_EQ(set->setValue(v), S_OK);
        float back[3] = {};
        get->getValue(back);
        EXPECT_EQ(back[2], 9.0f);
        // The observer is called before setValue() returns; the first number, 7, has come once for
        // each advise.
        EXPECT_EQ(observer.seen, (std::vector<float>{7, 7}));
        EXPECT_EQ(observer.lastUserData, d);

        // multiple values, strings, images, numbers of a script
        const CoordPoint coordPoints = coordPoint(d);
        float points[6] = {1, 2, 3, 4, 5, 6};
        // The count is in points and not in floats: 2 points take six floats. get1Value() below
        // counts from 0, so index 1 is the point 4 5 6.
        coordPoints.in->setValue(2, points);
        const auto& pointsOut = coordPoints.out;
        int size = 0;
        pointsOut->getSize(&size);
        EXPECT_EQ(size, 2);
        float second[3] = {};
        pointsOut->get1Value(1, second);
        EXPECT_EQ(second[0], 4.0f);

        Variant p;
        invoke(d, 27, DISPATCH_METHOD, {L"P"}, &p);
        ComPtr<eai::INode> pixels;
        p->pdispVal->QueryInterface(eai::kNode, pixels.putVoid());
        ComPtr<IDispatch> imageOut;
        owners::UniqueBstr image(SysAllocString(L"image_changed"));
        pixels->getEventOut(image.get(), imageOut.put());
        auto img = typed<eai::IEventOutSFImage>(imageOut.get(), eai::SFIMAGE, false);
        int w = 0, h = 0;
        img->getWidth(&w);
        img->getHeight(&h);
        EXPECT_EQ(w * h, 6);
    });
    // A change made by the test arrives on the control's thread too.
    ASSERT_EQ(api.WriteField(control, L"T", L"translation", L"-1 0 0"), 0);
    // WriteField() was called from the test's thread, yet both callbacks have already run when it
    // returns.
    EXPECT_EQ(observer.seen, (std::vector<float>{7, 7, -1, -1}));
    for (DWORD t : observer.threads) EXPECT_EQ(t, host->id());
    EXPECT_EQ(api.readField(control, L"C", L"point"), L"[ 1 2 3, 4 5 6 ]");
    EXPECT_EQ(api.readField(control, L"TXT", L"string"), L"[ \"Ελλάδα\" ]");
    // An unknown field gives -1 and must not count as a violation.
    EXPECT_EQ(api.WriteField(control, L"T", L"nothing", L"1"), -1);
    EXPECT_TRUE(violations().empty());
    out.reset();  // the advises go with the event-out object
    EXPECT_EQ(api.ObserverCount(control), 0);
    // Back at the starting count: both advises have released the observer.
    EXPECT_EQ(observer.refs, 1u);
}

// A buffer shorter than the value a setter reads or a getter writes is recorded and left
// alone; buffers of the right size (and ones that cannot be sized) pass.
TEST_F(VrmlControl, RecordsOverReadsAndOverWritesOfShortBuffers) {
    host->run([&] {
        const auto [set, get] = coordPoint(host->dispatch());
        ASSERT_TRUE(set && get);

        std::vector<float> six = {1, 2, 3, 4, 5, 6};
        EXPECT_EQ(set->setValue(2, six.data()), S_OK);
        EXPECT_TRUE(violations().empty());
        // A new vector and not a shortened `six`, which would keep its room for six floats. This
        // one holds 5 times 4, or 20 bytes, and two points need 24.
        std::vector<float> five(six.begin(), six.begin() + 5);
        EXPECT_EQ(set->setValue(2, five.data()), E_INVALIDARG);  // 2 points are 6 floats
        ASSERT_EQ(violations().size(), 1u);
        EXPECT_NE(violations()[0].find(L"EventIn.setValue over-read: 24 bytes, the buffer holds 20"), std::wstring::npos);

        // Filled with -1 so that even a partial write would show.
        std::vector<float> back(5, -1.0f);
        EXPECT_EQ(get->getValue(back.data()), E_INVALIDARG);
        EXPECT_EQ(back, std::vector<float>(5, -1.0f));  // untouched
        ASSERT_EQ(violations().size(), 2u);
        EXPECT_NE(violations()[1].find(L"EventOut.getValue over-write: 24 bytes, the buffer holds 20"), std::wstring::npos);
        // One point needs 12 bytes and this holds 8.
        std::vector<float> two(2);
        EXPECT_EQ(get->get1Value(0, two.data()), E_INVALIDARG);
        EXPECT_EQ(violations().size(), 3u);

        std::vector<float> whole(6);
        EXPECT_EQ(get->getValue(whole.data()), S_OK);
        EXPECT_EQ(whole, six);
        // An array on the stack is no allocation of its own, so its size is unknown; the call must
        // pass and add no violation.
        float onStack[3] = {};
        EXPECT_EQ(get->get1Value(1, onStack), S_OK);  // cannot be sized: not checked
        EXPECT_EQ(onStack[2], 6.0f);
        EXPECT_EQ(violations().size(), 3u);
    });
    api.Reset();
}

TEST_F(VrmlControl, PaintsQuadrantsTheCaptureCanCheckAndLogsKeys) {
    HWND w = host->window();
    RECT r;
    // A client area starts at 0,0, so `right` and `bottom` are its width and height.
    GetClientRect(w, &r);
    ASSERT_GT(r.right, 10);
    auto pixel = [&](int x, int y) {
        owners::WindowDc dc(w);
        return GetPixel(dc.get(), x, y);
    };
    auto expectPicture = [&](COLORREF bottomRight) {
        // Gives the control's thread time to paint before the pixels are read from the test's
        // thread.
        host->run([] { axhost::PumpMessages(50); });
        // One point near each corner, so one in each quadrant. The last column is right - 1, which
        // puts right - 3 two pixels inside, as 2 is on the left.
        for (auto [x, y] : {std::pair{2, 2}, {r.right - 3, 2}, {2, r.bottom - 3}, {r.right - 3, r.bottom - 3}}) {
            EXPECT_EQ(pixel(x, y), expectedPixel(x, y, r.right, r.bottom, bottomRight)) << x << "," << y;
        }
    };
    expectPicture(RGB(0, 0, 255));  // the Material's diffuseColor
    // Only the bottom right quadrant follows the Material, so the second picture shows that a
    // changed field leads to a repaint.
    ASSERT_EQ(api.WriteField(control, L"M", L"diffuseColor", L"1 1 0"), 0);
    expectPicture(RGB(255, 255, 0));

    // Posted and not sent, so the key goes through the message queue as a real one does. The
    // pumping below lets it arrive before the log is read; 'A' has the code 65.
    PostMessageW(w, WM_KEYDOWN, 'A', 0);
    host->run([] { axhost::PumpMessages(20); });
    bool key = false;
    for (const Call& c : api.calls(control)) key |= c.what == L"key" && c.args == L"65";
    EXPECT_TRUE(key);
}

// Works without the fixture and its host thread: the control is made on the test's own thread,
// which HomeThread() must then report.
TEST(VrmlControlCreation, FailsWhenTheTestSaysSoAndCountsControls) {
    ASSERT_TRUE(api.connect());
    api.Reset();
    // Declared before the COM pointers, so it outlives them and COM stays open until they are
    // released.
    owners::ComApartment apartment;
    // Affects one creation only: the first attempt below fails and the second succeeds.
    api.FailCreation(1, E_OUTOFMEMORY);
    ComPtr<IUnknown> control;
    EXPECT_EQ(CoCreateInstance(kClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, control.putVoid()), E_OUTOFMEMORY);
    // Taken after the failed attempt, so the comparison holds whether or not that attempt was
    // counted.
    int before = api.ControlCount();
    ASSERT_EQ(CoCreateInstance(kClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, control.putVoid()), S_OK);
    EXPECT_EQ(api.ControlCount(), before + 1);
    EXPECT_TRUE(api.IsAlive(before + 1));
    EXPECT_EQ(api.HomeThread(before + 1), GetCurrentThreadId());
    // This was the only reference, so the control must be gone at once.
    control.reset();
    EXPECT_FALSE(api.IsAlive(before + 1));

    // The observer's type library is registered with the control.
    ComPtr<ITypeLib> library;
    // Looks the library up through the registry, as version 1.0, so it also checks what was
    // registered and not only what the control's file contains.
    ASSERT_EQ(LoadRegTypeLib(eai::iid(0xBAC50391), 1, 0, LOCALE_NEUTRAL, library.put()), S_OK);
    ComPtr<ITypeInfo> observer;
    EXPECT_EQ(library->GetTypeInfoOfGuid(eai::kObserver, observer.put()), S_OK);
}

}  // namespace
