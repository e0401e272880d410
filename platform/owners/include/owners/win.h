// Owners for kernel, USER, GDI, registry and memory handles. Each alias names the one
// call that gives its resource back; the scope classes below put back what they borrowed.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <utility>

#include "owners/unique.h"

namespace owners {

// The giving-back calls, as plain functions whose address is a constant (the system's
// own entries are imported and cannot be template arguments).
namespace close {
inline void handle(HANDLE h) noexcept { ::CloseHandle(h); }
inline void gdiObject(HGDIOBJ h) noexcept { ::DeleteObject(h); }
inline void dc(HDC h) noexcept { ::DeleteDC(h); }
inline void window(HWND h) noexcept { ::DestroyWindow(h); }
inline void module(HMODULE h) noexcept { ::FreeLibrary(h); }
inline void key(HKEY h) noexcept { ::RegCloseKey(h); }
inline void global(HGLOBAL h) noexcept { ::GlobalFree(h); }
inline void enhMetaFile(HENHMETAFILE h) noexcept { ::DeleteEnhMetaFile(h); }
inline void imageList(HIMAGELIST h) noexcept { ::ImageList_Destroy(h); }
}  // namespace close

// A kernel object (process, thread, event, mutex, mapping): null when there is none.
using UniqueHandle = Unique<HANDLE, &close::handle>;
// A handle from CreateFile, FindFirstChangeNotification and the like, which fail with
// INVALID_HANDLE_VALUE; a null handle counts as none too.
using UniqueFile = Unique<HANDLE, &close::handle, -1, 0>;

template <typename T>
using UniqueGdi = Unique<T, &close::gdiObject>;
using UniqueGdiObject = UniqueGdi<HGDIOBJ>;
using UniqueBitmap = UniqueGdi<HBITMAP>;
using UniqueFont = UniqueGdi<HFONT>;
using UniquePen = UniqueGdi<HPEN>;
using UniqueBrush = UniqueGdi<HBRUSH>;
using UniqueRegion = UniqueGdi<HRGN>;
using UniquePalette = UniqueGdi<HPALETTE>;

// A device context of our own (CreateDC, CreateCompatibleDC), deleted.
using UniqueDc = Unique<HDC, &close::dc>;
using UniqueWindow = Unique<HWND, &close::window>;
using UniqueModule = Unique<HMODULE, &close::module>;
using UniqueKey = Unique<HKEY, &close::key>;
using UniqueGlobal = Unique<HGLOBAL, &close::global>;
using UniqueEnhMetaFile = Unique<HENHMETAFILE, &close::enhMetaFile>;
using UniqueImageList = Unique<HIMAGELIST, &close::imageList>;

// A window's device context borrowed with GetDC or GetWindowDC, given back with
// ReleaseDC. A null window means the screen.
class WindowDc {
public:
    WindowDc() noexcept = default;
    WindowDc(HWND window, HDC dc) noexcept : window_(window), dc_(dc) {}
    // The client area's context (GetDC).
    explicit WindowDc(HWND window) noexcept : WindowDc(window, ::GetDC(window)) {}
    // The whole window's context, frame included (GetWindowDC).
    static WindowDc wholeWindow(HWND window) noexcept { return WindowDc(window, ::GetWindowDC(window)); }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    WindowDc(WindowDc&& other) noexcept
        : window_(other.window_), dc_(std::exchange(other.dc_, nullptr)) {}
    WindowDc& operator=(WindowDc&& other) noexcept {
        if (this != &other) {
            reset();
            window_ = other.window_;
            dc_ = std::exchange(other.dc_, nullptr);
        }
        return *this;
    }
    ~WindowDc() { reset(); }

    HDC get() const noexcept { return dc_; }
    explicit operator bool() const noexcept { return dc_ != nullptr; }
    void reset() noexcept {
        if (HDC dc = std::exchange(dc_, nullptr)) ::ReleaseDC(window_, dc);
    }

private:
    HWND window_ = nullptr;
    HDC dc_ = nullptr;
};

// The screen's device context for as long as the owner lives.
class ScreenDc : public WindowDc {
public:
    ScreenDc() noexcept : WindowDc(HWND{nullptr}) {}
};

// BeginPaint and EndPaint around the handling of WM_PAINT.
class PaintScope {
public:
    explicit PaintScope(HWND window) noexcept : window_(window) { dc_ = ::BeginPaint(window, &paint_); }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;
    ~PaintScope() { ::EndPaint(window_, &paint_); }

    HDC dc() const noexcept { return dc_; }
    const RECT& area() const noexcept { return paint_.rcPaint; }

private:
    HWND window_;
    PAINTSTRUCT paint_{};
    HDC dc_ = nullptr;
};

// An object selected into a device context for the owner's lifetime; the one it
// replaced goes back in at the end. When the selection failed nothing is put back.
class Selection {
public:
    Selection(HDC dc, HGDIOBJ object) noexcept : dc_(dc), previous_(::SelectObject(dc, object)) {}
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;
    ~Selection() {
        if (ok()) ::SelectObject(dc_, previous_);
    }
    bool ok() const noexcept { return previous_ && previous_ != HGDI_ERROR; }

private:
    HDC dc_;
    HGDIOBJ previous_;
};

// A locked view of a movable global memory block, unlocked at the end.
template <typename T>
class LockedGlobal {
public:
    explicit LockedGlobal(HGLOBAL memory) noexcept
        : memory_(memory), data_(memory ? static_cast<T*>(::GlobalLock(memory)) : nullptr) {}
    LockedGlobal(const LockedGlobal&) = delete;
    LockedGlobal& operator=(const LockedGlobal&) = delete;
    ~LockedGlobal() {
        if (data_) ::GlobalUnlock(memory_);
    }
    T* get() const noexcept { return data_; }
    T* operator->() const noexcept { return data_; }
    explicit operator bool() const noexcept { return data_ != nullptr; }

private:
    HGLOBAL memory_;
    T* data_;
};

}  // namespace owners
