// The two windows' design tables.
#include "form_design.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kqv::ui {

namespace {

// The Japanese system's usual dialog font; the Qt program maps it to a font it has.
constexpr FontDesign window_font{"ＭＳ Ｐゴシック", 9, false};

// The base of the other helpers, which change only what differs. Fields not set here keep their
// defaults: the kind is a label, the tab index -1, font and colour absent. The views must point at
// text that outlives the tables, as string literals do.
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

// The size given here is what label_place keeps while there is no text; with a text, the measured
// size replaces it.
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

// What a screen reader says of a control, in the windows' language.
constexpr ControlDesign described(ControlDesign design, std::string_view name,
                                  std::string_view description, bool reads_content = false) {
    design.accessible_name = name;
    design.accessible_description = description;
    design.reads_content = reads_content;
    return design;
}

// A name identifies a control only within its own table: Label1 and Command1, for instance, stand
// in convform_controls too, with other texts.
constexpr std::array openform_controls{
    described(auto_label("Label1", "このプログラムは、Merrowind for Windows Ver3.xxから", 336, 252,
                         4632, 180),
              "このプログラムは、Merrowind for Windows Ver3.xxから",
              "このプログラムの紹介の 1 行目です。"),
    described(auto_label("Label2", "Merrowind for Windows95 Ver4.xxへの", 1008, 588, 3456, 180),
              "Merrowind for Windows95 Ver4.xxへの", "このプログラムの紹介の 2 行目です。"),
    described(auto_label("Label3", "データコンバーターです。", 1680, 924, 1872, 180),
              "データコンバーターです。", "このプログラムの紹介の 3 行目です。"),
    described(
        label("Label5", "KQ Ver2.xxからの変換はできません。ご注意下さい。", 672, 1260, 4044, 180),
        "KQ Ver2.xxからの変換はできません。ご注意下さい。",
        "変換できないファイルについての注意です。"),
    described(
        auto_label("Label4", "最初にご使用の際は、[ヘルプ]をご覧下さい。", 924, 1680, 3396, 180),
        "最初にご使用の際は、[ヘルプ]をご覧下さい。",
        "初めて使うときの案内です。ヘルプは次の画面の[ヘルプ]ボタンで開きます。"),
    described(button("Command1", "OK", 504, 2268, 1272, 348, 0), "OK (変換の画面へ進む)",
              "この案内を閉じて、データファイルを変換する画面を開きます。"),
};

constexpr ControlDesign title_label() {
    ControlDesign design = label("Label2", "File Converter", 1596, 672, 3120, 516);
    design.font = FontDesign{"Times New Roman", 24, true};
    return design;
}

// The text is a placeholder; the entry in the table sets `reads_content`, so a screen reader is
// given what the label shows at the time.
constexpr ControlDesign guidance_label() {
    ControlDesign design = label("Label11", "Label11", 588, 2016, 5976, 348);
    design.font = FontDesign{"ＭＳ Ｐゴシック", 10.8, false};
    design.text_colour = Rgb{0, 0, 255};
    return design;
}

// Only 12 twips wide, about one pixel, because it starts without text: what counts is its centre,
// 3360 + 6 = 3366 twips, around which label_place spreads the text once there is one.
constexpr ControlDesign status_label() {
    ControlDesign design = auto_label("Label7", "", 3360, 3444, 12, 300);
    design.centred = true;
    design.font = FontDesign{"Times New Roman", 13.8, true};
    design.text_colour = Rgb{255, 0, 0};
    design.status = true;
    return design;
}

constexpr ControlDesign help_button() {
    ControlDesign design = button("Command7", "ヘルプ", 3696, 4032, 1776, 432, 4);
    design.help_context = 1000;
    return design;
}

// The table's order is not the tab order: Command4 stands before Command3 here but has tab index 3
// against 2. The four labels marked with a final `true` are those whose content is added to their
// accessible name.
constexpr std::array convform_controls{
    described(
        label("Label1", "From Merrowind for Windows Ver3.xx To Ver4.xx", 1176, 252, 4296, 180),
        "Merrowind for Windows の Ver3.xx から Ver4.xx へ",
        "このプログラムが変換するデータファイルの版です。"),
    described(title_label(), "ファイル変換", "このプログラムの題名です。"),
    described(label("Label8", "Ver 1.00", 4956, 924, 768, 180), "バージョン 1.00",
              "このプログラムの版です。"),
    described(button("Command1", "  KQV Ver3.xx File            Choice", 588, 1428, 1692, 432, 0),
              "変換元ファイルの選択",
              "変換する Ver3.xx のデータファイル (*.KQV) を選ぶ画面を開きます。"),
    described(button("Command2", "  KQV Ver4.xx File           Choice", 2520, 1428, 1692, 432, 1),
              "変換先ファイルの選択",
              "変換後の Ver4.xx のデータファイルの名前 (*.KQ4) を決める画面を開きます。"),
    described(button("Command4", "ﾃﾞｰﾀﾌｧｲﾙ変換", 4452, 1428, 1692, 432, 3), "データファイル変換",
              "選んだ Ver3.xx のファイルを Ver4.xx のファイルに変換します。"),
    described(guidance_label(), "操作の案内", "次にする操作を示します。", true),
    described(label("Label3", "KQV Ver3.xx FileName:", 756, 2520, 1944, 180),
              "変換元のファイル名:", "右に、選んだ Ver3.xx のファイルが示されます。"),
    described(label("Label4", "", 2940, 2520, 3120, 180), "変換元のファイル",
              "変換する Ver3.xx のファイルの場所 (フォルダーからの名前) です。", true),
    described(label("Label5", "KQV Ver4.xx FileName:", 756, 2940, 2028, 180),
              "変換先のファイル名:", "右に、変換後の Ver4.xx のファイルが示されます。"),
    described(label("Label6", "", 2940, 2940, 3120, 180), "変換先のファイル",
              "変換後の Ver4.xx のファイルの場所 (フォルダーからの名前) です。", true),
    described(status_label(), "変換の結果", "変換が終わると、その結果を示します。", true),
    described(button("Command3", "END", 1680, 4032, 1692, 432, 2), "終了",
              "このプログラムを終了します。"),
    described(help_button(), "ヘルプ", "このプログラムの使い方 (ヘルプ) を開きます。"),
};

// `controls` is a span over the table above, not a copy, so the table has to live as long as the
// design; both are constants of the whole program. Left and top place the outer frame, while the
// size is that of the client area.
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

// The numbers depend on the controls around them: 3192 leaves 72 twips below 3120, and 3192 + 180
// = 3372 leaves 72 above 3444. Across, 168 + 6588 + 168 is the client width of 6924, so the text
// centres in the window. Moving Label6, Label7 or the window's edge means working these out again.
constexpr ControlDesign counts_line() {
    // A line of the window's font, centred in the free band between the target's name
    // (2940 + 180) and the status (3444). The band under the status (3444 + 300 to the
    // buttons at 4032) is hardly higher than a line: there the counts touched the END and
    // help buttons.
    ControlDesign design = label("counts_line", "", 168, 3192, 6588, 180);
    design.centred = true;
    return design;
}

constexpr ControlDesign counts_line_control = described(
    counts_line(), "変換の件数",
    "変換が終わると、読んだカード、まとめた 9 ホールの続きのカード、書いたレコードの数を示します。",
    true);

// Right of the help button, shown only once a run has made a new file.
constexpr ControlDesign open_folder_control =
    described(button("open_folder", "フォルダを開く", 5556, 4032, 1296, 432, 5),
              "新しいファイルのフォルダを開く",
              "変換でできたファイルのあるフォルダを、ファイルを管理する画面で開きます。");

}  // namespace

// Any value other than openform gets the converter window's design. The reference stays valid for
// the whole run.
const FormDesign& form_design(Form form) {
    return form == Form::openform ? openform_design : convform_design;
}

const ControlDesign& counts_line_design() {
    return counts_line_control;
}

// Its tab index 5 follows the help button's 4, but it is not in convform_controls, so
// buttons_in_tab_order and first_enabled_button do not find it through the form's design.
const ControlDesign& open_folder_design() {
    return open_folder_control;
}

std::string accessible_name(const ControlDesign& control, std::string_view content) {
    std::string name(control.accessible_name);
    // Without content the separator is left out too, so that the name does not end in a bare
    // colon.
    if (control.reads_content && !content.empty()) {
        name += "：";
        name += content;
    }
    return name;
}

namespace {

// Undoes the sRGB curve, giving a share of light from 0 to 1. Near black the curve is a straight
// line: 10 / 255 = 0.039 takes the division and gives 0.003, while 11 / 255 = 0.043 already takes
// the power.
double linear_channel(std::uint8_t channel) {
    const double value = channel / 255.0;
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

struct Hsl {
    double hue = 0;  // 0 to 6, a sixth of the circle each
    double saturation = 0;
    double lightness = 0;
};

Hsl to_hsl(Rgb colour) {
    const double red = colour.red / 255.0;
    const double green = colour.green / 255.0;
    const double blue = colour.blue / 255.0;
    const double high = std::max({red, green, blue});
    const double low = std::min({red, green, blue});
    Hsl hsl;
    hsl.lightness = (high + low) / 2;
    const double chroma = high - low;
    // A grey has no hue, and going on would divide by zero. Equal channels give equal doubles, so
    // the exact comparison is enough. Hue and saturation stay 0, and to_rgb gives a grey again.
    if (chroma == 0) {
        return hsl;
    }
    // With some chroma the lightness lies strictly between 0 and 1, so the divisor is not zero.
    // Pure red has lightness 0.5 and saturation 1 / (1 - 0) = 1.
    hsl.saturation = chroma / (1 - std::abs(2 * hsl.lightness - 1));
    if (high == red) {
        // Reds that lean to blue would come out negative; adding 6 and taking the remainder brings
        // them to the end of the circle. {255, 0, 128} gives -0.5 + 6 = 5.5, and pure red gives 0.
        // to_rgb relies on this, as it uses the hue to index a table.
        hsl.hue = std::fmod((green - blue) / chroma + 6, 6);
    } else if (high == green) {
        hsl.hue = (blue - red) / chroma + 2;
    } else {
        hsl.hue = (red - green) / chroma + 4;
    }
    return hsl;
}

// The inverse of to_hsl, up to rounding. Blue has hue 4, saturation 1 and lightness 0.5: chroma is
// 1, second is 0, sector 4 picks {0, 0, 1} and base is 0, which makes {0, 0, 255}.
Rgb to_rgb(const Hsl& hsl) {
    const double chroma = (1 - std::abs(2 * hsl.lightness - 1)) * hsl.saturation;
    const double second = chroma * (1 - std::abs(std::fmod(hsl.hue, 2) - 1));
    const int sector = static_cast<int>(hsl.hue) % 6;
    // One row for each sixth of the circle: the strongest channel gets the full chroma, the next
    // one `second`, the weakest nothing, before `base` lifts all three alike.
    const double parts[6][3] = {{chroma, second, 0}, {second, chroma, 0}, {0, chroma, second},
                                {0, second, chroma}, {second, 0, chroma}, {chroma, 0, second}};
    const double base = hsl.lightness - chroma / 2;
    const auto channel = [&](double part) {
        // Rounding in the doubles can leave a value slightly outside 0 to 1; the clamp keeps it
        // from wrapping in eight bits. Its bounds are long because std::lround returns long.
        return static_cast<std::uint8_t>(std::clamp(std::lround((part + base) * 255), 0L, 255L));
    };
    return {channel(parts[sector][0]), channel(parts[sector][1]), channel(parts[sector][2])};
}

// The colour of the designed hue and saturation at the lightness nearest the designed one,
// between it and `limit` (0 or 1), that is readable on `background`; nullopt when even
// `limit` is not.
std::optional<Rgb> readable_towards(const Hsl& designed, double limit, Rgb background) {
    Hsl probe = designed;
    // At lightness 0 every hue turns black and at 1 white, so this tests the strongest contrast
    // the search can end on in this direction.
    probe.lightness = limit;
    if (contrast_ratio(to_rgb(probe), background) < readable_contrast) {
        return std::nullopt;
    }
    // A search by halving. `readable` holds only lightnesses that passed the test; `unreadable`
    // starts at the designed one, which the caller has already found to fail. Swapping the two
    // would lose what the result relies on.
    double readable = limit;
    double unreadable = designed.lightness;
    // 24 halvings narrow the interval about 16 million times, far finer than the 255 steps of a
    // channel.
    for (int step = 0; step < 24; ++step) {
        probe.lightness = (readable + unreadable) / 2;
        (contrast_ratio(to_rgb(probe), background) >= readable_contrast ? readable : unreadable) =
            probe.lightness;
    }
    // The last probe may have failed, so the end known to pass is taken. The test was made on the
    // colour already rounded to whole channels, so the returned colour has the contrast that was
    // measured.
    probe.lightness = readable;
    return to_rgb(probe);
}

}  // namespace

// The three weights add up to 1, so white gives 1 and a grey gives the linear value of its one
// channel.
double relative_luminance(Rgb colour) {
    return 0.2126 * linear_channel(colour.red) + 0.7152 * linear_channel(colour.green) +
           0.0722 * linear_channel(colour.blue);
}

double contrast_ratio(Rgb first, Rgb second) {
    const double one = relative_luminance(first);
    const double other = relative_luminance(second);
    // The lighter colour goes on top, so the order of the arguments does not matter. Black and
    // white give 1.05 / 0.05 = 21, two equal colours 1; the 0.05 also keeps black from dividing by
    // zero.
    return (std::max(one, other) + 0.05) / (std::min(one, other) + 0.05);
}

// Pure red on white has a contrast of 1.05 / 0.2626, about 4.0, which is under 4.5, so it is
// darkened to {238, 0, 0}. Pure blue on white reaches about 8.6 and is returned unchanged.
Rgb readable_colour(Rgb designed, Rgb background) {
    if (contrast_ratio(designed, background) >= readable_contrast) {
        return designed;
    }
    // Away from the background first: darker on a light one, lighter on a dark one.
    const Hsl hsl = to_hsl(designed);
    // A background is light when black stands out on it at least as well as white. The middle grey
    // {128, 128, 128} counts as light: about 5.3 against black, 3.9 against white.
    const bool light_background =
        contrast_ratio(background, Rgb{0, 0, 0}) >= contrast_ratio(background, Rgb{255, 255, 255});
    const double first = light_background ? 0.0 : 1.0;
    if (const std::optional<Rgb> colour = readable_towards(hsl, first, background)) {
        return *colour;
    }
    if (const std::optional<Rgb> colour = readable_towards(hsl, 1.0 - first, background)) {
        return *colour;
    }
    return light_background ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
}

std::string_view form_name(Form form) {
    return form == Form::openform ? "openform" : "convform";
}

// `twips` is a double, so nothing is cut off before the rounding: 252 twips at 120 DPI are 16.8 *
// 1.25 = 21 pixels.
int to_pixels(double twips, unsigned dpi) {
    return static_cast<int>(std::lround(twips / twips_per_pixel * dpi / base_dpi));
}

double to_twips(int pixels, unsigned dpi) {
    // The cast comes first so that the whole product is a double. In integers, the unsigned
    // `base_dpi` would turn a negative place into a huge one, and the division would drop the
    // fraction.
    return static_cast<double>(pixels) * twips_per_pixel * base_dpi / dpi;
}

// Each of the four values is rounded on its own, so a right edge can differ by a pixel from its
// rounded twips: 1008 and 3456 give 67 + 230 = 297, while their sum 4464 gives 298.
PixelRect designed_place(const ControlDesign& control, unsigned dpi) {
    return {to_pixels(control.left, dpi), to_pixels(control.top, dpi),
            to_pixels(control.width, dpi), to_pixels(control.height, dpi)};
}

PixelRect label_place(const ControlDesign& label, std::optional<PixelSize> text_size,
                      int line_height, unsigned dpi) {
    PixelRect place = designed_place(label, dpi);
    if (!label.auto_size) {
        // At 96 DPI a height of 180 twips is 12 pixels; with a font whose line takes 15, the label
        // becomes 15 high.
        place.height = std::max(place.height, line_height);
        return place;
    }
    if (!text_size) {
        return place;  // the design's size is that of no text
    }
    if (label.centred) {
        // Worked out from the twips, not from the rounded place, so the rounding error does not
        // add up. For Label7 at 96 DPI the centre is 224.4; a text 100 pixels wide then starts at
        // 174.
        const double centre = (label.left + label.width / 2.0) / twips_per_pixel * dpi / base_dpi;
        place.left = static_cast<int>(std::lround(centre - text_size->width / 2.0));
    }
    place.width = text_size->width;
    place.height = text_size->height;
    return place;
}

PixelRect help_viewer_place(const std::optional<PixelRect>& owner_frame, PixelSize outer,
                            const PixelRect& work_area, int offset) {
    // The size is cut down before the place is worked out: the clamps below need an upper bound
    // that is not under the lower one, which holds only when the viewer fits in the work area.
    const int width = std::min(outer.width, work_area.width);
    const int height = std::min(outer.height, work_area.height);
    int left = work_area.left + (work_area.width - width) / 2;
    int top = work_area.top + (work_area.height - height) / 2;
    if (owner_frame) {
        left = owner_frame->left + offset;
        top = owner_frame->top + offset;
    }
    // In a work area from 0 to 1920, a viewer 560 wide whose owner stands at 1600 would open at
    // 1640 with an offset of 40; it is moved back to 1920 - 560 = 1360. A place too far left or
    // too high is moved to the work area's edge.
    return {std::clamp(left, work_area.left, work_area.left + work_area.width - width),
            std::clamp(top, work_area.top, work_area.top + work_area.height - height), width,
            height};
}

// The pointers lead into the design's own table and are valid as long as it is. For the converter
// window the order is Command1, Command2, Command3, Command4, Command7.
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
    // `enabled` is asked in tab order and no further than the first yes. It must hold a function,
    // as calling an empty std::function throws.
    for (const ControlDesign* button : buttons_in_tab_order(design)) {
        if (enabled(button->name)) {
            return button;
        }
    }
    return nullptr;
}

}  // namespace kqv::ui
