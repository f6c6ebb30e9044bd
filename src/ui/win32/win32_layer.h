// The windowing layer on Win32: the two windows, the platform's open dialog shared by
// both choices, the help viewer, the pointer over the program's windows, message boxes
// (task dialogs), a run beside the windows on a thread of its own, the new file's folder
// opened in Explorer, what is kept for the user in the registry and the end of the
// program.
#pragma once

#include "system/win32_support.h"

#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "form_window.h"
#include "help_viewer.h"
#include "open_dialog.h"
#include "session_end.h"
#include "window_layer_base.h"

namespace kqv::ui::win32 {

// The file given on the program's `command_line` (as GetCommandLineW gives it: the
// program's own name first), as a full path, for "Open with" and a file dropped on the
// program's icon; empty when none is given. Only the first file is taken. Throws
// UnreadableNameChosen (open_dialog.h) for a name with no UTF-8.
std::string given_file(const std::wstring& command_line);

// The program's own key under HKEY_CURRENT_USER, named as its vendor is in its version
// resource.
inline constexpr std::string_view settings_key = "Software\\KQV 3 to 4";

class Win32Layer final : public WindowingLayerBase {
  public:
    // Shows a modal task dialog made ready and returns the button that ended it (IDCANCEL
    // for Escape and the close box); a seam, so that window tests need no user to answer.
    using MessageBox = std::function<int(const TASKDIALOGCONFIG& box)>;

    // What the program keeps for the user goes under `settings` in HKEY_CURRENT_USER.
    explicit Win32Layer(
        HINSTANCE instance,
        std::unique_ptr<OpenDialog> open_dialog = std::make_unique<SystemOpenDialog>(),
        std::string_view settings = settings_key);
    ~Win32Layer() override;
    Win32Layer(const Win32Layer&) = delete;
    Win32Layer& operator=(const Win32Layer&) = delete;

    void set_message_box(MessageBox message_box) { message_box_ = std::move(message_box); }

    // Runs the message loop until the program ends; returns its exit status.
    int run_message_loop();
    // How many tasks posted by runs beside the windows have run on the windows' thread:
    // a test acts once a run shows itself.
    std::uint64_t aside_tasks_run() const { return aside_tasks_run_; }
    // The keyboard of the program's windows, before a message is dispatched. True when
    // the message was taken.
    bool take_key(MSG& message);

    // The loaded window, or nullptr.
    FormWindow* window(Form form) const;
    HelpViewer* help_viewer() const { return help_viewer_.get(); }
    // The pointer the program asks for over its windows; nullptr for their own.
    HCURSOR screen_pointer() const { return pointer_; }

    void load_form(Form form) override;
    void show_form(Form form) override;
    void unload_form(Form form) override;

    TwipSize screen_size() const override;
    TwipSize outer_size(Form form) const override;
    void move_form(Form form, double left, double top) override;

    void set_label_text(Form form, std::string_view label, const std::string& text) override;
    void set_label_full_text(Form form, std::string_view label,
                             const std::string& full_text) override;
    bool label_text_fits(Form form, std::string_view label, const std::string& text) const override;
    void set_button_enabled(Form form, std::string_view button, bool enabled) override;
    void set_focus(Form form, std::string_view button) override;
    void set_counts_line(const std::string& text, const std::string& description) override;

    bool show_open_dialog() override;

    bool set_current_directory(const std::string& path) override;

    void show_help_topic(Form owner, const std::string& title, const HelpTopic& topic) override;

    void set_screen_pointer(int pointer_code) override;
    // The work's thread never waits for the windows' one: each task posted goes into a
    // queue, and a message to the layer's own window has the windows' thread run the
    // queue, in a modal loop (a box, the question whether to stop) as in run_aside's own.
    void run_aside(const std::function<void(const PostToWindows& post)>& work) override;
    void offer_folder_of(const std::string& path) override;
    std::string program_directory() const override;
    void show_error_message(Form owner, const std::string& title, const std::string& text) override;
    bool show_failure(Form owner, const std::string& title, const std::string& text,
                      const std::string& details, const std::string& offer) override;
    void show_report(Form owner, const std::string& title, const std::string& text,
                     const std::string& details) override;
    bool ask_yes_no(Form owner, const std::string& title, const std::string& text) override;
    std::string last_source_folder() const override;
    void keep_last_source_folder(const std::string& folder) override;

  private:
    struct Aside;

    static LRESULT CALLBACK aside_procedure(HWND window, UINT message, WPARAM wparam,
                                            LPARAM lparam);
    // Runs the tasks posted so far by the run beside the windows, in turn; none while one
    // of them runs already (its modal loop, if it had one, would take the next too soon).
    void run_posted_tasks();
    // Delivers the windows' messages until the run beside them has ended and its tasks
    // have run.
    void turn_until_over(Aside& aside);
    void close_all_windows() override;
    bool any_window_loaded() const override { return !windows_.empty(); }
    void release_unloaded();
    // A box over `owner` with `title` and `text`, to be given its icon and buttons.
    TASKDIALOGCONFIG box_over(Form owner, const std::wstring& title,
                              const std::wstring& text) const;

    HINSTANCE instance_;
    std::unique_ptr<OpenDialog> open_dialog_;
    MessageBox message_box_;
    std::wstring settings_;
    std::map<Form, std::unique_ptr<FormWindow>> windows_;
    // Unloaded windows, destroyed already; deleted once the event that unloaded them is over.
    std::vector<std::unique_ptr<FormWindow>> unloaded_;
    std::unique_ptr<HelpViewer> help_viewer_;
    HCURSOR pointer_ = nullptr;
    // A message-only window: a run's posts reach the windows' thread through it.
    HWND aside_window_ = nullptr;
    Aside* aside_ = nullptr;  // the run beside the windows, while one goes on
    bool running_tasks_ = false;
    std::uint64_t aside_tasks_run_ = 0;
    std::string offered_file_;  // the new file whose folder the converter window offers
    SessionEndWatch session_end_;
    bool com_started_ = false;
};

}  // namespace kqv::ui::win32
