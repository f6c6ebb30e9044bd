// The windowing layer on Qt 6 Widgets.
#include "qt_layer.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QUrl>
#include <exception>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace kqv::ui {

namespace {

// Carries out what the program asks of the desktop: it keeps at most one window per form and shows
// dialogs, messages and help. load_form must come before the other calls on a form; for a form
// that is not loaded, they do nothing or give a neutral answer, since window() returns null.
// Message boxes are built here and run through message_box_, whose returned button is compared
// with those of the box where the answer matters. run_aside moves long work to a second thread,
// while the tasks it posts for the windows run on the calling thread.
QString qt_text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Blocks until the box is closed; for a dismissal with Escape, Qt gives the box's escape button.
QAbstractButton* show_modal(QMessageBox& box) {
    box.exec();
    return box.clickedButton();
}

// The folder that holds `file`, in the desktop's file manager: what the desktop opens a
// folder's address with.
void open_folder_in_file_manager(const std::string& file) {
    // The path is cut to its folder, so /data/out/list.txt opens /data/out; a relative path is
    // taken from the current directory.
    const QFileInfo held(QString::fromStdString(file));
    QDesktopServices::openUrl(QUrl::fromLocalFile(held.absolutePath()));
}

// Where the folder of the last source is kept: the user's settings of the program, in
// their config folder.
constexpr QLatin1StringView last_source_folder_key{"last_source_folder"};

QSettings program_settings() {
    return QSettings(QSettings::UserScope, QStringLiteral("kqv3to4"), QStringLiteral("kqv3to4"));
}

// Screen readers meet the forms and the help viewer as windows and the status label as a
// status bar; Qt would give a plain widget the role of a filler and a label static text.
QAccessibleInterface* window_roles(const QString& /*class_name*/, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr) {
        return nullptr;
    }
    // Neither class declares a meta-object of its own, so Qt would pass the class name of a plain
    // QWidget; the casts tell them apart where the name could not.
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
                         [](int signal) { end_process_as_interrupted(signal); }),
      open_dialog_(std::move(open_dialog)),
      message_box_(show_modal) {
    folder_opener_ = open_folder_in_file_manager;
    static const bool roles_installed = [] {
        QAccessible::installFactory(window_roles);
        return true;
    }();
    static_cast<void>(roles_installed);
}

// The forms are made without a parent, so no parent widget deletes them; the layer does.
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
    auto* loaded = new FormWindow(form_design(form), form_callbacks(form));
    windows_[form] = loaded;
    if (QPushButton* open_folder = loaded->button(open_folder_design().name)) {
        // The handler reads offered_file_ at the click, so it opens the folder of the latest
        // offer; with the window as context, the connection ends when the window is deleted.
        QObject::connect(open_folder, &QPushButton::clicked, loaded,
                         [this] { open_folder_of(offered_file_); });
    }
}

void QtLayer::show_form(Form form) {
    FormWindow* shown = window(form);
    if (shown == nullptr) {
        return;
    }
    // A focus set by set_focus before the window is shown is kept; the first button is the
    // fallback.
    if (shown->focusWidget() == nullptr) {
        shown->focus_first_button();
    }
    shown->show();
    shown->raise();
    shown->activateWindow();
}

void QtLayer::unload_form(Form form) {
    FormWindow* unloaded = window(form);
    // The entry goes first, so window() gives null at once and the form can be loaded afresh while
    // the old window still waits to be deleted.
    windows_.erase(form);
    if (form == Form::convform) {
        // A converter loaded later must not open the folder of the previous one's file.
        offered_file_.clear();
    }
    if (unloaded != nullptr) {
        // The window's own click may be what unloads it: delete it once that returns.
        unloaded->hide();
        unloaded->deleteLater();
    }
}

// The windows are hidden but stay loaded; unload_form or the destructor deletes them.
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

// The size includes the title bar and borders, which Qt knows once the window has been shown;
// before that it is the size of the inside.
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

// The description serves as tooltip and as the screen reader's description; an empty one clears
// the tooltip.
void QtLayer::set_counts_line(const std::string& text, const std::string& description) {
    const std::string_view name = counts_line_design().name;
    set_label_text(Form::convform, name, text);
    if (const FormWindow* target = window(Form::convform)) {
        if (QLabel* line = target->label(name)) {
            line->setToolTip(QString::fromStdString(description));
            // Without counts, what the line is for, as every label has.
            line->setAccessibleDescription(
                description.empty() ? qt_text(counts_line_design().accessible_description)
                                    : QString::fromStdString(description));
        }
    }
}

// Measures the text as a single line in the label's own font; exactly the label's width still
// fits. With no label to overflow, the answer is true.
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
    const std::optional<QStringList> chosen = open_dialog_->show_open(
        window(Form::convform),
        OpenDialogRequest{qt_text(dialog_filter_), qt_text(dialog_file_name_),
                          qt_text(dialog_caption_), qt_text(dialog_accept_), dialog_several_});
    if (!chosen || chosen->isEmpty()) {
        return false;
    }
    dialog_file_names_.clear();
    for (const QString& path : *chosen) {
        dialog_file_names_.push_back(path.toStdString());
    }
    // The first choice is also the single name, and the next dialog receives it as its file name
    // unless it is set anew before.
    dialog_file_name_ = dialog_file_names_.front();
    return true;
}

bool QtLayer::set_current_directory(const std::string& path) {
    return QDir::setCurrent(QString::fromStdString(path));
}

void QtLayer::show_help_topic(Form owner, const std::string& title, const HelpTopic& topic) {
    FormWindow* owner_window = window(owner);
    // The viewer is made at the first topic and then reused; it is placed just that once, so a
    // later topic leaves it where the user moved it.
    if (!help_viewer_) {
        help_viewer_ = std::make_unique<HelpViewer>();
        place_help_viewer(owner_window);
    }
    help_viewer_->show_topic(QString::fromStdString(title), topic);
    help_viewer_->show();
    help_viewer_->raise();
    help_viewer_->activateWindow();
}

// Works in outer sizes, frame included, since that is what must fit on the screen: the frame is
// added before help_viewer_place and taken off for resize, which sets the inside, while move sets
// the outer corner.
void QtLayer::place_help_viewer(const QWidget* owner) {
    QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
    const QRect free = screen->availableGeometry();
    // The frame is known only once the window is shown; until then allow for a usual one.
    QSize frame = help_viewer_->frameGeometry().size() - help_viewer_->size();
    if (frame.isNull()) {
        // With a frame width of 1 and a title bar of 24, border is 2 and the frame is taken as 10
        // by 34; an inside 640 wide then asks for a place 650 wide.
        const int border = 2 * help_viewer_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        frame = QSize(border + 8,
                      border + 8 + help_viewer_->style()->pixelMetric(QStyle::PM_TitleBarHeight));
    }
    std::optional<PixelRect> owner_frame;
    if (owner != nullptr) {
        const QRect outer = owner->frameGeometry();
        owner_frame = PixelRect{outer.x(), outer.y(), outer.width(), outer.height()};
    }
    const PixelRect place = help_viewer_place(
        owner_frame,
        {help_viewer_->width() + frame.width(), help_viewer_->height() + frame.height()},
        {free.x(), free.y(), free.width(), free.height()}, help_viewer_offset);
    help_viewer_->resize(place.width - frame.width(), place.height - frame.height());
    help_viewer_->move(place.left, place.top);
}

// Codes other than the default and the hourglass show the arrow.
void QtLayer::set_screen_pointer(int pointer_code) {
    if (pointer_code == pointer_default) {
        // Restoring pops one entry, so without the flag a repeated default would remove an
        // override that is not ours.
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

// Runs work on a second thread and returns when both it and the tasks it posted are done, while
// the calling thread keeps handling events. If work posts A and B and returns, then A, B and the
// end marker run in that order on the calling thread; if A throws, B still runs and A's exception
// is thrown from here at the end. post refers to locals of this call, so it must not be used after
// work has returned.
void QtLayer::run_aside(const std::function<void(const PostToWindows& post)>& work) {
    // The tasks run in the order posted: Qt delivers the events posted to one object in turn.
    // The last is the work's end, posted once the work has returned; whatever the windows
    // do meanwhile (a modal question opened from a click) runs them as well.
    QEventLoop loop;
    bool ended = false;
    std::exception_ptr task_failure;
    // Made on the calling thread, so queued calls to it run there whichever thread posts them.
    QObject windows_side;
    const PostToWindows post = [&windows_side, &task_failure](WindowTask task) {
        QMetaObject::invokeMethod(
            &windows_side,
            [&task_failure, task = std::move(task)] {
                // Nothing may leave through Qt's event loop: the first failure is thrown later.
                try {
                    task();
                } catch (...) {
                    if (!task_failure) {
                        task_failure = std::current_exception();
                    }
                }
            },
            Qt::QueuedConnection);
    };
    std::exception_ptr work_failure;
    // Joined before `windows_side` goes, whose pending tasks would then be dropped unrun.
    std::jthread aside([&] {
        try {
            work(post);
        } catch (...) {
            work_failure = std::current_exception();
        }
        // Posted after a failure too; without it the loop below would not end.
        QMetaObject::invokeMethod(
            &windows_side,
            [&] {
                ended = true;
                loop.quit();
            },
            Qt::QueuedConnection);
    });
    while (!ended) {
        loop.exec();
        // An application that is quitting ends its event loops at once: the work's tasks
        // still run, event by event, until it has ended.
        if (!ended) {
            // Sleeps until an event comes instead of spinning through exec calls that return at
            // once.
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    // After the join, the second thread's write to work_failure is complete and visible here. If
    // both kinds of failure occurred, the work's is thrown and the task's is dropped.
    aside.join();
    if (work_failure) {
        std::rethrow_exception(work_failure);
    }
    if (task_failure) {
        std::rethrow_exception(task_failure);
    }
}

// The path is kept even when the converter is not loaded; an empty one withdraws the offer and
// hides the button.
void QtLayer::offer_folder_of(const std::string& path) {
    offered_file_ = path;
    if (const FormWindow* converter = window(Form::convform)) {
        if (QPushButton* open_folder = converter->button(open_folder_design().name)) {
            open_folder->setVisible(!path.empty());
        }
    }
}

std::string QtLayer::program_directory() const {
    return QCoreApplication::applicationDirPath().toStdString();
}

void QtLayer::show_error_message(Form owner, const std::string& title, const std::string& text) {
    const std::unique_ptr<QMessageBox> box =
        warning_box(window(owner), QString::fromStdString(title), QString::fromStdString(text));
    message_box_(*box);
}

bool QtLayer::show_failure(Form owner, const std::string& title, const std::string& text,
                           const std::string& details, const std::string& offer) {
    const std::unique_ptr<QMessageBox> box =
        warning_box(window(owner), QString::fromStdString(title), QString::fromStdString(text));
    if (!details.empty())
        box->setDetailedText(QString::fromStdString(details));
    const QPushButton* offered =
        offer.empty() ? nullptr
                      : box->addButton(QString::fromStdString(offer), QMessageBox::AcceptRole);
    // Enter at the outset and Escape both give OK, so the offer is taken by choosing its button.
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Ok);
    const QAbstractButton* chosen = message_box_(*box);
    // Without the null test, a box without an offer that returned no button would count as
    // accepted.
    return offered != nullptr && chosen == offered;
}

void QtLayer::show_report(Form owner, const std::string& title, const std::string& text,
                          const std::string& details) {
    QMessageBox box(QMessageBox::Information, QString::fromStdString(title),
                    QString::fromStdString(text), QMessageBox::Ok, window(owner));
    box.setFont(reading_font());
    if (!details.empty())
        box.setDetailedText(QString::fromStdString(details));
    message_box_(box);
}

bool QtLayer::ask_yes_no(Form owner, const std::string& title, const std::string& text) {
    QMessageBox box(QMessageBox::Question, QString::fromStdString(title),
                    QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No,
                    window(owner));
    box.setFont(reading_font());
    box.button(QMessageBox::Yes)->setText(QStringLiteral("はい(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("いいえ(&N)"));
    // The safe answer is the one a hurried Enter gives.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    // The button pointer is compared while the box, which owns it, still exists; Escape gives No
    // and so false.
    return message_box_(box) == box.button(QMessageBox::Yes);
}

std::string QtLayer::last_source_folder() const {
    // A folder not kept yet reads as an empty string.
    return program_settings().value(last_source_folder_key).toString().toStdString();
}

void QtLayer::keep_last_source_folder(const std::string& folder) {
    program_settings().setValue(last_source_folder_key, QString::fromStdString(folder));
}

}  // namespace kqv::ui
