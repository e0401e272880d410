// Owners for COM: interface pointers, BSTR, VARIANT, SAFEARRAY, task memory and the
// apartment a thread joins.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <oaidl.h>
#include <oleauto.h>

#include <cstddef>
#include <string_view>
#include <utility>

#include "owners/unique.h"

namespace owners {

// One reference to a COM interface. Copies take a reference of their own.
template <typename T>
class ComPtr {
public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}
    // Takes a new reference to p (the caller keeps its own).
    explicit ComPtr(T* p) noexcept : p_(p) {
        if (p_) p_->AddRef();
    }
    // Takes over a reference the caller already owns.
    static ComPtr attach(T* p) noexcept {
        ComPtr out;
        out.p_ = p;
        return out;
    }
    ComPtr(const ComPtr& other) noexcept : ComPtr(other.p_) {}
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    // By value: the new reference is taken before the old one goes, so assigning the
    // object already held (or the owner itself) changes nothing.
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~ComPtr() { reset(); }

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    void reset() noexcept {
        if (T* old = std::exchange(p_, nullptr)) old->Release();
    }
    // Hands the reference to the caller.
    [[nodiscard]] T* detach() noexcept { return std::exchange(p_, nullptr); }
    // For out-parameters: releases what is held and hands out the slot.
    T** put() noexcept {
        reset();
        return &p_;
    }
    void** putVoid() noexcept { return reinterpret_cast<void**>(put()); }

    // Another interface of the same object; empty when it has none.
    template <typename U>
    ComPtr<U> query(REFIID iid) const noexcept {
        ComPtr<U> out;
        if (p_) p_->QueryInterface(iid, out.putVoid());
        return out;
    }
    template <typename U>
    ComPtr<U> query() const noexcept {
        return query<U>(__uuidof(U));
    }

private:
    T* p_ = nullptr;
};

namespace close {
inline void bstr(BSTR b) noexcept { ::SysFreeString(b); }
inline void safeArray(SAFEARRAY* a) noexcept { ::SafeArrayDestroy(a); }
inline void coTaskMem(void* p) noexcept { ::CoTaskMemFree(p); }
}  // namespace close

using UniqueBstr = Unique<BSTR, &close::bstr>;
using UniqueSafeArray = Unique<SAFEARRAY*, &close::safeArray>;
// Memory the callee allocated with CoTaskMemAlloc (StringFromCLSID, ProgIDFromCLSID).
template <typename T>
using UniqueCoTaskMem = Unique<T*, &close::coTaskMem>;

// A BSTR holding `text` (empty owner when memory runs out).
inline UniqueBstr makeBstr(std::wstring_view text) noexcept {
    return UniqueBstr(::SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
}

// A VARIANT that clears itself. Laid out as a plain VARIANT, so an array of them can
// be handed to IDispatch::Invoke as it is.
class Variant {
public:
    Variant() noexcept { ::VariantInit(&v_); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    Variant(Variant&& other) noexcept : v_(other.v_) { ::VariantInit(&other.v_); }
    Variant& operator=(Variant&& other) noexcept {
        if (this != &other) {
            ::VariantClear(&v_);
            v_ = other.v_;
            ::VariantInit(&other.v_);
        }
        return *this;
    }
    ~Variant() { ::VariantClear(&v_); }

    VARIANT* get() noexcept { return &v_; }
    const VARIANT* get() const noexcept { return &v_; }
    VARIANT* operator->() noexcept { return &v_; }
    const VARIANT* operator->() const noexcept { return &v_; }
    VARTYPE type() const noexcept { return v_.vt; }
    void reset() noexcept { ::VariantClear(&v_); }
    // For out-parameters: clears what is held and hands out the slot.
    VARIANT* put() noexcept {
        reset();
        return &v_;
    }
    // Hands the contents to the caller, who then clears them.
    [[nodiscard]] VARIANT release() noexcept {
        VARIANT out = v_;
        ::VariantInit(&v_);
        return out;
    }

    // Marks an optional argument left out (VT_ERROR / DISP_E_PARAMNOTFOUND).
    static void missing(VARIANT& v) noexcept {
        ::VariantInit(&v);
        v.vt = VT_ERROR;
        v.scode = DISP_E_PARAMNOTFOUND;
    }

private:
    VARIANT v_;
};
static_assert(sizeof(Variant) == sizeof(VARIANT));

// The data of a SAFEARRAY, accessible for as long as the owner lives.
template <typename T = void>
class SafeArrayAccess {
public:
    explicit SafeArrayAccess(SAFEARRAY* array) noexcept : array_(array) {
        void* data = nullptr;
        if (!array_ || FAILED(::SafeArrayAccessData(array_, &data))) {
            array_ = nullptr;
            data = nullptr;
        }
        data_ = static_cast<T*>(data);
    }
    SafeArrayAccess(const SafeArrayAccess&) = delete;
    SafeArrayAccess& operator=(const SafeArrayAccess&) = delete;
    ~SafeArrayAccess() {
        if (array_) ::SafeArrayUnaccessData(array_);
    }
    bool ok() const noexcept { return array_ != nullptr; }
    T* data() const noexcept { return data_; }

private:
    SAFEARRAY* array_;
    T* data_ = nullptr;
};

// COM for the calling thread while the owner lives. Only an initialisation that
// succeeded (S_OK, or S_FALSE when the thread was already in that apartment) is
// balanced by CoUninitialize; a thread already in another apartment
// (RPC_E_CHANGED_MODE) keeps what it had and is still usable for COM.
class ComApartment {
public:
    explicit ComApartment(DWORD model = COINIT_APARTMENTTHREADED) noexcept
        : result_(::CoInitializeEx(nullptr, model)) {}
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment() {
        if (balanced()) ::CoUninitialize();
    }
    HRESULT result() const noexcept { return result_; }
    bool balanced() const noexcept { return result_ == S_OK || result_ == S_FALSE; }
    // COM can be used on this thread (joined now, or already in some apartment).
    bool usable() const noexcept { return balanced() || result_ == RPC_E_CHANGED_MODE; }

private:
    HRESULT result_;
};

}  // namespace owners
