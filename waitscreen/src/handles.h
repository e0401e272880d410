// Owners for the Windows resources this program holds, released on every path.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <utility>

namespace waitscreen {

// Move-only owner built on a sentinel: Traits::Invalid() means nothing is held, and Traits::Close
// runs only for other values. A moved-from owner is set to the sentinel, so each handle is closed
// by one owner.
template <typename T, typename Traits>
class Owned {
public:
    Owned() = default;
    explicit Owned(T value) : value_(value) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Owned(Owned&& other) noexcept : value_(std::exchange(other.value_, Traits::Invalid())) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) reset(std::exchange(other.value_, Traits::Invalid()));
        return *this;
    }
    ~Owned() { reset(); }

    // Lends the handle without giving up ownership, so callers must not close it.
    T get() const { return value_; }
    explicit operator bool() const { return value_ != Traits::Invalid(); }
    // The old handle is closed before the new one is stored, so never pass the handle already
    // held.
    void reset(T value = Traits::Invalid()) {
        if (value_ != Traits::Invalid()) Traits::Close(value_);
        value_ = value;
    }

private:
    T value_ = Traits::Invalid();
};

// CreateFile reports failure with INVALID_HANDLE_VALUE, while calls such as CreateEvent return
// null. Both use HANDLE, so the matching owner type must be picked by hand.
struct FileTraits {
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) { ::CloseHandle(h); }
};
struct KernelTraits {
    static HANDLE Invalid() { return nullptr; }
    static void Close(HANDLE h) { ::CloseHandle(h); }
};
// Declare the object before any Selection that uses it. Locals are destroyed in reverse order, so
// it is deselected before DeleteObject runs.
struct GdiTraits {
    static HGDIOBJ Invalid() { return nullptr; }
    static void Close(HGDIOBJ h) { ::DeleteObject(h); }
};
struct MemoryDcTraits {
    static HDC Invalid() { return nullptr; }
    static void Close(HDC h) { ::DeleteDC(h); }
};
struct EnhMetaFileTraits {
    static HENHMETAFILE Invalid() { return nullptr; }
    static void Close(HENHMETAFILE h) { ::DeleteEnhMetaFile(h); }
};
struct CoTaskTextTraits {
    static LPOLESTR Invalid() { return nullptr; }
    static void Close(LPOLESTR p) { ::CoTaskMemFree(p); }
};

using OwnedFile = Owned<HANDLE, FileTraits>;
using OwnedHandle = Owned<HANDLE, KernelTraits>;
using OwnedGdiObject = Owned<HGDIOBJ, GdiTraits>;
using OwnedMemoryDc = Owned<HDC, MemoryDcTraits>;
using OwnedEnhMetaFile = Owned<HENHMETAFILE, EnhMetaFileTraits>;
using OwnedCoTaskText = Owned<LPOLESTR, CoTaskTextTraits>;

// A screen device context borrowed with GetDC and given back with ReleaseDC.
class ScreenDc {
public:
    ScreenDc() : dc_(::GetDC(nullptr)) {}
    ScreenDc(const ScreenDc&) = delete;
    ScreenDc& operator=(const ScreenDc&) = delete;
    ~ScreenDc() {
        // GetDC can return null, and then there is nothing to give back.
        if (dc_) ::ReleaseDC(nullptr, dc_);
    }
    HDC get() const { return dc_; }

private:
    HDC dc_;
};

// An object selected into a device context for the owner's lifetime.
class Selection {
public:
    // SelectObject returns the object it replaced, which the destructor puts back. The device
    // context must therefore outlive this selection.
    Selection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(::SelectObject(dc, object)) {}
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;
    ~Selection() { ::SelectObject(dc_, previous_); }

private:
    HDC dc_;
    HGDIOBJ previous_;
};

// A COM interface pointer.
template <typename I>
class Com {
public:
    Com() = default;
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    ~Com() {
        if (p_) p_->Release();
    }
    I* get() const { return p_; }
    I* operator->() const { return p_; }
    // For calls that return an interface through an out parameter. The old reference is released
    // first, since the callee would overwrite it. The pointer is then null if the call stores
    // nothing.
    I** put() {
        if (p_) p_->Release();
        p_ = nullptr;
        return &p_;
    }
    explicit operator bool() const { return p_ != nullptr; }

private:
    I* p_ = nullptr;
};

// COM for this thread, for as long as the owner lives.
class ComApartment {
public:
    // S_FALSE, meaning COM was already initialized on this thread, also counts as success and
    // needs its own CoUninitialize. A failed call must not be balanced. Declare this before any
    // Com pointers so that they are released first.
    ComApartment() : ok_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment() {
        if (ok_) ::CoUninitialize();
    }

private:
    bool ok_;
};

}  // namespace waitscreen
