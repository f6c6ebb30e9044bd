// The design of the two windows: captions, places, sizes, controls, fonts and colours,
// as the window toolkit must reproduce them. Places and sizes are in twips; a control's
// place is relative to its window's client area.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "window_layer.h"

namespace kqv::ui {

inline constexpr int twips_per_pixel = 15;  // 1440 twips per inch at 96 dots per inch

enum class ControlKind { label, button };

struct FontDesign {
    std::string_view family;
    double point_size = 0;
    bool bold = false;
};

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct ControlDesign {
    std::string_view name;
    ControlKind kind = ControlKind::label;
    std::string_view text;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool auto_size = false;          // the label takes the size of its text
    bool centred = false;            // text centred; an auto-sized label keeps its centre
    std::optional<FontDesign> font;  // the window's default font when absent
    std::optional<Rgb> text_colour;  // the system's window-text colour when absent
    int tab_index = -1;              // buttons only: their place in the tab order
    int help_context = 0;            // the F1 key's help topic while the button has focus
    // What a screen reader says of the control: what it is or does, and what it shows or
    // what clicking it brings. A label that `reads_content` adds what it shows to its name.
    std::string_view accessible_name;
    std::string_view accessible_description;
    bool reads_content = false;
    bool status = false;  // a label whose every change is announced, as a status bar's
};

struct FormDesign {
    Form form = Form::openform;
    std::string_view caption;
    int left = 0;  // place of the outer frame on the screen
    int top = 0;
    int client_width = 0;
    int client_height = 0;
    FontDesign default_font;
    std::span<const ControlDesign> controls;
};

const FormDesign& form_design(Form form);

inline constexpr unsigned base_dpi = 96;  // the dots per inch that the design's pixels mean

// Twips to whole pixels at `dpi`, to the nearest: 15 twips a pixel at 96 DPI.
int to_pixels(double twips, unsigned dpi = base_dpi);

// Pixels at `dpi` back to twips.
double to_twips(int pixels, unsigned dpi = base_dpi);

struct PixelRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    bool operator==(const PixelRect&) const = default;
};

struct PixelSize {
    int width = 0;
    int height = 0;
};

// A control's designed place and size in pixels at `dpi`.
PixelRect designed_place(const ControlDesign& control, unsigned dpi = base_dpi);

// Where a label stands and how large it is at `dpi`, showing a text that takes
// `text_size` on one line in its font (nothing for no text), a line of that font being
// `line_height` high. A label that sizes itself takes its text's size, keeping its top
// and, when centred, its centre; without text it keeps its designed size. Any other label
// keeps its designed place and width, and is never lower than a line of its font: the
// designed height was that of the designer's font, and a line cut at the bottom loses
// underscores and descenders.
PixelRect label_place(const ControlDesign& label, std::optional<PixelSize> text_size,
                      int line_height, unsigned dpi = base_dpi);

// The help viewer's window: its outer size at 96 DPI when it first opens, and how far down
// and right of its owner's frame it opens.
inline constexpr PixelSize help_viewer_size{560, 520};
inline constexpr int help_viewer_offset = 40;

// Where a help viewer of `outer` size opens: `offset` pixels down and right of its owner's
// frame (centred in the work area without one), no larger than `work_area`, and moved so
// that all of it lies within.
PixelRect help_viewer_place(const std::optional<PixelRect>& owner_frame, PixelSize outer,
                            const PixelRect& work_area, int offset);

// The form's buttons in tab order (in design order among equal places).
std::vector<const ControlDesign*> buttons_in_tab_order(const FormDesign& design);

// The first button in tab order that is enabled, as a window focuses it when it opens;
// nullptr when none is.
const ControlDesign* first_enabled_button(
    const FormDesign& design, const std::function<bool(std::string_view button)>& enabled);

// The converter window's counts line (WindowingLayer::set_counts_line): no control of the
// design, so it stands in the free band between the target's name and the status (the
// band under the status is too low to keep clear of the buttons), across the window,
// centred, in the window's font.
const ControlDesign& counts_line_design();

// The converter window's button that opens the new file's folder
// (WindowingLayer::offer_folder_of): no control of the design either, hidden until offered.
const ControlDesign& open_folder_design();

// The name a screen reader gives a control that shows `content`: its designed name, and
// for a label that reads its content, what it shows (whole, not shortened) after it.
std::string accessible_name(const ControlDesign& control, std::string_view content);

// Colours as the eye weighs them: the relative luminance of a colour (0 black, 1 white)
// and the contrast of two colours (1 to 21), by the Web Content Accessibility Guidelines.
double relative_luminance(Rgb colour);
double contrast_ratio(Rgb first, Rgb second);

// The least contrast a text must have against what is behind it to be read.
inline constexpr double readable_contrast = 4.5;

// The designed text colour as it must be drawn on `background`: itself when it is readable
// there, otherwise the same hue and saturation made darker (on a light background) or
// lighter (on a dark one) just enough to reach `readable_contrast`, so that blue stays
// blue and red stays red in any theme.
Rgb readable_colour(Rgb designed, Rgb background);

}  // namespace kqv::ui
