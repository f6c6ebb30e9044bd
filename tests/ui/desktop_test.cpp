// What only Qt has of the desktop around its windows: the drag that tells whether a drop
// will be taken, the command line's file as a path, the counts' sentence given to screen
// readers, and the file dialog's side bar, also with a drive that does not answer. On
// Qt's offscreen platform. What both toolkits share (a dropped or given file, real runs
// and their counts) is the windows' conformance suite's (window_conformance_test.cpp).
#include <gtest/gtest.h>

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QMimeData>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "application.h"
#include "common_dialog.h"
#include "conversion/run_conversion.h"
#include "messages/messages.h"
#include "qt_layer.h"
#include "support/mounts.h"
#include "support/scratch_dir.h"
#include "workflow.h"

inline void PrintTo(const QString& string, std::ostream* out) {
    *out << '"' << string.toStdString() << '"';
}

namespace kqv::ui {
namespace {

namespace fs = std::filesystem;

QString qt(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// The converter window over a workflow that takes what is dropped on it (the run itself
// is the windows' conformance suite's), in a scratch folder holding SCORE.KQV.
class DesktopTest : public ::testing::Test {
  protected:
    test::ScratchDir scratch;
    fs::path source = scratch.path() / "SCORE.KQV";
    std::unique_ptr<QtLayer> layer;
    std::unique_ptr<Workflow> workflow;

    void SetUp() override {
        fs::copy_file(KQV_SAMPLE, source);
        layer = std::make_unique<QtLayer>();
        layer->set_quit([] {});
        workflow = std::make_unique<Workflow>(
            *layer, [](const std::string&, const std::string&, const SetScreenPointer&,
                       const SetStatusText&, const RunRules&) { return RunSummary{}; });
        layer->deliver_events_to(*workflow);
    }

    void TearDown() override {
        workflow.reset();
        layer.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    FormWindow* converter() {
        workflow->start();
        QTest::mouseClick(layer->window(Form::openform)->button("Command1"), Qt::LeftButton);
        return layer->window(Form::convform);
    }
};

std::unique_ptr<QMimeData> dragged_urls(const QList<QUrl>& urls) {
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    return data;
}

// Drags `data` over `window` and drops it there, as the desktop's drag and drop does:
// whether the window took the drag, then whether it took the drop.
std::pair<bool, bool> drag_and_drop(QWidget* window, const QMimeData& data) {
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    return {enter.isAccepted(), drop.isAccepted()};
}

// The drag itself says whether the drop will be taken: one local file's or folder's
// address, never several, a web address or text (what the drop then does is the suite's
// to check).
TEST_F(DesktopTest, TheDragIsTakenForOneLocalFileAndRefusedForAnythingElse) {
    const fs::path folder = scratch.path() / "スコア.KQV";
    fs::create_directory(folder);
    FormWindow* window = converter();
    const QUrl file = QUrl::fromLocalFile(qt(source.string()));
    struct Case {
        std::string_view name;
        std::function<std::unique_ptr<QMimeData>()> data;
        bool taken;
    };
    const Case cases[] = {
        {"two files",
         [&] {
             return dragged_urls({file, file});
         },
         false},
        {"a web address",
         [] { return dragged_urls({QUrl(QStringLiteral("https://example.org/a.KQV"))}); }, false},
        {"text",
         [] {
             auto data = std::make_unique<QMimeData>();
             data->setText(QStringLiteral("/data/a.KQV"));
             return data;
         },
         false},
        {"a folder", [&] { return dragged_urls({QUrl::fromLocalFile(qt(folder.string()))}); },
         true},  // refused by the run, with the dialog's words
        {"one local file", [&] { return dragged_urls({file}); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [drag_taken, drop_taken] = drag_and_drop(window, *c.data());
        EXPECT_EQ(drag_taken, c.taken);
        EXPECT_EQ(drop_taken, c.taken);
    }
    EXPECT_EQ(workflow->source_path(), source.string());
}

TEST(GivenFile, TheFirstArgumentAsAnAbsolutePath) {
    const QString here = QDir::currentPath();
    struct Case {
        std::string_view name;
        QStringList arguments;
        std::string given;
    };
    const Case cases[] = {
        {"none", {QStringLiteral("kqv3to4")}, ""},
        {"absolute",
         {QStringLiteral("kqv3to4"), QStringLiteral("/home/golf/スコア/1998.KQV")},
         "/home/golf/スコア/1998.KQV"},
        {"relative to where the program started",
         {QStringLiteral("kqv3to4"), QStringLiteral("スコア/1998.KQV")},
         (here + QStringLiteral("/スコア/1998.KQV")).toStdString()},
        {"empty", {QStringLiteral("kqv3to4"), QString()}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(given_file(c.arguments), c.given);
    }
}

TEST(RemovableMount, DrivesTheDesktopMountsUnderMedia) {
    struct Case {
        std::string_view name;
        QString root;
        bool removable;
    };
    const Case cases[] = {
        {"a stick mounted for a user", QStringLiteral("/media/golf/USB STICK"), true},
        {"a stick mounted for all", QStringLiteral("/media/sdb1"), true},
        {"under /run/media", QStringLiteral("/run/media/golf/カード"), true},
        {"the folder that holds them", QStringLiteral("/media"), false},
        {"the folder that holds them, with a slash", QStringLiteral("/media/"), false},
        {"the root", QStringLiteral("/"), false},
        {"home", QStringLiteral("/home"), false},
        {"a name that only starts alike", QStringLiteral("/mediafiles/x"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_removable_mount(c.root), c.removable);
    }
}

// The side bar of the real dialog, for a home folder that has a Desktop and Documents
// but no Downloads.
TEST(OpenDialogSidebar, ListsTheComputerHomeAndItsFoldersThatExist) {
    const test::ScratchDir home;
    fs::create_directory(home.path() / "Desktop");
    fs::create_directory(home.path() / "Documents");
    const QByteArray saved_home = qgetenv("HOME");
    const QByteArray saved_config = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(qt(home.path().string())));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(qt((home.path() / ".config").string())));

    QFileDialog dialog;
    configure_open_dialog(dialog, {qt(std::string(version3_filter)), QString()});
    const QList<QUrl> listed = dialog.sidebarUrls();

    qputenv("HOME", saved_home);
    qputenv("XDG_CONFIG_HOME", saved_config);
    const QString root = QDir(qt(home.path().string())).canonicalPath();
    const QList<QUrl> expected{QUrl(QStringLiteral("file:")), QUrl::fromLocalFile(root),
                               QUrl::fromLocalFile(root + QStringLiteral("/Desktop")),
                               QUrl::fromLocalFile(root + QStringLiteral("/Documents"))};
    ASSERT_GE(listed.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(QDir(listed[i].toLocalFile()).canonicalPath(),
                  QDir(expected[i].toLocalFile()).canonicalPath())
            << listed[i].toString().toStdString();
    }
    // Whatever follows is a removable drive of this machine.
    for (qsizetype i = expected.size(); i < listed.size(); ++i) {
        EXPECT_TRUE(is_removable_mount(listed[i].toLocalFile()))
            << listed[i].toString().toStdString();
    }
}

// Two drives in media folders of the test's own, one of them stuck (its FUSE server
// stopped): the dialog opens at once, with the drive that answers in its side bar and
// without the stuck one, also when Qt's dialog saved that drive as a place it showed.
TEST(OpenDialogSidebar, OpensAtOnceWithoutADriveThatDoesNotAnswer) {
    const test::ScratchDir scratch;
    // As the mount table names them, links resolved.
    const fs::path media = fs::canonical(scratch.path()) / "media";
    std::string why_not;
    const auto answering =
        test::Mounted::tmpfs((media / "golf" / "USB STICK").string(), 1 << 20, why_not);
    if (!answering) {
        GTEST_SKIP() << why_not;
    }
    const auto stuck =
        test::Mounted::held_fat("stuck.img", 16, (media / "golf" / "SD").string(), why_not);
    if (!stuck) {
        GTEST_SKIP() << why_not;
    }
    const QUrl answering_url = QUrl::fromLocalFile(qt(answering->path()));
    const QUrl stuck_url = QUrl::fromLocalFile(qt(stuck->path()));
    // Qt's settings, where its dialog saves the places it showed, in the scratch folder.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, qt(scratch.path().string()));
    stuck->stop_answering(std::chrono::seconds(20));

    struct Case {
        std::string_view name;
        bool saved_by_qt;
    };
    const Case cases[] = {
        {"saved by Qt's dialog as its side bar and folder", true},
        {"mounted since", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            QSettings saved(QSettings::UserScope, QStringLiteral("QtProject"));
            saved.clear();
            if (c.saved_by_qt) {
                saved.setValue(QStringLiteral("FileDialog/shortcuts"),
                               QStringList{stuck_url.toString()});
                saved.setValue(QStringLiteral("FileDialog/lastVisited"), stuck_url.toString());
            }
        }
        QElapsedTimer opening;
        opening.start();
        const auto dialog = make_open_dialog(nullptr, {qt(std::string(version3_filter)), QString()},
                                             {qt(media.string())});
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        EXPECT_LT(opening.elapsed(), 5000);  // well before the stuck drive goes on again
        const QList<QUrl> listed = dialog->sidebarUrls();
        EXPECT_TRUE(listed.contains(answering_url));
        EXPECT_FALSE(listed.contains(stuck_url));
    }
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

}  // namespace
}  // namespace kqv::ui
