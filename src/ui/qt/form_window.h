// One of the program's windows on Qt, built from its design table: labels and buttons at
// their places, with their fonts, colours and tab order. The window reports a button's
// click (by the mouse, Space or Enter), the F1 key with the control that has the focus,
// and its close box, and a file dropped on it. The focused button shows its focus from the
// start; a label is never lower than a line of its font. The converter window also has
// the counts line (counts_line_design), a label like the others.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "form_design.h"
#include "window_layer_base.h"

namespace kqv::ui {

class FormWindow final : public QWidget {
  public:
    FormWindow(const FormDesign& design, FormCallbacks callbacks);

    const FormDesign& design() const { return design_; }
    QLabel* label(std::string_view name) const;
    QPushButton* button(std::string_view name) const;

    // Sets a label's text; a label that sizes itself takes the size of its new text.
    void set_label_text(std::string_view name, const QString& text);

    // Gives the focus to the first enabled button in tab order, as a window does when
    // it opens.
    void focus_first_button();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    struct LabelSlot {
        QLabel* label = nullptr;
        const ControlDesign* design = nullptr;
    };

    void add_label(const ControlDesign& control);
    void add_button(const ControlDesign& control);
    void fit_label(const LabelSlot& slot);

    const FormDesign& design_;
    FormCallbacks callbacks_;
    std::map<std::string, LabelSlot, std::less<>> labels_;
    std::map<std::string, QPushButton*, std::less<>> buttons_;
};

}  // namespace kqv::ui
