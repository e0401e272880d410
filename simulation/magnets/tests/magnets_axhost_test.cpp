// The Magnets control as containers see it: created from the registered library
// by program identifier in our container and in Wine's ATL host, its picture
// checked where the magnets start, and each of its seven methods called late-bound
// through IDispatch, by name, with the visible effect of each; refused calls change
// nothing.
#include "hosted_fixture.h"
#include "test_support.h"

#include <owners/com.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

using namespace sim;
using namespace sim::testing_support;
using namespace simtest;
using owners::ComPtr;
using owners::Variant;

int Px(int twips) { return TwipsPx(twips); }

constexpr POINT kCanvas{120, 960};

struct Picture {
    Shot shot;
    Rgb At(int x, int y) const { return shot.At(Px(kCanvas.x) + x, Px(kCanvas.y) + y); }
};

// A magnet's halves (below its letter) and the black line between them.
void ExpectMagnet(const Picture& p, int mx, int my, bool northLeft) {
    SCOPED_TRACE(testing::Message() << "magnet at " << mx << "," << my);
    EXPECT_EQ(p.At(mx + 5, my + 55), northLeft ? kRed : kBlue);
    EXPECT_EQ(p.At(mx + 115, my + 55), northLeft ? kBlue : kRed);
    EXPECT_EQ(p.At(mx + 60, my + 55), kBlack);
}

// A late-bound caller: members by name, arguments as a script passes them, by
// reference where it holds variables.
class Caller {
public:
    explicit Caller(ComPtr<IDispatch> d) : d_(std::move(d)) {}

    // Arguments first to last; `result` receives what the method returns.
    HRESULT Call(const wchar_t* name, std::vector<VARIANT> args, VARIANT* result = nullptr) {
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        DISPID id = 0;
        const HRESULT hr = d_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        if (FAILED(hr)) return hr;
        std::vector<VARIANT> lastFirst(args.rbegin(), args.rend());
        DISPPARAMS params{lastFirst.data(), nullptr, static_cast<UINT>(lastFirst.size()), 0};
        excep = EXCEPINFO{};
        const HRESULT invoked =
            d_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result, &excep, nullptr);
        SysFreeString(excep.bstrSource);
        SysFreeString(excep.bstrDescription);
        SysFreeString(excep.bstrHelpFile);
        return invoked;
    }
    // What a refused call reports: through IDispatch the method's failure code comes
    // as an exception (DISP_E_EXCEPTION) whose code is that failure.
    HRESULT Refusal(const wchar_t* name, std::vector<VARIANT> args) {
        const HRESULT hr = Call(name, std::move(args));
        return hr == DISP_E_EXCEPTION ? excep.scode : hr;
    }
    EXCEPINFO excep{};
    static VARIANT Ref(short* v) {
        VARIANT a;
        a.vt = VT_BYREF | VT_I2;
        a.piVal = v;
        return a;
    }
    static VARIANT Value(long v) {
        VARIANT a;
        a.vt = VT_I4;
        a.lVal = v;
        return a;
    }
    static VARIANT Value(double v) {
        VARIANT a;
        a.vt = VT_R8;
        a.dblVal = v;
        return a;
    }
    static VARIANT Value(bool v) {
        VARIANT a;
        a.vt = VT_BOOL;
        a.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
        return a;
    }

private:
    ComPtr<IDispatch> d_;
};

class MagnetsHosted : public HostedControl {
protected:
    void SetUp() override {
        Open(L"Magnets");
        ComPtr<IDispatch> d;
        ASSERT_EQ(S_OK, host->Control()->QueryInterface(IID_IDispatch, d.putVoid()));
        call = std::make_unique<Caller>(d);
    }
    Picture Now() { return Picture{Screen()}; }
    std::unique_ptr<Caller> call;
};

// Cell (4, 7) of the 25-pixel grid: centre (112, 188), its square reaching into magnet 1.
constexpr POINT kInCellOnMagnet{102, 198};

TEST_F(MagnetsHosted, StartPictureAndEachMethodWithItsEffect) {
    EXPECT_EQ(host->ExtentPixels().cx, Px(5805));
    EXPECT_EQ(host->ExtentPixels().cy, Px(6630));
    Picture p = Now();
    p.shot.Save(OutputDir() / "magnets_hosted_fresh.bmp");
    ExpectMagnet(p, 100, 150, true);
    ExpectMagnet(p, 200, 50, true);

    // SwapMagnet(1), with a variable: magnet 1 turns round.
    short one = 1, two = 2;
    ASSERT_EQ(S_OK, call->Call(L"SwapMagnet", {Caller::Ref(&one)}));
    EXPECT_EQ(one, 1);
    p = Now();
    ExpectMagnet(p, 100, 150, false);
    ExpectMagnet(p, 200, 50, true);

    // CalculateMCoords only recomputes what the corner and polarity already give: nothing to see.
    ASSERT_EQ(S_OK, call->Call(L"CalculateMCoords", {Caller::Ref(&two)}));
    EXPECT_EQ(Now().shot.pixels, p.shot.pixels);

    // DrawField paints the needles over the magnets, DrawMagnets puts them back on top,
    // DrawVector paints one cell over magnet 1 again, DrawAll repaints the whole picture.
    const Rgb onMagnet = p.At(kInCellOnMagnet.x, kInCellOnMagnet.y);
    EXPECT_EQ(onMagnet, kBlue);
    ASSERT_EQ(S_OK, call->Call(L"DrawField", {}));
    EXPECT_EQ(Now().At(kInCellOnMagnet.x, kInCellOnMagnet.y), kWhite);
    ASSERT_EQ(S_OK, call->Call(L"DrawMagnets", {}));
    EXPECT_EQ(Now().shot.pixels, p.shot.pixels);
    ASSERT_EQ(S_OK, call->Call(L"DrawVector", {Caller::Value(4L), Caller::Value(7.0)}));
    EXPECT_EQ(Now().At(kInCellOnMagnet.x, kInCellOnMagnet.y), kWhite);
    EXPECT_EQ(Now().At(kInCellOnMagnet.x, kInCellOnMagnet.y - 30), kBlue) << "the next cell up is still covered";
    ASSERT_EQ(S_OK, call->Call(L"DrawAll", {}));
    EXPECT_EQ(Now().shot.pixels, p.shot.pixels);

    // FieldColor: the shade of a needle half, red for the tail, blue for the head.
    struct Shade {
        double R;
        bool s;
        long colour;
    } shades[] = {
        {2.0 / 8000, true, 255 + 128 * 256 + 128 * 65536},
        {2.0 / 8000, false, 128 + 128 * 256 + 255 * 65536},
        {1.0, true, 255},
        {0.0, false, 0xFFFFFF},
    };
    for (const Shade& s : shades) {
        SCOPED_TRACE(s.R);
        Variant colour;
        ASSERT_EQ(S_OK, call->Call(L"FieldColor", {Caller::Value(s.R), Caller::Value(s.s)}, colour.get()));
        EXPECT_EQ(colour.type(), VT_I4);
        EXPECT_EQ(colour->lVal, s.colour);
    }
    EXPECT_EQ(Now().shot.pixels, p.shot.pixels);
}

TEST_F(MagnetsHosted, RefusedCallsChangeNothing) {
    const Shot before = Screen();
    for (short bad : {short(0), short(3), short(-1), short(32767)}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(E_INVALIDARG, call->Refusal(L"SwapMagnet", {Caller::Ref(&bad)}));
        EXPECT_EQ(E_INVALIDARG, call->Refusal(L"CalculateMCoords", {Caller::Ref(&bad)}));
    }
    // Cells whose place leaves the 16-bit range: 25 x 1311; a centre at y 9012, whose
    // offset from magnet 2's poles times their strength (8932 x 8) does not fit.
    EXPECT_EQ(E_INVALIDARG, call->Refusal(L"DrawVector", {Caller::Value(1311L), Caller::Value(0L)}));
    EXPECT_EQ(E_INVALIDARG, call->Refusal(L"DrawVector", {Caller::Value(0L), Caller::Value(360L)}));
    // An argument that no 16-bit integer holds is refused by the conversion to the declared type.
    EXPECT_EQ(DISP_E_OVERFLOW, call->Call(L"DrawVector", {Caller::Value(70000L), Caller::Value(0L)}));
    EXPECT_EQ(DISP_E_OVERFLOW, call->Call(L"SwapMagnet", {Caller::Value(65537L)}));
    EXPECT_EQ(Screen().pixels, before.pixels);
}

using MagnetsInAtlHost = AtlHosted;

TEST_F(MagnetsInAtlHost, ShowsBothMagnets) {
    Open(L"Magnets", SIZE{Px(5805), Px(6630)});
    Pump(100);
    const Picture p{Capture(form)};
    ExpectMagnet(p, 100, 150, true);
    ExpectMagnet(p, 200, 50, true);
}

}  // namespace
