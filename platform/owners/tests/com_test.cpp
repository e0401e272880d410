// COM owners: references taken and given back in pairs, and the apartment owner leaving
// a thread's earlier COM alone.
#include "owners/com.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// An object that counts its references and answers for IUnknown and IDispatch alone.
class Counted : public IUnknown {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown) {
            *out = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    ULONG refs = 1;  // the test's own
};

TEST(ComPtrTest, ReferencesComeAndGoInPairs) {
    Counted object;
    {
        owners::ComPtr<IUnknown> first(&object);
        EXPECT_EQ(object.refs, 2u);
        owners::ComPtr<IUnknown> copy = first;
        copy = copy;    // the only reference a copy holds must survive assigning it to itself
        copy = first;   // the same object again
        EXPECT_EQ(object.refs, 3u);
        owners::ComPtr<IUnknown> moved = std::move(copy);
        EXPECT_EQ(object.refs, 3u);
        EXPECT_TRUE(moved.query<IUnknown>());
        EXPECT_FALSE(moved.query<IDispatch>());
        EXPECT_EQ(object.refs, 3u);
        IUnknown* handed = moved.detach();
        auto taken = owners::ComPtr<IUnknown>::attach(handed);
        EXPECT_EQ(object.refs, 3u);
    }
    EXPECT_EQ(object.refs, 1u);
}

TEST(VariantTest, ClearsWhatItHoldsOnce) {
    Counted object;
    {
        owners::Variant held;
        held->vt = VT_UNKNOWN;
        held->punkVal = &object;
        object.AddRef();
        owners::Variant moved(std::move(held));
        owners::Variant target;
        target = std::move(moved);
        EXPECT_EQ(held.type(), VT_EMPTY);
        EXPECT_EQ(object.refs, 2u);
    }
    EXPECT_EQ(object.refs, 1u);
}

// A thread already in the multithreaded apartment asks for a single-threaded one: the
// owner must not undo the thread's own initialisation when it ends.
TEST(ComApartmentTest, LeavesAnEarlierApartmentAlone) {
    std::thread([] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        {
            owners::ComApartment apartment(COINIT_APARTMENTTHREADED);
            EXPECT_EQ(apartment.result(), RPC_E_CHANGED_MODE);
            EXPECT_TRUE(apartment.usable());
            EXPECT_FALSE(apartment.balanced());
        }
        APTTYPE type;
        APTTYPEQUALIFIER qualifier;
        EXPECT_EQ(CoGetApartmentType(&type, &qualifier), S_OK);
        EXPECT_EQ(type, APTTYPE_MTA);
        CoUninitialize();
    }).join();
}

}  // namespace
