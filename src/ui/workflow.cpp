// The windows' workflow: each event's actions, in the order the windows perform them.
#include "workflow.h"

#include <exception>
#include <utility>

#include "failures/errors.h"
#include "form_design.h"
#include "help_file.h"
#include "messages/messages.h"
#include "system/file_ops.h"
#include "system/regular_file_reader.h"

namespace kqv::ui {

namespace {

bool is_utf8_continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U;
}

std::size_t count_characters(std::string_view text) {
    std::size_t count = 0;
    for (const char byte : text) {
        if (!is_utf8_continuation(byte)) {
            ++count;
        }
    }
    return count;
}

// Byte offset of the character that starts `characters_from_end` characters before the end.
std::size_t offset_of_last_characters(std::string_view text, std::size_t characters_from_end) {
    std::size_t offset = text.size();
    std::size_t seen = 0;
    while (offset > 0 && seen < characters_from_end) {
        --offset;
        if (!is_utf8_continuation(text[offset])) {
            ++seen;
        }
    }
    return offset;
}

}  // namespace

// A label shows a path whole below this many characters, else ".." and its last ones.
constexpr std::size_t shown_whole_below = 24;
constexpr std::size_t kept_at_end = 22;

std::string shorten_for_label(std::string_view path) {
    if (count_characters(path) < shown_whole_below) {
        return std::string(path);
    }
    return ".." + std::string(path.substr(offset_of_last_characters(path, kept_at_end)));
}

std::string fitted_label_text(std::string_view path,
                              const std::function<bool(const std::string& text)>& fits) {
    std::string text = shorten_for_label(path);
    const std::size_t count = count_characters(path);
    if (count < 2 || fits(text)) {
        return text;
    }
    // Ever fewer of the last characters after "..", down to the last one alone.
    for (std::size_t kept = count < shown_whole_below ? count - 1 : kept_at_end - 1; kept > 0;
         --kept) {
        text = ".." + std::string(path.substr(offset_of_last_characters(path, kept)));
        if (fits(text)) {
            break;
        }
    }
    return text;
}

std::string folder_of_chosen(std::string_view path, char separator) {
    const char separators[] = {'/', separator, '\0'};
    const std::size_t last = path.find_last_of(separators);
    if (last == std::string_view::npos) {
        return {};
    }
    std::string_view folder = path.substr(0, last);
    if (folder.empty() || folder.back() == ':') {
        folder = path.substr(0, last + 1);  // a root keeps its separator
    }
    return std::string(folder);
}

TwipPlace centred_place(TwipSize screen, TwipSize window) {
    return {(screen.width - window.width) / 2, (screen.height - window.height) / 2};
}

std::string join_path(std::string_view directory, std::string_view file_name, char separator) {
    std::string joined(directory);
    if (directory.empty() || directory.back() != separator) {
        joined += separator;
    }
    joined += file_name;
    return joined;
}

std::string help_file_location(std::string_view program_directory,
                               const std::function<bool(const std::string& path)>& exists,
                               char separator) {
    std::string beside = join_path(program_directory, help_file_name, separator);
    if (exists(beside)) {
        return beside;
    }
    std::string installed = join_path(program_directory, "..", separator);
    for (const std::string_view part : {"share", "kqv3to4"}) {
        installed = join_path(installed, part, separator);
    }
    installed = join_path(installed, help_file_name, separator);
    return exists(installed) ? installed : beside;
}

std::string failure_message(const Failure& failure) {
    // The detail says what failed, what became of the target and, last, what the user can
    // do about it.
    return "データファイルの変換ができませんでした。\n\n" +
           render(failure, Language::japanese, Reader::windows);
}

namespace {

// The failures of one card or another of the source, which the details list all of.
bool is_card_failure(FailureKind kind) {
    return kind >= FailureKind::card_radix_beyond_32_bits &&
           kind <= FailureKind::merged_adjusted_total_beyond_int16;
}

// The step a failure sends the user back to: the source's choice, the target's, or the
// conversion itself (a disk, a permission, an interrupt).
Step step_to_redo(const Failure& failure) {
    switch (failure.kind) {
        case FailureKind::no_source_chosen:
        case FailureKind::not_whole_cards:
        case FailureKind::cut_off_card:
        case FailureKind::too_many_cards:
        case FailureKind::too_many_cards_to_order:
        case FailureKind::source_changed_while_read:
        case FailureKind::source_is_version4:
        case FailureKind::date_key_beyond_32_bits:
        case FailureKind::file_open_to_read:
            return Step::choose_source;
        case FailureKind::no_target_chosen:
        case FailureKind::same_file:
        case FailureKind::is_working_file:
        case FailureKind::target_is_folder:
        case FailureKind::target_names_folder:
        case FailureKind::target_not_regular:
        case FailureKind::target_not_file_name:
        case FailureKind::target_folder_missing:
        case FailureKind::target_holds_version3:
        case FailureKind::target_exists:
            return Step::choose_target;
        default:
            return is_card_failure(failure.kind) ? Step::choose_source : Step::convert;
    }
}

// "1996/6/30", as the version-3 program shows a date.
std::string date_text(const std::array<std::int16_t, 3>& date) {
    return std::to_string(date[0]) + "/" + std::to_string(date[1]) + "/" + std::to_string(date[2]);
}

}  // namespace

Workflow::Workflow(WindowingLayer& layer)
    : Workflow(layer, [](const std::string& source, const std::string& target,
                         const SetScreenPointer& set_screen_pointer,
                         const SetStatusText& set_status_text, const RunRules& rules) {
          return run_conversion(source, target, set_screen_pointer, set_status_text, rules);
      }) {}

Workflow::Workflow(WindowingLayer& layer, RunConversion run)
    : layer_(layer), run_(std::move(run)) {}

void Workflow::start() {
    app_dir_ = layer_.program_directory();
    show(Form::openform);
}

void Workflow::show(Form form) {
    layer_.load_form(form);
    load(form);
    layer_.show_form(form);
}

void Workflow::load(Form form) {
    if (form == Form::openform) {
        load_openform();
    } else {
        load_convform();
    }
}

void Workflow::load_openform() {
    // A place that cannot be looked at is passed over: opening the help then says why.
    layer_.set_help_file(help_file_location(app_dir_, [](const std::string& path) {
        try {
            return regular_file_exists(path);
        } catch (const Error&) {
            return false;
        }
    }));
}

void Workflow::load_convform() {
    const TwipPlace place = centred_place(layer_.screen_size(), layer_.outer_size(Form::convform));
    layer_.move_form(Form::convform, place.left, place.top);
    layer_.set_button_enabled(Form::convform, "Command2", false);
    layer_.set_button_enabled(Form::convform, "Command4", false);
    layer_.set_label_text(Form::convform, "Label11", std::string(step1_text));
    step_ = Step::choose_source;
}

void Workflow::click(Form form, std::string_view button) {
    if (form == Form::openform) {
        if (button == "Command1") {
            accept_welcome();
        }
        return;
    }
    // During a run only END and the help take a click: END first asks to stop the run.
    if (running_) {
        if (button == "Command3") {
            ask_to_stop(true);
        } else if (button == "Command7") {
            open_help(converter_help_context);
        }
        return;
    }
    // A disabled button delivers no click; the step checks guard against a layer that would.
    if (button == "Command1") {
        choose_source();
    } else if (button == "Command2" && step_ != Step::choose_source && sources_.empty()) {
        choose_target();
    } else if (button == "Command4" && step_ == Step::convert) {
        convert();
    } else if (button == "Command3") {
        layer_.end_program();
    } else if (button == "Command7") {
        open_help(converter_help_context);
    }
}

void Workflow::help_key(Form form, std::string_view focused) {
    if (form != Form::convform) {
        return;
    }
    // The focused control's topic, or the help's contents where it has none.
    for (const ControlDesign& control : form_design(form).controls) {
        if (control.name == focused && control.help_context != 0) {
            open_help(static_cast<std::uintptr_t>(control.help_context));
            return;
        }
    }
    open_help(std::nullopt);
}

void Workflow::accept_welcome() {
    layer_.unload_form(Form::openform);
    show(Form::convform);
    if (!given_source_.empty()) {
        give_source(std::exchange(given_source_, {}));
    }
}

void Workflow::give_source(const std::string& path) {
    if (step_ == Step::none) {
        given_source_ = path;
        return;
    }
    take_source(path);
}

void Workflow::file_dropped(Form form, const std::string& path) {
    if (form == Form::convform && !running_) {
        give_source(path);
    }
}

void Workflow::escape_key(Form form) {
    if (form == Form::convform && running_) {
        ask_to_stop(false);
    }
}

bool Workflow::close_requested(Form form) {
    if (form != Form::convform || !running_) {
        return true;
    }
    ask_to_stop(true);
    return false;
}

void Workflow::ask_to_stop(bool then_end) {
    if (!stop_wanted_ && !layer_.ask_yes_no(Form::convform, std::string(failure_title),
                                            stop_question(Language::japanese))) {
        return;
    }
    stop_wanted_ = true;
    end_after_run_ = end_after_run_ || then_end;
}

void Workflow::choose_source() {
    layer_.set_dialog_filter(std::string(version3_filter));
    layer_.set_dialog_purpose(std::string(source_dialog_caption),
                              std::string(source_dialog_accept));
    // At the source chosen last, else in the folder of the one chosen at an earlier start:
    // never at the target, which the dialog showed last.
    std::string start = source_path_;
    if (start.empty()) {
        const std::string folder = layer_.last_source_folder();
        start = folder.empty() ? folder : join_path(folder, "");
    }
    layer_.set_dialog_file_name(start);
    layer_.set_dialog_several(true);
    const bool accepted = layer_.show_open_dialog();
    layer_.set_dialog_several(false);
    const std::vector<std::string> chosen =
        accepted ? layer_.dialog_file_names() : std::vector<std::string>{};
    if (chosen.size() > 1) {
        take_sources(chosen);
        return;
    }
    take_source(accepted ? std::optional(layer_.dialog_file_name()) : std::nullopt);
}

void Workflow::take_sources(const std::vector<std::string>& chosen) {
    sources_ = chosen;
    source_path_.clear();
    target_path_.clear();
    work_beside(chosen.front());
    if (const std::string folder = folder_of_chosen(chosen.front()); !folder.empty()) {
        layer_.keep_last_source_folder(folder);
    }
    std::string names;
    for (const std::string& path : chosen) {
        names += (names.empty() ? "" : ", ") + file_name_of(path);
    }
    const std::string sources_text = several_sources_text(chosen.size(), Language::japanese);
    const std::string targets_text = several_targets_text(Language::japanese);
    layer_.set_label_text(Form::convform, "Label4", sources_text);
    layer_.set_label_full_text(Form::convform, "Label4", sources_text + ": " + names);
    layer_.set_label_text(Form::convform, "Label6", targets_text);
    layer_.set_label_full_text(Form::convform, "Label6", targets_text);
    // Each target is the name beside its source: there is none to choose.
    layer_.set_button_enabled(Form::convform, "Command2", false);
    layer_.set_button_enabled(Form::convform, "Command4", true);
    layer_.set_label_text(Form::convform, "Label11", std::string(step3_text));
    layer_.set_focus(Form::convform, "Command4");
    step_ = Step::convert;
}

void Workflow::take_source(const std::optional<std::string>& chosen) {
    // Several sources chosen before have no target of their own to keep.
    if (!sources_.empty()) {
        sources_.clear();
        layer_.set_label_text(Form::convform, "Label6", "");
        layer_.set_label_full_text(Form::convform, "Label6", "");
    }
    // A cancelled dialog still moves on to the next step, with the source as it was.
    if (chosen) {
        source_path_ = *chosen;
        work_beside(source_path_);
        if (const std::string folder = folder_of_chosen(source_path_); !folder.empty()) {
            layer_.keep_last_source_folder(folder);
        }
    }
    layer_.set_label_text(Form::convform, "Label4", label_text("Label4", source_path_));
    layer_.set_label_full_text(Form::convform, "Label4", source_path_);
    layer_.set_button_enabled(Form::convform, "Command2", true);
    layer_.set_button_enabled(Form::convform, "Command4", false);
    layer_.set_label_text(Form::convform, "Label11", std::string(step2_text));
    layer_.set_focus(Form::convform, "Command2");
    step_ = Step::choose_target;
}

void Workflow::choose_target() {
    // The name beside the source; none while no source is chosen.
    layer_.set_dialog_file_name(source_path_.empty() ? "" : suggested_target_name(source_path_));
    layer_.set_dialog_filter(std::string(version4_filter));
    layer_.set_dialog_purpose(std::string(target_dialog_caption),
                              std::string(target_dialog_accept));
    const bool accepted = layer_.show_open_dialog();
    target_path_ = layer_.dialog_file_name();
    if (accepted) {
        work_beside(target_path_);
    }
    layer_.set_label_text(Form::convform, "Label6", label_text("Label6", target_path_));
    layer_.set_label_full_text(Form::convform, "Label6", target_path_);
    layer_.set_button_enabled(Form::convform, "Command4", true);
    layer_.set_label_text(Form::convform, "Label11", std::string(step3_text));
    layer_.set_focus(Form::convform, "Command4");
    step_ = Step::convert;
}

void Workflow::work_beside(const std::string& chosen_path) {
    // The run works in the current directory: the folder of the file the user chose, as
    // the platform's own file dialog leaves it, rather than wherever the program started.
    // A folder that does not exist keeps the directory as it was; the run then says so.
    const std::string folder = folder_of_chosen(chosen_path);
    if (!folder.empty()) {
        layer_.set_current_directory(folder);
    }
}

std::string Workflow::label_text(std::string_view label, const std::string& path) const {
    return fitted_label_text(path, [&](const std::string& text) {
        return layer_.label_text_fits(Form::convform, label, text);
    });
}

void Workflow::convert() {
    stop_wanted_ = false;
    end_after_run_ = false;
    if (!sources_.empty()) {
        convert_several();
    } else if (replacing_agreed() && run_once(RunRules{})) {
        // A source cut off within its last card may be converted without it, once asked for.
        run_once(RunRules{.whole_cards_only = true});
    }
    // END during the run asked for the end, once the run was stopped or over.
    if (std::exchange(end_after_run_, false)) {
        layer_.end_program();
    }
}

bool Workflow::replacing_agreed() {
    // Refused before anything is touched, in the window's words.
    if (source_path_.empty() || target_path_.empty()) {
        show_failure(Failure{.kind = source_path_.empty() ? FailureKind::no_source_chosen
                                                          : FailureKind::no_target_chosen});
        return false;
    }
    std::optional<ExistingTarget> existing;
    try {
        // The source given as the target is no target to keep: the run refuses it.
        if (same_file(source_path_, target_path_))
            return true;
        existing = existing_target(target_path_);
    } catch (const std::exception&) {
        return true;  // what the run cannot look at, it refuses, and says why
    }
    if (!existing)
        return true;
    const std::string name = file_name_of(target_path_);
    const std::optional<std::string> newest =
        existing->newest_round ? std::optional(date_text(*existing->newest_round)) : std::nullopt;
    if (layer_.ask_yes_no(Form::convform, std::string(failure_title),
                          replace_question(name, existing->size, existing->records, newest,
                                           Language::japanese))) {
        return true;
    }
    clear_counts();
    failure_shown_ = false;
    layer_.set_label_text(Form::convform, "Label7", kept_target_status(name, Language::japanese));
    return false;
}

void Workflow::convert_several() {
    constexpr Language language = Language::japanese;
    clear_counts();
    layer_.offer_folder_of("");
    if (std::exchange(failure_shown_, false))
        layer_.set_label_text(Form::convform, "Label7", "");
    // The targets that stand already are asked about once, for all of them.
    std::vector<std::string> targets;
    std::vector<bool> existing;
    std::vector<std::string> existing_names;
    for (const std::string& source : sources_) {
        targets.push_back(suggested_target_name(source));
        bool exists = false;
        try {
            exists = existing_target(targets.back()).has_value();
        } catch (const std::exception&) {
            // what the run cannot look at, it refuses, and says why
        }
        existing.push_back(exists);
        if (exists)
            existing_names.push_back(file_name_of(targets.back()));
    }
    const bool replace = existing_names.empty() ||
                         layer_.ask_yes_no(Form::convform, std::string(failure_title),
                                           several_replace_question(existing_names, language));
    std::string details;
    std::size_t converted = 0;
    std::string last_converted;
    int interrupted = 0;
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        const std::string& source = sources_[i];
        std::string line;
        if (existing[i] && !replace) {
            line = each_kept_line(source, targets[i], language);
        } else if (stop_wanted_ || interrupted != 0) {
            line = each_not_reached_line(source, language);
        } else {
            work_beside(source);
            try {
                const RunSummary summary =
                    run_aside(source, targets[i], RunRules{}, i + 1, sources_.size());
                line = each_converted_line(source, targets[i], summary, language);
                ++converted;
                last_converted = targets[i];
                interrupted = summary.interrupted_after;
            } catch (const RunInterrupted& stopped) {
                line = each_failed_line(source, stopped.failure(), language);
                interrupted = stopped.signal();
            } catch (const Error& failure) {
                line = each_failed_line(source, failure.failure(), language);
                interrupted = failure.failure().signal;
            } catch (const std::exception& failure) {
                line = each_failed_line(
                    source, Failure{.kind = FailureKind::unworded, .text = failure.what()},
                    language);
            }
        }
        details += (details.empty() ? "" : "\n") + line;
    }
    if (interrupted != 0) {
        layer_.end_program_as_interrupted(interrupted);
        return;
    }
    const std::string total = each_total_line(static_cast<std::int64_t>(converted),
                                              static_cast<std::int64_t>(sources_.size()), language);
    layer_.set_counts_line(total, total);
    counts_shown_ = true;
    if (converted != sources_.size()) {
        layer_.set_label_text(Form::convform, "Label7",
                              stop_wanted_ ? stopped_status(language) : failed_status(language));
        failure_shown_ = true;
    }
    if (!last_converted.empty())
        layer_.offer_folder_of(last_converted);
    layer_.show_report(Form::convform, std::string(failure_title), total, details);
}

RunSummary Workflow::run_aside(const std::string& source, const std::string& target, RunRules rules,
                               std::size_t index, std::size_t count) {
    // While the run goes on beside the window, only END, the help and Escape act.
    running_ = true;
    for (const char* button : {"Command1", "Command2", "Command4"})
        layer_.set_button_enabled(Form::convform, button, false);
    const auto run_over = [this] {
        running_ = false;
        layer_.set_button_enabled(Form::convform, "Command1", true);
        layer_.set_button_enabled(Form::convform, "Command2", sources_.empty());
        layer_.set_button_enabled(Form::convform, "Command4", true);
        layer_.set_focus(Form::convform, "Command4");
    };
    const auto started = std::chrono::steady_clock::now();
    int percent_shown = -1;
    std::optional<RunSummary> summary;
    try {
        layer_.run_aside([&](const WindowingLayer::PostToWindows& post) {
            const SetScreenPointer set_screen_pointer = [&](int pointer_code) {
                post([this, pointer_code] { layer_.set_screen_pointer(pointer_code); });
            };
            const SetStatusText set_status_text = [&](const std::string& text) {
                post([this, text] { layer_.set_label_text(Form::convform, "Label7", text); });
            };
            rules.progress = [&](std::uint64_t done, std::uint64_t all) {
                if (stop_wanted_)
                    throw Error(Failure{.kind = FailureKind::stopped});
                if (done >= all || std::chrono::steady_clock::now() - started < progress_delay_)
                    return;
                const int percent = static_cast<int>(done * 100 / all);
                if (std::exchange(percent_shown, percent) != percent) {
                    post([this, text = progress_status(percent, index, count, Language::japanese)] {
                        layer_.set_label_text(Form::convform, "Label7", text);
                    });
                }
            };
            summary = run_(source, target, set_screen_pointer, set_status_text, rules);
        });
    } catch (...) {
        run_over();
        throw;
    }
    run_over();
    return *summary;
}

bool Workflow::run_once(const RunRules& rules) {
    // The counts of an earlier run, or its failure, no longer hold once another begins.
    clear_counts();
    layer_.offer_folder_of("");
    if (std::exchange(failure_shown_, false))
        layer_.set_label_text(Form::convform, "Label7", "");
    try {
        const RunSummary summary = run_aside(source_path_, target_path_, rules, 1, 1);
        const CountsWords counts = counts_words(summary, Language::japanese);
        layer_.set_counts_line(counts.line, counts.sentence);
        counts_shown_ = true;
        layer_.offer_folder_of(target_path_);
        // The interrupt came once the target was in place: the run stands, and the
        // program ends as the interrupt (a logout, a shutdown) asked.
        if (summary.interrupted_after != 0)
            layer_.end_program_as_interrupted(summary.interrupted_after);
    } catch (const RunInterrupted& interrupted) {
        // Undone; the program ends as the interrupt asked.
        layer_.end_program_as_interrupted(interrupted.signal());
    } catch (const Error& failure) {
        // A stop the user asked for needs no box, unless the undo left something behind.
        const Failure& why = failure.failure();
        if (why.kind == FailureKind::stopped && (!why.outcome || why.outcome->left.empty())) {
            layer_.set_label_text(Form::convform, "Label7", stopped_status(Language::japanese));
            failure_shown_ = true;
            return false;
        }
        // The run has undone itself; the user learns why and may try again.
        const bool whole_cards = show_failure(failure.failure());
        if (failure.failure().signal != 0)
            layer_.end_program_as_interrupted(failure.failure().signal);
        return whole_cards;
    } catch (const std::exception& failure) {
        show_failure(Failure{.kind = FailureKind::unworded, .text = failure.what()});
    }
    return false;
}

bool Workflow::show_failure(const Failure& failure) {
    // An earlier success no longer holds; the status says this one failed.
    clear_counts();
    layer_.set_label_text(Form::convform, "Label7", failed_status(Language::japanese));
    failure_shown_ = true;
    point_to_step_after(failure);
    // Every card that cannot be converted, so that all can be corrected at once.
    std::string details;
    if (is_card_failure(failure.kind)) {
        try {
            const CardCheck check = check_every_card(source_path_);
            if (!check.failures.empty()) {
                details = card_failures_details(check.failures, check.summary.cards_read,
                                                Language::japanese);
            }
        } catch (const std::exception&) {
            // The message names the card already; a source gone meanwhile has no details.
        }
    }
    const std::string offer =
        failure.kind == FailureKind::cut_off_card ? whole_cards_offer(Language::japanese) : "";
    return layer_.show_failure(Form::convform, std::string(failure_title), failure_message(failure),
                               details, offer);
}

void Workflow::point_to_step_after(const Failure& failure) {
    switch (step_to_redo(failure)) {
        case Step::choose_source:
            layer_.set_label_text(Form::convform, "Label11", std::string(step1_text));
            layer_.set_focus(Form::convform, "Command1");
            break;
        case Step::choose_target:
            layer_.set_label_text(Form::convform, "Label11", std::string(step2_text));
            layer_.set_focus(Form::convform, "Command2");
            break;
        default:
            layer_.set_label_text(Form::convform, "Label11", std::string(step3_text));
            layer_.set_focus(Form::convform, "Command4");
            break;
    }
}

void Workflow::clear_counts() {
    if (counts_shown_) {
        layer_.set_counts_line("", "");
        counts_shown_ = false;
    }
}

void Workflow::open_help(std::optional<std::uintptr_t> context) {
    // The help speaks the windows' language; its failures are told, never thrown.
    constexpr Language language = Language::japanese;
    const std::string path = layer_.help_file();
    const auto tell = [&](const std::string& text) {
        layer_.show_error_message(Form::convform, help_title(language), text);
    };
    std::string contents;
    try {
        RegularFileReader file(path);
        contents.resize(static_cast<std::size_t>(file.length()));
        file.read(contents);
    } catch (const Error& unreadable) {
        tell(help_file_unreadable(path, unreadable.failure(), language));
        return;
    }
    const std::optional<HelpTopic> topic =
        context ? find_help_topic(contents, *context) : first_help_topic(contents);
    if (!topic) {
        tell(context ? help_topic_missing(path, *context, language)
                     : help_without_topics(path, language));
        return;
    }
    layer_.show_help_topic(Form::convform, help_page_title(topic->title, language), *topic);
}

}  // namespace kqv::ui
