// What both windowing layers take from the design alike: a label's place for its text
// and font, and the buttons' tab order.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "form_design.h"

namespace kqv::ui {
namespace {

// Finds a control of the form's design by name. A name the design lacks throws, so a mistyped case
// fails the test instead of measuring another control. The reference points into the design
// itself, which has to outlive the call.
const ControlDesign& control(Form form, std::string_view name) {
    for (const ControlDesign& designed : form_design(form).controls) {
        if (designed.name == name) {
            return designed;
        }
    }
    throw std::logic_error("no control " + std::string(name));
}

// Self-sizing labels follow the measured text, while fixed ones keep their designed left, top and
// width and gain height at most. The expected places are whole pixels, so the cases also pin down
// the rounding.
TEST(LabelPlace, SelfSizingKeepsItsTopAndCentreOthersAtLeastOneLine) {
    struct Case {
        std::string_view name;
        Form form;
        std::string_view label;
        // Empty when the label has no text to measure. A self-sizing label then falls back to its
        // designed size: for Label7, 12 twips are 0.8 pixels, rounded to 1.
        std::optional<PixelSize> text;
        int line_height;
        unsigned dpi;
        PixelRect place;
    };
    // Half of 150 taken from that centre leaves 149.4, so the left edge is 149. At 144 DPI a twip
    // is a tenth of a pixel: the centre is 336.6, the left edge 261.6, rounded to 262. The top
    // there is 344 and not 230 * 1.5 = 345, so scaling has to start from the twips, not from
    // rounded 96 DPI pixels.
    const Case cases[] = {
        // Label7: 3360 + 12 / 2 twips is its centre, 224.4 pixels at 96 DPI.
        {"centred status takes its text's size about its centre",
         Form::convform,
         "Label7",
         PixelSize{150, 21},
         21,
         96,
         {149, 230, 150, 21}},
        {"centred status at 144 DPI",
         Form::convform,
         "Label7",
         PixelSize{150, 30},
         30,
         144,
         {262, 344, 150, 30}},
        {"centred status without text keeps its designed size",
         Form::convform,
         "Label7",
         std::nullopt,
         21,
         96,
         {224, 230, 1, 20}},
        {"self-sizing label grows from its left",
         Form::openform,
         "Label1",
         PixelSize{300, 13},
         13,
         96,
         {22, 17, 300, 13}},
        {"fixed label grows to a line of its font",
         Form::convform,
         "Label4",
         PixelSize{50, 15},
         15,
         96,
         {196, 168, 208, 15}},
        {"fixed label keeps a height above one line",
         Form::convform,
         "Label11",
         PixelSize{50, 15},
         15,
         96,
         {39, 134, 398, 23}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(label_place(control(c.form, c.label), c.text, c.line_height, c.dpi), c.place);
    }
}

// The viewer is shifted from its owner's corner, then held inside the work area, and shrunk first
// if it is larger than that area.
TEST(HelpViewerPlace, BesideItsOwnerYetWhollyWithinTheWorkArea) {
    const PixelRect work{0, 0, 1024, 740};  // a 1024 x 768 screen less a bar at the bottom
    struct Case {
        std::string_view name;
        std::optional<PixelRect> owner;
        PixelSize outer;
        PixelRect place;
    };
    // With a shift of 40, the owner at 100, 80 gives 140, 120. From 550, 390 it would give 590,
    // 430, but the last places that fit are 1024 - 560 = 464 and 740 - 520 = 220. Without an owner
    // the spare room is halved: 464 / 2 = 232 and 220 / 2 = 110.
    const Case cases[] = {
        {"down and right of its owner",
         PixelRect{100, 80, 470, 350},
         {560, 520},
         {140, 120, 560, 520}},
        {"pushed back left and up at the work area's corner",
         PixelRect{550, 390, 470, 350},
         {560, 520},
         {464, 220, 560, 520}},
        {"no larger than the work area", PixelRect{0, 0, 470, 350}, {1200, 900}, {0, 0, 1024, 740}},
        {"centred without an owner", std::nullopt, {560, 520}, {232, 110, 560, 520}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(help_viewer_place(c.owner, c.outer, work, help_viewer_offset), c.place);
    }
}

TEST(TabOrder, ButtonsByTabIndexAndTheFirstEnabledOneTakesTheFocus) {
    std::vector<std::string_view> order;
    for (const ControlDesign* button : buttons_in_tab_order(form_design(Form::convform))) {
        order.push_back(button->name);
    }
    EXPECT_EQ(order, (std::vector<std::string_view>{"Command1", "Command2", "Command3", "Command4",
                                                    "Command7"}));

    struct Case {
        std::string_view name;
        std::vector<std::string_view> disabled;
        std::optional<std::string_view> first;
    };
    const Case cases[] = {
        {"all enabled", {}, "Command1"},
        {"first two disabled", {"Command1", "Command2"}, "Command3"},
        {"none enabled",
         {"Command1", "Command2", "Command3", "Command4", "Command7"},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The predicate counts a button as enabled unless the case lists it, so the design alone
        // decides the order of the search.
        const ControlDesign* first =
            first_enabled_button(form_design(Form::convform), [&](std::string_view button) {
                return std::ranges::find(c.disabled, button) == c.disabled.end();
            });
        // A null result means that no button is enabled. It is turned into an empty optional
        // before the comparison, so the name is read only from a real control.
        EXPECT_EQ(first == nullptr ? std::nullopt : std::optional(first->name), c.first);
    }
}

}  // namespace
}  // namespace kqv::ui
