// The real Qt windows on Qt's offscreen platform: the design as drawn, the workflow's
// effect on real widgets, the shared open dialog and the help viewer.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "designed_controls.h"
#include "failures/errors.h"
#include "qt_layer.h"
#include "workflow.h"

// Lets GoogleTest print Qt's strings in its failure messages.
inline void PrintTo(const QString& string, std::ostream* out) {
    *out << '"' << string.toStdString() << '"';
}

namespace kqv::ui {
namespace {

using test::converter_controls;
using test::DesignedControl;
using test::welcome_controls;

QString text(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

struct DialogUse {
    QString filter;
    QString file_name;
};

// Answers the open dialog from a script instead of a user.
class ScriptedDialog final : public OpenDialog {
  public:
    explicit ScriptedDialog(std::vector<DialogUse>& uses) : uses_(uses) {}
    std::vector<std::optional<QString>> answers;

    std::optional<QString> show_open(QWidget* /*parent*/, const QString& filter,
                                     const QString& file_name) override {
        uses_.push_back({filter, file_name});
        if (answers.empty()) {
            return std::nullopt;
        }
        std::optional<QString> answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }

  private:
    std::vector<DialogUse>& uses_;
};

struct Message {
    QString title;
    QString text;
};

class WindowsTest : public ::testing::Test {
  public:
    std::vector<DialogUse> dialog_uses;
    ScriptedDialog* dialog = nullptr;
    std::unique_ptr<QtLayer> layer;
    std::unique_ptr<Workflow> workflow;
    std::vector<Message> messages;
    int quits = 0;
    std::function<void(const SetScreenPointer&, const SetStatusText&)> run;
    std::vector<Qt::CursorShape> pointer_during_run;

    void SetUp() override {
        auto scripted = std::make_unique<ScriptedDialog>(dialog_uses);
        dialog = scripted.get();
        layer = std::make_unique<QtLayer>(std::move(scripted));
        quits = 0;
        layer->set_quit([this] { ++quits; });
        layer->set_message_box([this](QWidget*, const QString& title, const QString& body) {
            messages.push_back({title, body});
        });
        run = [this](const SetScreenPointer& set_screen_pointer,
                     const SetStatusText& set_status_text) {
            set_screen_pointer(pointer_hourglass);
            pointer_during_run.push_back(QGuiApplication::overrideCursor()->shape());
            set_status_text(completion_text);
            set_screen_pointer(pointer_arrow);
        };
        workflow = std::make_unique<Workflow>(
            *layer, [this](const std::string&, const std::string&, const SetScreenPointer& pointer,
                           const SetStatusText& status) {
                run(pointer, status);
                return RunSummary{};
            });
        layer->deliver_events_to(*workflow);
    }

    void TearDown() override {
        workflow.reset();
        layer.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    FormWindow* converter() {
        workflow->start();
        QTest::mouseClick(welcome()->button("Command1"), Qt::LeftButton);
        return layer->window(Form::convform);
    }
    FormWindow* welcome() const { return layer->window(Form::openform); }
    static void click(FormWindow* window, std::string_view button) {
        QTest::mouseClick(window->button(button), Qt::LeftButton);
    }

    // Converter window at step 3 with both files chosen.
    FormWindow* converter_ready() {
        FormWindow* window = converter();
        dialog->answers = {QStringLiteral("/data/card.KQV"), QStringLiteral("/data/out.KQ4")};
        click(window, "Command1");
        click(window, "Command2");
        return window;
    }
};

void expect_controls(const FormWindow& window, const std::vector<DesignedControl>& controls) {
    for (const DesignedControl& c : controls) {
        SCOPED_TRACE(c.name);
        const QRect pixels(c.left, c.top, c.width, c.height);
        QWidget* control = window.findChild<QWidget*>(text(c.name));
        ASSERT_NE(control, nullptr);
        if (auto* button = qobject_cast<QPushButton*>(control)) {
            EXPECT_EQ(button->text(), text(c.text));
            EXPECT_FALSE(button->isDefault());
            EXPECT_FALSE(button->autoDefault());
        } else {
            EXPECT_EQ(qobject_cast<QLabel*>(control)->text(), text(c.text));
        }
        if (!c.auto_sized && qobject_cast<QLabel*>(control) != nullptr) {
            // The designed place and width; at least the designed height, and never lower
            // than a line of its font, so that nothing at the bottom is cut.
            EXPECT_EQ(control->pos(), pixels.topLeft());
            EXPECT_EQ(control->width(), pixels.width());
            EXPECT_GE(control->height(), pixels.height());
            EXPECT_GE(control->height(), QFontMetrics(control->font()).height());
        } else if (!c.auto_sized) {
            EXPECT_EQ(control->geometry(), pixels);
        } else {  // sizes itself to its text: only its place is fixed
            EXPECT_EQ(control->pos(), pixels.topLeft());
            EXPECT_EQ(control->size(), control->sizeHint());
        }
    }
}

// Twips converted at 15 per pixel, to the nearest pixel.
TEST_F(WindowsTest, WelcomeWindowStandsAtItsPlaceWithItsTexts) {
    workflow->start();
    FormWindow* window = welcome();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("ようこそKQV3to4へ"));
    // The place is that of the outer frame, the size that of the client area.
    EXPECT_EQ(window->pos(), QPoint(178, 230));
    EXPECT_EQ(window->size(), QSize(351, 194));
    expect_controls(*window, welcome_controls);
    EXPECT_EQ(window->focusWidget(), window->button("Command1"));
    EXPECT_EQ(QString::fromStdString(layer->help_file()),
              QCoreApplication::applicationDirPath() + QStringLiteral("/KQV3to4.hlp"));
}

TEST_F(WindowsTest, ConverterWindowIsCentredWithItsDesign) {
    FormWindow* window = converter();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(welcome(), nullptr);
    EXPECT_FALSE(layer->program_ended());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("KQV 3 to 4"));
    // 462 x 318 centred on the offscreen platform's 800 x 800 screen
    EXPECT_EQ(window->pos(), QPoint(169, 241));
    EXPECT_EQ(window->size(), QSize(462, 318));
    expect_controls(*window, converter_controls);

    const QLabel* title = window->label("Label2");
    EXPECT_EQ(QFontInfo(title->font()).family(), QStringLiteral("Liberation Serif"));
    EXPECT_TRUE(title->font().bold());
    EXPECT_DOUBLE_EQ(title->font().pointSizeF(), 24.0);
    const QLabel* guidance = window->label("Label11");
    EXPECT_EQ(QFontInfo(guidance->font()).family(), QStringLiteral("IPAPGothic"));
    EXPECT_DOUBLE_EQ(guidance->font().pointSizeF(), 10.8);
    EXPECT_EQ(guidance->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    const QLabel* status = window->label("Label7");
    // The designed red, darkened just enough to be read on the theme's background.
    const QColor background = window->palette().color(QPalette::Window);
    const Rgb red =
        readable_colour(Rgb{255, 0, 0}, Rgb{static_cast<std::uint8_t>(background.red()),
                                            static_cast<std::uint8_t>(background.green()),
                                            static_cast<std::uint8_t>(background.blue())});
    EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor(red.red, red.green, red.blue));
    EXPECT_EQ(red.green, 0);
    EXPECT_EQ(red.blue, 0);
    EXPECT_DOUBLE_EQ(status->font().pointSizeF(), 13.8);
}

TEST_F(WindowsTest, EachStepEnablesItsButtonsAndMovesTheFocus) {
    FormWindow* window = converter();
    const auto enabled = [window] {
        std::string states;
        for (const char* name : {"Command1", "Command2", "Command4", "Command3", "Command7"}) {
            states += window->button(name)->isEnabled() ? '1' : '0';
        }
        return states;
    };
    EXPECT_EQ(enabled(), "10011");
    EXPECT_EQ(window->focusWidget(), window->button("Command1"));

    dialog->answers = {QStringLiteral("/home/golf/scores/season/1998.KQV")};
    click(window, "Command1");
    EXPECT_EQ(enabled(), "11011");
    EXPECT_EQ(window->focusWidget(), window->button("Command2"));
    EXPECT_EQ(window->label("Label4")->text(), QStringLiteral("..scores/season/1998.KQV"));
    EXPECT_EQ(window->label("Label11")->text(), text(step2_text));

    dialog->answers = {std::nullopt};  // cancelled: the suggestion stays
    click(window, "Command2");
    EXPECT_EQ(enabled(), "11111");
    EXPECT_EQ(window->focusWidget(), window->button("Command4"));
    EXPECT_EQ(window->label("Label6")->text(), QStringLiteral("..scores/season/1998.KQ4"));
    EXPECT_EQ(window->label("Label11")->text(), text(step3_text));

    ASSERT_EQ(dialog_uses.size(), 2U);
    EXPECT_EQ(dialog_uses[0].filter, text(version3_filter));
    EXPECT_EQ(dialog_uses[0].file_name, QString());
    EXPECT_EQ(dialog_uses[1].filter, text(version4_filter));
    EXPECT_EQ(dialog_uses[1].file_name, QStringLiteral("/home/golf/scores/season/1998.KQ4"));

    click(window, "Command4");
    EXPECT_EQ(enabled(), "11111");
    EXPECT_EQ(pointer_during_run, std::vector<Qt::CursorShape>{Qt::WaitCursor});
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
}

TEST_F(WindowsTest, PointerCodesKeepOneOverrideCursor) {
    layer->set_screen_pointer(pointer_hourglass);
    layer->set_screen_pointer(pointer_hourglass);
    layer->set_screen_pointer(pointer_arrow);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    layer->set_screen_pointer(0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);  // no entry of ours was left behind
}

TEST_F(WindowsTest, StatusLabelSizesItselfAroundItsCentre) {
    FormWindow* window = converter_ready();
    click(window, "Command4");
    const QLabel* status = window->label("Label7");
    EXPECT_EQ(status->text(), QStringLiteral("Data Exchange Complete!"));
    EXPECT_GT(status->width(), 100);
    EXPECT_EQ(status->y(), 230);
    const double centre = status->x() + status->width() / 2.0;
    EXPECT_NEAR(centre, 3366.0 / 15.0, 1.0);  // the centre of its designed place

    // A new choice leaves the status as the run left it.
    dialog->answers = {QStringLiteral("/data/other.KQV")};
    click(window, "Command1");
    EXPECT_EQ(status->text(), QStringLiteral("Data Exchange Complete!"));
    EXPECT_EQ(window->label("Label6")->text(), QStringLiteral("/data/out.KQ4"));
    EXPECT_FALSE(window->button("Command4")->isEnabled());
}

TEST_F(WindowsTest, TabMovesThroughTheButtonsInTheirOrder) {
    FormWindow* window = converter_ready();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    window->button("Command1")->setFocus();
    std::vector<QString> visited;
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.push_back(QApplication::focusWidget()->objectName());
    }
    EXPECT_EQ(visited,
              (std::vector<QString>{"Command2", "Command3", "Command4", "Command7", "Command1"}));
}

TEST_F(WindowsTest, EnterClicksOnlyTheFocusedButton) {
    FormWindow* window = converter_ready();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    layer->set_help_file("/nonexistent/KQV3to4.hlp");
    struct Case {
        std::string_view name;
        std::string_view focused;
        Qt::Key key;
        std::size_t runs;      // conversions after the key
        std::size_t messages;  // message boxes after the key (the help file is missing)
    };
    const Case cases[] = {
        {"Return on the help button opens the help only", "Command7", Qt::Key_Return, 0, 1},
        {"Enter on the conversion button converts", "Command4", Qt::Key_Enter, 1, 1},
        {"Return on the conversion button converts", "Command4", Qt::Key_Return, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->button(c.focused)->setFocus();
        QTest::keyClick(QApplication::focusWidget(), c.key);
        EXPECT_EQ(pointer_during_run.size(), c.runs);
        EXPECT_EQ(messages.size(), c.messages);
    }
}

TEST_F(WindowsTest, FocusIsDrawnFromTheStart) {
    FormWindow* window = converter();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QPushButton* first = window->button("Command1");
    ASSERT_TRUE(first->hasFocus());
    const QImage focused = first->grab().toImage();
    window->button("Command3")->setFocus(Qt::MouseFocusReason);
    const QImage unfocused = first->grab().toImage();
    EXPECT_NE(focused, unfocused);
}

TEST_F(WindowsTest, FailedRunAfterASuccessClearsTheStatusAndSpeaksJapanese) {
    FormWindow* window = converter_ready();
    click(window, "Command4");
    EXPECT_EQ(window->label("Label7")->text(), QStringLiteral("Data Exchange Complete!"));
    run = [](const SetScreenPointer&, const SetStatusText&) {
        throw RunError(Failure{.kind = FailureKind::file_open_to_read,
                               .file = "/data/card.KQV",
                               .system = std::error_code(ENOENT, std::generic_category())},
                       TargetOutcome{.target = "/data/out.KQ4"});
    };
    click(window, "Command4");
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0].title, QStringLiteral("KQV 3 to 4"));
    EXPECT_TRUE(
        messages[0].text.startsWith(QStringLiteral("データファイルの変換ができませんでした。")));
    EXPECT_TRUE(messages[0].text.contains(
        QStringLiteral("「/data/card.KQV」を、読むために開けません。理由: "
                       "ファイルまたはフォルダーがありません。")))
        << messages[0].text.toStdString();
    EXPECT_TRUE(messages[0].text.contains(
        QStringLiteral("変換先のファイル「/data/out.KQ4」は変更していません。")));
    EXPECT_EQ(window->label("Label7")->text(), QString());
    EXPECT_FALSE(layer->program_ended());
    EXPECT_TRUE(window->button("Command4")->isEnabled());
}

TEST_F(WindowsTest, AnInterruptedRunEndsTheProgramWithTheSignal) {
    FormWindow* window = converter_ready();
    std::vector<int> ended_with;
    layer->set_interrupted_end([&](int signal) { ended_with.push_back(signal); });
    run = [](const SetScreenPointer&, const SetStatusText&) {
        throw RunInterrupted(SIGTERM, TargetOutcome{.target = "/data/out.KQ4"});
    };
    click(window, "Command4");
    EXPECT_EQ(ended_with, std::vector<int>{SIGTERM});
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(layer->program_ended());
    EXPECT_FALSE(window->isVisible());
}

TEST_F(WindowsTest, AnAcceptedChoiceMakesItsFolderTheCurrentDirectory) {
    const QString started_in = QDir::currentPath();
    QTemporaryDir chosen_folder;
    FormWindow* window = converter();
    dialog->answers = {std::nullopt};
    click(window, "Command1");
    EXPECT_EQ(QDir::currentPath(), started_in);
    dialog->answers = {chosen_folder.filePath(QStringLiteral("スコア.KQV"))};
    click(window, "Command1");
    EXPECT_EQ(QDir(QDir::currentPath()).canonicalPath(),
              QDir(chosen_folder.path()).canonicalPath());
    QDir::setCurrent(started_in);
}

TEST_F(WindowsTest, ALongJapanesePathShowsItsEndWithinTheLabel) {
    FormWindow* window = converter();
    const QString path =
        QStringLiteral("/home/golf/スコアカード/平成十年度の記録と集計/一九九八年.KQV");
    dialog->answers = {path};
    click(window, "Command1");
    const QLabel* label = window->label("Label4");
    const QString shown = label->text();
    const QFontMetrics metrics(label->font());
    ASSERT_TRUE(shown.startsWith(QStringLiteral("..")));
    EXPECT_TRUE(path.endsWith(shown.mid(2)));
    EXPECT_LE(metrics.horizontalAdvance(shown), label->contentsRect().width());
    // Only as much was dropped as had to be: one more character would not fit.
    const QString one_more = QStringLiteral("..") + path.right(shown.size() - 1);
    EXPECT_GT(metrics.horizontalAdvance(one_more), label->contentsRect().width());
}

class HelpTest : public WindowsTest {
  protected:
    QTemporaryDir folder;

    std::string write_help(const QByteArray& contents) {
        const QString path = folder.filePath(QStringLiteral("KQV3to4.hlp"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        return path.toStdString();
    }
};

TEST_F(HelpTest, HelpButtonAndF1OpenTheTopicOfContext1000) {
    FormWindow* window = converter();
    layer->set_help_file(write_help("@topic 999 Wrong\nno\n@topic 1000 使い方\n手順の説明\n"));
    click(window, "Command7");
    ASSERT_NE(layer->help_viewer(), nullptr);
    EXPECT_TRUE(layer->help_viewer()->isVisible());
    EXPECT_TRUE(layer->help_viewer()->text()->toPlainText().contains(QStringLiteral("手順の説明")));
    EXPECT_FALSE(layer->help_viewer()->text()->toPlainText().contains(QStringLiteral("no")));
    EXPECT_TRUE(messages.empty());

    layer->help_viewer()->close();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    window->button("Command7")->setFocus();
    QTest::keyClick(window->button("Command7"), Qt::Key_F1);
    EXPECT_TRUE(layer->help_viewer()->isVisible());
}

TEST_F(HelpTest, F1ElsewhereOpensTheContentsAndEscapeClosesTheHelp) {
    FormWindow* window = converter();
    layer->set_help_file(write_help("@topic 1 目次\n最初のトピック\n@topic 1000 使い方\n手順\n"));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ASSERT_EQ(QApplication::focusWidget(), window->button("Command1"));
    QTest::keyClick(window->button("Command1"), Qt::Key_F1);
    ASSERT_NE(layer->help_viewer(), nullptr);
    EXPECT_TRUE(layer->help_viewer()->isVisible());
    EXPECT_TRUE(
        layer->help_viewer()->text()->toPlainText().contains(QStringLiteral("最初のトピック")));
    EXPECT_TRUE(messages.empty());

    HelpViewer* viewer = layer->help_viewer();
    viewer->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(viewer));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(viewer->isVisible());
}

TEST_F(HelpTest, TheHelpOpensWithinTheScreensFreeArea) {
    FormWindow* window = converter();
    layer->set_help_file(write_help("@topic 1000 使い方\n手順\n"));
    // As far down and right as the converter may stand: the help would run off the screen.
    const QRect free = window->screen()->availableGeometry();
    window->move(free.bottomRight() - QPoint(window->width(), window->height()));
    click(window, "Command7");
    ASSERT_NE(layer->help_viewer(), nullptr);
    EXPECT_TRUE(free.contains(layer->help_viewer()->frameGeometry()))
        << layer->help_viewer()->frameGeometry().x() << ","
        << layer->help_viewer()->frameGeometry().y();
    EXPECT_GE(layer->help_viewer()->width(), 240);
}

TEST_F(HelpTest, MissingFileOrTopicIsReportedInAMessageBox) {
    FormWindow* window = converter();
    struct Case {
        std::string_view name;
        std::optional<QByteArray> contents;  // no file at all when absent
        QString reported;
    };
    const Case cases[] = {
        {"no file", std::nullopt, QStringLiteral("ヘルプファイルを開けません。")},
        {"no such topic", QByteArray("@topic 1 Other\n"), QStringLiteral("番号 1000")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        layer->set_help_file(c.contents
                                 ? write_help(*c.contents)
                                 : folder.filePath(QStringLiteral("none.hlp")).toStdString());
        click(window, "Command7");
        ASSERT_EQ(messages.size(), 1U);
        EXPECT_TRUE(messages[0].text.contains(c.reported)) << messages[0].text.toStdString();
        EXPECT_EQ(layer->help_viewer(), nullptr);
    }
}

bool any_window_visible() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(),
                       [](const QWidget* window) { return window->isVisible(); });
}

TEST_F(WindowsTest, ProgramEndsByEndButtonOrWhenTheLastWindowIsClosed) {
    struct Case {
        std::string_view name;
        std::function<void(WindowsTest&)> act;
    };
    const Case cases[] = {
        {"welcome close box",
         [](WindowsTest& t) {
             t.workflow->start();
             t.welcome()->close();
             EXPECT_EQ(t.layer->window(Form::convform), nullptr);  // never opened
         }},
        {"END button", [](WindowsTest& t) { click(t.converter(), "Command3"); }},
        {"converter close box", [](WindowsTest& t) { t.converter()->close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        EXPECT_FALSE(layer->program_ended());
        c.act(*this);
        EXPECT_TRUE(layer->program_ended());
        EXPECT_EQ(quits, 1);
        EXPECT_FALSE(any_window_visible());
    }
}

TEST(NameFilters, PairsBecomeQtFiltersThatMatchAsTheOriginalDid) {
    struct Case {
        std::string_view name;
        QString filter;
        std::vector<QString> descriptions;
        std::vector<QString> qt_filters;
    };
    const Case cases[] = {
        {"version-3 filter",
         text(version3_filter),
         {"KQV 3.xx Files (*.KQV)", "ALL Files  (*.*)"},
         {"KQV 3.xx Files (*.KQV) (*.KQV)", "ALL Files  (*.*) (*)"}},
        {"several patterns", "Text|*.txt;*.*", {"Text"}, {"Text (*.txt *)"}},
        {"description without pattern dropped", "A|*.a|B", {"A"}, {"A (*.a)"}},
        {"empty", "", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QString> descriptions;
        std::vector<QString> qt_filters;
        for (const NameFilter& filter : name_filters(c.filter)) {
            descriptions.push_back(filter.description);
            qt_filters.push_back(filter.qt_filter);
        }
        EXPECT_EQ(descriptions, c.descriptions);
        EXPECT_EQ(qt_filters, c.qt_filters);
    }
}

class OpenDialogTest : public ::testing::Test {
  protected:
    QTemporaryDir folder;

    void SetUp() override {
        for (const char* name : {"card.kqv", "B.KQV", "c.Kqv", "other.txt", "README"}) {
            QFile file(folder.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }

    // The names the dialog lists (and lets the user pick), once its folder has been read.
    static QStringList listed(QFileDialog& dialog, int expected_count) {
        auto* view = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
        QStringList names;
        static_cast<void>(QTest::qWaitFor(
            [&] {
                names.clear();
                const QModelIndex root = view->rootIndex();
                for (int row = 0; row < view->model()->rowCount(root); ++row) {
                    const QModelIndex index = view->model()->index(row, 0, root);
                    if (index.flags() & Qt::ItemIsEnabled) {
                        names << index.data().toString();
                    }
                }
                return names.size() == expected_count;
            },
            5000));
        names.sort();
        return names;
    }

    // Runs the modal dialog and, once it is active, types `typed` and presses Return, or
    // cancels it when `typed` is empty.
    static std::optional<QString> answer_dialog(const QString& file_name, const QString& typed,
                                                QString* shown_name = nullptr) {
        QTimer::singleShot(0, [&] {
            QWidget* modal = nullptr;
            static_cast<void>(QTest::qWaitFor(
                [&] { return (modal = QApplication::activeModalWidget()) != nullptr; }, 5000));
            if (modal == nullptr || !QTest::qWaitForWindowActive(modal)) {
                return;
            }
            auto* name = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (shown_name != nullptr) {
                *shown_name = name->text();
            }
            if (typed.isEmpty()) {
                QTest::keyClick(modal, Qt::Key_Escape);
                return;
            }
            name->setText(typed);
            QTest::keyClick(name, Qt::Key_Return);
        });
        QtOpenDialog dialog;
        return dialog.show_open(nullptr, text(version4_filter), file_name);
    }
};

TEST_F(OpenDialogTest, PatternsMatchInAnyCaseAndAllFilesListsNamesWithoutDot) {
    QFileDialog dialog;
    configure_open_dialog(dialog, text(version3_filter), QString());
    dialog.setDirectory(folder.path());
    dialog.show();
    EXPECT_EQ(listed(dialog, 3), (QStringList{"B.KQV", "c.Kqv", "card.kqv"}));

    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    ASSERT_EQ(types->count(), 2);
    EXPECT_EQ(types->itemText(0), QStringLiteral("KQV 3.xx Files (*.KQV)"));
    EXPECT_EQ(types->itemText(1), QStringLiteral("ALL Files  (*.*)"));

    QTest::keyClick(types, Qt::Key_Down);  // the user picks the second type
    EXPECT_EQ(listed(dialog, 5),
              (QStringList{"B.KQV", "README", "c.Kqv", "card.kqv", "other.txt"}));
}

TEST_F(OpenDialogTest, ReturnsTypedPathsThatDoNotExistAndNothingOnCancel) {
    const QString missing_folder = folder.filePath(QStringLiteral("no-such-folder/new.KQ4"));
    EXPECT_EQ(answer_dialog(QString(), missing_folder), missing_folder);

    const QString new_file = folder.filePath(QStringLiteral("新しい.KQ4"));
    EXPECT_EQ(answer_dialog(QString(), new_file), new_file);

    QString shown;
    EXPECT_EQ(answer_dialog(folder.filePath(QStringLiteral("card.KQ4")), QString(), &shown),
              std::nullopt);
    EXPECT_EQ(shown, QStringLiteral("card.KQ4"));  // the preset name, in its own folder
}

}  // namespace
}  // namespace kqv::ui
