// One of the program's windows on Qt, built from its design table: labels and buttons at
// their places, with their fonts, colours and tab order. The window reports a button's
// click (by the mouse, Space or Enter), the F1 key with the control that has the focus,
// the Escape key, its close box (it stays open until its layer unloads it) and a file
// dropped on it. The focused button shows its focus from the start; a label is never lower
// than a line of its font. The converter window also has the counts line
// (counts_line_design), a label like the others, and the hidden button that opens the new
// file's folder (open_folder_design), whose click its layer takes. Designed text colours are
// drawn readable on the window's background in any theme, and every control has its
// Japanese name and description for screen readers; the window itself is a window to
// them, the status label a status bar.
#pragma once

#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "form_design.h"
#include "window_layer_base.h"

namespace kqv::ui {

// The font of a design, drawn so that thin strokes such as an underscore keep to whole
// pixels within the line (an outline font's hairline fades or falls below it otherwise).
QFont qt_font(const FontDesign& font);

// The font of texts to be read beyond the forms (a failure's message, the help): the
// windows' designed font, at the desktop's size where that is larger.
QFont reading_font();

class FormWindow final : public QWidget {
  public:
    FormWindow(const FormDesign& design, FormCallbacks callbacks);

    const FormDesign& design() const { return design_; }
    QLabel* label(std::string_view name) const;
    QPushButton* button(std::string_view name) const;

    // Sets a label's text; a label that sizes itself takes the size of its new text. A label
    // that reads its content gives it in its accessible name; a status label announces it.
    void set_label_text(std::string_view name, const QString& text);
    // What a screen reader reads of a label in place of its shortened text.
    void set_label_full_text(std::string_view name, const QString& full_text);
    // The designs of every control of the window: the design's, then the converter's
    // extra ones.
    const std::vector<const ControlDesign*>& controls() const { return controls_; }
    // The design of a control by its name, or nullptr.
    const ControlDesign* control_design(std::string_view name) const;

    // Gives the focus to the first enabled button in tab order, as a window does when
    // it opens.
    void focus_first_button();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    struct LabelSlot {
        QLabel* label = nullptr;
        const ControlDesign* design = nullptr;
    };

    void add_label(const ControlDesign& control);
    QPushButton* add_button(const ControlDesign& control);
    void fit_label(const LabelSlot& slot);
    void colour_labels();
    void name_label(const LabelSlot& slot, const QString& content);

    const FormDesign& design_;
    FormCallbacks callbacks_;
    std::vector<const ControlDesign*> controls_;
    std::map<std::string, LabelSlot, std::less<>> labels_;
    std::map<std::string, QPushButton*, std::less<>> buttons_;
};

}  // namespace kqv::ui
