// The design of the two windows: captions, places, sizes, controls, fonts and colours,
// as the window toolkit must reproduce them. Places and sizes are in twips; a control's
// place is relative to its window's client area.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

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
