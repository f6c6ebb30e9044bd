// A windowing layer that records, in order, every operation the workflow performs, and
// answers the file dialog from a script of user choices.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "window_layer.h"

namespace kqv::ui::testing {

class FakeLayer final : public WindowingLayer {
  public:
    std::vector<std::string> calls;
    TwipSize screen{15360, 11520};        // 1024 x 768 pixels
    TwipSize convform_outer{6930, 4770};  // the client area, with no frame
    std::string directory = "/opt/kqv3to4";
    std::string current_directory = "/home/golf";  // where the program was started
    // Each show of the dialog takes the next answer: a path, or nothing for cancel; a show
    // that lets several files be chosen takes the next of `several_answers` first.
    std::deque<std::optional<std::string>> dialog_answers;
    std::deque<std::vector<std::string>> several_answers;
    // For each show of the dialog, whether it let several files be chosen.
    std::vector<bool> several_allowed;
    // Each question takes the next answer (true for Yes); each failure box the next choice
    // (true for its offer). With none left, a question is answered No, a box OK.
    std::deque<bool> question_answers;
    std::deque<bool> failure_choices;
    // The folder kept from an earlier start.
    std::string kept_source_folder;
    // The width of the file-name labels, in cells: an ASCII character takes one, any other
    // two, as double-width characters do.
    std::size_t label_cells = 1000;

    // The calls recorded since the last take, which are then forgotten.
    std::vector<std::string> take_calls() {
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }

    void load_form(Form form) override { record("load_form", form_name(form)); }
    void show_form(Form form) override { record("show_form", form_name(form)); }
    void unload_form(Form form) override { record("unload_form", form_name(form)); }
    void end_program() override { record("end_program"); }
    void end_program_as_interrupted(int signal) override {
        record("end_program_as_interrupted", std::to_string(signal));
    }

    TwipSize screen_size() const override { return screen; }
    TwipSize outer_size(Form form) const override {
        return form == Form::convform ? convform_outer : TwipSize{};
    }
    void move_form(Form form, double left, double top) override {
        record("move_form", form_name(form), number(left), number(top));
    }

    void set_label_text(Form form, std::string_view label, const std::string& text) override {
        record("set_label_text", control(form, label), text);
    }
    void set_button_enabled(Form form, std::string_view button, bool enabled) override {
        record("set_button_enabled", control(form, button), enabled ? "on" : "off");
    }
    void set_focus(Form form, std::string_view button) override {
        record("set_focus", control(form, button));
    }
    void set_counts_line(const std::string& text, const std::string& description) override {
        record("set_counts_line", text, description);
    }
    // What a screen reader reads of each label, by "form.label": kept apart from the calls,
    // as it is the labels' state, not a step the user sees.
    std::map<std::string, std::string> full_texts;
    void set_label_full_text(Form form, std::string_view label,
                             const std::string& full_text) override {
        full_texts[control(form, label)] = full_text;
    }
    bool label_text_fits(Form /*form*/, std::string_view /*label*/,
                         const std::string& text) const override {
        std::size_t cells = 0;
        for (const char byte : text) {
            const auto value = static_cast<unsigned char>(byte);
            if (value < 0x80) {
                ++cells;
            } else if ((value & 0xC0U) != 0x80U) {
                cells += 2;
            }
        }
        return cells <= label_cells;
    }

    void set_dialog_filter(const std::string& filter) override {
        dialog_filter = filter;
        record("set_dialog_filter", filter);
    }
    void set_dialog_file_name(const std::string& file_name) override {
        dialog_file = file_name;
        record("set_dialog_file_name", file_name);
    }
    void set_dialog_purpose(const std::string& caption, const std::string& accept) override {
        record("set_dialog_purpose", caption, accept);
    }
    void set_dialog_several(bool several) override { dialog_several = several; }
    std::string dialog_file_name() const override { return dialog_file; }
    std::vector<std::string> dialog_file_names() const override { return dialog_files; }
    bool show_open_dialog() override {
        record("show_open_dialog", dialog_filter, dialog_file);
        several_allowed.push_back(dialog_several);
        if (dialog_several && !several_answers.empty()) {
            dialog_files = several_answers.front();
            several_answers.pop_front();
            dialog_file = dialog_files.front();
            return true;
        }
        if (dialog_answers.empty()) {
            record("unexpected dialog");
            return false;
        }
        const std::optional<std::string> answer = dialog_answers.front();
        dialog_answers.pop_front();
        if (answer) {
            dialog_file = *answer;
            dialog_files = {*answer};
        }
        return answer.has_value();
    }
    bool set_current_directory(const std::string& path) override {
        record("set_current_directory", path);
        current_directory = path;
        return true;
    }

    void set_help_file(const std::string& path) override {
        help_path = path;
        record("set_help_file", path);
    }
    std::string help_file() const override { return help_path; }
    void show_help_topic(Form owner, const std::string& title, const HelpTopic& topic) override {
        record("show_help_topic", form_name(owner), title, std::to_string(topic.context),
               topic.body);
    }

    void set_screen_pointer(int pointer_code) override {
        record("set_screen_pointer", std::to_string(pointer_code));
    }
    // The work runs at once, on the caller's thread, and its posted tasks as they come;
    // `during_run` (the user's hand during a run) after the first of them.
    std::function<void()> during_run;
    void run_aside(const std::function<void(const PostToWindows& post)>& work) override {
        work([this](const WindowTask& task) {
            task();
            if (during_run)
                std::exchange(during_run, nullptr)();
        });
    }
    void offer_folder_of(const std::string& path) override { record("offer_folder_of", path); }
    std::string program_directory() const override { return directory; }
    void show_error_message(Form owner, const std::string& title,
                            const std::string& text) override {
        record("show_error_message", form_name(owner), title, text);
    }
    bool show_failure(Form owner, const std::string& title, const std::string& text,
                      const std::string& details, const std::string& offer) override {
        record("show_failure", form_name(owner), title, text, details, offer);
        return next(failure_choices);
    }
    void show_report(Form owner, const std::string& title, const std::string& text,
                     const std::string& details) override {
        record("show_report", form_name(owner), title, text, details);
    }
    bool ask_yes_no(Form owner, const std::string& title, const std::string& text) override {
        record("ask_yes_no", form_name(owner), title, text);
        return next(question_answers);
    }
    std::string last_source_folder() const override { return kept_source_folder; }
    void keep_last_source_folder(const std::string& folder) override {
        record("keep_last_source_folder", folder);
        kept_source_folder = folder;
    }

  private:
    static bool next(std::deque<bool>& answers) {
        if (answers.empty())
            return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    static std::string control(Form form, std::string_view name) {
        return std::string(form_name(form)) + "." + std::string(name);
    }
    static std::string number(double value) {
        std::string text = std::to_string(value);
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') {
            text.pop_back();
        }
        return text;
    }
    template <typename... Parts>
    void record(std::string_view operation, const Parts&... parts) {
        std::string call(operation);
        ((call += " | ", call += parts), ...);
        calls.push_back(std::move(call));
    }

    std::string dialog_filter;
    std::string dialog_file;
    std::vector<std::string> dialog_files;
    bool dialog_several = false;
    std::string help_path;
};

}  // namespace kqv::ui::testing
