// Small owners for the Windows and COM resources the launcher holds.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <oleauto.h>

#include <string>
#include <utility>

namespace navigate {

// Holds one COM reference: a copy adds a reference, a move hands it over. No constructor takes a
// raw pointer; references come in through put, which keeps the one the callee added.
template <class T>
class ComRef {
public:
    ComRef() = default;
    ComRef(const ComRef& o) : p_(o.p_) { if (p_) p_->AddRef(); }
    ComRef(ComRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    // Taking the argument by value serves copy and move alike; the old pointer is released when o
    // ends, which also covers self-assignment.
    ComRef& operator=(ComRef o) noexcept { std::swap(p_, o.p_); return *this; }
    ~ComRef() { reset(); }
    // The member is cleared before Release, so code reached from Release finds it empty.
    void reset() { if (auto p = std::exchange(p_, nullptr)) p->Release(); }
    T** put() { reset(); return &p_; }
    void** put_void() { return reinterpret_cast<void**>(put()); }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    template <class U>
    ComRef<U> query(REFIID iid) const {
        ComRef<U> out;
        if (p_) p_->QueryInterface(iid, out.put_void());
        return out;
    }
private:
    T* p_ = nullptr;
};

class Bstr {
public:
    // The length is stored with the text, so embedded nulls survive; get returns null when the
    // allocation fails.
    explicit Bstr(const std::wstring& s) : b_(SysAllocStringLen(s.data(), static_cast<UINT>(s.size()))) {}
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() { SysFreeString(b_); }
    BSTR get() const { return b_; }
private:
    BSTR b_;
};

class Variant {
public:
    Variant() { VariantInit(&v_); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    ~Variant() { VariantClear(&v_); }
    VARIANT* get() { return &v_; }
    // Marks an optional argument as left out. VariantInit overwrites without freeing, so v must
    // not hold a value yet.
    static void Missing(VARIANT& v) { VariantInit(&v); v.vt = VT_ERROR; v.scode = DISP_E_PARAMNOTFOUND; }
private:
    VARIANT v_;
};

// Sole owner of a handle, which the function in the template argument frees; a null handle means
// empty and is not freed.
template <class H, BOOL(WINAPI* Free)(H)>
class Owned {
public:
    Owned() = default;
    explicit Owned(H h) : h_(h) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Owned(Owned&& o) noexcept : h_(std::exchange(o.h_, H{})) {}
    Owned& operator=(Owned&& o) noexcept { if (this != &o) { reset(); h_ = std::exchange(o.h_, H{}); } return *this; }
    ~Owned() { reset(); }
    // h must not be the handle already held, because that one is freed first.
    void reset(H h = H{}) { if (h_) Free(h_); h_ = h; }
    H get() const { return h_; }
    explicit operator bool() const { return h_ != H{}; }
private:
    H h_{};
};

inline BOOL WINAPI FreeGdiObject(HGDIOBJ h) { return DeleteObject(h); }
inline BOOL WINAPI FreeDc(HDC h) { return DeleteDC(h); }
// CreateFileW reports failure with INVALID_HANDLE_VALUE, which is not null and so gets past the
// test in reset; it must not go to CloseHandle.
inline BOOL WINAPI FreeHandle(HANDLE h) { return h == INVALID_HANDLE_VALUE ? TRUE : CloseHandle(h); }
inline BOOL WINAPI FreeImageList(HIMAGELIST h) { return ImageList_Destroy(h); }

using GdiObject = Owned<HGDIOBJ, FreeGdiObject>;
using MemoryDc = Owned<HDC, FreeDc>;
using FileHandle = Owned<HANDLE, FreeHandle>;
using ImageList = Owned<HIMAGELIST, FreeImageList>;

// The screen's device context for as long as the object lives.
class ScreenDc {
public:
    // GetDC is paired with ReleaseDC, not DeleteDC, hence a class apart from MemoryDc.
    ScreenDc() : dc_(GetDC(nullptr)) {}
    ScreenDc(const ScreenDc&) = delete;
    ScreenDc& operator=(const ScreenDc&) = delete;
    ~ScreenDc() { if (dc_) ReleaseDC(nullptr, dc_); }
    HDC get() const { return dc_; }
private:
    HDC dc_;
};

// Puts a GDI object into a device context and back again.
class Selected {
public:
    // Declare it after the object it selects: it then ends first, and a GDI object must be out of
    // the context before it is deleted.
    Selected(HDC dc, HGDIOBJ obj) : dc_(dc), old_(SelectObject(dc, obj)) {}
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;
    ~Selected() { SelectObject(dc_, old_); }
private:
    HDC dc_;
    HGDIOBJ old_;
};

}  // namespace navigate
