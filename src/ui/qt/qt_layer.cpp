// The windowing layer on Qt 6 Widgets.
#include "qt_layer.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <algorithm>

#include "conversion/run_conversion.h"
#include "system/file_ops.h"

namespace kqv::ui {

namespace {

QString qt_text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void show_warning(QWidget* parent, const QString& title, const QString& text) {
    const std::unique_ptr<QMessageBox> box = warning_box(parent, title, text);
    box->exec();
}

// Screen readers meet the forms and the help viewer as windows and the status label as a
// status bar; Qt would give a plain widget the role of a filler and a label static text.
QAccessibleInterface* window_roles(const QString& /*class_name*/, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr) {
        return nullptr;
    }
    if (dynamic_cast<FormWindow*>(widget) != nullptr ||
        dynamic_cast<HelpViewer*>(widget) != nullptr) {
        return new QAccessibleWidget(widget, QAccessible::Window);
    }
    const auto* form = dynamic_cast<const FormWindow*>(widget->parentWidget());
    if (form != nullptr && qobject_cast<QLabel*>(widget) != nullptr) {
        const ControlDesign* design = form->control_design(widget->objectName().toStdString());
        if (design != nullptr && design->status) {
            return new QAccessibleWidget(widget, QAccessible::StatusBar);
        }
    }
    return nullptr;
}

const QString help_title = QStringLiteral("KQV3to4 ヘルプ");

}  // namespace

std::unique_ptr<QMessageBox> warning_box(QWidget* parent, const QString& title,
                                         const QString& text) {
    auto box =
        std::make_unique<QMessageBox>(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    // The file names in the text are what the user must find: every stroke of them shown.
    box->setFont(reading_font());
    return box;
}

QtLayer::QtLayer(std::unique_ptr<OpenDialog> open_dialog)
    : WindowingLayerBase([] { QCoreApplication::exit(0); },
                         [](int signal) { end_as_interrupted(signal); }),
      open_dialog_(std::move(open_dialog)),
      message_box_(show_warning) {
    static const bool roles_installed = [] {
        QAccessible::installFactory(window_roles);
        return true;
    }();
    static_cast<void>(roles_installed);
}

QtLayer::~QtLayer() {
    for (auto& [form, window] : windows_) {
        delete window.data();
    }
    set_screen_pointer(0);
}

FormWindow* QtLayer::window(Form form) const {
    const auto found = windows_.find(form);
    return found == windows_.end() ? nullptr : found->second.data();
}

void QtLayer::load_form(Form form) {
    if (window(form) != nullptr) {
        return;
    }
    FormCallbacks callbacks{
        .click = [this, form](std::string_view button) { deliver_click(form, button); },
        .help_key = [this, form](std::string_view focused) { deliver_help_key(form, focused); },
        .closed = [this, form] { form_closed(form); },
    };
    windows_[form] = new FormWindow(form_design(form), std::move(callbacks));
}

void QtLayer::show_form(Form form) {
    FormWindow* shown = window(form);
    if (shown == nullptr) {
        return;
    }
    if (shown->focusWidget() == nullptr) {
        shown->focus_first_button();
    }
    shown->show();
    shown->raise();
    shown->activateWindow();
}

void QtLayer::unload_form(Form form) {
    FormWindow* unloaded = window(form);
    windows_.erase(form);
    if (unloaded != nullptr) {
        // The window's own click may be what unloads it: delete it once that returns.
        unloaded->hide();
        unloaded->deleteLater();
    }
}

void QtLayer::close_all_windows() {
    for (auto& [form, window] : windows_) {
        if (window != nullptr) {
            window->hide();
        }
    }
    if (help_viewer_) {
        help_viewer_->hide();
    }
}

TwipSize QtLayer::screen_size() const {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    return {static_cast<double>(screen.width()) * twips_per_pixel,
            static_cast<double>(screen.height()) * twips_per_pixel};
}

TwipSize QtLayer::outer_size(Form form) const {
    const FormWindow* measured = window(form);
    if (measured == nullptr) {
        return {};
    }
    const QRect frame = measured->frameGeometry();
    return {static_cast<double>(frame.width()) * twips_per_pixel,
            static_cast<double>(frame.height()) * twips_per_pixel};
}

void QtLayer::move_form(Form form, double left, double top) {
    if (FormWindow* moved = window(form)) {
        moved->move(to_pixels(left), to_pixels(top));
    }
}

void QtLayer::set_label_text(Form form, std::string_view label, const std::string& text) {
    FormWindow* target = window(form);
    if (target == nullptr) {
        return;
    }
    target->set_label_text(label, QString::fromStdString(text));
    // The run sets its status while it keeps the event loop waiting: paint it now.
    if (target->isVisible()) {
        target->repaint();
    }
}

void QtLayer::set_label_full_text(Form form, std::string_view label, const std::string& full_text) {
    if (FormWindow* target = window(form)) {
        target->set_label_full_text(label, QString::fromStdString(full_text));
    }
}

void QtLayer::set_button_enabled(Form form, std::string_view button, bool enabled) {
    if (const FormWindow* target = window(form)) {
        if (QPushButton* found = target->button(button)) {
            found->setEnabled(enabled);
        }
    }
}

void QtLayer::set_focus(Form form, std::string_view button) {
    if (const FormWindow* target = window(form)) {
        if (QPushButton* found = target->button(button)) {
            found->setFocus(Qt::OtherFocusReason);
        }
    }
}

bool QtLayer::label_text_fits(Form form, std::string_view label, const std::string& text) const {
    const FormWindow* target = window(form);
    const QLabel* shown = target == nullptr ? nullptr : target->label(label);
    if (shown == nullptr) {
        return true;
    }
    return QFontMetrics(shown->font()).horizontalAdvance(QString::fromStdString(text)) <=
           shown->contentsRect().width();
}

bool QtLayer::show_open_dialog() {
    const std::optional<QString> chosen = open_dialog_->show_open(
        window(Form::convform), qt_text(dialog_filter_), qt_text(dialog_file_name_));
    if (chosen) {
        dialog_file_name_ = chosen->toStdString();
    }
    return chosen.has_value();
}

bool QtLayer::set_current_directory(const std::string& path) {
    return QDir::setCurrent(QString::fromStdString(path));
}

WindowHandle QtLayer::window_handle(Form form) {
    FormWindow* target = window(form);
    return target == nullptr ? 0 : static_cast<WindowHandle>(target->winId());
}

QWidget* QtLayer::window_of_handle(WindowHandle handle) const {
    for (const auto& [form, window] : windows_) {
        if (window != nullptr && static_cast<WindowHandle>(window->winId()) == handle) {
            return window.data();
        }
    }
    return nullptr;
}

std::string QtLayer::to_system_encoding(const std::string& text) const {
    return QFile::encodeName(QString::fromStdString(text)).toStdString();
}

bool QtLayer::win_help(WindowHandle owner, const std::string& help_file, unsigned command,
                       std::uintptr_t data) {
    if (command == help_quit_command) {
        help_viewer_.reset();
        return true;
    }
    if (command != help_context_command && command != help_contents_command) {
        return false;
    }
    return show_help_topic(window_of_handle(owner),
                           QFile::decodeName(QByteArray::fromStdString(help_file)), command, data);
}

bool QtLayer::show_help_topic(QWidget* owner, const QString& path, unsigned command,
                              std::uintptr_t context) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        message_box_(owner, help_title,
                     QStringLiteral("ヘルプファイルを開けません。\n\n%1\n\n理由: %2")
                         .arg(path, file.errorString()));
        return false;
    }
    const QByteArray contents = file.readAll();
    const std::string_view text(contents.constData(), static_cast<std::size_t>(contents.size()));
    const std::optional<HelpTopic> topic =
        command == help_contents_command ? first_help_topic(text) : find_help_topic(text, context);
    if (!topic) {
        message_box_(
            owner, help_title,
            command == help_contents_command
                ? QStringLiteral("ヘルプファイルに、ヘルプがありません。\n\n%1").arg(path)
                : QStringLiteral("ヘルプファイルに、このヘルプ (番号 %1) がありません。\n\n%2")
                      .arg(context)
                      .arg(path));
        return false;
    }
    if (!help_viewer_) {
        help_viewer_ = std::make_unique<HelpViewer>();
        place_help_viewer(owner);
    }
    help_viewer_->show_topic(*topic);
    help_viewer_->show();
    help_viewer_->raise();
    help_viewer_->activateWindow();
    return true;
}

void QtLayer::place_help_viewer(const QWidget* owner) {
    // Beside its owner, as large as designed, but all of it within the screen's free area.
    QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect free = screen->availableGeometry();
    // The frame is known only once the window is shown; until then allow for a usual one.
    QSize frame = help_viewer_->frameGeometry().size() - help_viewer_->size();
    if (frame.isNull()) {
        const int border = 2 * help_viewer_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        frame = QSize(border + 8,
                      border + 8 + help_viewer_->style()->pixelMetric(QStyle::PM_TitleBarHeight));
    }
    help_viewer_->resize(help_viewer_->size().boundedTo(free.size() - frame));
    QPoint place = owner != nullptr ? owner->frameGeometry().topLeft() + QPoint(40, 40)
                                    : free.center() - help_viewer_->rect().center();
    const QSize outer = help_viewer_->size() + frame;
    place.setX(std::clamp(place.x(), free.left(), free.right() + 1 - outer.width()));
    place.setY(std::clamp(place.y(), free.top(), free.bottom() + 1 - outer.height()));
    help_viewer_->move(place);
}

void QtLayer::set_screen_pointer(int pointer_code) {
    constexpr int pointer_default = 0;
    if (pointer_code == pointer_default) {
        if (pointer_overridden_) {
            QGuiApplication::restoreOverrideCursor();
            pointer_overridden_ = false;
        }
        return;
    }
    const QCursor cursor(pointer_code == pointer_hourglass ? Qt::WaitCursor : Qt::ArrowCursor);
    // The override cursor is a stack: keep one entry of ours and change it.
    if (pointer_overridden_) {
        QGuiApplication::changeOverrideCursor(cursor);
    } else {
        QGuiApplication::setOverrideCursor(cursor);
        pointer_overridden_ = true;
    }
}

std::string QtLayer::program_directory() const {
    return QCoreApplication::applicationDirPath().toStdString();
}

void QtLayer::show_error_message(Form owner, const std::string& title, const std::string& text) {
    message_box_(window(owner), QString::fromStdString(title), QString::fromStdString(text));
}

}  // namespace kqv::ui
