// The windowing layer on Qt 6 Widgets: the two windows, the shared open dialog, the
// help viewer, the screen-wide pointer, the work run beside the windows and the end of
// the program.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "common_dialog.h"
#include "form_window.h"
#include "help_viewer.h"
#include "window_layer_base.h"

namespace kqv::ui {

// The modal message box of a failure, as the layer shows it (a test looks at it unshown).
std::unique_ptr<QMessageBox> warning_box(QWidget* parent, const QString& title,
                                         const QString& text);

class QtLayer final : public WindowingLayerBase {
  public:
    // Shows a modal message box made ready and returns the button that ended it; a seam,
    // so that window tests need no user to answer it.
    using MessageBox = std::function<QAbstractButton*(QMessageBox& box)>;

    explicit QtLayer(std::unique_ptr<OpenDialog> open_dialog = std::make_unique<QtOpenDialog>());
    ~QtLayer() override;
    QtLayer(const QtLayer&) = delete;
    QtLayer& operator=(const QtLayer&) = delete;

    void set_message_box(MessageBox message_box) { message_box_ = std::move(message_box); }

    // The loaded window, or nullptr.
    FormWindow* window(Form form) const;
    HelpViewer* help_viewer() const { return help_viewer_.get(); }

    void load_form(Form form) override;
    void show_form(Form form) override;
    void unload_form(Form form) override;

    TwipSize screen_size() const override;
    TwipSize outer_size(Form form) const override;
    void move_form(Form form, double left, double top) override;

    void set_label_text(Form form, std::string_view label, const std::string& text) override;
    void set_label_full_text(Form form, std::string_view label,
                             const std::string& full_text) override;
    void set_button_enabled(Form form, std::string_view button, bool enabled) override;
    void set_focus(Form form, std::string_view button) override;
    void set_counts_line(const std::string& text, const std::string& description) override;
    bool label_text_fits(Form form, std::string_view label, const std::string& text) const override;

    bool show_open_dialog() override;
    bool set_current_directory(const std::string& path) override;

    void show_help_topic(Form owner, const std::string& title, const HelpTopic& topic) override;

    void set_screen_pointer(int pointer_code) override;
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
    void close_all_windows() override;
    bool any_window_loaded() const override { return !windows_.empty(); }
    void place_help_viewer(const QWidget* owner);

    std::unique_ptr<OpenDialog> open_dialog_;
    MessageBox message_box_;
    std::map<Form, QPointer<FormWindow>> windows_;
    std::unique_ptr<HelpViewer> help_viewer_;
    bool pointer_overridden_ = false;
    std::string offered_file_;  // whose folder the converter window's button opens
};

}  // namespace kqv::ui
