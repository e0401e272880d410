// Stand-in forms, used only while the real forms library is not part of the build:
// each shows its class name on a plain surface of the class's design size.
#include <windows.h>

#include <cwchar>
#include <memory>
#include <string>

#include "control_form.h"

namespace sim {
namespace {

struct DesignSize {
    const wchar_t* name;
    SIZE twips;
};

// The names are the keys CreateControlForm compares exactly, case included, so they must match the
// names in the class table. Sizes are in twips: 8310 by 8040 comes to 554 by 536 pixels at 96 dpi.
const DesignSize kSizes[] = {
    {L"Ramp", {8310, 8040}},
    {L"Planetarium", {10350, 7320}},
    {L"CombinationalPlanetarium", {7680, 6345}},
    {L"Newton1", {7950, 6705}},
    {L"Pressure", {7095, 8310}},
    {L"Telescope", {7920, 9225}},
    {L"Magnets", {5805, 6630}},
    {L"LongitudinalOscillation", {8625, 6840}},
    {L"TransversalOscillation", {8640, 6960}},
};

// The lookup leaves the module's reference count alone, so the handle needs no FreeLibrary.
HINSTANCE ThisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

// Registers the stand-in window class on first use and removes it when the library is
// unloaded, so that a later load registers it afresh.
class StubWindowClass {
public:
    ~StubWindowClass() {
        if (atom_) UnregisterClassW(kClassName, ThisModule());
    }
    bool Ensure() {
        // A nonzero atom marks the class as registered. A failed attempt leaves it zero, so the
        // next call tries again.
        if (atom_) return true;
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = ThisModule();
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        // Windows expects a system colour as a brush in the form of its index plus one.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kClassName;
        atom_ = RegisterClassExW(&wc);
        return atom_ != 0;
    }
    static constexpr const wchar_t* kClassName = L"SimulationStubForm";

private:
    ATOM atom_ = 0;
};

StubWindowClass g_stubClass;

class StubForm final : public ControlForm {
public:
    StubForm(std::wstring name, SIZE twips) : name_(std::move(name)), twips_(twips) {}
    ~StubForm() override {
        // The host window destroys its children with itself, so the handle may already be dead by
        // the time the form is deleted.
        if (window_ && IsWindow(window_)) DestroyWindow(window_);
    }

    SIZE DesignSizeTwips() const override { return twips_; }

    HWND Create(HWND parent, const RECT& rect) override {
        if (!g_stubClass.Ensure()) return nullptr;
        // The class name here has to equal kClassName, under which Ensure registers the class.
        window_ = CreateWindowExW(0, L"SimulationStubForm", name_.c_str(), WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                                  rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, parent,
                                  nullptr, ThisModule(), nullptr);
        if (window_) {
            // The label keeps a margin of 8 pixels on both sides: a surface 554 pixels wide gets a
            // label of 538. It is a child of the surface and is destroyed with it.
            CreateWindowExW(0, L"STATIC", name_.c_str(), WS_CHILD | WS_VISIBLE | SS_CENTER | WS_BORDER, 8, 8,
                            (rect.right - rect.left) - 16, 24, window_, nullptr, ThisModule(), nullptr);
        }
        return window_;
    }
    // Answers null once the window is gone, so callers can use the result as a test for a living
    // form.
    HWND Window() const override { return window_ && IsWindow(window_) ? window_ : nullptr; }
    void Show() override {}
    void Terminate() override {}

private:
    std::wstring name_;
    SIZE twips_;
    HWND window_ = nullptr;
};

}  // namespace

// Returns null for a name that is not in the table, which ControlObject::Create reports as a
// failed creation.
std::unique_ptr<ControlForm> CreateControlForm(const wchar_t* className) {
    for (const DesignSize& s : kSizes) {
        if (std::wcscmp(s.name, className) == 0) return std::make_unique<StubForm>(s.name, s.twips);
    }
    return nullptr;
}

}  // namespace sim
