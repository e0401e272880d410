// A COM enumerator over a fixed list of items (connection points, connections).
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <new>
#include <utility>
#include <vector>

#include "owners/com.h"

namespace sim::com {

using owners::ComPtr;

// Copy policy for interface pointers: each stored or handed-out copy carries one reference, and
// Drop gives it back and clears the slot, so a second Drop does nothing.
struct InterfaceItemTraits {
    template <typename T>
    static void Copy(T*& to, T* from) {
        to = from;
        if (to) to->AddRef();
    }
    template <typename T>
    static void Drop(T*& item) {
        if (item) item->Release();
        item = nullptr;
    }
};

// The same policy for connections: the cookie is copied as plain data, while pUnk gets a reference
// for each copy.
struct ConnectDataTraits {
    static void Copy(CONNECTDATA& to, const CONNECTDATA& from) {
        to = from;
        if (to.pUnk) to.pUnk->AddRef();
    }
    static void Drop(CONNECTDATA& item) {
        if (item.pUnk) item.pUnk->Release();
        item.pUnk = nullptr;
    }
};

// IEnum: the enumerator interface; T: its item type. The enumerator holds its own
// references to the items and keeps `owner` alive while it exists.
template <typename IEnum, typename T, typename Traits>
class ListEnumerator final : public IEnum {
public:
    // Builds an enumerator over a snapshot of items, so later changes to the caller's list don't
    // show in it. The count starts at one, and that reference goes to the caller through out
    // without a further AddRef. A pos above zero lets Clone continue where the original stands.
    static HRESULT Create(const IID& iid, IUnknown* owner, const std::vector<T>& items, size_t pos, IEnum** out) {
        *out = nullptr;
        auto* e = new (std::nothrow) ListEnumerator(iid, owner);
        if (!e) return E_OUTOFMEMORY;
        e->items_.resize(items.size());
        for (size_t i = 0; i < items.size(); ++i) Traits::Copy(e->items_[i], items[i]);
        e->pos_ = pos;
        *out = e;
        return S_OK;
    }

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, iid_)) {
            *out = static_cast<IEnum*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG n = InterlockedDecrement(&refs_);
        if (n == 0) delete this;
        return n;
    }

    STDMETHODIMP Next(ULONG count, T* out, ULONG* fetched) override {
        // The COM contract allows a null fetched only when a single item is asked for, since the
        // result code alone then tells whether it arrived.
        if (!out || (count > 1 && !fetched)) return E_POINTER;
        // With three items and pos_ at 2, Next(2) copies one item, sets fetched to 1, moves pos_
        // to 3 and returns S_FALSE. The caller owns the references of the copies.
        ULONG n = 0;
        while (n < count && pos_ < items_.size()) Traits::Copy(out[n++], items_[pos_++]);
        if (fetched) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override {
        // Comparing with what is left keeps pos_ within the list: with one item left, Skip(2)
        // stops at the end and returns S_FALSE.
        size_t left = items_.size() - pos_;
        if (count > left) {
            pos_ = items_.size();
            return S_FALSE;
        }
        pos_ += count;
        return S_OK;
    }
    STDMETHODIMP Reset() override {
        pos_ = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnum** out) override {
        if (!out) return E_POINTER;
        return Create(iid_, owner_.get(), items_, pos_, out);
    }

private:
    ListEnumerator(const IID& iid, IUnknown* owner) : iid_(iid), owner_(owner) {}
    ~ListEnumerator() {
        for (T& item : items_) Traits::Drop(item);
    }

    const IID iid_;
    // Declared before items_, so the owner is released only after the destructor has dropped the
    // items.
    ComPtr<IUnknown> owner_;
    std::vector<T> items_;
    size_t pos_ = 0;
    LONG refs_ = 1;
};

}  // namespace sim::com
