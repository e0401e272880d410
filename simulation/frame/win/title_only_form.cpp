/*
 * Picks a form by class name: the class's own factory makes it, or, when there is none, a form
 * with just a title label does.
 */
#include "form_classes.h"
#include "sim_form.h"

#include <cwchar>

namespace sim::win {

namespace {

// The title label of the design, centred at the top.
class TitleOnlyForm : public SimForm {
public:
    explicit TitleOnlyForm(const FormClass& cls) : SimForm(cls.className, cls.designTwips), cls_(cls) {}

protected:
    void Build() override {
        // Half the leftover width goes on the left: a design 8655 twips wide gives (8655 - 3975) /
        // 2 = 2340.
        const ControlSpec title =
            TitleLabel(cls_.titleName, cls_.title, (cls_.designTwips.cx - 3975) / 2, 120, 3975, 495);
        GetForm().Build({&title, 1});
    }

private:
    // Held by reference, so the FormClass must outlive the form.
    const FormClass& cls_;
};

}  // namespace

std::unique_ptr<ControlForm> CreateTitleOnlyForm(const FormClass& cls) { return std::make_unique<TitleOnlyForm>(cls); }

std::unique_ptr<ControlForm> CreateForm(std::span<const FormClass> classes, const wchar_t* className) {
    if (!className) return nullptr;
    for (const FormClass& cls : classes) {
        if (std::wcscmp(cls.className, className) != 0) continue;
        return cls.factory ? cls.factory(cls) : CreateTitleOnlyForm(cls);
    }
    return nullptr;
}

}  // namespace sim::win
