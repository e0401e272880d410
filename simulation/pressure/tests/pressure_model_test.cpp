/*
 * Checks the pressure model without a window: each test acts on the model or its slider, then
 * compares the model's state and the drawing calls collected by a recording canvas. The fixture
 * joins a fake form surface to the model and shows it before each test, so each starts with water
 * selected. An option chosen by the model goes out to the surface and comes back as a click. The
 * canvas keeps the calls of earlier paintings too, so picture checks look only at those after the
 * last Clear.
 */
#include "pressure_model.h"
#include "recording_canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace sim::pressure {
namespace {

// The call back into LiquidClicked happens inside SelectOption, so the model is re-entered before
// its own call returns. The model pointer must be set before that.
class FakeSurface : public PressureSurface {
public:
    RecordingCanvas canvas{361, 281};
    PressureModel* model = nullptr;
    std::optional<Liquid> option;

    Canvas& PicCanvas() override { return canvas; }
    void SelectOption(Liquid which) override {
        option = which;
        model->LiquidClicked(which);
    }
};

constexpr Rgb kWaterBlue{100, 100, 255};
constexpr Rgb kGrey{150, 150, 150};

class PressureTest : public testing::Test {
protected:
    // Declared ahead of the model, whose constructor takes it: members are built in declaration
    // order.
    FakeSurface surface;
    PressureModel model{surface};

    void SetUp() override {
        // The link can only be made once both objects exist, and it must precede Show, which
        // selects an option through the surface.
        surface.model = &model;
        model.Show();
    }

    // The picture as it stands: the calls since the last Clear.
    std::vector<DrawOp> Picture() const {
        const auto& ops = surface.canvas.ops;
        // The search runs backwards, and base() of a reverse iterator is the element after the one
        // found. For A, Clear, B, C it points to B, so the Clear itself is left out.
        auto last = std::find_if(ops.rbegin(), ops.rend(), [](const DrawOp& op) { return op.kind == OpKind::Clear; });
        // Without any Clear the test fails here but carries on, and the whole recording is
        // returned.
        EXPECT_NE(last, ops.rend());
        return {last.base(), ops.end()};
    }
    // The liquid column's squared top: the filled box in the liquid colour inside the tube.
    static const DrawOp* ColumnTop(const std::vector<DrawOp>& ops) {
        // The x pair tells this box from the vessel's liquid, which spans 102 to 248. The result
        // points into ops, so the caller must keep that vector alive.
        for (const DrawOp& op : ops)
            if (op.kind == OpKind::Box && op.filled && op.x1 == 175 && op.x2 == 185) return &op;
        return nullptr;
    }
    static const DrawOp* ReadOut(const std::vector<DrawOp>& ops) {
        for (const DrawOp& op : ops)
            if (op.kind == OpKind::Text) return &op;
        return nullptr;
    }
    // Column and level are heights, while y grows downwards. For water, column 135 puts the top at
    // 175 - 135 = 40 and level 50 puts the surface at 250 - 50 = 200. A failed ASSERT leaves only
    // this helper, and the calling test goes on.
    void ExpectShown(int slider, int column, int level, Rgb colour) {
        EXPECT_EQ(model.slider1.Value(), slider);
        EXPECT_EQ(model.s.columnHeight, column);
        EXPECT_EQ(model.s.liquidLevel, level);
        EXPECT_EQ(model.s.liquidColour, colour);
        const auto ops = Picture();
        const DrawOp* top = ColumnTop(ops);
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->y1, 175 - column);
        EXPECT_EQ(top->color, colour);
        const DrawOp* text = ReadOut(ops);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text, L" " + std::to_wstring(column));
        // The vessel's liquid: the first thing painted, up to the level.
        ASSERT_FALSE(ops.empty());
        EXPECT_EQ(ops[0].kind, OpKind::Box);
        EXPECT_EQ(ops[0].y1, 250 - level);
        EXPECT_EQ(ops[0].color, colour);
    }
};

TEST_F(PressureTest, ShowSelectsWater) {
    EXPECT_EQ(surface.option, Liquid::Water);
    EXPECT_EQ(model.s.specificWeight, 1);
    EXPECT_EQ(model.s.tubeX, 175);
    EXPECT_EQ(model.s.tubeTopY, 30);
    ExpectShown(2, 135, 50, kWaterBlue);
}

TEST_F(PressureTest, EachLiquidSetsSliderColumnLevelAndColour) {
    struct Case {
        Liquid liquid;
        int slider, column, level;
        Rgb colour;
        double specificWeight;  // what the slider left behind
    } cases[] = {
        {Liquid::Glycerine, 3, 107, 51, {200, 100, 100}, 1.5},
        {Liquid::Mercury, 27, 10, 58, {200, 200, 200}, 13.5},
        {Liquid::Water, 2, 135, 50, kWaterBlue, 1},
    };
    // Water comes last so that it is reached from mercury, not from the state SetUp already left.
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.liquid));
        model.LiquidClicked(c.liquid);
        // Glycerine shows that an option brings its own column height: the slider's weight of 1.5
        // would give 135 / 1.5 = 90, but 107 is expected.
        ExpectShown(c.slider, c.column, c.level, c.colour);
        EXPECT_EQ(model.s.specificWeight, c.specificWeight);
    }
}

TEST_F(PressureTest, SliderGivesGreyLiquidByFormulaAndLeavesTheOptionAlone) {
    // Emptied first, so that any selection made by the slider would show up in the last check.
    surface.option.reset();
    model.slider1.SetValue(30);
    EXPECT_EQ(model.s.specificWeight, 15);
    ExpectShown(30, 9, 59, kGrey);
    model.slider1.SetValue(2);
    // The same slider value as water, yet level 51 and grey instead of 50 and blue: the slider
    // path does not fall back on the option's figures.
    ExpectShown(2, 135, 51, kGrey);
    EXPECT_FALSE(surface.option.has_value());
}

TEST_F(PressureTest, ShowAgainStartsOverWithWater) {
    // Moves every checked value away from water's, so the second Show has something to undo.
    model.LiquidClicked(Liquid::Mercury);
    model.Show();
    ExpectShown(2, 135, 50, kWaterBlue);
}

TEST_F(PressureTest, WaterPictureSequence) {
    const auto ops = Picture();
    struct Expected {
        OpKind kind;
        double x1, y1, x2, y2;
        Rgb color;
        int width;
    };
    // Paint order matters, since later calls cover earlier ones. The numbers follow from water's
    // level 50 (y 200) and column 135 (y 40).
    const Expected expected[] = {
        {OpKind::Box, 102, 200, 248, 250, kWaterBlue, 3},
        {OpKind::Line, 100, 180, 100, 250, kBlack, 3},
        {OpKind::Line, 100, 250, 250, 250, kBlack, 3},
        {OpKind::Line, 250, 250, 250, 180, kBlack, 3},
        {OpKind::Line, 180, 230, 180, 45, kWaterBlue, 11},
        {OpKind::Box, 175, 40, 185, 53, kWaterBlue, 1},
        {OpKind::Line, 175, 30, 175, 230, kBlue, 1},
        {OpKind::Line, 185, 30, 185, 230, kBlue, 1},
        {OpKind::Arc, 180, 30, 180, 30, kBlue, 1},
        {OpKind::Line, 186, 40, 305, 40, kRed, 1},
        {OpKind::Line, 196, 40, 305, 40, kRed, 3},
        {OpKind::Line, 295, 200, 315, 200, kRed, 3},
        {OpKind::Line, 305, 20, 305, 250, kRed, 3},
    };
    const std::size_t n = std::size(expected);
    // Guards the indexing below, and more calls must follow for the ticks and the read-out.
    ASSERT_GT(ops.size(), n);
    for (std::size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        const Expected& e = expected[i];
        EXPECT_EQ(ops[i].kind, e.kind);
        EXPECT_NEAR(ops[i].x1, e.x1, 1e-9);
        EXPECT_NEAR(ops[i].y1, e.y1, 1e-9);
        EXPECT_NEAR(ops[i].x2, e.x2, 1e-9);
        EXPECT_NEAR(ops[i].y2, e.y2, 1e-9);
        EXPECT_EQ(ops[i].color, e.color);
        EXPECT_EQ(ops[i].state.drawWidth, e.width);
    }
    // Entry 8 is the arc closing the tube's top. The table holds only its centre, so radius and
    // angles are checked here.
    EXPECT_EQ(ops[8].radius, 5);
    EXPECT_EQ(ops[8].start, 0);
    // Compared in single precision, because the expected half turn is a single precision value of
    // pi.
    EXPECT_FLOAT_EQ(static_cast<float>(ops[8].end), 3.1415927f);
    EXPECT_TRUE(ops[0].filled);

    // Green ticks every 10 px from just above the liquid surface up to the scale's top.
    std::vector<double> ticks;
    // Runs on from the table and stops at the first call that is not green, which is where the
    // marker must be.
    std::size_t i = n;
    for (; i < ops.size() && ops[i].color == Rgb{0, 255, 0}; ++i) {
        EXPECT_EQ(ops[i].kind, OpKind::Box);
        EXPECT_EQ(ops[i].x1, 304);
        EXPECT_EQ(ops[i].x2, 306);
        EXPECT_EQ(ops[i].y2, ops[i].y1 + 1);
        ticks.push_back(ops[i].y1);
    }
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.front(), 190);
    EXPECT_EQ(ticks.back(), 30);
    // From 190 up to 30 in steps of 10 makes 160 / 10 + 1 = 17 ticks.
    EXPECT_EQ(ticks.size(), 17u);

    // Marker on the scale at the column's top, base line, read-out panel and text.
    ASSERT_EQ(ops.size(), i + 4);
    EXPECT_EQ(ops[i].kind, OpKind::Box);
    EXPECT_TRUE(ops[i].filled);
    // The marker reaches 5 px either side of the column's top at y 40.
    EXPECT_EQ(ops[i].y1, 35);
    EXPECT_EQ(ops[i].y2, 45);
    EXPECT_EQ(ops[i].state.drawWidth, 3);
    EXPECT_EQ(ops[i + 1].kind, OpKind::Line);
    EXPECT_EQ(ops[i + 1].x1, 275);
    EXPECT_EQ(ops[i + 1].x2, 335);
    const DrawOp& panel = ops[i + 2];
    EXPECT_EQ(panel.kind, OpKind::Box);
    // The box call carries no filled flag, so the black background is checked through the fill
    // state recorded with it.
    EXPECT_FALSE(panel.filled);
    EXPECT_EQ(panel.color, kRed);
    EXPECT_EQ(panel.state.fillStyle, FillStyle::Solid);
    EXPECT_EQ(panel.state.fillColor, kBlack);
    EXPECT_EQ(panel.x1, 285);
    EXPECT_EQ(panel.y1, 220);
    EXPECT_EQ(panel.x2, 325);
    EXPECT_EQ(panel.y2, 240);
    const DrawOp& text = ops[i + 3];
    EXPECT_EQ(text.x1, 295);
    EXPECT_EQ(text.y1, 224);
    EXPECT_EQ(text.color, kWhite);
}

}  // namespace
}  // namespace sim::pressure
