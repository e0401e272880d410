/*
 * Describes the transverse wave form as constant tables and builds the form from them. The control
 * list and the screen reader texts feed one design object, which the factory hands to the shared
 * wave form together with the form class. Behaviour comes from that template and the model, so a
 * layout change stays within these tables.
 */
#include "transversal_form.h"

namespace sim::transversal {

using namespace sim::win;

namespace {

// Placement in twips, as designed: the longitudinal control's, with taller frames.
const ControlSpec kTransversalForm[] = {
    TitleLabel(L"Label2", L"Εγκάρσια Κύματα", 2340, 240, 3975, 495),
    {.kind = Kind::PictureBox, .name = L"picCanvas", .left = 120, .top = 840, .width = 8415, .height = 3495,
     .back = Color::Fixed(kWhite), .fore = Color::System(16)},
    {.kind = Kind::Frame, .name = L"Frame2", .left = 120, .top = 4440, .width = 3255, .height = 2415,
     .caption = L"Έλεγχος"},
    {.kind = Kind::Frame, .name = L"Frame1", .left = 3480, .top = 4440, .width = 5055, .height = 2415,
     .caption = L"Ρυθμίσεις"},
};

// What a screen reader hears of the canvas (its value is the running state).
const AccessRow kAccess[] = {
    {L"picCanvas",
     {.name = L"Εγκάρσιο κύμα",
      .description = L"Μια χορδή πάνω από μια κλίμακα. Τα σημεία της ταλαντώνονται πάνω-κάτω, κάθετα στη "
                     L"διεύθυνση διάδοσης του κύματος· κόκκινες μπάλες σημειώνουν ορισμένα σημεία της χορδής."}},
};

// The parent name has to match the Frame2 entry in kTransversalForm; rename both together.
const waves::WaveFormDesign kDesign{
    .children = kTransversalForm,
    .timed = {.transport = {.run = {840, 1080}, .pause = {1320, 1080}, .clear = {1920, 1080},
                            .catcher = {360, 720, 2895, 1455}, .parent = L"Frame2"},
              .timerMs = 15},
    .access = kAccess,
};

}  // namespace

// kDesign has static storage, so it outlives the forms built from it.
std::unique_ptr<ControlForm> CreateTransversalForm(const FormClass& cls) {
    return std::make_unique<TransversalForm>(cls, kDesign);
}

}  // namespace sim::transversal
