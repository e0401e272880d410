// The field of two bar magnets: four point poles with an inverse-square law, a
// compass needle per grid cell, magnets dragged and reversed with the mouse.
// Model and drawing, written against the portable canvas.
#pragma once

#include "canvas.h"
#include "keyboard.h"
#include "slider_model.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace sim::magnets {

inline constexpr int kMagnetWidth = 120;
inline constexpr int kMagnetHeight = 60;
// Where magnet 2 starts, on every showing: above magnet 1, clear of it and of the edges.
inline constexpr std::int16_t kMagnet2StartY = 50;

// What the model needs from the form besides its slider.
class MagnetsSurface {
public:
    virtual ~MagnetsSurface() = default;
    // Null while the control has no window: the model changes, drawing waits for the next DrawAll.
    virtual Canvas* PicCanvas() = 0;
    virtual void SetSizeLabel(const std::wstring& text) = 0;
};

struct Magnet {
    std::int16_t MX = 0, MY = 0;  // top-left corner
    std::int16_t m = 0;           // strength
    bool polarity = false;        // True: north half on the left
    std::int16_t NX = 0, NY = 0, SX = 0, SY = 0;
    bool dragging = false;
    bool rightDown = false;
    std::int16_t lastX = 0, lastY = 0;
};

struct Field {
    double Hx = 0, Hy = 0;
};

// One cell's needle as DrawVector paints it: the cell's square cleared to white,
// then (unless blank) a line from the tail to the centre and one on to the head.
struct Needle {
    std::int16_t v = 0, o = 0, t = 0;  // centre and half-length
    bool blank = true;                 // on a pole, or no field to point along
    std::int16_t dx = 0, dy = 0;       // head = centre + (dx, dy), tail = centre - (dx, dy)
    Rgb tail, head;
};

// Mouse buttons as the canvas reports them.
inline constexpr int kLeftButton = 1;
inline constexpr int kRightButton = 2;

class MagnetsModel {
public:
    explicit MagnetsModel(MagnetsSurface& surface);
    MagnetsModel(const MagnetsModel&) = delete;
    MagnetsModel& operator=(const MagnetsModel&) = delete;

    std::int16_t s = 0;  // needle size and grid spacing
    SliderModel sizeSlider{15, 30, 25, 5, 1};

    // Magnets are numbered 1 and 2.
    Magnet& magnet(int i) { return magnets_[i - 1]; }
    const Magnet& magnet(int i) const { return magnets_[i - 1]; }
    static bool IsMagnetNumber(int i) { return i == 1 || i == 2; }

    void Show();
    void InitDefaults();
    void ShowSettings();

    // The control's methods. Those with a magnet or cell argument return false,
    // and change nothing, for a magnet number other than 1 or 2 or a cell whose
    // position leaves the 16-bit range.
    void DrawAll();
    void DrawMagnets();
    void DrawField();
    bool DrawVector(int nx, int ny);
    // The shade of a needle half as a colour number (red + 256 green + 65536 blue).
    static std::int32_t FieldColor(double R, bool s);
    static Rgb FieldShade(double R, bool s);
    bool CalculateMCoords(int i);
    bool SwapMagnet(int i);

    // The canvas's mouse handlers; position in canvas pixels.
    void MouseDown(int button, double x, double y);
    void MouseMove(double x, double y);
    void MouseUp(int button, double x, double y);

    // Moves magnet i by (dx, dy) under the rule of a drag: refused (false, nothing
    // changes) unless its corner stays strictly inside the canvas with the whole magnet.
    // Redraws.
    bool DragMagnetBy(int i, int dx, int dy);
    // Where magnet i lies (its focus mark).
    Bounds MagnetBounds(int i) const;

    bool Inside(int i, double x, double y) const;
    // The field of the four poles at a point: none on a pole, nor where an offset
    // times a strength leaves the 16-bit range.
    enum class Probe { Ok, OnPole, OutOfRange };
    Probe FieldAt(int x, int y, Field& field) const;
    // Cell (nx, ny)'s needle; nothing when its position leaves the 16-bit range.
    std::optional<Needle> NeedleAt(int nx, int ny) const;
    int Columns() const;
    int Rows() const;

private:
    void SizeChanged();
    // Puts magnet i's corner at (cx, cy) when the whole magnet lies strictly inside
    // the canvas there; false, and nothing changes, otherwise.
    bool PlaceMagnet(int i, std::int32_t cx, std::int32_t cy);
    void PaintNeedle(Canvas& c, const Needle& n);

    MagnetsSurface& surface_;
    std::array<Magnet, 2> magnets_;
};

}  // namespace sim::magnets
