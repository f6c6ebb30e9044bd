// A window built from its design table.
#include "form_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMimeData>
#include <QShortcut>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QUrl>
#include <algorithm>
#include <optional>
#include <vector>

namespace kqv::ui {

namespace {

QRect pixel_rect(const PixelRect& place) {
    return {place.left, place.top, place.width, place.height};
}

QRect pixel_rect(const ControlDesign& control) {
    return pixel_rect(designed_place(control));
}

QString qt_text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

Rgb rgb(const QColor& colour) {
    return {static_cast<std::uint8_t>(colour.red()), static_cast<std::uint8_t>(colour.green()),
            static_cast<std::uint8_t>(colour.blue())};
}

// A command button whose caption wraps at spaces onto further lines when it is wider
// than the button, as the windows' two-line captions ("... File   Choice") expect. Enter
// clicks it while it has the focus, as Space does.
class WrappingButton final : public QPushButton {
  public:
    using QPushButton::QPushButton;

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Qt clicks on Enter only a default button, and these are never default.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            event->modifiers() == Qt::NoModifier) {
            if (!event->isAutoRepeat()) {
                click();
            }
            return;
        }
        QPushButton::keyPressEvent(event);
    }

    void paintEvent(QPaintEvent* /*event*/) override {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        // The focus shows from the start, not only once the keyboard has moved it.
        if (hasFocus()) {
            option.state |= QStyle::State_KeyboardFocusChange;
        }
        const QString caption = option.text;
        option.text.clear();
        painter.drawControl(QStyle::CE_PushButton, option);
        const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
        painter.drawItemText(area, Qt::AlignCenter | Qt::TextWordWrap, option.palette, isEnabled(),
                             caption, QPalette::ButtonText);
    }
};

// The one local file that a drag carries, if that is all it carries.
std::optional<QString> dragged_file(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1 ||
        !data->urls().constFirst().isLocalFile()) {
        return std::nullopt;
    }
    return data->urls().constFirst().toLocalFile();
}

}  // namespace

QFont qt_font(const FontDesign& font) {
    QFont qt(QString::fromUtf8(font.family.data(), static_cast<qsizetype>(font.family.size())));
    qt.setPointSizeF(font.point_size);
    qt.setBold(font.bold);
    qt.setHintingPreference(QFont::PreferFullHinting);
    return qt;
}

QFont reading_font() {
    QFont font = qt_font(form_design(Form::convform).default_font);
    font.setPointSizeF(std::max(font.pointSizeF(), QApplication::font().pointSizeF()));
    return font;
}

FormWindow::FormWindow(const FormDesign& design, FormCallbacks callbacks)
    : design_(design), callbacks_(std::move(callbacks)) {
    setObjectName(qt_text(form_name(design.form)));
    setWindowTitle(qt_text(design.caption));
    setFont(qt_font(design.default_font));
    // An ordinary resizable window; the controls keep their places when it is resized.
    resize(to_pixels(design.client_width), to_pixels(design.client_height));
    move(to_pixels(design.left), to_pixels(design.top));
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, [this] {
        if (callbacks_.help_key) {
            const QWidget* focused = focusWidget();
            callbacks_.help_key(focused == nullptr ? std::string()
                                                   : focused->objectName().toStdString());
        }
    });

    for (const ControlDesign& control : design.controls) {
        if (control.kind == ControlKind::label) {
            add_label(control);
        } else {
            const std::string name(control.name);
            connect(add_button(control), &QPushButton::clicked, this, [this, name] {
                if (callbacks_.click) {
                    callbacks_.click(name);
                }
            });
        }
    }

    std::vector<const ControlDesign*> tab_order = buttons_in_tab_order(design);
    if (design.form == Form::convform) {
        add_label(counts_line_design());
        // Its click is the layer's own, which knows the file; the workflow never sees it.
        add_button(open_folder_design())->hide();
        tab_order.push_back(&open_folder_design());
    }
    setAcceptDrops(static_cast<bool>(callbacks_.dropped));

    for (std::size_t i = 1; i < tab_order.size(); ++i) {
        setTabOrder(button(tab_order[i - 1]->name), button(tab_order[i]->name));
    }
    colour_labels();
}

void FormWindow::add_label(const ControlDesign& control) {
    // Known before anything of it is told to screen readers, which ask for its role then.
    controls_.push_back(&control);
    auto* label = new QLabel(this);
    label->setObjectName(qt_text(control.name));
    label->setGeometry(pixel_rect(control));  // made tall enough by fit_label
    label->setAlignment((control.centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText);
    if (control.font) {
        label->setFont(qt_font(*control.font));
    }
    label->setAccessibleDescription(qt_text(control.accessible_description));
    const LabelSlot& slot =
        labels_.emplace(std::string(control.name), LabelSlot{label, &control}).first->second;
    label->setText(qt_text(control.text));
    name_label(slot, label->text());
    fit_label(slot);
}

void FormWindow::colour_labels() {
    // The labels are drawn on the window's own background, whatever the theme makes it.
    const Rgb background = rgb(palette().color(QPalette::Window));
    for (const auto& [name, slot] : labels_) {
        if (!slot.design->text_colour) {
            continue;
        }
        const Rgb colour = readable_colour(*slot.design->text_colour, background);
        QPalette palette = slot.label->palette();
        palette.setColor(QPalette::WindowText, QColor(colour.red, colour.green, colour.blue));
        slot.label->setPalette(palette);
    }
}

void FormWindow::name_label(const LabelSlot& slot, const QString& content) {
    const QString name =
        QString::fromStdString(accessible_name(*slot.design, content.toStdString()));
    if (name == slot.label->accessibleName()) {
        return;
    }
    // Qt tells screen readers of the new name; a status bar's is read out as it changes.
    slot.label->setAccessibleName(name);
}

QPushButton* FormWindow::add_button(const ControlDesign& control) {
    controls_.push_back(&control);
    auto* button = new WrappingButton(qt_text(control.text), this);
    button->setObjectName(qt_text(control.name));
    button->setAccessibleName(qt_text(control.accessible_name));
    button->setAccessibleDescription(qt_text(control.accessible_description));
    button->setGeometry(pixel_rect(control));
    // No default button: Return does not click a button that lacks the focus.
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setFocusPolicy(Qt::StrongFocus);
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, palette.color(QPalette::Window));
    button->setPalette(palette);
    buttons_.emplace(std::string(control.name), button);
    return button;
}

void FormWindow::fit_label(const LabelSlot& slot) {
    const QString text = slot.label->text();
    const std::optional<PixelSize> text_size =
        text.isEmpty() ? std::nullopt
                       : std::optional(PixelSize{slot.label->sizeHint().width(),
                                                 slot.label->sizeHint().height()});
    slot.label->setGeometry(pixel_rect(
        label_place(*slot.design, text_size, QFontMetrics(slot.label->font()).height())));
}

QLabel* FormWindow::label(std::string_view name) const {
    const auto found = labels_.find(name);
    return found == labels_.end() ? nullptr : found->second.label;
}

QPushButton* FormWindow::button(std::string_view name) const {
    const auto found = buttons_.find(name);
    return found == buttons_.end() ? nullptr : found->second;
}

void FormWindow::set_label_text(std::string_view name, const QString& text) {
    const auto found = labels_.find(name);
    if (found == labels_.end()) {
        return;
    }
    found->second.label->setText(text);
    name_label(found->second, text);
    fit_label(found->second);
}

void FormWindow::set_label_full_text(std::string_view name, const QString& full_text) {
    const auto found = labels_.find(name);
    if (found != labels_.end()) {
        name_label(found->second, full_text);
    }
}

const ControlDesign* FormWindow::control_design(std::string_view name) const {
    const auto found = std::ranges::find(controls_, name, &ControlDesign::name);
    return found == controls_.end() ? nullptr : *found;
}

void FormWindow::focus_first_button() {
    const ControlDesign* first = first_enabled_button(
        design_, [this](std::string_view name) { return button(name)->isEnabled(); });
    if (first != nullptr) {
        button(first->name)->setFocus(Qt::TabFocusReason);
    }
}

void FormWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (callbacks_.dropped && dragged_file(event->mimeData())) {
        event->acceptProposedAction();
    }
}

void FormWindow::dropEvent(QDropEvent* event) {
    const std::optional<QString> file = dragged_file(event->mimeData());
    if (!callbacks_.dropped || !file) {
        return;
    }
    event->acceptProposedAction();
    callbacks_.dropped(file->toStdString());
}

void FormWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        colour_labels();  // the theme changed while the window was open
    }
}

void FormWindow::closeEvent(QCloseEvent* event) {
    // The layer takes the window away when it unloads it; a refused close leaves it as it is.
    event->ignore();
    if (callbacks_.closed) {
        callbacks_.closed();
    }
}

void FormWindow::keyPressEvent(QKeyEvent* event) {
    // Escape reaches the window from any of its buttons, which leave it alone.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
        callbacks_.escape) {
        if (!event->isAutoRepeat()) {
            callbacks_.escape();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace kqv::ui
