// What the windows' conformance suite (window_conformance_test.cpp) asks of a windowing
// layer's real windows, in the toolkit's own terms underneath: each toolkit's test
// program gives one (make_window_driver), and the same scenarios run over both. Texts are
// UTF-8; places and sizes are in pixels at 96 dots per inch. A scenario that needs more
// of the windows (a new control, a drop, an accessible name) adds a method here and its
// answer in both drivers (qt_window_driver.cpp, win32_window_driver.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "form_design.h"
#include "window_layer_base.h"

namespace kqv::ui {

inline void PrintTo(const PixelRect& box, std::ostream* out) {
    *out << "(" << box.left << "," << box.top << " " << box.width << "x" << box.height << ")";
}

}  // namespace kqv::ui

namespace kqv::ui::test {

using PixelBox = PixelRect;

// A control as the screen shows it: its pixels, row by row from the top left.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;

    Rgb at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

// What a screen reader reads of a control: its name, its description and its role.
enum class Role { window, button, status, text, other };

struct AccessibleReading {
    std::string name;
    std::string description;
    Role role = Role::other;
};

// Keys, as the user presses them on the focused control.
enum class Key { tab, return_key, enter, f1, escape };

// A message box as the user met it: a failure (with its details, and the caption of the
// button it offers beside OK), a report (with its details), or a question to answer Yes
// or No.
struct ShownMessage {
    std::string title;
    std::string text;
    std::string details{};
    std::string offer{};
    bool question = false;
    bool report = false;
};

struct DialogUse {
    std::string filter;
    std::string file_name;
    std::string caption{};
    std::string accept{};
};

class WindowDriver {
  public:
    virtual ~WindowDriver() = default;

    // The layer under test. Its message boxes and open dialog are the driver's: each box
    // is recorded instead of waiting for a user, each dialog answered from a script.
    virtual WindowingLayerBase& layer() = 0;
    virtual const std::vector<ShownMessage>& messages() const = 0;
    virtual void clear_messages() = 0;
    // The next answers of the open dialog, in turn: a path, or nothing for cancel; several
    // files chosen at once are their paths joined by '\n'.
    virtual void answer_dialog(std::vector<std::optional<std::string>> answers) = 0;
    // The next answers of the message boxes, in turn: true for a question's Yes or a failure
    // box's offer, false for the default (No, OK); the default once none is left.
    virtual void answer_messages(std::vector<bool> answers) = 0;
    virtual const std::vector<DialogUse>& dialog_uses() const = 0;

    // The user's hand: a click with the mouse, a key on the focused control, the close box.
    virtual void click(Form form, std::string_view button) = 0;
    virtual void press(Form form, Key key) = 0;
    virtual void focus(Form form, std::string_view button) = 0;
    virtual void close(Form form) = 0;
    // Makes the window the active one, as the user's click on it would.
    virtual void activate(Form form) = 0;
    // Runs `action` on the windows' thread as soon as their event loop next turns (inside a
    // run_aside, while the run goes on), as the user's hand would act then.
    virtual void soon(std::function<void()> action) = 0;
    virtual void move(Form form, int left, int top) = 0;

    // What the user sees. A form's control "" is the window itself (its caption).
    virtual bool loaded(Form form) const = 0;
    virtual bool visible(Form form) const = 0;
    virtual bool any_window_visible() const = 0;
    virtual std::string text(Form form, std::string_view control) const = 0;
    virtual bool enabled(Form form, std::string_view button) const = 0;
    // Whether a control shows (the converter's open_folder button only once offered).
    virtual bool control_visible(Form form, std::string_view control) const = 0;
    virtual std::string focused(Form form) const = 0;  // "" when none of its controls
    virtual PixelBox place(Form form, std::string_view control) const = 0;  // in the client area
    virtual PixelBox frame(Form form) const = 0;   // the outer frame, on the screen
    virtual PixelBox client(Form form) const = 0;  // the client area, at 0,0
    virtual PixelBox screen() const = 0;
    virtual PixelBox work_area() const = 0;  // the screen less the desktop's own bars
    // A control as drawn, pixel by pixel.
    virtual std::vector<std::uint32_t> picture(Form form, std::string_view control) = 0;
    // The size of a control's text on one line in its font, as the toolkit measures it;
    // the width of `text` in a label's font; the width a label has for its text.
    virtual PixelBox text_size(Form form, std::string_view control) const = 0;
    virtual int text_width(Form form, std::string_view label, const std::string& text) const = 0;
    virtual int text_room(Form form, std::string_view label) const = 0;
    // Whether a button is a plain one that Return never clicks unless it has the focus.
    virtual bool plain_button(Form form, std::string_view button) const = 0;
    // The pointer over the program's windows: "hourglass", "arrow" or "" for their own.
    virtual std::string pointer() const = 0;
    // The folder of the test program itself.
    virtual std::string program_folder() const = 0;

    // The desktop around the windows: files dropped on a window from the file manager
    // (several at once when several are given), whether the window takes drops at all.
    virtual void drop_files(Form form, const std::vector<std::string>& paths) = 0;
    virtual bool accepts_drops(Form form) const = 0;
    // The tooltip the control shows when the pointer rests on it; nothing when none.
    virtual std::optional<std::string> tooltip(Form form, std::string_view control) const = 0;
    // What a screen reader reads of a control (the window itself for "").
    virtual AccessibleReading accessible(Form form, std::string_view control) const = 0;

    // Readability: a control as the screen shows it; where, in that picture, only the ink
    // of the underscore of a one-line text "tmp_tmp.tmp" can be (between the letters
    // beside it, and below the baseline where the toolkit knows it); the same of the help
    // text, whose first underscore is looked for.
    virtual Screenshot screenshot(Form form, std::string_view control) = 0;
    virtual PixelBox underscore_area(Form form, std::string_view control) = 0;
    virtual Screenshot help_screenshot() = 0;
    virtual PixelBox help_underscore_area() = 0;
    // The desktop's colours changed while the windows are open, as a theme (Qt) or a colour
    // scheme (Win32) changes them: the windows' background and their text; the driver puts
    // the desktop's own back as it ends. The colour a label's text is drawn in.
    virtual void use_colours(Rgb window, Rgb text) = 0;
    virtual Rgb text_colour(Form form, std::string_view label) const = 0;

    // The help viewer: whether it exists and shows, its caption, text and outer frame.
    virtual bool help_exists() const = 0;
    virtual bool help_visible() const = 0;
    virtual std::string help_caption() const = 0;
    virtual std::string help_text() const = 0;
    virtual PixelBox help_frame() const = 0;
    virtual void focus_help() = 0;
};

// What every toolkit's driver does alike: records the message boxes, and answers the
// open dialog from the script that answer_dialog gives.
class ScriptedWindowDriver : public WindowDriver {
  public:
    const std::vector<ShownMessage>& messages() const override { return messages_; }
    void clear_messages() override { messages_.clear(); }
    void answer_dialog(std::vector<std::optional<std::string>> answers) override {
        answers_ = std::move(answers);
    }
    void answer_messages(std::vector<bool> answers) override { replies_ = std::move(answers); }
    const std::vector<DialogUse>& dialog_uses() const override { return uses_; }

  protected:
    // A message box met: recorded, and answered with the script's next reply.
    bool record_message(ShownMessage message) {
        messages_.push_back(std::move(message));
        if (replies_.empty())
            return false;
        const bool reply = replies_.front();
        replies_.erase(replies_.begin());
        return reply;
    }
    // The dialog shown as `use` says: the script's next answer, or a cancel once the script
    // has none left.
    std::optional<std::string> next_answer(DialogUse use) {
        uses_.push_back(std::move(use));
        if (answers_.empty()) {
            return std::nullopt;
        }
        std::optional<std::string> answer = std::move(answers_.front());
        answers_.erase(answers_.begin());
        return answer;
    }

  private:
    std::vector<ShownMessage> messages_;
    std::vector<std::optional<std::string>> answers_;
    std::vector<bool> replies_;
    std::vector<DialogUse> uses_;
};

// The driver of the toolkit this test program is built for.
std::unique_ptr<WindowDriver> make_window_driver();

}  // namespace kqv::ui::test
