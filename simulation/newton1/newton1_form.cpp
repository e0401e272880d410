#include "newton1_form.h"

#include "gdi_canvas.h"
#include "newton1_pictures.h"

#include <commctrl.h>

namespace sim::newton1 {

using namespace sim::win;

namespace {

const wchar_t* const kBodyNames[kBodyCount] = {L"picPlanet(0)", L"picPlanet(1)"};

// Placement in twips, as designed (the images inside the canvas in pixels).
const ControlSpec kNewton1Form[] = {
    TitleLabel(L"Label2", L"Δορυφοροποίηση", 600, 240, 3975, 495),
    {Kind::PictureBox, L"picCanvas", nullptr, 120, 960, 4740, 4740, nullptr, 0, Color::Fixed(kBlack), {}, nullptr},
    {Kind::Shape, L"picPlanet(0)", L"picCanvas", 0, 0, kEarthPictureSize, kEarthPictureSize, nullptr, kPixels, {}, {}, nullptr},
    // Windowless sprites, painted in this order over the canvas: the orbiting body
    // moves on every tick and passes over the corners of the Earth's picture.
    {Kind::Shape, L"picPlanet(1)", L"picCanvas", 0, 0, kSatellitePictureSize, kSatellitePictureSize, nullptr, kPixels, {}, {}, nullptr},
    {Kind::Frame, L"Frame1", nullptr, 5040, 960, 2535, 2655, L"Ρυθμίσεις", 0, {}, {}, nullptr},
    {Kind::Frame, L"Frame2", L"Frame1", 120, 240, 2295, 1095, L"Ταχύτητα", 0, {}, {}, nullptr},
    {Kind::Label, L"txtSpeed", L"Frame2", 1800, 0, 375, 255, L"1", kHidden, {}, {}, nullptr},
    {Kind::Frame, L"Frame3", L"Frame1", 120, 1440, 2295, 1095, L"Κλίμακα χρόνου", 0, {}, {}, nullptr},
    {Kind::Label, L"txtFramesPerSecond", L"Frame3", 1800, 0, 375, 255, L"1", kHidden, {}, {}, nullptr},
};

constexpr TransportLayout kTransport{{5520, 4200}, {6000, 4200}, {6600, 4200}, {4920, 3840, 2895, 1455}};

const wchar_t* NameOf(Caption c) { return c == Caption::Speed ? L"txtSpeed" : L"txtFramesPerSecond"; }

}  // namespace

Newton1Form::Newton1Form(const FormClass& cls) : SimForm(cls.className, cls.designTwips), model_(*this) {}

Newton1Form::~Newton1Form() {
    *alive_ = false;
    if (bodyTips_ && IsWindow(bodyTips_)) DestroyWindow(bodyTips_);
    // The model's handlers point into the form; nothing may call them from here on.
    model_.transport.onLook = nullptr;
}

void Newton1Form::Build() {
    Form& f = GetForm();
    f.Build(kNewton1Form);
    f.Get<Shape>(kBodyNames[0]).picture = DrawPicture(kEarthPictureSize, kEarthPictureSize, kBlack, &DrawEarthPicture);
    f.Get<Shape>(kBodyNames[1]).picture = DrawPicture(kSatellitePictureSize, kSatellitePictureSize, kBlack, &DrawSatellitePicture);
    AddBodyTips();
    f.AddSlider(L"SpeedSlider", L"Frame2", 120, 360, 2055, 495, model_.speedSlider);
    f.AddSlider(L"FramesSlider", L"Frame3", 120, 360, 2055, 495, model_.framesSlider);
    buttons_ = std::make_unique<TransportButtons>(f, model_.transport, kTransport);
    f.AddTimer(L"Timer1", 1000).onTick = [this] { model_.Tick(); };
    built_ = true;
}

void Newton1Form::ReadProperties(PropertyReader& reader) {
    std::int32_t value = 20;
    reader.ReadInt32(L"ms_per_frame", value);
    model_.ReadFramesPerSecond(value);
}

void Newton1Form::Show() {
    if (built_) model_.Show();
}

void Newton1Form::Terminate() { model_.Terminate(); }

Canvas& Newton1Form::PicCanvas() { return GetForm().Get<PictureBox>(L"picCanvas").Canvas(); }

IntervalTimer& Newton1Form::Timer1() { return GetForm().Get<Timer>(L"Timer1"); }

void Newton1Form::SetCaption(Caption which, const std::wstring& text) { GetForm().Get<Label>(NameOf(which)).SetCaption(text); }

std::wstring Newton1Form::CaptionOf(Caption which) const {
    return const_cast<Newton1Form*>(this)->GetForm().Get<Label>(NameOf(which)).Caption();
}

Control& Newton1Form::Body(int index) const {
    return const_cast<Newton1Form*>(this)->GetForm().Get<Control>(kBodyNames[index]);
}

void Newton1Form::MoveBody(int index, double left, double top) {
    Body(index).Move(left, top);
    if (bodyTips_) {
        TTTOOLINFOW ti{};
        ti.cbSize = sizeof(ti);
        ti.hwnd = GetForm().Find(L"picCanvas")->Hwnd();
        ti.uId = static_cast<UINT_PTR>(index);
        ti.rect = GetForm().Get<Shape>(kBodyNames[index]).Area();
        SendMessageW(bodyTips_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&ti));
    }
}

double Newton1Form::BodyWidth(int index) const { return Body(index).Width(); }

double Newton1Form::BodyHeight(int index) const { return Body(index).Height(); }

// The sprites have no windows of their own: their tool tips are areas of the canvas that follow them.
void Newton1Form::AddBodyTips() {
    if (bodyTips_) DestroyWindow(bodyTips_);
    const HWND canvas = GetForm().Find(L"picCanvas")->Hwnd();
    bodyTips_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, canvas, nullptr, nullptr,
                                nullptr);
    if (!bodyTips_) return;
    const wchar_t* const tips[kBodyCount] = {L"Γη", L"Σελήνη"};
    for (int i = 0; i < kBodyCount; ++i) {
        TTTOOLINFOW ti{};
        ti.cbSize = sizeof(ti);
        ti.uFlags = TTF_SUBCLASS;
        ti.hwnd = canvas;
        ti.uId = static_cast<UINT_PTR>(i);
        ti.rect = GetForm().Get<Shape>(kBodyNames[i]).Area();
        ti.lpszText = const_cast<wchar_t*>(tips[i]);
        SendMessageW(bodyTips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    }
}

bool Newton1Form::ShowCollisionMessage() {
    const std::shared_ptr<bool> alive = alive_;
    ShowMessage(Window(), kCollisionText, L"");
    return *alive;
}

std::unique_ptr<ControlForm> CreateNewton1Form(const FormClass& cls) { return std::make_unique<Newton1Form>(cls); }

}  // namespace sim::newton1
