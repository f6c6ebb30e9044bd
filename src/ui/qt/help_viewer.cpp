// The help viewer window.
#include "help_viewer.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeySequence>
#include <QShortcut>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

#include "form_design.h"
#include "form_window.h"

namespace kqv::ui {

namespace {

// Shows a help topic as rendered Markdown in a browser that fills the window, and gives screen
// readers a reading of that text of its own. The constructor installs the accessibility factory
// and names the browser; the factory recognises the browser by this name and hands out the
// interface for it. That interface keeps no text: it answers from the browser's live document and
// cursor, so a topic set later is read without an update here. Offsets from a screen reader pass
// through one clamp before they reach a cursor.
const QString help_text_name = QStringLiteral("helpText");

// What a screen reader reads of the help's text. Qt's own reading takes the text from the
// document's cursor, which keeps the marks that open and close a table and its cells
// (U+FDD0, U+FDD1, characters that stand for nothing); here they are line ends, as in the
// document's plain text, which has a character for each of the document's positions, so
// that offsets, the cursor and the selection stay the document's own.
class HelpTextAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
  public:
    explicit HelpTextAccessible(QTextBrowser* browser)
        : QAccessibleWidget(browser, QAccessible::EditableText) {}

    // A screen reader reaches the text methods through this cast; without it the object would be a
    // plain widget to it. Other interface types go to the base class.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Value ? readable_text() : QAccessibleWidget::text(kind);
    }

    void selection(int index, int* start, int* end) const override {
        const QTextCursor cursor = browser()->textCursor();
        *start = index == 0 && cursor.hasSelection() ? cursor.selectionStart() : 0;
        *end = index == 0 && cursor.hasSelection() ? cursor.selectionEnd() : 0;
    }

    int selectionCount() const override { return browser()->textCursor().hasSelection() ? 1 : 0; }

    void addSelection(int start, int end) override { setSelection(0, start, end); }

    void removeSelection(int /*index*/) override {
        QTextCursor cursor = browser()->textCursor();
        cursor.clearSelection();
        browser()->setTextCursor(cursor);
    }

    // The anchor goes to the start and the cursor to the end, so the caret stands at the end
    // afterwards. The new cursor is a separate object, and the browser takes it over with
    // setTextCursor.
    void setSelection(int /*index*/, int start, int end) override {
        QTextCursor cursor(browser()->document());
        cursor.setPosition(within(start));
        cursor.setPosition(within(end), QTextCursor::KeepAnchor);
        browser()->setTextCursor(cursor);
    }

    int cursorPosition() const override { return browser()->textCursor().position(); }

    void setCursorPosition(int position) override {
        QTextCursor cursor = browser()->textCursor();
        cursor.setPosition(within(position));
        browser()->setTextCursor(cursor);
    }

    // A negative end means the end of the text: of 20 characters, 5 and -1 give the last 15. A
    // start at or past the end gives an empty string.
    QString text(int start, int end) const override {
        const QString all = readable_text();
        start = within(start);
        end = end < 0 ? characterCount() : within(end);
        return start < end ? all.mid(start, end - start) : QString();
    }

    // Qt counts the closing paragraph mark too, so a document of "abc" counts 4 and gives 3 here,
    // and an empty one gives 0.
    int characterCount() const override {
        return std::max(0, browser()->document()->characterCount() - 1);
    }

    QRect characterRect(int offset) const override {
        QTextCursor cursor(browser()->document());
        cursor.setPosition(within(offset));
        QRect place = browser()->cursorRect(cursor);
        cursor.movePosition(QTextCursor::NextCharacter);
        const QRect next = browser()->cursorRect(cursor);
        // The cursor's own rectangle is a thin bar, so it is widened up to the next position on
        // the same line: left edges at 10 and 18 give a right edge of 17. At a line's end the bar
        // stays as it is.
        if (next.top() == place.top() && next.left() > place.left()) {
            place.setRight(next.left() - 1);
        }
        return {browser()->viewport()->mapToGlobal(place.topLeft()), place.size()};
    }

    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = browser()->viewport()->mapFromGlobal(point);
        if (!browser()->viewport()->rect().contains(local)) {
            return -1;
        }
        return browser()->cursorForPosition(local).position();
    }

    void scrollToSubstring(int start, int end) override {
        setSelection(0, start, end);
        browser()->ensureCursorVisible();
    }

    QString attributes(int /*offset*/, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

  private:
    QTextBrowser* browser() const { return static_cast<QTextBrowser*>(widget()); }

    QString readable_text() const { return browser()->document()->toPlainText(); }

    int within(int offset) const { return std::clamp(offset, 0, characterCount()); }
};

QAccessibleInterface* help_text_accessible(const QString& class_name, QObject* object) {
    // The name test leaves other browsers with Qt's own reading, and the class test makes the cast
    // below hold.
    if (class_name == QStringLiteral("QTextBrowser") && object->objectName() == help_text_name) {
        return new HelpTextAccessible(static_cast<QTextBrowser*>(object));
    }
    return nullptr;
}

}  // namespace

HelpViewer::HelpViewer() : text_(new QTextBrowser(this)) {
    static const bool read_for_screen_readers = [] {
        QAccessible::installFactory(help_text_accessible);
        return true;
    }();
    static_cast<void>(read_for_screen_readers);
    setObjectName(QStringLiteral("helpViewer"));
    text_->setObjectName(help_text_name);
    text_->setOpenExternalLinks(true);
    text_->setFont(reading_font());
    text_->setAccessibleName(QStringLiteral("ヘルプの本文"));
    text_->setAccessibleDescription(QStringLiteral("開いたヘルプの項目の説明です。"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(text_);
    // The text wraps at the window's width at any size; no line runs off to the side.
    text_->setLineWrapMode(QTextEdit::WidgetWidth);
    text_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setMinimumSize(240, 160);
    resize(help_viewer_size.width, help_viewer_size.height);
    // The shortcut acts for the whole window, so it works while the browser has the focus; closing
    // hides the viewer, which can be shown again.
    auto* close_key = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close_key, &QShortcut::activated, this, &QWidget::close);
}

void HelpViewer::show_topic(const QString& title, const HelpTopic& topic) {
    setWindowTitle(title);
    // The title becomes a heading of the same document; the blank line ends it before the body.
    text_->setMarkdown(QStringLiteral("# ") + QString::fromStdString(topic.title) +
                       QStringLiteral("\n\n") + QString::fromStdString(topic.body));
}

}  // namespace kqv::ui
