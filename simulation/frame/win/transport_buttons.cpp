/*
 * Builds the three transport buttons from stacked images and ties them to the model in both
 * directions. Pointer moves, presses and clicks go to the model, which answers through onLook;
 * ShowLook then copies the picture for that look from a hidden store image into the visible
 * button. The catcher around the buttons reports when the pointer is over the margin. Pictures are
 * drawn once, in the constructor, and later changes of look only swap them.
 */
#include "transport_buttons.h"

#include "button_pictures.h"
#include "fonts.h"

namespace sim::win {

namespace {

struct ButtonInfo {
    TransportButton button;
    const wchar_t* name;
    const wchar_t* temp;
    const wchar_t* over;
    const wchar_t* pressed;
    const wchar_t* toolTip;
    int width, height;  // twips
};

// Rows must stand in the order of the TransportButton values, because InfoOf uses the value as an
// index.
constexpr ButtonInfo kButtons[] = {
    {TransportButton::Run, L"cmdRun", L"cmdRun_Temp", L"cmdRun_over", L"cmdRun_pressed", L"\u0388\u03BD\u03B1\u03C1\u03BE\u03B7", 480, 510},
    {TransportButton::Pause, L"cmdPause", L"cmdPause_Temp", L"cmdPause_over", L"cmdPause_pressed", L"\u03A0\u03B1\u03CD\u03C3\u03B7", 525, 525},
    {TransportButton::Clear, L"cmdClear", L"cmdClear_Temp", L"cmdClear_over", L"cmdClear_pressed",
     L"\u0391\u03C1\u03C7\u03B9\u03BA\u03BF\u03C0\u03BF\u03AF\u03B7\u03C3\u03B7", 525, 525},
};

const ButtonInfo& InfoOf(TransportButton b) { return kButtons[static_cast<int>(b)]; }

// A push button's default action as a screen reader offers it.
constexpr const wchar_t* kPressAction = L"Πάτημα";

}  // namespace

TransportButtons::TransportButtons(Form& form, TransportModel& model, const TransportLayout& layout)
    : form_(form), model_(model) {
    // The catcher first, so the buttons lie above it.
    const ControlSpec catcher{.kind = Kind::Image, .name = L"Buttons_MouseOut", .parent = layout.parent,
                              .left = layout.catcher.left, .top = layout.catcher.top,
                              .width = layout.catcher.right, .height = layout.catcher.bottom};
    // The catcher's right and bottom hold a width and a height, not edges: {360, 600, 2895, 1455}
    // spans 360 to 3255 across and 600 to 2055 down.
    form.Build({&catcher, 1});

    for (const ButtonInfo& info : kButtons) {
        const POINT at = info.button == TransportButton::Run     ? layout.run
                         : info.button == TransportButton::Pause ? layout.pause
                                                                 : layout.clear;
        auto image = [&](const wchar_t* name, unsigned flags, const wchar_t* tip) {
            return ControlSpec{.kind = Kind::Image, .name = name, .parent = layout.parent, .left = at.x, .top = at.y,
                               .width = info.width, .height = info.height, .flags = flags, .toolTip = tip};
        };
        // All four images share one place and size; the three stores stay hidden, and only the
        // last, with the tooltip, is seen.
        const ControlSpec specs[] = {
            image(info.temp, kHidden, nullptr),
            image(info.over, kHidden, nullptr),
            image(info.pressed, kHidden, nullptr),
            image(info.name, 0, info.toolTip),
        };
        form.Build(specs);
        const int w = TwipsToPixels(info.width), h = TwipsToPixels(info.height);
        form.Get<Image>(info.temp).SetPicture(MakeButtonPicture(info.button, ButtonLook::Normal, w, h));
        form.Get<Image>(info.over).SetPicture(MakeButtonPicture(info.button, ButtonLook::Hover, w, h));
        form.Get<Image>(info.pressed).SetPicture(MakeButtonPicture(info.button, ButtonLook::Pressed, w, h));
        Image& button = form.Get<Image>(info.name);
        button.SetPicture(form.Get<Image>(info.temp).Picture());
        // The handlers keep their own copy of the value, since they run long after this loop has
        // ended.
        const TransportButton b = info.button;
        button.access.role = ROLE_SYSTEM_PUSHBUTTON;
        button.describe = [this, b](AccessFacts& f) {
            f.action = kPressAction;
            // Asked of the model at query time, so the pressed state needs no copy here.
            if (model_.Look(b) == ButtonLook::Pressed) f.state |= STATE_SYSTEM_PRESSED;
        };
        button.onMouseMove = [this, b](const MouseArgs&) { model_.ButtonMouseMove(b); };
        button.onMouseDown = [this, b](const MouseArgs&) { model_.ButtonMouseDown(b); };
        button.onClick = [this, b] {
            if (b == TransportButton::Run) model_.RunClick();
            else if (b == TransportButton::Pause) model_.PauseClick();
            else model_.ClearClick();
        };
    }
    Image& margin = form.Get<Image>(L"Buttons_MouseOut");
    margin.onMouseMove = [this](const MouseArgs&) { model_.MouseOutMove(); };
    // An empty margin that only watches the pointer.
    margin.access.role = ROLE_SYSTEM_WHITESPACE;
    // The handler holds this object's address, so it must be cleared before the object goes;
    // TimedForm::ReleaseChildren does so before resetting its buttons.
    model_.onLook = [this](TransportButton b, ButtonLook look) { ShowLook(b, look); };
}

Image& TransportButtons::Button(TransportButton b) const { return form_.Get<Image>(InfoOf(b).name); }

void TransportButtons::ShowLook(TransportButton b, ButtonLook look) {
    const ButtonInfo& info = InfoOf(b);
    const wchar_t* store = look == ButtonLook::Hover ? info.over : look == ButtonLook::Pressed ? info.pressed : info.temp;
    Image& button = form_.Get<Image>(info.name);
    // Must be read before SetPicture below, since the picture on display is the sole record here
    // of the previous look.
    const bool wasPressed = button.Picture() == form_.Get<Image>(info.pressed).Picture();
    button.SetPicture(form_.Get<Image>(store).Picture());
    // Only entering or leaving Pressed is announced: Normal to Pressed compares false with true
    // and notifies, while Hover to Normal compares false with false and stays silent.
    if (wasPressed != (look == ButtonLook::Pressed)) button.NotifyAccess(EVENT_OBJECT_STATECHANGE);
}

}  // namespace sim::win
