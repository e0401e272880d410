#include "recording_form.h"

#include <cwchar>

namespace simtest {

std::vector<std::shared_ptr<FormLog>>& FormLogs() {
    static std::vector<std::shared_ptr<FormLog>> logs;
    return logs;
}

namespace {

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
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

double NumberOf(const VARIANT& v) {
    VARIANT copy;
    VariantInit(&copy);
    if (FAILED(VariantChangeType(&copy, const_cast<VARIANT*>(&v), 0, VT_R8))) return -1;
    return copy.dblVal;
}

class RecordingForm final : public sim::ControlForm {
public:
    RecordingForm(SIZE twips, std::shared_ptr<FormLog> log) : twips_(twips), log_(std::move(log)) {}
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
        ++log_->creates;
        log_->window = CreateWindowExW(0, L"RecordingForm", L"", WS_CHILD | WS_VISIBLE, rect.left, rect.top,
                                       rect.right - rect.left, rect.bottom - rect.top, parent, nullptr,
                                       GetModuleHandleW(nullptr), nullptr);
        return atom ? log_->window : nullptr;
    }
    HWND Window() const override { return IsWindow(log_->window) ? log_->window : nullptr; }
    void InitProperties() override { ++log_->initProperties; }
    void ReadProperties(sim::PropertyReader& reader) override {
        ++log_->readProperties;
        log_->msPerFrameFound = reader.ReadInt32(L"ms_per_frame", log_->msPerFrame);
    }
    void Show() override { ++log_->shows; }
    void Terminate() override { ++log_->terminates; }

    HRESULT InvokeMethod(DISPID id, WORD, DISPPARAMS* params, VARIANT* result) override {
        log_->lastMethod = id;
        log_->argTypes.clear();
        log_->argValues.clear();
        for (UINT i = params->cArgs; i-- > 0;) {
            const VARIANT& arg = params->rgvarg[i];
            log_->argTypes.push_back(arg.vt);
            VARIANT value;
            VariantInit(&value);
            VariantCopyInd(&value, const_cast<VARIANT*>(&arg));
            log_->argValues.push_back(NumberOf(value));
            VariantClear(&value);
        }
        if (id == 0x60030004 && result) {
            result->vt = VT_I4;
            result->lVal = kFieldColourResult;
        }
        return S_OK;
    }

private:
    SIZE twips_;
    std::shared_ptr<FormLog> log_;
};

}  // namespace
}  // namespace simtest

namespace sim {

std::unique_ptr<ControlForm> CreateControlForm(const wchar_t* className) {
    // Ramp's design size; the other classes are not hosted by these tests.
    const SIZE twips = std::wcscmp(className, L"Magnets") == 0 ? SIZE{5805, 6630} : SIZE{8310, 8040};
    auto log = std::make_shared<simtest::FormLog>();
    simtest::FormLogs().push_back(log);
    return std::make_unique<simtest::RecordingForm>(twips, log);
}

}  // namespace sim
