// Small owners for COM pointers, VARIANTs and SAFEARRAY data: every reference and
// every allocation has exactly one owner that gives it back.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <oleauto.h>

#include <string_view>
#include <utility>

namespace gridwell {

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    explicit ComPtr(T* p, bool addRef = true) : p_(p) {
        if (p_ && addRef) p_->AddRef();
    }
    ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ~ComPtr() { reset(); }
    // Takes the new reference before giving up the old one, so assigning the object
    // already held changes nothing.
    ComPtr& operator=(const ComPtr& o) {
        if (o.p_) o.p_->AddRef();
        T* old = std::exchange(p_, o.p_);
        if (old) old->Release();
        return *this;
    }
    ComPtr& operator=(ComPtr&& o) noexcept {
        if (this != &o) {
            T* old = std::exchange(p_, std::exchange(o.p_, nullptr));
            if (old) old->Release();
        }
        return *this;
    }
    void reset() {
        if (T* old = std::exchange(p_, nullptr)) old->Release();
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    T** put() {
        reset();
        return &p_;
    }

private:
    T* p_ = nullptr;
};

// A VARIANT that clears itself. Laid out as a plain VARIANT, so arrays of it can be
// handed to IDispatch::Invoke directly.
class Variant {
public:
    Variant() { VariantInit(&v_); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    Variant(Variant&& o) noexcept : v_(o.v_) { VariantInit(&o.v_); }
    Variant& operator=(Variant&& o) noexcept {
        if (this != &o) {
            VariantClear(&v_);
            v_ = o.v_;
            VariantInit(&o.v_);
        }
        return *this;
    }
    ~Variant() { VariantClear(&v_); }

    VARIANT* get() { return &v_; }
    const VARIANT* get() const { return &v_; }
    VARIANT* operator->() { return &v_; }
    const VARIANT* operator->() const { return &v_; }
    VARTYPE type() const { return v_.vt; }
    // Hands the contents over to the caller (who then owns them).
    VARIANT release() {
        VARIANT out = v_;
        VariantInit(&v_);
        return out;
    }

private:
    VARIANT v_;
};
static_assert(sizeof(Variant) == sizeof(VARIANT));

// Access to the data of a SAFEARRAY for as long as the owner lives.
class SafeArrayAccess {
public:
    explicit SafeArrayAccess(SAFEARRAY* array) : array_(array) {
        if (FAILED(SafeArrayAccessData(array_, reinterpret_cast<void**>(&data_)))) {
            array_ = nullptr;
            data_ = nullptr;
        }
    }
    SafeArrayAccess(const SafeArrayAccess&) = delete;
    SafeArrayAccess& operator=(const SafeArrayAccess&) = delete;
    ~SafeArrayAccess() {
        if (array_) SafeArrayUnaccessData(array_);
    }
    bool ok() const { return array_ != nullptr; }
    VARIANT* data() const { return data_; }

private:
    SAFEARRAY* array_;
    VARIANT* data_ = nullptr;
};

class SafeArrayOwner {
public:
    explicit SafeArrayOwner(SAFEARRAY* array = nullptr) : array_(array) {}
    SafeArrayOwner(const SafeArrayOwner&) = delete;
    SafeArrayOwner& operator=(const SafeArrayOwner&) = delete;
    ~SafeArrayOwner() { reset(); }
    void reset(SAFEARRAY* array = nullptr) {
        if (array_) SafeArrayDestroy(array_);
        array_ = array;
    }
    SAFEARRAY* get() const { return array_; }
    SAFEARRAY* release() { return std::exchange(array_, nullptr); }

private:
    SAFEARRAY* array_;
};

}  // namespace gridwell
