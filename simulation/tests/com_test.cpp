// The registered library as containers see it: every class by CLSID and program
// identifier, its type library, unload accounting, and Ramp in two containers.
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "axhost.h"
#include "expected_identities.h"
#include "test_support.h"

namespace simtest {
namespace {

// Keeps only the low part of each character, so it is good for ASCII names in failure messages and
// not for general text.
std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

// Owns one COM reference and gives it up at scope end, including when an ASSERT returns early from
// the test. Copying it would make two owners release the same reference.
template <typename T>
struct Releaser {
    T* p = nullptr;
    ~Releaser() {
        if (p) p->Release();
    }
    // Hands out the address of the raw pointer, so the object fits straight into COM out
    // parameters. The old pointer is overwritten without a Release, so fill each instance only
    // once.
    T** operator&() { return &p; }
    T* operator->() const { return p; }
};

// A sink that answers for any source interface it is built for.
class Sink final : public IDispatch {
public:
    // The interface to answer for is chosen at run time because each class in the table has its
    // own source interface.
    explicit Sink(const IID& iid) : iid_(iid) {}
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, iid_)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    // Never deletes, because the sink is a local variable; the count exists only to be compared at
    // the end of the test.
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    // The IDispatch methods are stubs: the tests connect and disconnect the sink but expect no
    // event through it.
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    // Starts at 1 for the test's own hold, so a balanced connection point brings it back to
    // exactly 1.
    ULONG refs = 1;

private:
    IID iid_;
};

// Walks the expected table and compares each live object with its row. ASSERT guards the calls
// whose results are used afterwards, and EXPECT lets the other checks of the same class go on.
TEST(Classes, EachIsCreatableByClsidAndProgIdAndDescribesItself) {
    for (size_t i = 0; i < std::size(kClasses); ++i) {
        const ExpectedClass& c = kClasses[i];
        SCOPED_TRACE(Narrow(c.name));
        CLSID fromProgId{};
        // The table holds the bare name; the registered identifier is that name behind the library
        // prefix, as in Simulation.Ramp.
        ASSERT_EQ(S_OK, CLSIDFromProgID((std::wstring(L"Simulation.") + c.name).c_str(), &fromProgId));
        EXPECT_TRUE(IsEqualCLSID(Guid(c.clsid), fromProgId));

        Releaser<IOleObject> object;
        // Creation goes through the CLSID the registry returned, so the program identifier and the
        // class registration are exercised together.
        ASSERT_EQ(S_OK, CoCreateInstance(fromProgId, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                         reinterpret_cast<void**>(&object)));
        DWORD misc = 0;
        EXPECT_EQ(S_OK, object->GetMiscStatus(DVASPECT_CONTENT, &misc));
        // The whole status word is compared, so a flag gained or lost fails the test just as a
        // wrong one does.
        EXPECT_EQ(0x20191u, misc);
        SIZEL extent{};
        EXPECT_EQ(S_OK, object->GetExtent(DVASPECT_CONTENT, &extent));
        // IOleObject reports extents in HIMETRIC units while the table records the design size in
        // twips, hence the conversion.
        EXPECT_EQ(TwipsToHimetric(c.designTwips.cx), extent.cx);
        EXPECT_EQ(TwipsToHimetric(c.designTwips.cy), extent.cy);

        // Its own default interface, not another class's.
        Releaser<IUnknown> dispatch, other;
        EXPECT_EQ(S_OK, object->QueryInterface(Guid(c.defaultInterface), reinterpret_cast<void**>(&dispatch)));
        // The neighbour in the table serves as the foreign class; the modulo makes the last row
        // test against the first. This needs at least two rows with different default interfaces.
        const ExpectedClass& next = kClasses[(i + 1) % std::size(kClasses)];
        EXPECT_EQ(E_NOINTERFACE, object->QueryInterface(Guid(next.defaultInterface), reinterpret_cast<void**>(&other)));

        Releaser<IProvideClassInfo2> info;
        ASSERT_EQ(S_OK, object->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&info)));
        GUID source{};
        EXPECT_EQ(S_OK, info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source));
        EXPECT_TRUE(IsEqualIID(Guid(c.sourceInterface), source));
        Releaser<ITypeInfo> classInfo;
        ASSERT_EQ(S_OK, info->GetClassInfo(&classInfo));
        TYPEATTR* attr = nullptr;
        ASSERT_EQ(S_OK, classInfo->GetTypeAttr(&attr));
        // The attributes belong to the type info and must be read before ReleaseTypeAttr.
        EXPECT_TRUE(IsEqualCLSID(Guid(c.clsid), attr->guid));
        classInfo->ReleaseTypeAttr(attr);

        // The one (empty) source interface takes sinks; others are refused.
        Releaser<IConnectionPointContainer> points;
        ASSERT_EQ(S_OK, object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&points)));
        Releaser<IConnectionPoint> point, none;
        EXPECT_EQ(CONNECT_E_NOCONNECTION, points->FindConnectionPoint(IID_IPropertyNotifySink, &none));
        ASSERT_EQ(S_OK, points->FindConnectionPoint(Guid(c.sourceInterface), &point));
        // The sink is declared after the connection point and so is destroyed before it; the
        // Unadvise below has to happen first, or the point would keep a pointer to a dead local.
        Sink sink(Guid(c.sourceInterface));
        DWORD cookie = 0;
        EXPECT_EQ(S_OK, point->Advise(&sink, &cookie));
        EXPECT_NE(0u, cookie);
        {
            // The inner scope releases the enumerator before the final count check, since an
            // enumerator may hold references to the sink of its own.
            Releaser<IEnumConnections> connections;
            ASSERT_EQ(S_OK, point->EnumConnections(&connections));
            CONNECTDATA data{};
            ASSERT_EQ(S_OK, connections->Next(1, &data, nullptr));
            EXPECT_EQ(cookie, data.dwCookie);
            // Next hands its caller a reference on each returned sink, which must be released here
            // for the count to balance.
            data.pUnk->Release();
            EXPECT_EQ(S_FALSE, connections->Next(1, &data, nullptr));
        }
        EXPECT_EQ(S_OK, point->Unadvise(cookie));
        // The cookie is spent after the first Unadvise, so a second use must be refused and must
        // not release the sink again.
        EXPECT_EQ(CONNECT_E_NOCONNECTION, point->Unadvise(cookie));
        // Back to the initial 1: the references taken by Advise and by the enumeration have all
        // been returned.
        EXPECT_EQ(1u, sink.refs);
    }
}

// Reads the identities from the registered type library alone, without creating a control, and
// then checks each coclass against the same table.
TEST(TypeLibrary, CarriesTheLibraryAndClassIdentities) {
    Releaser<ITypeLib> lib;
    ASSERT_EQ(S_OK, LoadRegTypeLib(Guid(kLibId), 53, 0, LOCALE_NEUTRAL, &lib));
    TLIBATTR* libAttr = nullptr;
    ASSERT_EQ(S_OK, lib->GetLibAttr(&libAttr));
    EXPECT_TRUE(IsEqualGUID(Guid(kLibId), libAttr->guid));
    EXPECT_EQ(53, libAttr->wMajorVerNum);
    EXPECT_EQ(0, libAttr->wMinorVerNum);
    lib->ReleaseTLibAttr(libAttr);
    BSTR name = nullptr, help = nullptr;
    ASSERT_EQ(S_OK, lib->GetDocumentation(-1, &name, &help, nullptr, nullptr));
    EXPECT_STREQ(L"Simulation", name);
    EXPECT_STREQ(L"Simulation", help);
    SysFreeString(name);
    SysFreeString(help);

    for (const ExpectedClass& c : kClasses) {
        SCOPED_TRACE(Narrow(c.name));
        Releaser<ITypeInfo> coclass;
        ASSERT_EQ(S_OK, lib->GetTypeInfoOfGuid(Guid(c.clsid), &coclass));
        TYPEATTR* attr = nullptr;
        ASSERT_EQ(S_OK, coclass->GetTypeAttr(&attr));
        EXPECT_EQ(TKIND_COCLASS, attr->typekind);
        EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FCONTROL);
        EXPECT_TRUE(attr->wTypeFlags & TYPEFLAG_FCANCREATE);
        // Copied out because attr is invalid once it has been released, and the count is needed
        // for the loop below.
        const UINT implTypes = attr->cImplTypes;
        coclass->ReleaseTypeAttr(attr);
        ASSERT_EQ(S_OK, coclass->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr));
        EXPECT_STREQ(c.name, name);
        SysFreeString(name);

        // Exactly two entries, together with both flags being seen at the end, means one default
        // interface and one source interface.
        ASSERT_EQ(2u, implTypes);
        bool sawDefault = false, sawSource = false;
        for (UINT i = 0; i < implTypes; ++i) {
            INT flags = 0;
            HREFTYPE ref = 0;
            Releaser<ITypeInfo> iface;
            ASSERT_EQ(S_OK, coclass->GetImplTypeFlags(i, &flags));
            ASSERT_EQ(S_OK, coclass->GetRefTypeOfImplType(i, &ref));
            ASSERT_EQ(S_OK, coclass->GetRefTypeInfo(ref, &iface));
            TYPEATTR* ia = nullptr;
            ASSERT_EQ(S_OK, iface->GetTypeAttr(&ia));
            const GUID guid = ia->guid;
            const WORD funcs = ia->cFuncs;
            const TYPEKIND kind = ia->typekind;
            iface->ReleaseTypeAttr(ia);
            ASSERT_EQ(S_OK, iface->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr));
            const std::wstring ifaceName = name;
            SysFreeString(name);
            // Both entries carry the default flag, one as the default incoming interface and one
            // as the default source; only the source flag tells them apart.
            EXPECT_TRUE(flags & IMPLTYPEFLAG_FDEFAULT);
            if (flags & IMPLTYPEFLAG_FSOURCE) {
                sawSource = true;
                EXPECT_TRUE(IsEqualIID(Guid(c.sourceInterface), guid));
                EXPECT_EQ(std::wstring(L"__") + c.name, ifaceName);
                EXPECT_EQ(TKIND_DISPATCH, kind);
                // The source interface declares no events, which is why the sink above can leave
                // Invoke as a stub.
                EXPECT_EQ(0, funcs);
            } else {
                sawDefault = true;
                EXPECT_TRUE(IsEqualIID(Guid(c.defaultInterface), guid));
                EXPECT_EQ(std::wstring(L"_") + c.name, ifaceName);
            }
        }
        EXPECT_TRUE(sawDefault && sawSource);
    }
}

TEST(TypeLibrary, MagnetsMethodsHaveTheirDispatchIdentifiers) {
    Releaser<ITypeLib> lib;
    ASSERT_EQ(S_OK, LoadRegTypeLib(Guid(kLibId), 53, 0, LOCALE_NEUTRAL, &lib));
    // The order matters: a method's position is its offset from the first identifier, so DrawAll
    // at 0 expects 0x60030000 and SwapMagnet at 6 expects 0x60030006.
    const wchar_t* methods[] = {L"DrawAll", L"DrawMagnets", L"DrawField", L"DrawVector",
                                L"FieldColor", L"CalculateMCoords", L"SwapMagnet"};
    Releaser<ITypeInfo> magnets;
    // The table is addressed by position here and for Ramp at index 2, so reordering kClasses
    // breaks these lookups.
    ASSERT_EQ(S_OK, lib->GetTypeInfoOfGuid(Guid(kClasses[6].defaultInterface), &magnets));
    for (size_t i = 0; i < std::size(methods); ++i) {
        LPOLESTR names[] = {const_cast<LPOLESTR>(methods[i])};
        MEMBERID id = 0;
        ASSERT_EQ(S_OK, magnets->GetIDsOfNames(names, 1, &id)) << Narrow(methods[i]);
        EXPECT_EQ(static_cast<MEMBERID>(0x60030000 + i), id) << Narrow(methods[i]);
    }
    // The other default interfaces have no members of their own.
    Releaser<ITypeInfo> ramp;
    ASSERT_EQ(S_OK, lib->GetTypeInfoOfGuid(Guid(kClasses[2].defaultInterface), &ramp));
    LPOLESTR drawAll[] = {const_cast<LPOLESTR>(L"DrawAll")};
    MEMBERID id = 0;
    EXPECT_NE(S_OK, ramp->GetIDsOfNames(drawAll, 1, &id));
}

// Calls the library's exports directly instead of through COM, so that each factory, object and
// lock can be added and removed singly and the unload answer read after each step.
TEST(Module, CanUnloadOnlyWithoutObjectsAndLocks) {
    const std::wstring path = WindowsPathFromEnv("SIMULATION_DLL");
    // If COM already has this same module loaded, the call returns that module with its existing
    // counts, so the first S_OK below also relies on earlier tests having released everything.
    HMODULE dll = LoadLibraryW(path.c_str());
    ASSERT_NE(nullptr, dll);
    auto getClassObject = reinterpret_cast<HRESULT(WINAPI*)(REFCLSID, REFIID, void**)>(
        reinterpret_cast<void*>(GetProcAddress(dll, "DllGetClassObject")));
    auto canUnload = reinterpret_cast<HRESULT(WINAPI*)()>(
        reinterpret_cast<void*>(GetProcAddress(dll, "DllCanUnloadNow")));
    ASSERT_TRUE(getClassObject && canUnload);

    Releaser<IClassFactory> unknown;
    // An interface identifier stands in as a CLSID that the library does not offer.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
              getClassObject(IID_IPropertyNotifySink, IID_IClassFactory, reinterpret_cast<void**>(&unknown)));

    EXPECT_EQ(S_OK, canUnload());
    IClassFactory* factory = nullptr;
    ASSERT_EQ(S_OK, getClassObject(Guid(kClasses[2].clsid), IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    // An outstanding class factory alone is enough to keep the library loaded.
    EXPECT_EQ(S_FALSE, canUnload());
    IUnknown* object = nullptr;
    // The factory only plays the outer object, because any valid IUnknown will do for a call that
    // must be refused.
    IUnknown* outer = reinterpret_cast<IUnknown*>(factory);
    // An aggregate must take the inner IUnknown.
    EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(outer, IID_IOleObject, reinterpret_cast<void**>(&object)));
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)));
    EXPECT_EQ(S_OK, factory->LockServer(TRUE));
    factory->Release();
    EXPECT_EQ(S_FALSE, canUnload());  // the object and the lock
    object->Release();
    EXPECT_EQ(S_FALSE, canUnload());  // the lock
    // The lock belongs to the module and not to one factory pointer, so a newly fetched factory
    // can undo it.
    ASSERT_EQ(S_OK, getClassObject(Guid(kClasses[2].clsid), IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    EXPECT_EQ(S_OK, factory->LockServer(FALSE));
    factory->Release();
    EXPECT_EQ(S_OK, canUnload());
    FreeLibrary(dll);
}

// The shipped library in a container we did not write and in ours: the control's
// window appears at its design size (8310 x 8040 twips).
TEST(Hosting, RampAppearsAtItsDesignSizeInAtlAxWin) {
    // At 96 DPI a pixel is 15 twips, which makes this 554 x 536 pixels.
    const SIZE design{TwipsToPixels(8310), TwipsToPixels(8040)};
    AtlAxWindow window(L"Simulation.Ramp", design.cx, design.cy);
    ASSERT_NE(nullptr, window.Host());
    axhost::PumpMessages(200);
    HWND control = window.ControlWindow();
    ASSERT_NE(nullptr, control);
    EXPECT_TRUE(IsWindowVisible(control));
    SIZE size = WindowSize(control);
    EXPECT_EQ(design.cx, size.cx);
    EXPECT_EQ(design.cy, size.cy);
}

// COM frees the library once no object or lock of it is left (DllCanUnloadNow), and a
// later control loads it again and works: a window class that the unloaded library left
// registered would refuse the new load's registration (or keep a dead window procedure).
TEST(Hosting, RampWorksAgainAfterTheLibraryWasUnloaded) {
    // The second round is the real test: it has to load the library afresh after the first round
    // has unloaded it.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::unique_ptr<axhost::Host> host;
        ASSERT_EQ(S_OK, axhost::Host::Create(L"Simulation.Ramp", {}, host));
        axhost::PumpMessages(100);
        ASSERT_NE(nullptr, host->ControlWindow());
        EXPECT_TRUE(IsWindowVisible(host->ControlWindow()));
        // The host must let go of the control before COM is asked to free the library, or the
        // library would still report itself in use.
        host.reset();
        axhost::PumpMessages(50);
        // The zero delay asks for unloading without the usual wait. One call may only mark the
        // library as a candidate, and the next one then frees it.
        CoFreeUnusedLibrariesEx(0, 0);
        CoFreeUnusedLibrariesEx(0, 0);
        // GetModuleHandleW adds no reference, so null shows the module has left the process. Any
        // other hold, such as an unbalanced LoadLibraryW in another test, would make this fail.
        EXPECT_EQ(nullptr, GetModuleHandleW(L"Simulation.dll"));
    }
}

TEST(Hosting, AxhostProgramShowsRampInAWindowTitledWithTheProgId) {
    const std::wstring exe = WindowsPathFromEnv("AXHOST_EXE");
    // The path is quoted because it may contain spaces.
    Process axhost(L"\"" + exe + L"\" Simulation.Ramp --bag ms_per_frame=40");
    ASSERT_TRUE(axhost.Started());
    // The frame gets its title before the control is activated inside it.
    HWND frame = nullptr, control = nullptr;
    // Polls up to 100 times with 100 ms pauses, about 10 seconds in all, and looks the frame up
    // anew each time because the separate process may not have created it yet.
    for (int i = 0; i < 100 && !control; ++i) {
        frame = FindWindowW(nullptr, L"Simulation.Ramp");
        if (frame) control = FindChildOfClass(frame, L"SimulationControl");
        if (!control) Sleep(100);
    }
    ASSERT_NE(nullptr, control);
    SIZE size = WindowSize(control);
    EXPECT_EQ(TwipsToPixels(8310), size.cx);
    EXPECT_EQ(TwipsToPixels(8040), size.cy);
    // Posted and not sent, so the test does not block on the other process; Wait then checks that
    // closing the frame ends the program with 0.
    PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(0, axhost.Wait(20000));
}

// The failure has to show in the exit code, 1 against the 0 of a normal close, so that a calling
// script can tell them apart.
TEST(Hosting, AxhostProgramFailsOnAnUnknownProgId) {
    Process axhost(L"\"" + WindowsPathFromEnv("AXHOST_EXE") + L"\" Simulation.NoSuchControl");
    ASSERT_TRUE(axhost.Started());
    EXPECT_EQ(1, axhost.Wait(20000));
}

}  // namespace
}  // namespace simtest

// GoogleTest takes ownership of the environment, so it must come from new and must not be deleted
// here. Its set-up runs inside RUN_ALL_TESTS before the first test, and its tear-down after the
// last.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new simtest::OleEnvironment);
    return RUN_ALL_TESTS();
}
