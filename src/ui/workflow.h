// The windows' workflow, apart from any window toolkit: start-up and the welcome window,
// the converter window's three steps, its texts and filters, the rules for what the
// labels show, which target name is suggested and where the working files go (the folder
// of the file last accepted in the dialog), the help (its file read, its topic picked, its
// failures told) and the failure messages. It acts on the windows only through a
// WindowingLayer, and reaches the conversion run through an injected function.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/run_conversion.h"
#include "conversion/target_name.h"
#include "failures/failure.h"
#include "window_layer.h"

namespace kqv::ui {

// The guidance line of each step.
inline constexpr std::string_view step1_text =
    "        ↑まず、変換するVer3.xxのファイルを選択します。";
inline constexpr std::string_view step2_text =
    "次に、変換後のファイル名を↑入力します。(*.KQ4として下さい)";
inline constexpr std::string_view step3_text =
    "        最後に｢ﾃﾞｰﾀﾌｧｲﾙ変換｣をクリックして下さい。↑";

// File dialog filters: "description|pattern" pairs.
inline constexpr std::string_view version3_filter =
    "KQV 3.xx Files (*.KQV)|*.KQV|ALL Files  (*.*)|*.*";
inline constexpr std::string_view version4_filter =
    "KQV 4.xx Files (*.KQ4)|*.KQ4|ALL Files  (*.*)|*.*";

inline constexpr std::string_view help_file_name = "KQV3to4.hlp";
inline constexpr std::uintptr_t converter_help_context = 1000;
inline constexpr std::string_view failure_title = "KQV 3 to 4";

// The file dialogs' captions and accepting buttons: one opens the file to convert, the
// other chooses the file to write.
inline constexpr std::string_view source_dialog_caption = "変換元のファイル (Ver3.xx)";
inline constexpr std::string_view source_dialog_accept = "開く";
inline constexpr std::string_view target_dialog_caption = "変換先のファイル (Ver4.xx)";
inline constexpr std::string_view target_dialog_accept = "選択";

// The platform's separator of folders in a path ('\\' on Windows, '/' elsewhere).
inline constexpr char native_separator =
    static_cast<char>(std::filesystem::path::preferred_separator);

// The path as a label shows it: whole when shorter than 24 characters, otherwise ".."
// and its last 22 characters. Characters are UTF-8 characters, so a Japanese character
// counts as one and is never cut.
std::string shorten_for_label(std::string_view path);

// The path as a label of limited width shows it: shorten_for_label's text when it `fits`,
// otherwise ".." and as many of the path's last characters as fit, but at least one, so
// that the end of the name always shows.
std::string fitted_label_text(std::string_view path,
                              const std::function<bool(const std::string& text)>& fits);

// The folder that holds a chosen file: its path up to the last separator ('/' or
// `separator`), which a root folder keeps ("/", "C:\"); empty for a bare name.
std::string folder_of_chosen(std::string_view path, char separator = native_separator);

struct TwipPlace {
    double left = 0;
    double top = 0;
};

// Where a window of `window` outer size stands centred on `screen`: a real division,
// fractions kept and not clamped, so a window larger than the screen gets a negative place.
TwipPlace centred_place(TwipSize screen, TwipSize window);

// `directory` and `file_name` joined by one `separator`, none added when the directory
// already ends with it (a root directory).
std::string join_path(std::string_view directory, std::string_view file_name,
                      char separator = native_separator);

// Where the help file is: beside the program (the build tree, Windows), else where an
// install into a prefix puts it (<program's folder>/../share/kqv3to4/), else beside the
// program all the same, so that the help says which file it did not find.
std::string help_file_location(std::string_view program_directory,
                               const std::function<bool(const std::string& path)>& exists,
                               char separator = native_separator);

// The message box text, in Japanese, for a conversion that failed or was refused.
std::string failure_message(const Failure& failure);

using RunConversion =
    std::function<RunSummary(const std::string& source_path, const std::string& target_path,
                             const SetScreenPointer& set_screen_pointer,
                             const SetStatusText& set_status_text, const RunRules& rules)>;

// The three steps of the converter window; `none` until it is loaded.
enum class Step { none, choose_source, choose_target, convert };

class Workflow final : public FormEvents {
  public:
    // The run is the conversion's own (run_conversion) unless another is given.
    explicit Workflow(WindowingLayer& layer);
    Workflow(WindowingLayer& layer, RunConversion run);

    // Start-up: takes the program's directory and shows the welcome window. The program
    // then runs only in response to the windows' events.
    void start();

    // A file given to the program (on its command line) or dropped on the converter
    // window: taken as the source just as a choice accepted in the file dialog, once the
    // converter window is open (kept until then). Like the dialog's choice it is not
    // checked here: the run refuses what it cannot convert, and says why.
    void give_source(const std::string& path);

    void click(Form form, std::string_view button) override;
    void help_key(Form form, std::string_view focused) override;
    void file_dropped(Form form, const std::string& path) override;
    // During a run, Escape asks whether to stop it; END and the close box ask whether to
    // stop it and end the program.
    void escape_key(Form form) override;
    bool close_requested(Form form) override;

    // How long a run goes before the status shows how far it has come.
    void show_progress_after(std::chrono::milliseconds delay) { progress_delay_ = delay; }

    const std::string& app_dir() const { return app_dir_; }
    const std::string& source_path() const { return source_path_; }
    const std::string& target_path() const { return target_path_; }
    Step step() const { return step_; }

  private:
    void show(Form form);
    void load(Form form);
    void load_openform();
    void load_convform();
    void accept_welcome();
    void choose_source();
    // The source chosen, or nothing when the dialog was cancelled (the source stays).
    void take_source(const std::optional<std::string>& chosen);
    // Several sources chosen at once, each to be converted beside itself.
    void take_sources(const std::vector<std::string>& chosen);
    void choose_target();
    void convert();
    void convert_several();
    // Whether to go on: true unless an existing target would be replaced and the user
    // kept it.
    bool replacing_agreed();
    // Runs the conversion; true when it failed and the user asked for the whole cards
    // alone.
    bool run_once(const RunRules& rules);
    // One run, the `index`th of `count`, beside the window: its status and pointer shown
    // in the window, its progress in the status once it takes a while, stopped when the
    // user asks.
    RunSummary run_aside(const std::string& source, const std::string& target, RunRules rules,
                         std::size_t index, std::size_t count);
    void ask_to_stop(bool then_end);
    // Tells the failure; true when the user took its offer (the whole cards alone).
    bool show_failure(const Failure& failure);
    void point_to_step_after(const Failure& failure);
    void clear_counts();
    void work_beside(const std::string& chosen_path);
    std::string label_text(std::string_view label, const std::string& path) const;
    // The topic of `context`, or the help's contents (its first topic) without one.
    void open_help(std::optional<std::uintptr_t> context);

    WindowingLayer& layer_;
    RunConversion run_;
    std::string app_dir_;
    std::string source_path_;
    std::string target_path_;
    std::string given_source_;          // given before the converter window opened
    std::vector<std::string> sources_;  // when several were chosen at once
    bool counts_shown_ = false;
    bool failure_shown_ = false;  // the status says the last conversion failed
    Step step_ = Step::none;
    bool running_ = false;
    std::atomic<bool> stop_wanted_ = false;  // read by the run's thread
    bool end_after_run_ = false;
    std::chrono::milliseconds progress_delay_{500};
};

}  // namespace kqv::ui
