/*
 * Builds the Planetarium form from design tables and serves as the surface its model draws on.
 * Showing the form and each timer tick go to the model, which calls back for a view's canvas, a
 * sprite's move and the trail check box. Those calls look controls up by name, so BuildChildren
 * must have run first, and the name tables must agree with the design table. Views and bodies keep
 * one order throughout: Sun-centred before Earth-centred, and Sun, Earth, Mars.
 */
#include "planetarium_form.h"

#include "body_picture_bitmaps.h"

namespace sim::planetarium {

using namespace sim::win;
using orbits::BodyPicture;

namespace {

// Indexed by the value of View: 0 for the Sun-centred view, 1 for the Earth-centred one.
constexpr const wchar_t* kCanvasName[2] = {L"picCanvas(0)", L"picCanvas(1)"};
// The first index is the view, the second the body counted from 0, while the model counts bodies
// from 1.
constexpr const wchar_t* kSpriteName[2][kBodies] = {
    {L"PicturePlanet1(0)", L"PicturePlanet1(1)", L"PicturePlanet1(2)"},
    {L"PicturePlanet2(0)", L"PicturePlanet2(1)", L"PicturePlanet2(2)"},
};
// Same order as the sprite names, the legend names and the model's start table; changing one alone
// would put a picture on the wrong body.
constexpr BodyPicture kPictureOf[kBodies] = {BodyPicture::Sun, BodyPicture::Earth, BodyPicture::Mars};

// Sprites: pictures inside a view, sized to their picture (pixels). They have no
// window of their own: the view paints them over its buffer, so a step moves
// them at the cost of two small repaints.
constexpr ControlSpec Sprite(const wchar_t* name, const wchar_t* view, int size) {
    // The kPixels flag sets sprites apart from the rest of the table, which is in twips. The place
    // 0, 0 holds only until the model first moves the sprite. The sizes given below, 40, 8 and 16,
    // have to match the pictures and the model's kSpriteSize, which centres each sprite on its
    // body.
    return {.kind = Kind::Shape, .name = name, .parent = view, .left = 0, .top = 0, .width = size, .height = size,
            .caption = nullptr, .flags = kPixels};
}

// Placement in twips, as designed.
const ControlSpec kPlanetariumForm[] = {
    TitleLabel(L"Label2", L"Κίνηση των πλανητών", 3120, 120, 3975, 495),
    {.kind = Kind::PictureBox, .name = kCanvasName[0], .left = 120, .top = 840, .width = 4680, .height = 4050},
    {.kind = Kind::Label, .name = L"Label1", .left = 120, .top = 4920, .width = 4680, .height = 255,
     .caption = L"Άποψη με κέντρο τον Ήλιο", .flags = kBorder | kCentre, .back = Color::Fixed(kWhite)},
    {.kind = Kind::PictureBox, .name = kCanvasName[1], .left = 5400, .top = 840, .width = 4680, .height = 4050},
    {.kind = Kind::Label, .name = L"Label3", .left = 5400, .top = 4920, .width = 4680, .height = 255,
     .caption = L"Άποψη με κέντρο τη Γη", .flags = kBorder | kCentre, .back = Color::System(9)},
    Sprite(kSpriteName[0][0], kCanvasName[0], 40),
    Sprite(kSpriteName[0][1], kCanvasName[0], 8),
    Sprite(kSpriteName[0][2], kCanvasName[0], 16),
    Sprite(kSpriteName[1][0], kCanvasName[1], 40),
    Sprite(kSpriteName[1][1], kCanvasName[1], 8),
    Sprite(kSpriteName[1][2], kCanvasName[1], 16),

    // Legend: each body's picture beside its name.
    {.kind = Kind::Frame, .name = L"Frame2", .left = 4200, .top = 5280, .width = 1695, .height = 1935,
     .caption = L"Υπόμνημα"},
    {.kind = Kind::Image, .name = L"picPlanet(3)", .parent = L"Frame2", .left = 120, .top = 300, .width = 600,
     .height = 600, .toolTip = L"Ήλιος"},
    {.kind = Kind::Label, .name = L"Label5(0)", .parent = L"Frame2", .left = 840, .top = 480, .width = 735,
     .height = 255, .caption = L"Ήλιος"},
    {.kind = Kind::Image, .name = L"picPlanet(4)", .parent = L"Frame2", .left = 360, .top = 1080, .width = 120,
     .height = 120, .toolTip = L"Γη"},
    {.kind = Kind::Label, .name = L"Label5(1)", .parent = L"Frame2", .left = 840, .top = 1020, .width = 735,
     .height = 255, .caption = L"Γη"},
    {.kind = Kind::Image, .name = L"picPlanet(5)", .parent = L"Frame2", .left = 300, .top = 1440, .width = 240,
     .height = 240, .toolTip = L"Άρης"},
    {.kind = Kind::Label, .name = L"Label5(2)", .parent = L"Frame2", .left = 840, .top = 1440, .width = 735,
     .height = 255, .caption = L"Άρης"},

    {.kind = Kind::CheckBox, .name = L"tracks", .left = 840, .top = 6240, .width = 1935, .height = 255,
     .caption = L"Εμφάνιση ίχνους", .flags = kChecked},
    {.kind = Kind::Frame, .name = L"Frame1", .left = 720, .top = 5280, .width = 2295, .height = 855,
     .caption = L"Κλίμακα χρόνου"},
    {.kind = Kind::Label, .name = L"txtFramesPerSecond", .parent = L"Frame1", .left = 1800, .top = 360,
     .width = 375, .height = 255, .caption = L"20", .flags = kCentre},
};

// The legend images in body order. Their design sizes of 600, 120 and 240 twips are 40, 8 and 16
// px at 15 twips to the pixel, the sizes of the pictures.
constexpr const wchar_t* kLegend[kBodies] = {L"picPlanet(3)", L"picPlanet(4)", L"picPlanet(5)"};

// What a screen reader hears: each view by the label beneath it (its value is the
// running state), the bodies in it.
const AccessRow kAccess[] = {
    {kCanvasName[0],
     {.nameFrom = L"Label1",
      .description = L"Ο Ήλιος στη μέση, σε έναστρο ουρανό. Η Γη και ο Άρης κινούνται σε κύκλους γύρω του· ο Άρης "
                     L"πιο αργά, σε μεγαλύτερο κύκλο."}},
    {kCanvasName[1],
     {.nameFrom = L"Label3",
      .description = L"Η Γη στη μέση, σε έναστρο ουρανό. Ο Ήλιος κινείται σε κύκλο γύρω της, ενώ ο Άρης "
                     L"διαγράφει βρόχους: κάποιες φορές μοιάζει να γυρίζει πίσω."}},
    {kSpriteName[0][0], {.name = L"Ήλιος"}}, {kSpriteName[0][1], {.name = L"Γη"}},
    {kSpriteName[0][2], {.name = L"Άρης"}},  {kSpriteName[1][0], {.name = L"Ήλιος"}},
    {kSpriteName[1][1], {.name = L"Γη"}},    {kSpriteName[1][2], {.name = L"Άρης"}},
};

// Transport buttons and catcher on the form; Timer1 set by the frame rate at each Run.
constexpr TimedDesign kTimed{.transport = {.run = {7200, 5520}, .pause = {7680, 5520}, .clear = {8280, 5520},
                                           .catcher = {6600, 5160, 2895, 1455}},
                             .timerMs = 1000,
                             .canvases = {kCanvasName[0], kCanvasName[1]}};

// The keyboard's way through the form, in the order of the design table.
constexpr FocusStop kFocusOrder[] = {{L"tracks"}, {L"FramesSlider"}, {L"cmdRun"}, {L"cmdPause"}, {L"cmdClear"}};

}  // namespace

// The base class is constructed before model_, so TimedForm's constructor may keep the transport
// and the frame rate but must not use them yet. The model in turn receives this form as its
// surface.
PlanetariumForm::PlanetariumForm(const FormClass& cls)
    : TimedForm(cls, model_.transport, kTimed, &model_.frameRate), model_(*this) {}

// Build comes first, because the loop fetches by name the controls it creates.
void PlanetariumForm::BuildChildren() {
    Form& f = GetForm();
    f.Build(kPlanetariumForm);
    for (int k = 0; k < kBodies; ++k) {
        // One bitmap per body serves three places, its sprite in both views and its legend image,
        // so three bitmaps cover nine controls.
        const std::shared_ptr<Bitmap> picture = BodyPictureBitmap(kPictureOf[k]);
        for (const auto& names : kSpriteName) f.Get<Shape>(names[k]).picture = picture;
        f.Get<Image>(kLegend[k]).SetPicture(picture);
    }
    // The slider lies over the frame at 840,5520 of the form.
    AddFramesSlider(L"Frame1", 120, 240, 1620, 420);
    f.SetAccess(kAccess);
}

// Looks the picture box up at each call and returns a reference to its canvas, so the model's
// drawing lands directly in that view.
Canvas& PlanetariumForm::PicCanvas(View view) {
    return GetForm().Get<PictureBox>(kCanvasName[static_cast<int>(view)]).Canvas();
}

// The model numbers bodies from 1 to 3 and the name table from 0, so Mars, body 3, is column 2. A
// body outside that range would read past the table.
void PlanetariumForm::MoveSprite(View view, int body, double left, double top) {
    GetForm().Get<Shape>(kSpriteName[static_cast<int>(view)][body - 1]).Move(left, top);
}

// Read afresh whenever the model places the bodies, so a click on the box takes effect at the next
// placement. The design table starts it checked.
int PlanetariumForm::Tracks() const { return GetForm().Get<CheckBox>(L"tracks").Value(); }

// The span points into a constant table that lives as long as the program, so callers may keep it.
std::span<const FocusStop> PlanetariumForm::FocusOrder() const { return kFocusOrder; }

std::unique_ptr<ControlForm> CreatePlanetariumForm(const FormClass& cls) { return std::make_unique<PlanetariumForm>(cls); }

}  // namespace sim::planetarium
