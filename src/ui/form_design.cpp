// The two windows' design tables.
#include "form_design.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kqv::ui {

namespace {

// The Japanese system's usual dialog font; the Qt program maps it to a font it has.
constexpr FontDesign window_font{"ＭＳ Ｐゴシック", 9, false};

constexpr ControlDesign label(std::string_view name, std::string_view text, int left, int top,
                              int width, int height) {
    ControlDesign design;
    design.name = name;
    design.text = text;
    design.left = left;
    design.top = top;
    design.width = width;
    design.height = height;
    return design;
}

constexpr ControlDesign auto_label(std::string_view name, std::string_view text, int left, int top,
                                   int width, int height) {
    ControlDesign design = label(name, text, left, top, width, height);
    design.auto_size = true;
    return design;
}

constexpr ControlDesign button(std::string_view name, std::string_view text, int left, int top,
                               int width, int height, int tab_index) {
    ControlDesign design = label(name, text, left, top, width, height);
    design.kind = ControlKind::button;
    design.tab_index = tab_index;
    return design;
}

constexpr std::array openform_controls{
    auto_label("Label1", "このプログラムは、Merrowind for Windows Ver3.xxから", 336, 252, 4632,
               180),
    auto_label("Label2", "Merrowind for Windows95 Ver4.xxへの", 1008, 588, 3456, 180),
    auto_label("Label3", "データコンバーターです。", 1680, 924, 1872, 180),
    label("Label5", "KQ Ver2.xxからの変換はできません。ご注意下さい。", 672, 1260, 4044, 180),
    auto_label("Label4", "最初にご使用の際は、[ヘルプ]をご覧下さい。", 924, 1680, 3396, 180),
    button("Command1", "OK", 504, 2268, 1272, 348, 0),
};

constexpr ControlDesign title_label() {
    ControlDesign design = label("Label2", "File Converter", 1596, 672, 3120, 516);
    design.font = FontDesign{"Times New Roman", 24, true};
    return design;
}

constexpr ControlDesign guidance_label() {
    ControlDesign design = label("Label11", "Label11", 588, 2016, 5976, 348);
    design.font = FontDesign{"ＭＳ Ｐゴシック", 10.8, false};
    design.text_colour = Rgb{0, 0, 255};
    return design;
}

constexpr ControlDesign status_label() {
    ControlDesign design = auto_label("Label7", "", 3360, 3444, 12, 300);
    design.centred = true;
    design.font = FontDesign{"Times New Roman", 13.8, true};
    design.text_colour = Rgb{255, 0, 0};
    return design;
}

constexpr ControlDesign help_button() {
    ControlDesign design = button("Command7", "ヘルプ", 3696, 4032, 1776, 432, 4);
    design.help_context = 1000;
    return design;
}

constexpr std::array convform_controls{
    label("Label1", "From Merrowind for Windows Ver3.xx To Ver4.xx", 1176, 252, 4296, 180),
    title_label(),
    label("Label8", "Ver 1.00", 4956, 924, 768, 180),
    button("Command1", "  KQV Ver3.xx File            Choice", 588, 1428, 1692, 432, 0),
    button("Command2", "  KQV Ver4.xx File           Choice", 2520, 1428, 1692, 432, 1),
    button("Command4", "ﾃﾞｰﾀﾌｧｲﾙ変換", 4452, 1428, 1692, 432, 3),
    guidance_label(),
    label("Label3", "KQV Ver3.xx FileName:", 756, 2520, 1944, 180),
    label("Label4", "", 2940, 2520, 3120, 180),
    label("Label5", "KQV Ver4.xx FileName:", 756, 2940, 2028, 180),
    label("Label6", "", 2940, 2940, 3120, 180),
    status_label(),
    button("Command3", "END", 1680, 4032, 1692, 432, 2),
    help_button(),
};

constexpr FormDesign openform_design{.form = Form::openform,
                                     .caption = "ようこそKQV3to4へ",
                                     .left = 2676,
                                     .top = 3444,
                                     .client_width = 5268,
                                     .client_height = 2916,
                                     .default_font = window_font,
                                     .controls = openform_controls};

// The load centres the converter window; its designed place is only where it would be
// before that.
constexpr FormDesign convform_design{.form = Form::convform,
                                     .caption = "KQV 3 to 4",
                                     .left = 1740,
                                     .top = 2172,
                                     .client_width = 6924,
                                     .client_height = 4764,
                                     .default_font = window_font,
                                     .controls = convform_controls};

constexpr ControlDesign counts_line() {
    // Below the status line's usual height (3444 + 300), above the buttons at 4032.
    ControlDesign design = label("counts_line", "", 168, 3780, 6588, 216);
    design.centred = true;
    return design;
}

constexpr ControlDesign counts_line_control = counts_line();

}  // namespace

const FormDesign& form_design(Form form) {
    return form == Form::openform ? openform_design : convform_design;
}

const ControlDesign& counts_line_design() {
    return counts_line_control;
}

std::string_view form_name(Form form) {
    return form == Form::openform ? "openform" : "convform";
}

int to_pixels(double twips, unsigned dpi) {
    return static_cast<int>(std::lround(twips / twips_per_pixel * dpi / base_dpi));
}

double to_twips(int pixels, unsigned dpi) {
    return static_cast<double>(pixels) * twips_per_pixel * base_dpi / dpi;
}

PixelRect designed_place(const ControlDesign& control, unsigned dpi) {
    return {to_pixels(control.left, dpi), to_pixels(control.top, dpi),
            to_pixels(control.width, dpi), to_pixels(control.height, dpi)};
}

PixelRect label_place(const ControlDesign& label, std::optional<PixelSize> text_size,
                      int line_height, unsigned dpi) {
    PixelRect place = designed_place(label, dpi);
    if (!label.auto_size) {
        place.height = std::max(place.height, line_height);
        return place;
    }
    if (!text_size) {
        return place;  // the design's size is that of no text
    }
    if (label.centred) {
        const double centre = (label.left + label.width / 2.0) / twips_per_pixel * dpi / base_dpi;
        place.left = static_cast<int>(std::lround(centre - text_size->width / 2.0));
    }
    place.width = text_size->width;
    place.height = text_size->height;
    return place;
}

PixelRect help_viewer_place(const std::optional<PixelRect>& owner_frame, PixelSize outer,
                            const PixelRect& work_area, int offset) {
    const int width = std::min(outer.width, work_area.width);
    const int height = std::min(outer.height, work_area.height);
    int left = work_area.left + (work_area.width - width) / 2;
    int top = work_area.top + (work_area.height - height) / 2;
    if (owner_frame) {
        left = owner_frame->left + offset;
        top = owner_frame->top + offset;
    }
    return {std::clamp(left, work_area.left, work_area.left + work_area.width - width),
            std::clamp(top, work_area.top, work_area.top + work_area.height - height), width,
            height};
}

std::vector<const ControlDesign*> buttons_in_tab_order(const FormDesign& design) {
    std::vector<const ControlDesign*> buttons;
    for (const ControlDesign& control : design.controls) {
        if (control.kind == ControlKind::button) {
            buttons.push_back(&control);
        }
    }
    std::ranges::stable_sort(buttons, {}, &ControlDesign::tab_index);
    return buttons;
}

const ControlDesign* first_enabled_button(
    const FormDesign& design, const std::function<bool(std::string_view button)>& enabled) {
    for (const ControlDesign* button : buttons_in_tab_order(design)) {
        if (enabled(button->name)) {
            return button;
        }
    }
    return nullptr;
}

}  // namespace kqv::ui
