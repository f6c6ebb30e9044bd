// The windowing layer that the two windows stand on: everything the workflow asks of a
// window toolkit, and nothing more, and everything a layer may take from beneath it (the
// pointer codes, the end as interrupted). The workflow (workflow.h) calls it; the Qt and
// Win32 programs implement it (qt/qt_layer.h, win32/win32_layer.h); the workflow tests
// implement it with a recording fake. Places and sizes are in twips (1440 to the inch);
// texts are UTF-8.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/run_display.h"
#include "help_file.h"

namespace kqv::ui {

// The program's two windows, by their form names.
enum class Form { openform, convform };

std::string_view form_name(Form form);

// The mouse pointer codes over every window (set_screen_pointer): the run asks for the
// arrow and the hourglass by its own codes (run_display.h).
inline constexpr int pointer_default = 0;

// Ends the process as the interrupt `signal` ends one when nothing holds it: the end of a
// layer's end_program_as_interrupted, once its windows are gone.
[[noreturn]] void end_process_as_interrupted(int signal);

// An end of the process that the platform tells a window of (the end of the Windows
// session), held as the interrupt `signal` is: waits up to `wait` until the run has undone
// its work, or finished it. False at once when no run is under way.
bool hold_end_as_interrupt(int signal, std::chrono::milliseconds wait);

struct TwipSize {
    double width = 0;
    double height = 0;
};

// The events that the layer delivers to the workflow. At the close box the layer asks
// close_requested, then unloads the window itself and ends the program when none remains.
class FormEvents {
  public:
    virtual void click(Form form, std::string_view button) = 0;
    // The help key (F1) in a window; `focused` names the control that has the focus, if any.
    virtual void help_key(Form form, std::string_view focused) = 0;
    // A file dropped on the converter window (a path, UTF-8); only one file is taken.
    virtual void file_dropped(Form form, const std::string& path) = 0;
    // The Escape key in a window.
    virtual void escape_key(Form form) = 0;
    // The close box of a window: true lets the window close (the layer then unloads it).
    virtual bool close_requested(Form form) = 0;

  protected:
    ~FormEvents() = default;
};

class WindowingLayer {
  public:
    virtual ~WindowingLayer() = default;

    // Windows. `load_form` creates a window with its controls as designed, not yet
    // visible; `show_form` makes a loaded window visible, modeless. `end_program` ends
    // the program at once: no further event runs. `end_program_as_interrupted` ends it at
    // once as the interrupt `signal` ends a process (a run has undone itself already).
    virtual void load_form(Form form) = 0;
    virtual void show_form(Form form) = 0;
    virtual void unload_form(Form form) = 0;
    virtual void end_program() = 0;
    virtual void end_program_as_interrupted(int signal) = 0;

    // Places and sizes, in twips. The outer size includes any frame around the client area.
    virtual TwipSize screen_size() const = 0;
    virtual TwipSize outer_size(Form form) const = 0;
    virtual void move_form(Form form, double left, double top) = 0;

    // Controls, named as in the form's design ("Label7", "Command2"). A label is never
    // lower than a line of its font, whatever its designed height: it grows downwards,
    // keeping its top-left corner, so that no text is cut. Focus is shown on the focused
    // button from the start, and Enter (like Space) clicks the focused button.
    virtual void set_label_text(Form form, std::string_view label, const std::string& text) = 0;
    // What a screen reader reads of a label whose shown text is shortened (a path): the
    // whole of it. The next set_label_text replaces it with the shown text.
    virtual void set_label_full_text(Form form, std::string_view label,
                                     const std::string& full_text) = 0;
    // Whether `text` fits on one line within the label's width, in the label's font.
    virtual bool label_text_fits(Form form, std::string_view label,
                                 const std::string& text) const = 0;
    virtual void set_button_enabled(Form form, std::string_view button, bool enabled) = 0;
    virtual void set_focus(Form form, std::string_view button) = 0;
    // The converter window's line in the free band over the status, which no designed
    // control takes: what a run did, as `text`, with `description` saying it whole as the
    // line's tooltip and accessible description. Empty texts clear it.
    virtual void set_counts_line(const std::string& text, const std::string& description) = 0;

    // The converter window's file dialog `CommonDialog1`. It keeps `Filter` ("description|
    // pattern|..."), `FileName` and its purpose between uses. `show_open_dialog` is modal
    // and returns whether the user accepted a name; afterwards `FileName` holds the chosen
    // or typed path, or what it held before when cancelled. A `FileName` that ends with a
    // separator names a folder: the dialog opens there, with no name typed in (and at the
    // toolkit's own place when that folder is not there). The purpose is the dialog's
    // caption and its accepting button's caption; the toolkit's own ("Open") where empty.
    virtual void set_dialog_filter(const std::string& filter) = 0;
    virtual void set_dialog_file_name(const std::string& file_name) = 0;
    virtual void set_dialog_purpose(const std::string& caption, const std::string& accept) = 0;
    virtual std::string dialog_file_name() const = 0;
    virtual bool show_open_dialog() = 0;
    // Whether the dialog lets the user choose several files at once (kept between uses);
    // after an accepted dialog, the chosen files, in the order the dialog gives them (one
    // unless several may be chosen), while `FileName` holds the first.
    virtual void set_dialog_several(bool several) = 0;
    virtual std::vector<std::string> dialog_file_names() const = 0;

    // Makes `path` the program's current directory; false when it cannot be.
    virtual bool set_current_directory(const std::string& path) = 0;

    // Help. The application-wide help file, in UTF-8, which the workflow reads.
    // `show_help_topic` shows a topic in the help viewer, a window of its own placed near
    // `owner` and kept on the screen, under `title`; the next topic shows in the same window.
    virtual void set_help_file(const std::string& path) = 0;
    virtual std::string help_file() const = 0;
    virtual void show_help_topic(Form owner, const std::string& title, const HelpTopic& topic) = 0;

    // The mouse pointer over every window of the program, by its code (pointer_default ...).
    virtual void set_screen_pointer(int pointer_code) = 0;

    // Runs `work` on a thread of its own, while the windows go on drawing and delivering
    // their events, and returns once `work` has ended, throwing what it threw. `work`
    // reaches the windows only through `post`: each task posted runs on the windows'
    // thread, in the order posted, and all of them before run_aside returns.
    using WindowTask = std::function<void()>;
    using PostToWindows = std::function<void(WindowTask task)>;
    virtual void run_aside(const std::function<void(const PostToWindows& post)>& work) = 0;

    // Under the converter window's counts line, a button that opens the folder of the new
    // file `path` in the desktop's file manager (with the file selected where the platform
    // allows); an empty path takes the button away.
    virtual void offer_folder_of(const std::string& path) = 0;

    // The directory that holds the program's own executable file.
    virtual std::string program_directory() const = 0;

    // A modal message box over `owner`, for a help that failed.
    virtual void show_error_message(Form owner, const std::string& title,
                                    const std::string& text) = 0;

    // The modal message box of a conversion that failed, over `owner`: `text`; then
    // `details` (none when empty), shown when the user asks for them in the toolkit's way
    // (a details area that opens); and beside OK a button captioned `offer` (none when
    // empty). True when the user chose the offer.
    virtual bool show_failure(Form owner, const std::string& title, const std::string& text,
                              const std::string& details, const std::string& offer) = 0;

    // A modal box over `owner` that tells how something went: `text`, then `details` as
    // show_failure shows them; with an OK button and no warning.
    virtual void show_report(Form owner, const std::string& title, const std::string& text,
                             const std::string& details) = 0;

    // A modal question over `owner` with the buttons Yes and No. No is the default: Enter,
    // Escape and the close box answer it. True for Yes.
    virtual bool ask_yes_no(Form owner, const std::string& title, const std::string& text) = 0;

    // The folder a source was last chosen in, kept from one start of the program to the
    // next for this user (empty when none is kept); `keep_last_source_folder` keeps another.
    virtual std::string last_source_folder() const = 0;
    virtual void keep_last_source_folder(const std::string& folder) = 0;
};

}  // namespace kqv::ui
