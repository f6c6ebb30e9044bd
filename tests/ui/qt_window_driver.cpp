// The conformance suite's driver for the Qt layer on Qt's offscreen platform: real
// widgets, clicked and typed on with QTest.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPalette>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <map>

#include "qt_layer.h"
#include "window_driver.h"

namespace kqv::ui::test {
namespace {

// The size is passed along because a string view need not end in a null character.
QString qt_text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

PixelBox box(const QRect& rect) {
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

// Drops the alpha channel; the contrast calculations need only the three colours.
Rgb rgb(QRgb pixel) {
    return {static_cast<std::uint8_t>(qRed(pixel)), static_cast<std::uint8_t>(qGreen(pixel)),
            static_cast<std::uint8_t>(qBlue(pixel))};
}

QColor colour(Rgb of) {
    return QColor(of.red, of.green, of.blue);
}

// Pixels are stored row by row, so the one at x, y is found at y * width + x.
Screenshot screenshot_of(const QImage& image) {
    Screenshot shot{image.width(), image.height(), {}};
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            shot.pixels.push_back(rgb(image.pixel(x, y)));
        }
    }
    return shot;
}

// The colour most pixels of the image have: what the text is drawn on.
QRgb background_of(const QImage& image) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    // The map is searched by count, not by colour. The image needs at least one pixel, as the
    // result is dereferenced; on a tie the lowest colour value wins, because the map is sorted by
    // it.
    return std::ranges::max_element(counts, {}, [](const auto& count) { return count.second; })
        ->first;
}

Role role_of(QAccessible::Role role) {
    switch (role) {
        case QAccessible::Window:
            return Role::window;
        case QAccessible::Button:
            return Role::button;
        case QAccessible::StatusBar:
            return Role::status;
        case QAccessible::StaticText:
            return Role::text;
        default:
            return Role::other;
    }
}

// Answers the open dialog as the driver's script says; an answer of several lines is
// several files chosen at once.
class ScriptedDialog final : public OpenDialog {
  public:
    using Answer = std::function<std::optional<std::string>(DialogUse)>;
    explicit ScriptedDialog(Answer answer) : answer_(std::move(answer)) {}

    // Passes the request to the script and turns its answer into what a real dialog would return:
    // nothing for a cancel, otherwise the chosen paths. An answer without a line break becomes a
    // list of one, while "a\nb" becomes two files.
    std::optional<QStringList> show_open(QWidget* /*parent*/,
                                         const OpenDialogRequest& request) override {
        const std::optional<std::string> answer =
            answer_({request.filter.toStdString(), request.file_name.toStdString(),
                     request.caption.toStdString(), request.accept.toStdString()});
        if (!answer) {
            return std::nullopt;
        }
        const QStringList chosen = QString::fromStdString(*answer).split(u'\n');
        // Checks the script against the request: several files are valid only where the layer
        // asked for them. The expectation records a failure and still lets the answer through.
        EXPECT_TRUE(chosen.size() == 1 || request.several)
            << "several files chosen in a dialog that takes one: " << *answer;
        return chosen;
    }

  private:
    Answer answer_;
};

// Drives the layer through its real widgets and reads results back from them. Dialog answers and
// message replies come from the scripted base class by way of the two callbacks set in the
// constructor. Most methods reach a form through window(), so that form must be loaded first;
// loaded() and visible() may be asked at any time.
class QtDriver final : public ScriptedWindowDriver {
  public:
    QtDriver() {
        // Both callbacks capture this driver. That holds because the driver owns the layer and
        // destroys it in its own destructor.
        layer_ = std::make_unique<QtLayer>(
            std::make_unique<ScriptedDialog>([this](DialogUse use) { return next_answer(use); }));
        // A box is answered by its button: Yes, or the one added beside OK, for a true reply.
        layer_->set_message_box([this](QMessageBox& box) -> QAbstractButton* {
            QAbstractButton* yes = box.button(QMessageBox::Yes);
            QAbstractButton* offer = nullptr;
            // Looks for the layer's extra button. OK has the accept role in Qt too, so it must be
            // excluded by identity or it would be taken for the offer.
            for (QAbstractButton* button : box.buttons()) {
                if (box.buttonRole(button) == QMessageBox::AcceptRole &&
                    button != box.button(QMessageBox::Ok))
                    offer = button;
            }
            // Records what the box shows before it is answered. A Yes button marks a question and
            // the information icon marks a report; the scripted reply comes back from the same
            // call.
            const bool reply = record_message({.title = box.windowTitle().toStdString(),
                                               .text = box.text().toStdString(),
                                               .details = box.detailedText().toStdString(),
                                               .offer = offer ? offer->text().toStdString() : "",
                                               .question = yes != nullptr,
                                               .report = box.icon() == QMessageBox::Information});
            if (yes != nullptr)
                return reply ? yes : box.button(QMessageBox::No);
            // A true reply counts only if the box really has an offer; otherwise the default
            // button closes it.
            return reply && offer != nullptr ? offer : box.defaultButton();
        });
    }
    // Leaves the application as the next test expects it. The palette is application-wide and must
    // be put back. The layer goes next, and only then are deferred deletions carried out: no event
    // loop runs between tests, so windows handed to deleteLater would otherwise linger and still
    // be counted by any_window_visible().
    ~QtDriver() override {
        QApplication::setPalette(desktop_palette_);
        layer_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A copy would share callbacks that point at the first driver, so copying is ruled out.
    QtDriver(const QtDriver&) = delete;
    QtDriver& operator=(const QtDriver&) = delete;

    WindowingLayerBase& layer() override { return *layer_; }

    void click(Form form, std::string_view button) override {
        QTest::mouseClick(window(form)->button(button), Qt::LeftButton);
    }
    void press(Form form, Key key) override {
        // Keys go to the focused widget as they would from a keyboard, even when it belongs to
        // another window than the form, such as the help viewer. The form itself receives them
        // only when nothing has the focus.
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target != nullptr ? target : window(form), qt_key(key));
    }
    void focus(Form form, std::string_view button) override {
        window(form)->button(button)->setFocus();
    }
    void close(Form form) override { window(form)->close(); }
    void activate(Form form) override {
        window(form)->activateWindow();
        // Activation arrives as an event, so the driver waits for it; keys sent earlier could miss
        // the window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window(form)));
    }
    // Runs the action on the next pass of the event loop, including the nested loop of a modal
    // window. A test can therefore schedule a step first and then make the call that blocks.
    void soon(std::function<void()> action) override {
        QTimer::singleShot(0, qApp, std::move(action));
    }
    void move(Form form, int left, int top) override { window(form)->move(left, top); }

    // Asks the layer directly, since the window() helper would report a test failure for a form
    // that is merely not loaded.
    bool loaded(Form form) const override { return layer_->window(form) != nullptr; }
    bool visible(Form form) const override {
        return loaded(form) && layer_->window(form)->isVisible();
    }
    // Looks at the application's top-level widgets instead of the forms, so a help viewer or
    // message box left open counts as well.
    bool any_window_visible() const override {
        const QWidgetList windows = QApplication::topLevelWidgets();
        return std::any_of(windows.begin(), windows.end(),
                           [](const QWidget* window) { return window->isVisible(); });
    }
    // An empty control name means the window's title. Otherwise a label is tried first and then a
    // button, so the name must belong to one of these.
    std::string text(Form form, std::string_view control) const override {
        const FormWindow* shown = window(form);
        if (control.empty()) {
            return shown->windowTitle().toStdString();
        }
        if (const QLabel* label = shown->label(control)) {
            return label->text().toStdString();
        }
        return shown->button(control)->text().toStdString();
    }
    bool enabled(Form form, std::string_view button) const override {
        return window(form)->button(button)->isEnabled();
    }
    bool control_visible(Form form, std::string_view control) const override {
        const QWidget* shown = widget(form, control);
        EXPECT_NE(shown, nullptr) << control;
        // Qt reports a widget as visible only if its ancestors are shown too, so a control on a
        // hidden form yields false.
        return shown != nullptr && shown->isVisible();
    }
    std::string focused(Form form) const override {
        // This is the widget the form keeps as its focus, which it has even while another window
        // is active. Its object name is the control's name, the same link that widget() uses in
        // the other direction.
        const QWidget* focus = window(form)->focusWidget();
        return focus == nullptr ? std::string() : focus->objectName().toStdString();
    }
    // The position is relative to the parent widget, whereas frame() is in screen coordinates and
    // client() starts at 0, 0.
    PixelBox place(Form form, std::string_view control) const override {
        return box(widget(form, control)->geometry());
    }
    PixelBox frame(Form form) const override { return box(window(form)->frameGeometry()); }
    PixelBox client(Form form) const override { return box(window(form)->rect()); }
    PixelBox screen() const override { return box(QGuiApplication::primaryScreen()->geometry()); }
    PixelBox work_area() const override {
        return box(QGuiApplication::primaryScreen()->availableGeometry());
    }
    // Keeps the raw pixel values, alpha included, so that two pictures can be compared for
    // equality; screenshot() gives separate colours for measuring contrast.
    std::vector<std::uint32_t> picture(Form form, std::string_view control) override {
        const QImage image = widget(form, control)->grab().toImage();
        std::vector<std::uint32_t> pixels;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                pixels.push_back(image.pixel(x, y));
            }
        }
        return pixels;
    }
    PixelBox text_size(Form form, std::string_view control) const override {
        // A label that sizes itself takes its size hint; any other text one line of its font.
        const QWidget* shown = widget(form, control);
        const std::string shown_text = text(form, control);
        // The design tells whether the label sizes itself, which the widget's text and font
        // cannot. The control must be named in the design, as the result is used without a check.
        const auto design =
            std::ranges::find(form_design(form).controls, control, &ControlDesign::name);
        // A self-sizing label with no text goes on to the font measure below, which gives a width
        // of 0 and the height of one line.
        if (design->auto_size && !shown_text.empty()) {
            return box(QRect(QPoint(), shown->sizeHint()));
        }
        const QFontMetrics metrics(shown->font());
        return {0, 0, metrics.horizontalAdvance(QString::fromStdString(shown_text)),
                metrics.height()};
    }
    // Measures a text of the caller's choice in the label's font, whether or not the label shows
    // it. Compared with text_room(), it tells whether that text would be cut short.
    int text_width(Form form, std::string_view label, const std::string& text) const override {
        return QFontMetrics(window(form)->label(label)->font())
            .horizontalAdvance(QString::fromStdString(text));
    }
    int text_room(Form form, std::string_view label) const override {
        return window(form)->label(label)->contentsRect().width();
    }
    bool plain_button(Form form, std::string_view button) const override {
        const QPushButton* shown = window(form)->button(button);
        // Both flags matter: a default button is pressed by Return from elsewhere in its window,
        // and an auto-default one becomes the default when it takes the focus.
        return !shown->isDefault() && !shown->autoDefault();
    }
    std::string pointer() const override {
        // No override cursor means that the layer has set no pointer, reported as an empty string.
        // A set pointer other than the wait cursor is reported as an arrow.
        const QCursor* cursor = QGuiApplication::overrideCursor();
        if (cursor == nullptr) {
            return "";
        }
        return cursor->shape() == Qt::WaitCursor ? "hourglass" : "arrow";
    }
    std::string program_folder() const override {
        return QCoreApplication::applicationDirPath().toStdString();
    }

    // As the desktop's drag and drop does: the drag over the window, then the drop, of
    // the files' addresses.
    void drop_files(Form form, const std::vector<std::string>& paths) override {
        QList<QUrl> urls;
        for (const std::string& path : paths) {
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
        }
        QMimeData data;
        data.setUrls(urls);
        QWidget* target = window(form);
        // The drag has to enter before the drop, because Qt gives a drop to the widget that took
        // the drag. Both events are delivered synchronously and only point at the data, so a local
        // object lives long enough.
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
    }
    bool accepts_drops(Form form) const override { return window(form)->acceptDrops(); }
    std::optional<std::string> tooltip(Form form, std::string_view control) const override {
        const QString shown = widget(form, control)->toolTip();
        // Qt has no separate state for a missing tooltip, so an empty one is read as none.
        if (shown.isEmpty()) {
            return std::nullopt;
        }
        return shown.toStdString();
    }
    // Reads what assistive technology is told: name, description and role. An empty control name
    // asks for the window itself. If Qt has no accessible interface for the widget, the
    // expectation fails and an empty reading is returned.
    AccessibleReading accessible(Form form, std::string_view control) const override {
        QWidget* read = control.empty() ? window(form) : widget(form, control);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(read);
        EXPECT_NE(face, nullptr) << control;
        if (face == nullptr) {
            return {};
        }
        return {face->text(QAccessible::Name).toStdString(),
                face->text(QAccessible::Description).toStdString(), role_of(face->role())};
    }

    Screenshot screenshot(Form form, std::string_view control) override {
        return screenshot_of(widget(form, control)->grab().toImage());
    }
    // The columns between the letters beside the underscore, every row: the label's text
    // starts where its leftmost ink is.
    PixelBox underscore_area(Form form, std::string_view control) override {
        QWidget* shown = widget(form, control);
        const QImage image = shown->grab().toImage();
        const Rgb background = rgb(background_of(image));
        int ink_left = image.width();
        for (int y = 0; y < image.height(); ++y) {
            // The bound shrinks with each find, so later rows look only to the left of the best
            // column so far. The contrast limit of 1.5 passes over faint antialiasing. An image
            // without ink leaves the value at the image's width.
            for (int x = 0; x < ink_left; ++x) {
                if (contrast_ratio(rgb(image.pixel(x, y)), background) > 1.5) {
                    ink_left = x;
                }
            }
        }
        const QFontMetrics metrics(shown->font());
        // Ink starts at the pen position plus the letter's left bearing, so taking the bearing off
        // gives the pen position. This counts on a label text that begins with "tmp_". With ink at
        // 3, a bearing of 1 and advances of 24 and 32, the origin is 2, the underscore spans 26 to
        // 34, and the returned area starts at 27 and is 6 wide.
        const int origin = ink_left - metrics.leftBearing(QLatin1Char('t'));
        const int start = origin + metrics.horizontalAdvance(QStringLiteral("tmp"));
        const int end = origin + metrics.horizontalAdvance(QStringLiteral("tmp_"));
        // A pixel in from each end, clear of the neighbours' antialiased edges.
        return {start + 1, 0, end - start - 2, image.height()};
    }
    Screenshot help_screenshot() override {
        // Lets pending layout and resize events finish, so that the picture shows the viewer in
        // its final state. The viewport alone is grabbed, because help_underscore_area() gives its
        // rectangle in viewport coordinates.
        QApplication::processEvents();
        return screenshot_of(layer_->help_viewer()->text()->viewport()->grab().toImage());
    }
    // The underscore's line, and what lies below it down to the next line.
    PixelBox help_underscore_area() override {
        QApplication::processEvents();
        const QTextBrowser* browser = layer_->help_viewer()->text();
        QTextCursor at = browser->document()->find(QStringLiteral("_"));
        // A match comes back as a selection. Moving to its start drops the selection and puts the
        // cursor just before the underscore; one character further on is its right edge.
        at.setPosition(at.selectionStart());
        const QRect start = browser->cursorRect(at);
        at.movePosition(QTextCursor::NextCharacter);
        const QRect end = browser->cursorRect(at);
        // A rectangle made from two corners includes both. With cursor positions at 10 and 18 it
        // covers columns 11 to 16, a pixel clear of each neighbour. Half a line is added below: a
        // line from 40 to 59 is 20 high and extends the area to 69.
        return box(QRect(QPoint(start.left() + 1, start.top()),
                         QPoint(end.left() - 2, start.bottom() + start.height() / 2)));
    }
    void use_colours(Rgb window_colour, Rgb text_colour) override {
        QPalette palette(colour(text_colour), colour(window_colour));
        palette.setColor(QPalette::WindowText, colour(text_colour));
        palette.setColor(QPalette::Window, colour(window_colour));
        // Applies to the whole application, as a change of the desktop's colours would; the
        // destructor undoes it. Events are then processed so that windows have reacted before the
        // test measures them.
        QApplication::setPalette(palette);
        QApplication::processEvents();
    }
    Rgb text_colour(Form form, std::string_view label) const override {
        // Read from the label's own palette, so a colour that the layer sets on the label shows up
        // here, not just the application's.
        return rgb(window(form)->label(label)->palette().color(QPalette::WindowText).rgb());
    }

    // The viewer may be absent, so this has to hold before its caption, text or frame is read;
    // those methods use the pointer directly.
    bool help_exists() const override { return layer_->help_viewer() != nullptr; }
    bool help_visible() const override {
        return help_exists() && layer_->help_viewer()->isVisible();
    }
    std::string help_caption() const override {
        return layer_->help_viewer()->windowTitle().toStdString();
    }
    std::string help_text() const override {
        return layer_->help_viewer()->text()->toPlainText().toStdString();
    }
    PixelBox help_frame() const override { return box(layer_->help_viewer()->frameGeometry()); }
    void focus_help() override {
        HelpViewer* viewer = layer_->help_viewer();
        viewer->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(viewer));
    }

  private:
    // Return and Enter stay apart because Qt has separate codes for the main key and the one on
    // the keypad. The switch has no default, so a compiler can warn when a new key is not handled.
    static Qt::Key qt_key(Key key) {
        switch (key) {
            case Key::tab:
                return Qt::Key_Tab;
            case Key::return_key:
                return Qt::Key_Return;
            case Key::enter:
                return Qt::Key_Enter;
            case Key::f1:
                return Qt::Key_F1;
            case Key::escape:
                return Qt::Key_Escape;
        }
        return Qt::Key_unknown;
    }
    // Records a failure for a form that is not loaded, then returns null. A fatal assertion is not
    // possible here, as it can only be used in functions returning void, so callers must not ask
    // for an unloaded form.
    FormWindow* window(Form form) const {
        FormWindow* found = layer_->window(form);
        EXPECT_NE(found, nullptr) << form_name(form);
        return found;
    }
    // Finds a control by object name at any depth of the form, which relies on widgets bearing the
    // names of the design. An unknown name gives null.
    QWidget* widget(Form form, std::string_view control) const {
        return window(form)->findChild<QWidget*>(qt_text(control));
    }

    std::unique_ptr<QtLayer> layer_;
    // Taken while the driver is being constructed, before the constructor's body creates the layer
    // or a test calls use_colours(), so it holds the palette to be restored at the end.
    const QPalette desktop_palette_ = QApplication::palette();
};

}  // namespace

// The one entry point outside the unnamed namespace. Each call builds a new driver with its own
// layer, so no windows or scripted answers are carried over.
std::unique_ptr<WindowDriver> make_window_driver() {
    return std::make_unique<QtDriver>();
}

}  // namespace kqv::ui::test
