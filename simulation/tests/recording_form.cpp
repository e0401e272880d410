/*
 * Stands in for a control's form with a child window of one flat colour and a record of the calls
 * made on it. CreateControlForm makes a log, appends it to the list from FormLogs and shares it
 * with the new form, whose methods then write their counts, arguments and window handle there.
 * Because the list also holds the log, a test can still read it after the form is destroyed.
 */
#include "recording_form.h"

#include <cwchar>
#include <stdexcept>

namespace simtest {

// Logs stand in creation order and nothing here empties the list, so entries from earlier forms
// remain until a caller clears them through the returned reference.
std::vector<std::shared_ptr<FormLog>>& FormLogs() {
    static std::vector<std::shared_ptr<FormLog>> logs;
    return logs;
}

namespace {

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    // Claims the erase as done, so the background is not filled before WM_PAINT covers the area.
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        HBRUSH brush = CreateSolidBrush(kFormColour);
        FillRect(dc, &ps.rcPaint, brush);
        DeleteObject(brush);
        EndPaint(hwnd, &ps);
        return 0;
    }
    // The device context comes in wParam and there is no update region, so the whole client area
    // is filled.
    case WM_PRINTCLIENT: {
        RECT r;
        GetClientRect(hwnd, &r);
        HBRUSH brush = CreateSolidBrush(kFormColour);
        FillRect(reinterpret_cast<HDC>(wp), &r, brush);
        DeleteObject(brush);
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

// The private base keeps outside code from converting a form to MagnetsMethods, which leaves
// Magnets() as the way to it.
class RecordingForm final : public sim::ControlForm, private sim::MagnetsMethods {
public:
    RecordingForm(SIZE twips, bool magnets, std::shared_ptr<FormLog> log)
        : twips_(twips), magnets_(magnets), log_(std::move(log)) {}
    ~RecordingForm() override { log_->destroyed = true; }

    SIZE DesignSizeTwips() const override { return twips_; }
    HWND Create(HWND parent, const RECT& rect) override {
        static const ATOM atom = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof(wc);
            wc.lpfnWndProc = RecordingProc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"RecordingForm";
            return RegisterClassExW(&wc);
        }();
        // Counted before the window is made, so a failed attempt counts too.
        ++log_->creates;
        // The rectangle's corners become position and size: {10, 20, 110, 70} gives 100 by 50
        // pixels at (10, 20).
        log_->window = CreateWindowExW(0, L"RecordingForm", L"", WS_CHILD | WS_VISIBLE, rect.left, rect.top,
                                       rect.right - rect.left, rect.bottom - rect.top, parent, nullptr,
                                       GetModuleHandleW(nullptr), nullptr);
        return atom ? log_->window : nullptr;
    }
    // Destroying the parent destroys this child too, while the log keeps the old handle, hence the
    // IsWindow check.
    HWND Window() const override { return IsWindow(log_->window) ? log_->window : nullptr; }
    void InitProperties() override { ++log_->initProperties; }
    void ReadProperties(sim::PropertyReader& reader) override {
        ++log_->readProperties;
        log_->msPerFrameFound = reader.ReadInt32(L"ms_per_frame", log_->msPerFrame);
    }
    void Show() override { ++log_->shows; }
    void Terminate() override { ++log_->terminates; }

    sim::MagnetsMethods* Magnets() override { return magnets_ ? this : nullptr; }

private:
    HRESULT Log(const wchar_t* method, std::vector<double> args) {
        log_->lastMethod = method;
        log_->args = std::move(args);
        return S_OK;
    }
    HRESULT DrawAll() override { return Log(L"DrawAll", {}); }
    HRESULT DrawMagnets() override { return Log(L"DrawMagnets", {}); }
    HRESULT DrawField() override { return Log(L"DrawField", {}); }
    HRESULT DrawVector(std::int16_t nx, std::int16_t ny) override { return Log(L"DrawVector", {double(nx), double(ny)}); }
    HRESULT FieldColor(double r, bool s, std::int32_t& color) override {
        color = kFieldColourResult;
        return Log(L"FieldColor", {r, s ? 1.0 : 0.0});
    }
    HRESULT CalculateMCoords(std::int16_t i) override { return Log(L"CalculateMCoords", {double(i)}); }
    HRESULT SwapMagnet(std::int16_t i) override {
        // Throws before logging, so lastMethod and args still describe the previous call.
        if (i == kThrowingMagnet) throw std::logic_error("no such magnet");
        return Log(L"SwapMagnet", {double(i)});
    }

    SIZE twips_;
    bool magnets_;
    std::shared_ptr<FormLog> log_;
};

}  // namespace
}  // namespace simtest

namespace sim {

std::unique_ptr<ControlForm> CreateControlForm(const wchar_t* className) {
    // Ramp's design size; the other classes are not hosted by these tests.
    const bool magnets = std::wcscmp(className, L"Magnets") == 0;
    // Read once at creation: changing the flag later does not affect existing forms.
    const bool methods = magnets && simtest::g_formsServeMethods;
    const SIZE twips = magnets ? SIZE{5805, 6630} : SIZE{8310, 8040};
    auto log = std::make_shared<simtest::FormLog>();
    simtest::FormLogs().push_back(log);
    return std::make_unique<simtest::RecordingForm>(twips, methods, log);
}

}  // namespace sim
