// The design of the two windows: captions, places, sizes, controls, fonts and colours,
// as the window toolkit must reproduce them. Places and sizes are in twips; a control's
// place is relative to its window's client area.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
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

// The converter window's counts line (WindowingLayer::set_counts_line): no control of the
// design, so it stands in the free area between the status and the bottom buttons,
// across the window, centred, in the window's font.
const ControlDesign& counts_line_design();

}  // namespace kqv::ui
