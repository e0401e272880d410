#include "longitudinal_form.h"

namespace sim::longitudinal {

using namespace sim::win;

namespace {

// Placement in twips, as designed. The canvas's text colour is that of the scale numbers.
const ControlSpec kLongitudinalForm[] = {
    TitleLabel(L"Label2", L"Διαμήκη Κύματα", 2340, 240, 3975, 495),
    {.kind = Kind::PictureBox, .name = L"picCanvas", .left = 120, .top = 840, .width = 8415, .height = 3495,
     .back = Color::Fixed(kWhite), .fore = Color::System(16)},
    {.kind = Kind::Frame, .name = L"Frame2", .left = 120, .top = 4440, .width = 3255, .height = 2295,
     .caption = L"Έλεγχος"},
    {.kind = Kind::Frame, .name = L"Frame1", .left = 3480, .top = 4440, .width = 5055, .height = 2295,
     .caption = L"Ρυθμίσεις"},
};

// What a screen reader hears of the canvas (its value is the running state).
const AccessRow kAccess[] = {
    {L"picCanvas",
     {.name = L"Διάμηκες κύμα",
      .description = L"Πέντε σειρές από πράσινα σωματίδια που ταλαντώνονται μπρος-πίσω, στη διεύθυνση διάδοσης "
                     L"του κύματος, και σχηματίζουν πυκνώματα και αραιώματα· ανά διαστήματα ένα σωματίδιο "
                     L"σημειώνεται με κόκκινη μπάλα. Από κάτω, η γραφική παράσταση της απομάκρυνσης κάθε "
                     L"σωματιδίου από τη θέση ισορροπίας του."}},
};

const waves::WaveFormDesign kDesign{
    .children = kLongitudinalForm,
    .timed = {.transport = {.run = {840, 960}, .pause = {1320, 960}, .clear = {1920, 960},
                            .catcher = {360, 600, 2895, 1455}, .parent = L"Frame2"},
              .timerMs = 15},
    .access = kAccess,
};

}  // namespace

std::unique_ptr<ControlForm> CreateLongitudinalForm(const FormClass& cls) {
    return std::make_unique<LongitudinalForm>(cls, kDesign);
}

}  // namespace sim::longitudinal
