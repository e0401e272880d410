// The control object's lifecycle as its form sees it, in our container and in Wine's
// ATL host. The classes are served from this program (the library's class factories
// registered with CoRegisterClassObject) with recording forms in place of the real ones.
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Simulation.h"
#include "axhost.h"
#include "class_factory.h"
#include "expected_identities.h"
#include "recording_form.h"
#include "test_support.h"

namespace simtest {
namespace {

// The tests act as a container: they create a control, drive it through its COM interfaces, and
// compare what comes back with what the recording form behind it wrote into a FormLog. The two
// indexes pick entries of kClasses, and the suite's set-up registers a class object for each
// before the first test asks for one. The logs sit in one list shared by the tests, so Latest()
// has to be called after the creation it is meant for and before the next one.
constexpr int kRamp = 2;
constexpr int kMagnets = 6;

class ControlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (int index : {kRamp, kMagnets}) {
            IUnknown* factory = nullptr;
            ASSERT_EQ(S_OK, sim::com::GetClassFactory(Guid(kClasses[index].clsid), IID_IUnknown,
                                                      reinterpret_cast<void**>(&factory)));
            // REGCLS_MULTIPLEUSE lets this one registration serve every creation in the suite; a
            // single-use class object would be spent after the first test.
            ASSERT_EQ(S_OK, CoRegisterClassObject(Guid(kClasses[index].clsid), factory, CLSCTX_INPROC_SERVER,
                                                  REGCLS_MULTIPLEUSE, &cookies_[index]));
            // COM holds its own reference to a registered class object until CoRevokeClassObject,
            // so giving up ours leaves the factory alive.
            factory->Release();
        }
    }
    static void TearDownTestSuite() {
        // Only the slots of registered classes are nonzero, so the rest are skipped. Clearing the
        // slot stops a repeated run of the suite from revoking an old cookie again.
        for (DWORD& cookie : cookies_) {
            if (cookie) CoRevokeClassObject(cookie);
            cookie = 0;
        }
    }

    // The form of the control created last.
    static FormLog& Latest() { return *FormLogs().back(); }

    // Indexed like kClasses, not in order of registration: slots 2 and 6 are filled and the others
    // stay 0.
    static inline DWORD cookies_[9] = {};
};

TEST_F(ControlTest, ShowsOnActivationAndAfterEveryHideAndTerminatesOnRelease) {
    std::unique_ptr<axhost::Host> host;
    ASSERT_EQ(S_OK, axhost::Host::Create(L"Simulation.Ramp", {}, host));
    FormLog& form = Latest();
    // The checks after host.reset() still read the log through the plain reference, so this shared
    // pointer keeps it alive past the control's release.
    const std::shared_ptr<FormLog> keep = FormLogs().back();

    HWND control = host->ControlWindow();
    ASSERT_NE(nullptr, control);
    EXPECT_EQ(control, GetParent(form.window));
    // A twip is 1/1440 inch, so at 96 dpi 8310 by 8040 twips come to 554 by 536 pixels.
    EXPECT_EQ(TwipsToPixels(8310), WindowSize(control).cx);
    EXPECT_EQ(TwipsToPixels(8040), WindowSize(control).cy);
    EXPECT_EQ(1, form.creates);
    EXPECT_EQ(1, form.shows);
    EXPECT_EQ(1, host->Events().inPlaceActivations);
    EXPECT_EQ(1, host->Events().uiActivations);
    EXPECT_TRUE(host->Events().activeObjectSet);

    // Hidden and shown again through the verbs, then by the container's own hand.
    EXPECT_EQ(S_OK, host->DoVerb(OLEIVERB_HIDE));
    EXPECT_FALSE(IsWindowVisible(control));
    EXPECT_EQ(S_OK, host->DoVerb(OLEIVERB_SHOW));
    EXPECT_TRUE(IsWindowVisible(control));
    EXPECT_EQ(2, form.shows);
    EXPECT_EQ(S_OK, host->DoVerb(OLEIVERB_SHOW));  // already visible: no new Show
    EXPECT_EQ(2, form.shows);
    // No verb is involved here, so the count going from 2 to 3 shows that the control reacts to
    // its window becoming visible and not merely to DoVerb.
    ShowWindow(control, SW_HIDE);
    ShowWindow(control, SW_SHOW);
    EXPECT_EQ(3, form.shows);
    // Messages still queued are handled before the release, so a late extra Show would turn up in
    // the last count below.
    axhost::PumpMessages(50);

    // Checked just before the release, so that the 1 afterwards can come from the release alone
    // and not from one of the hides.
    EXPECT_EQ(0, form.terminates);
    host.reset();
    EXPECT_EQ(1, form.terminates);
    EXPECT_TRUE(form.destroyed);
    EXPECT_FALSE(IsWindow(control));
    EXPECT_EQ(3, form.shows);
}

TEST_F(ControlTest, DeactivationDropsTheWindowsAndReactivationMakesThemAnew) {
    std::unique_ptr<axhost::Host> host;
    ASSERT_EQ(S_OK, axhost::Host::Create(L"Simulation.Ramp", {}, host));
    FormLog& form = Latest();
    HWND first = host->ControlWindow();
    IOleInPlaceObject* inPlace = nullptr;
    ASSERT_EQ(S_OK, host->Control()->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)));
    EXPECT_EQ(S_OK, inPlace->InPlaceDeactivate());
    EXPECT_FALSE(IsWindow(first));
    EXPECT_FALSE(IsWindow(form.window));
    EXPECT_EQ(nullptr, host->ControlWindow());
    EXPECT_EQ(1, host->Events().uiDeactivations);
    EXPECT_EQ(1, host->Events().inPlaceDeactivations);
    // Deactivation takes the windows but not the form: the same log goes on counting, which is why
    // creates reaches 2 below instead of a new log starting at 1.
    EXPECT_EQ(0, form.terminates);

    EXPECT_EQ(S_OK, host->DoVerb(OLEIVERB_INPLACEACTIVATE));
    EXPECT_EQ(2, form.creates);
    EXPECT_EQ(2, form.shows);
    EXPECT_TRUE(IsWindowVisible(host->ControlWindow()));
    EXPECT_EQ(host->ControlWindow(), GetParent(form.window));
    // Given back before the host goes out of scope, since a reference left over would keep the
    // control alive after its container.
    inPlace->Release();
}

TEST_F(ControlTest, ComesBackAfterTheContainerDestroyedItsWindowUnasked) {
    std::unique_ptr<axhost::Host> host;
    ASSERT_EQ(S_OK, axhost::Host::Create(L"Simulation.Ramp", {}, host));
    FormLog& form = Latest();
    // No InPlaceDeactivate comes first, so the control still counts as active when its window
    // disappears. It must drop the dead handle, or the Show below would act on a window that no
    // longer exists.
    DestroyWindow(host->ControlWindow());
    EXPECT_EQ(nullptr, host->ControlWindow());
    EXPECT_EQ(S_OK, host->DoVerb(OLEIVERB_SHOW));
    ASSERT_NE(nullptr, host->ControlWindow());
    EXPECT_TRUE(IsWindowVisible(host->ControlWindow()));
    EXPECT_EQ(2, form.creates);
    EXPECT_EQ(2, form.shows);
}

// A container object that aggregates the control, as some containers wrap controls.
class Aggregate final : public IUnknown {
public:
    // Only IUnknown is answered with the aggregate itself, which gives the pair a single COM
    // identity. Everything else goes to the control's own IUnknown, and the references handed out
    // there are counted here.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        return inner ? inner->QueryInterface(iid, out) : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    // Nothing is deleted at zero because the object lives on the test's stack; the count exists
    // only to be compared.
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    IUnknown* inner = nullptr;
    ULONG refs = 1;
};

TEST_F(ControlTest, CanBeAggregated) {
    Aggregate outer;
    // COM allows aggregation only when the first interface asked for is IUnknown. The pointer
    // returned is the control's private one, with a count of its own, and the outer object alone
    // should hold it.
    ASSERT_EQ(S_OK, CoCreateInstance(Guid(kClasses[kRamp].clsid), &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     reinterpret_cast<void**>(&outer.inner)));
    IOleObject* object = nullptr;
    ASSERT_EQ(S_OK, outer.QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object)));
    EXPECT_EQ(2u, outer.refs);  // interfaces of the control count on the aggregate
    IUnknown* identity = nullptr;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
    // The identity reference raises the count from 2 to 3, and the two releases below bring it
    // back to the initial 1.
    EXPECT_EQ(static_cast<IUnknown*>(&outer), identity);
    identity->Release();
    object->Release();
    EXPECT_EQ(1u, outer.refs);
    EXPECT_EQ(0, Latest().terminates);
    // Zero means the aggregate held the last private reference, so the control ends here and its
    // form is terminated within this call.
    EXPECT_EQ(0u, outer.inner->Release());
    EXPECT_EQ(1, Latest().terminates);
    EXPECT_TRUE(Latest().destroyed);
}

TEST_F(ControlTest, ReadsMsPerFrameFromTheContainersPropertyBag) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::wstring, std::wstring>> bag;
        bool useBag;
        int initProperties, readProperties;
        bool found;
        std::int32_t value;
    };
    // After useBag come the expected InitProperties and ReadProperties counts: a bag means one
    // read and no init, even when its value is unusable. 100000 would not fit in 16 bits, and
    // 4294967296 is 2^32, which would wrap to 0 if it were cut down instead of refused.
    const Case cases[] = {
        {"new instance", {}, false, 1, 0, false, 0},
        {"saved value", {{L"ms_per_frame", L"35"}}, true, 0, 1, true, 35},
        {"32-bit value", {{L"ms_per_frame", L"100000"}}, true, 0, 1, true, 100000},
        {"key absent", {{L"other", L"5"}}, true, 0, 1, false, 0},
        {"not a number", {{L"ms_per_frame", L"fast"}}, true, 0, 1, false, 0},
        {"beyond 32 bits", {{L"ms_per_frame", L"4294967296"}}, true, 0, 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        axhost::Options options;
        options.bag = c.bag;
        options.useBag = c.useBag;
        std::unique_ptr<axhost::Host> host;
        ASSERT_EQ(S_OK, axhost::Host::Create(L"Simulation.Ramp", options, host));
        const FormLog& form = Latest();
        EXPECT_EQ(c.initProperties, form.initProperties);
        EXPECT_EQ(c.readProperties, form.readProperties);
        EXPECT_EQ(c.found, form.msPerFrameFound);
        // The 0 in the rows without a value is only a filler, so it is not compared.
        if (c.found) {
            EXPECT_EQ(c.value, form.msPerFrame);
        }
        EXPECT_EQ(1, form.shows);
    }
}

TEST_F(ControlTest, InitialisesOnlyOnce) {
    IPersistStreamInit* stream = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(Guid(kClasses[kRamp].clsid), nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IPersistStreamInit, reinterpret_cast<void**>(&stream)));
    IPersistPropertyBag* bag = nullptr;
    ASSERT_EQ(S_OK, stream->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(&bag)));
    EXPECT_EQ(S_OK, stream->InitNew());
    IPropertyBag* values = nullptr;
    ASSERT_EQ(S_OK, axhost::CreatePropertyBag({{L"ms_per_frame", L"30"}}, &values));
    // Either initialiser uses up the one chance, whichever interface it came through. The counts
    // below show that the refused calls never reached the form.
    EXPECT_EQ(CO_E_ALREADYINITIALIZED, bag->Load(values, nullptr));
    EXPECT_EQ(CO_E_ALREADYINITIALIZED, stream->InitNew());
    EXPECT_EQ(1, Latest().initProperties);
    EXPECT_EQ(0, Latest().readProperties);
    values->Release();
    bag->Release();
    stream->Release();
    EXPECT_EQ(1, Latest().terminates);
}

TEST_F(ControlTest, AtlHostCreatesShowsAndTerminatesTheControl) {
    // The ATL window creates the control itself, so growth of the list by exactly one proves that
    // the last log belongs to it.
    const size_t before = FormLogs().size();
    AtlAxWindow window(L"Simulation.Ramp", TwipsToPixels(8310), TwipsToPixels(8040));
    ASSERT_NE(nullptr, window.Host());
    axhost::PumpMessages(100);
    ASSERT_EQ(before + 1, FormLogs().size());
    const std::shared_ptr<FormLog> form = FormLogs().back();
    HWND control = window.ControlWindow();
    ASSERT_NE(nullptr, control);
    EXPECT_EQ(control, GetParent(form->window));
    EXPECT_EQ(TwipsToPixels(8310), WindowSize(control).cx);
    EXPECT_EQ(TwipsToPixels(8040), WindowSize(control).cy);
    EXPECT_EQ(1, form->shows);
    EXPECT_EQ(1, form->initProperties);

    window.Destroy();
    axhost::PumpMessages(100);
    EXPECT_EQ(1, form->terminates);
    EXPECT_TRUE(form->destroyed);
}

TEST_F(ControlTest, MagnetsMethodsReachTheFormTypedAndAFaultIsAFailureCode) {
    IDispatch* magnets = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(Guid(kClasses[kMagnets].clsid), nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                     reinterpret_cast<void**>(&magnets)));
    const FormLog& form = Latest();
    ASSERT_EQ(nullptr, form.window);  // no window yet: the methods still reach the form

    LPOLESTR name[] = {const_cast<LPOLESTR>(L"DrawVector")};
    DISPID id = 0;
    ASSERT_EQ(S_OK, magnets->GetIDsOfNames(IID_NULL, name, 1, LOCALE_USER_DEFAULT, &id));
    EXPECT_EQ(0x60030003, id);

    // Late-bound callers pass plain values of other types; the form gets the declared ones.
    VARIANT args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    // DISPPARAMS holds arguments last to first, so the first parameter goes in args[1]: 3 and 4
    // placed this way arrive as {3, 4}.
    args[1].vt = VT_I4;  // nx
    args[1].lVal = 3;
    args[0].vt = VT_R8;  // ny
    args[0].dblVal = 4;
    DISPPARAMS params{args, nullptr, 2, 0};
    auto invoke = [&](DISPID method, DISPPARAMS* p, VARIANT* result) {
        return magnets->Invoke(method, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, p, result, nullptr, nullptr);
    };
    ASSERT_EQ(S_OK, invoke(id, &params, nullptr));
    EXPECT_EQ(L"DrawVector", form.lastMethod);
    EXPECT_EQ((std::vector<double>{3, 4}), form.args);

    args[1].vt = VT_R8;  // R
    args[1].dblVal = 0.25;
    args[0].vt = VT_BOOL;  // s
    args[0].boolVal = VARIANT_TRUE;
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(S_OK, invoke(0x60030004, &params, &result));
    // VARIANT_TRUE is -1 in a VARIANT; the 1 recorded here shows that the form received a real
    // bool.
    EXPECT_EQ((std::vector<double>{0.25, 1}), form.args);
    EXPECT_EQ(VT_I4, result.vt);
    EXPECT_EQ(kFieldColourResult, result.lVal);

    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXPECT_EQ(S_OK, invoke(0x60030000, &none, nullptr));
    EXPECT_EQ(L"DrawAll", form.lastMethod);
    // One past 0x60030006, the highest id called in this test.
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND, invoke(0x60030007, &none, nullptr));

    // By vtable, as an early-bound container calls; an exception in the form's code
    // comes back as a failure code, by either road.
    _Magnets* direct = nullptr;
    ASSERT_EQ(S_OK, magnets->QueryInterface(IID__Magnets, reinterpret_cast<void**>(&direct)));
    short magnet = 2;
    EXPECT_EQ(S_OK, direct->SwapMagnet(&magnet));
    EXPECT_EQ(L"SwapMagnet", form.lastMethod);
    magnet = kThrowingMagnet;
    // A C++ exception must not cross a COM boundary, so the throw has to be caught and turned into
    // an HRESULT before the call returns.
    EXPECT_EQ(E_UNEXPECTED, direct->SwapMagnet(&magnet));
    EXPECT_EQ(E_POINTER, direct->SwapMagnet(nullptr));
    args[0].vt = VT_I2;
    args[0].iVal = kThrowingMagnet;
    DISPPARAMS one{args, nullptr, 1, 0};
    // Through Invoke any failure code will do, whereas the vtable call above has to give
    // E_UNEXPECTED exactly.
    EXPECT_TRUE(FAILED(invoke(0x60030006, &one, nullptr)));
    direct->Release();
    magnets->Release();

    // A Magnets whose form serves no methods yet refuses them; Ramp's interface has none.
    g_formsServeMethods = false;
    ASSERT_EQ(S_OK, CoCreateInstance(Guid(kClasses[kMagnets].clsid), nullptr, CLSCTX_INPROC_SERVER, IID__Magnets,
                                     reinterpret_cast<void**>(&direct)));
    // Restored before DrawAll is called, so the E_NOTIMPL below depends on what the flag was when
    // the control was created. Later tests need it set.
    g_formsServeMethods = true;
    EXPECT_EQ(E_NOTIMPL, direct->DrawAll());
    direct->Release();
    IDispatch* ramp = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(Guid(kClasses[kRamp].clsid), nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                     reinterpret_cast<void**>(&ramp)));
    // The id that means DrawAll on Magnets means nothing here: ids belong to the interface of each
    // class.
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND, ramp->Invoke(0x60030000, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none,
                                                  nullptr, nullptr, nullptr));
    EXPECT_EQ(E_NOINTERFACE, ramp->QueryInterface(IID__Magnets, reinterpret_cast<void**>(&direct)));
    ramp->Release();
}

TEST_F(ControlTest, DrawPaintsTheFormsCurrentPicture) {
    std::unique_ptr<axhost::Host> host;
    ASSERT_EQ(S_OK, axhost::Host::Create(L"Simulation.Ramp", {}, host));
    IViewObject2* view = nullptr;
    ASSERT_EQ(S_OK, host->Control()->QueryInterface(IID_IViewObject2, reinterpret_cast<void**>(&view)));
    SIZEL extent{};
    EXPECT_EQ(S_OK, view->GetExtent(DVASPECT_CONTENT, -1, nullptr, &extent));
    EXPECT_EQ(TwipsToHimetric(8310), extent.cx);

    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen DC because a new memory DC holds a monochrome bitmap, and one
    // compatible with that could not keep the form's colour.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 100, 100);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // With a black ground, the pixel at (5, 5), outside the bounds of 10 to 90, reveals any
    // painting beyond the rectangle.
    PatBlt(dc, 0, 0, 100, 100, BLACKNESS);
    RECTL bounds{10, 10, 90, 90};
    EXPECT_EQ(S_OK, view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, nullptr, nullptr, 0));
    EXPECT_EQ(kFormColour, GetPixel(dc, 50, 50));
    EXPECT_EQ(RGB(0, 0, 0), GetPixel(dc, 5, 5));
    EXPECT_EQ(DV_E_DVASPECT,
              view->Draw(DVASPECT_ICON, -1, nullptr, nullptr, nullptr, dc, &bounds, nullptr, nullptr, 0));
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    view->Release();
}

}  // namespace
}  // namespace simtest

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new simtest::OleEnvironment);
    // Environments are set up before the first suite and torn down after the last, so
    // OleEnvironment surrounds the class registration too. GoogleTest owns the environment object
    // and deletes it.
    return RUN_ALL_TESTS();
}
