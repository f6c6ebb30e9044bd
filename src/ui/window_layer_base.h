// What every windowing layer does alike between its toolkit's events and the workflow:
// events reach the workflow until the program has ended, and the program ends at END,
// after an interrupt, or once its last window is gone.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "form_design.h"
#include "messages/messages.h"
#include "window_layer.h"

namespace kqv::ui {

// What a window reports to its layer: a button's click (by the mouse, Space or Enter),
// the F1 key with the control that has the focus ("" when none has), the Escape key, and
// its close box (the window stays until its layer unloads it: the workflow may keep it).
struct FormCallbacks {
    std::function<void(std::string_view button)> click;
    std::function<void(std::string_view focused)> help_key;
    std::function<void()> escape;
    std::function<void()> closed;
    // One file dropped on the window (a drop of several is not taken); a window without
    // it takes no drops.
    std::function<void(const std::string& path)> dropped;
    // One file dropped whose name cannot be named again (`shown_name` has U+FFFD for each
    // part that is no character): it is not taken, and the user is told why.
    std::function<void(const std::string& shown_name)> dropped_unreadable;
};

class WindowingLayerBase : public WindowingLayer {
  public:
    void deliver_events_to(FormEvents& events) { events_ = &events; }
    // Why a file chosen, dropped or given was not taken, in a box over `form`.
    void tell_unreadable_name(Form form, const std::string& shown_name) {
        if (!ended_) {
            show_error_message(form, std::string(form_design(form).caption),
                               unreadable_name_message(shown_name, Language::japanese));
        }
    }
    // Replaces leaving the toolkit's event loop, which window tests must not do.
    void set_quit(std::function<void()> quit) { quit_ = std::move(quit); }
    // Replaces ending the process as an interrupt does, which window tests must not do.
    void set_interrupted_end(std::function<void(int signal)> end) {
        interrupted_end_ = std::move(end);
    }
    bool program_ended() const { return ended_; }

    // What the workflow sets for the file dialog and the help, kept for the toolkit's part.
    void set_dialog_filter(const std::string& filter) override { dialog_filter_ = filter; }
    void set_dialog_file_name(const std::string& file_name) override {
        dialog_file_name_ = file_name;
    }
    void set_dialog_purpose(const std::string& caption, const std::string& accept) override {
        dialog_caption_ = caption;
        dialog_accept_ = accept;
    }
    void set_dialog_several(bool several) override { dialog_several_ = several; }
    std::string dialog_file_name() const override { return dialog_file_name_; }
    std::vector<std::string> dialog_file_names() const override { return dialog_file_names_; }
    // Replaces the desktop's file manager, which window tests must not start.
    void set_folder_opener(std::function<void(const std::string& path)> open) {
        folder_opener_ = std::move(open);
    }
    void set_help_file(const std::string& path) override { help_file_ = path; }
    std::string help_file() const override { return help_file_; }

    void end_program() override {
        ended_ = true;
        close_all_windows();
        quit_();
    }
    void end_program_as_interrupted(int signal) override {
        ended_ = true;
        close_all_windows();
        interrupted_end_(signal);
    }

  protected:
    WindowingLayerBase(std::function<void()> quit, std::function<void(int signal)> interrupted_end)
        : quit_(std::move(quit)), interrupted_end_(std::move(interrupted_end)) {}

    // The toolkit's part: take every window off the screen; whether any is loaded.
    virtual void close_all_windows() = 0;
    virtual bool any_window_loaded() const = 0;

    // What a loaded window of `form` reports, delivered to the workflow.
    // Only the converter window takes a dropped file: it is where the source is chosen.
    FormCallbacks form_callbacks(Form form) {
        FormCallbacks callbacks{
            .click = [this, form](std::string_view button) { deliver_click(form, button); },
            .help_key = [this, form](std::string_view focused) { deliver_help_key(form, focused); },
            .escape = [this, form] { deliver_escape(form); },
            .closed = [this, form] { form_closed(form); },
            .dropped = nullptr,
            .dropped_unreadable = nullptr,
        };
        if (form == Form::convform) {
            callbacks.dropped = [this, form](const std::string& path) { deliver_drop(form, path); };
            callbacks.dropped_unreadable = [this, form](const std::string& shown_name) {
                tell_unreadable_name(form, shown_name);
            };
        }
        return callbacks;
    }

    void deliver_click(Form form, std::string_view button) {
        if (ended_ || events_ == nullptr) {
            return;
        }
        events_->click(form, button);
        // The program does not end while an event runs, only once no window is left after it.
        end_if_no_window();
    }
    void deliver_help_key(Form form, std::string_view focused) {
        if (!ended_ && events_ != nullptr) {
            events_->help_key(form, focused);
        }
    }
    void deliver_drop(Form form, const std::string& path) {
        if (!ended_ && events_ != nullptr) {
            events_->file_dropped(form, path);
        }
    }
    void deliver_escape(Form form) {
        if (!ended_ && events_ != nullptr) {
            events_->escape_key(form);
        }
    }
    void form_closed(Form form) {
        if (!ended_ && events_ != nullptr && !events_->close_requested(form)) {
            return;
        }
        unload_form(form);
        end_if_no_window();
    }
    // The new file's folder opened, by the toolkit's offer_folder_of button.
    void open_folder_of(const std::string& path) const {
        if (folder_opener_) {
            folder_opener_(path);
        }
    }

    std::string dialog_filter_;
    std::string dialog_file_name_;  // the dialog's answer replaces it
    std::string dialog_caption_;    // empty: the toolkit's own
    std::string dialog_accept_;
    bool dialog_several_ = false;
    std::vector<std::string> dialog_file_names_;  // the dialog's answer, when accepted
    std::string help_file_;
    // The platform's way to open a folder in the desktop's file manager, set by the toolkit.
    std::function<void(const std::string& path)> folder_opener_;

  private:
    void end_if_no_window() {
        if (!ended_ && !any_window_loaded()) {
            end_program();
        }
    }

    std::function<void()> quit_;
    std::function<void(int signal)> interrupted_end_;
    FormEvents* events_ = nullptr;
    bool ended_ = false;
};

}  // namespace kqv::ui
