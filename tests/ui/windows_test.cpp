// The real Qt windows on Qt's offscreen platform, what only Qt has: the fonts it finds,
// its override cursor, the work beside the windows in Qt's event loops, the desktop's way
// to open a folder, the shared open dialog. What every layer must do is the conformance
// suite's (window_conformance_test.cpp).
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QFontInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "qt_layer.h"
#include "workflow.h"

// Lets GoogleTest print Qt's strings in its failure messages.
inline void PrintTo(const QString& string, std::ostream* out) {
    *out << '"' << string.toStdString() << '"';
}

namespace kqv::ui {
namespace {

QString text(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The converter window over the Qt layer, as the workflow opens it.
class WindowsTest : public ::testing::Test {
  protected:
    QtLayer layer;
    Workflow workflow{layer, [](const std::string&, const std::string&, const SetScreenPointer&,
                                const SetStatusText&, const RunRules&) { return RunSummary{}; }};

    FormWindow* converter() {
        layer.set_quit([] {});
        layer.deliver_events_to(workflow);
        workflow.start();
        workflow.click(Form::openform, "Command1");
        return layer.window(Form::convform);
    }

    void TearDown() override {
        layer.unload_form(Form::convform);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// The design's fonts as Qt finds them on this system (the setup's fonts), and its colours.
TEST_F(WindowsTest, LabelsTakeTheirDesignedFontsAndColours) {
    FormWindow* window = converter();
    ASSERT_NE(window, nullptr);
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

TEST_F(WindowsTest, ConverterWindowIsCentredOnTheScreen) {
    const FormWindow* window = converter();
    ASSERT_NE(window, nullptr);
    // 462 x 318 centred on the offscreen platform's 800 x 800 screen
    EXPECT_EQ(window->pos(), QPoint(169, 241));
    EXPECT_EQ(window->size(), QSize(462, 318));
}

TEST(QtPointer, PointerCodesKeepOneOverrideCursor) {
    QtLayer layer;
    layer.set_screen_pointer(pointer_hourglass);
    layer.set_screen_pointer(pointer_hourglass);
    layer.set_screen_pointer(pointer_arrow);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    layer.set_screen_pointer(pointer_default);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);  // no entry of ours was left behind
}

// Waits on the work's thread, up to five seconds, until `done` holds.
bool wait_for(const std::atomic<bool>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done.load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done.load();
}

bool on_windows_thread() {
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

TEST(QtRunAside, TasksRunInOrderOnTheWindowsThreadWhileTheWindowsGoOn) {
    QtLayer layer;
    // An event of the windows' own, which only an event loop turning delivers.
    std::atomic<bool> windows_turned = false;
    QTimer::singleShot(0, [&] { windows_turned = true; });
    std::vector<int> ran;
    bool all_on_windows_thread = true;
    bool work_on_windows_thread = true;
    bool windows_went_on = false;
    layer.run_aside([&](const WindowingLayer::PostToWindows& post) {
        work_on_windows_thread = on_windows_thread();
        windows_went_on = wait_for(windows_turned);
        for (int task = 0; task < 200; ++task) {
            post([&, task] {
                all_on_windows_thread = all_on_windows_thread && on_windows_thread();
                ran.push_back(task);
            });
        }
    });
    EXPECT_FALSE(work_on_windows_thread);
    EXPECT_TRUE(windows_went_on);
    EXPECT_TRUE(all_on_windows_thread);
    ASSERT_EQ(ran.size(), 200U);  // every one before the return
    EXPECT_TRUE(std::ranges::is_sorted(ran));
}

TEST(QtRunAside, WhatTheWorkThrowsIsThrownOnTheWindowsThreadOnceItsTasksRan) {
    QtLayer layer;
    bool task_ran = false;
    try {
        layer.run_aside([&](const WindowingLayer::PostToWindows& post) {
            post([&] { task_ran = true; });
            throw std::runtime_error("the run failed");
        });
        ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& thrown) {
        EXPECT_STREQ(thrown.what(), "the run failed");
    }
    EXPECT_TRUE(task_ran);
}

// As END's question is, a modal box opened from an event while the work goes on: the
// work's tasks run under it, and the run ends once the box is answered.
TEST(QtRunAside, AModalBoxOpenAsTheWorkEndsRunsItsTasksAndIsClosedFirst) {
    QtLayer layer;
    QMessageBox box(QMessageBox::Question, QStringLiteral("KQV 3 to 4"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No);
    std::atomic<bool> box_opening = false;
    bool box_answered = false;
    QTimer::singleShot(0, [&] {
        box_opening = true;
        box.exec();
        box_answered = true;
    });
    std::vector<bool> box_shown_at_task;
    bool box_opened = false;
    layer.run_aside([&](const WindowingLayer::PostToWindows& post) {
        box_opened = wait_for(box_opening);
        for (int task = 0; task < 3; ++task) {
            post([&] { box_shown_at_task.push_back(box.isVisible()); });
        }
        // The user answers a moment after the work has ended.
        post([&] { QTimer::singleShot(20, &box, [&] { box.done(QMessageBox::No); }); });
    });
    ASSERT_TRUE(box_opened);
    EXPECT_EQ(box_shown_at_task, (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(box_answered);
    EXPECT_FALSE(box.isVisible());
}

// The program asked to end while a run goes on (its event loops then stop at once): the
// run still ends before run_aside returns, every task of it run.
TEST(QtRunAside, AnEndOfTheApplicationMeanwhileStillWaitsForTheWork) {
    QtLayer layer;
    std::atomic<bool> quit_asked = false;
    QTimer::singleShot(0, [&] {
        QCoreApplication::exit(0);
        quit_asked = true;
    });
    std::atomic<bool> work_ended = false;
    int tasks_run = 0;
    layer.run_aside([&](const WindowingLayer::PostToWindows& post) {
        EXPECT_TRUE(wait_for(quit_asked));
        for (int task = 0; task < 50; ++task) {
            post([&] { ++tasks_run; });
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        work_ended = true;
    });
    EXPECT_TRUE(work_ended);
    EXPECT_EQ(tasks_run, 50);
    // The application's loop is run once, to leave the test program's event loops as they were.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

// What QDesktopServices asks the desktop to open, caught in place of the file manager: a
// text browser's setSource is a slot that takes an address, and doSetSource its work.
class OpenedAddresses final : public QTextBrowser {
  public:
    std::vector<QUrl> urls;

  protected:
    void doSetSource(const QUrl& url, QTextDocument::ResourceType /*type*/) override {
        urls.push_back(url);
    }
};

TEST(QtFolderOffer, TheButtonShowsWhileOfferedAndOpensTheFolderOfTheNewFile) {
    OpenedAddresses opened;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "setSource");
    QtLayer layer;
    layer.load_form(Form::convform);
    layer.show_form(Form::convform);
    QPushButton* open_folder = layer.window(Form::convform)->button(open_folder_design().name);
    ASSERT_NE(open_folder, nullptr);
    EXPECT_FALSE(open_folder->isVisible());

    layer.offer_folder_of("/home/golf/スコア/1998.KQ4");
    EXPECT_TRUE(open_folder->isVisible());
    QTest::mouseClick(open_folder, Qt::LeftButton);
    // The folder, not the file: the file would open in the program it belongs to.
    EXPECT_EQ(opened.urls,
              std::vector<QUrl>{QUrl::fromLocalFile(QStringLiteral("/home/golf/スコア"))});

    layer.offer_folder_of("");
    EXPECT_FALSE(open_folder->isVisible());
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    layer.unload_form(Form::convform);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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

    // Runs the modal dialog that `request` asks for and, once it is active, types `typed`
    // and presses Return, or cancels it when `typed` is empty.
    static std::optional<QStringList> answer_dialog(const OpenDialogRequest& request,
                                                    const QString& typed,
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
        return dialog.show_open(nullptr, request);
    }
    static std::optional<QStringList> answer_dialog(const QString& file_name, const QString& typed,
                                                    QString* shown_name = nullptr) {
        return answer_dialog({text(version4_filter), file_name}, typed, shown_name);
    }
};

TEST_F(OpenDialogTest, PatternsMatchInAnyCaseAndAllFilesListsNamesWithoutDot) {
    QFileDialog dialog;
    configure_open_dialog(dialog, {text(version3_filter), QString()});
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
    EXPECT_EQ(answer_dialog(QString(), missing_folder), QStringList{missing_folder});

    const QString new_file = folder.filePath(QStringLiteral("新しい.KQ4"));
    EXPECT_EQ(answer_dialog(QString(), new_file), QStringList{new_file});

    QString shown;
    EXPECT_EQ(answer_dialog(folder.filePath(QStringLiteral("card.KQ4")), QString(), &shown),
              std::nullopt);
    EXPECT_EQ(shown, QStringLiteral("card.KQ4"));  // the preset name, in its own folder
}

// Sources chosen together: every name the user gives, as paths in the folder the dialog
// shows (in the dialog's own order), or one alone.
TEST_F(OpenDialogTest, SeveralFilesChosenTogetherAreAllReturned) {
    const OpenDialogRequest several{
        .filter = text(version3_filter), .file_name = folder.path() + u'/', .several = true};
    std::optional<QStringList> chosen =
        answer_dialog(several, QStringLiteral("\"card.kqv\" \"B.KQV\" \"c.Kqv\""));
    ASSERT_TRUE(chosen.has_value());
    chosen->sort();
    EXPECT_EQ(*chosen, (QStringList{folder.filePath(QStringLiteral("B.KQV")),
                                    folder.filePath(QStringLiteral("c.Kqv")),
                                    folder.filePath(QStringLiteral("card.kqv"))}));
    EXPECT_EQ(answer_dialog(several, folder.filePath(QStringLiteral("B.KQV"))),
              QStringList{folder.filePath(QStringLiteral("B.KQV"))});
}

}  // namespace
}  // namespace kqv::ui
