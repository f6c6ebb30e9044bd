// The Qt windows and the desktop around them: a file dropped on the converter window or
// given on the command line, the counts line after a real run, real runs of sources chosen
// together, and the file dialog's side bar, also with a drive that does not answer. On
// Qt's offscreen platform, with the real conversion run.
#include <gtest/gtest.h>

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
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

// Answers the open dialog with the next of its answers (the files chosen); nothing
// (cancel) when none is left.
class AnsweringDialog final : public OpenDialog {
  public:
    std::vector<std::optional<QStringList>> answers;

    std::optional<QStringList> show_open(QWidget* /*parent*/,
                                         const OpenDialogRequest& /*request*/) override {
        if (answers.empty()) {
            return std::nullopt;
        }
        std::optional<QStringList> answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
};

// The program's windows over the real run, in a scratch folder holding a copy of the
// sample as SCORE.KQV.
class DesktopTest : public ::testing::Test {
  protected:
    test::ScratchDir scratch;
    fs::path source = scratch.path() / "SCORE.KQV";
    AnsweringDialog* dialog = nullptr;
    std::unique_ptr<QtLayer> layer;
    std::unique_ptr<Workflow> workflow;
    std::vector<QString> messages;
    std::vector<QString> details;  // each message's, in turn

    void SetUp() override {
        fs::copy_file(KQV_SAMPLE, source);
        auto answering = std::make_unique<AnsweringDialog>();
        dialog = answering.get();
        layer = std::make_unique<QtLayer>(std::move(answering));
        layer->set_quit([] {});
        // Messages are recorded; a question before replacing a target is answered Yes.
        layer->set_message_box([this](QMessageBox& box) -> QAbstractButton* {
            if (QAbstractButton* yes = box.button(QMessageBox::Yes))
                return yes;
            messages.push_back(box.text());
            details.push_back(box.detailedText());
            return box.defaultButton();
        });
        workflow = std::make_unique<Workflow>(
            *layer,
            [](const std::string& from, const std::string& to, const SetScreenPointer& pointer,
               const SetStatusText& status,
               const RunRules& rules) { return run_conversion(from, to, pointer, status, rules); });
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
    static void click(FormWindow* window, std::string_view button) {
        QTest::mouseClick(window->button(button), Qt::LeftButton);
    }
    QLabel* counts_line() const {
        return layer->window(Form::convform)->label(counts_line_design().name);
    }
};

const SetScreenPointer no_pointer = [](int) {};
const SetStatusText no_status = [](const std::string&) {};

std::unique_ptr<QMimeData> dragged_urls(const QList<QUrl>& urls) {
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    return data;
}

// Drags `data` over `window` and drops it there, as the desktop's drag and drop does:
// whether the window took the drag, then whether it took the drop.
std::pair<bool, bool> drag_and_drop(QWidget* window, const QMimeData& data) {
    if (!window->acceptDrops()) {
        return {false, false};
    }
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    return {enter.isAccepted(), drop.isAccepted()};
}

TEST_F(DesktopTest, OneLocalFileDroppedOnTheConverterWindowBecomesTheSource) {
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
        {"one local file", [&] { return dragged_urls({file}); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [drag_taken, drop_taken] = drag_and_drop(window, *c.data());
        EXPECT_EQ(drag_taken, c.taken);
        EXPECT_EQ(drop_taken, c.taken);
    }
    EXPECT_EQ(workflow->source_path(), source.string());
    EXPECT_EQ(window->label("Label4")->text(), qt(shorten_for_label(source.string())));
    EXPECT_EQ(QDir(QDir::currentPath()).canonicalPath(),
              QDir(qt(scratch.path().string())).canonicalPath());
    EXPECT_TRUE(window->button("Command2")->isEnabled());
    EXPECT_EQ(window->focusWidget(), window->button("Command2"));

    // The welcome window takes no drop.
    layer->load_form(Form::openform);
    EXPECT_FALSE(layer->window(Form::openform)->acceptDrops());
}

// What the dialog would have let through, a drop lets through, and the run refuses it
// with the same words.
TEST_F(DesktopTest, ADroppedFolderOrVersion4FileIsRefusedAsTheDialogsChoiceIs) {
    const fs::path folder = scratch.path() / "スコア.KQV";
    fs::create_directory(folder);
    FormWindow* window = converter();
    const fs::path target = scratch.path() / "OUT.KQ4";
    const fs::path version4 = scratch.path() / "NEW.KQ4";
    ASSERT_NO_THROW(run_conversion(source.string(), version4.string(), no_pointer, no_status));
    for (const fs::path& dropped : {folder, version4}) {
        SCOPED_TRACE(dropped.string());
        const auto data = dragged_urls({QUrl::fromLocalFile(qt(dropped.string()))});
        EXPECT_EQ(drag_and_drop(window, *data), std::make_pair(true, true));
        dialog->answers = {QStringList{qt(target.string())}};
        click(window, "Command2");
        click(window, "Command4");
        std::optional<std::string> dialog_choice_refused;
        try {
            run_conversion(dropped.string(), target.string(), no_pointer, no_status);
        } catch (const Error& refused) {
            dialog_choice_refused = failure_message(refused.failure());
        }
        ASSERT_TRUE(dialog_choice_refused.has_value());
        ASSERT_EQ(messages.size(), 1U);
        EXPECT_EQ(messages[0], qt(*dialog_choice_refused));
        EXPECT_TRUE(messages[0].contains(qt(dropped.string()))) << messages[0].toStdString();
        messages.clear();
    }
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(DesktopTest, AFileGivenToTheProgramIsTheSourceOnceTheConverterOpens) {
    workflow->give_source(source.string());
    workflow->start();
    EXPECT_EQ(workflow->source_path(), "");  // the welcome window first
    FormWindow* window = converter();
    EXPECT_EQ(window->label("Label4")->text(), qt(shorten_for_label(source.string())));
    EXPECT_EQ(window->focusWidget(), window->button("Command2"));
    EXPECT_EQ(QDir(QDir::currentPath()).canonicalPath(),
              QDir(qt(scratch.path().string())).canonicalPath());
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

TEST_F(DesktopTest, ARealRunShowsItsCountsUnderTheStatusAndAFailureClearsThem) {
    FormWindow* window = converter();
    const auto data = dragged_urls({QUrl::fromLocalFile(qt(source.string()))});
    drag_and_drop(window, *data);
    dialog->answers = {std::nullopt};  // SCORE.KQ4 as suggested
    click(window, "Command2");
    click(window, "Command4");
    ASSERT_TRUE(messages.empty()) << messages[0].toStdString();

    // The counts are the run's own: what it read and what it wrote.
    const fs::path target = scratch.path() / "SCORE.KQ4";
    const RunSummary checked = check_conversion(source.string());
    EXPECT_EQ(checked.cards_read * 450, static_cast<std::int64_t>(fs::file_size(source)));
    EXPECT_EQ(checked.records_written * 573, static_cast<std::int64_t>(fs::file_size(target)));
    EXPECT_EQ(checked.cards_read - checked.continuations_merged, checked.records_written);
    ASSERT_GT(checked.continuations_merged, 0);  // the sample has merges to show
    const CountsWords counts = counts_words(checked, Language::japanese);
    QLabel* line = counts_line();
    EXPECT_EQ(line->text(), qt(counts.line));
    EXPECT_EQ(line->toolTip(), qt(counts.sentence));
    EXPECT_EQ(line->accessibleDescription(), qt(counts.sentence));

    // In the free area: under the status, over the buttons, within the window.
    EXPECT_TRUE(line->isVisibleTo(window));
    EXPECT_GE(line->y(), window->label("Label7")->geometry().bottom());
    EXPECT_LE(line->geometry().bottom(), window->button("Command3")->y());
    EXPECT_TRUE(window->rect().contains(line->geometry()));
    EXPECT_EQ(window->label("Label7")->text(), QString::fromUtf8(completion_text));

    // A failure takes the counts away, and the status says it failed.
    fs::remove(source);
    click(window, "Command4");
    EXPECT_EQ(messages.size(), 1U);
    EXPECT_EQ(line->text(), QString());
    EXPECT_EQ(line->toolTip(), QString());
    EXPECT_EQ(window->label("Label7")->text(), qt(failed_status(Language::japanese)));
}

// Two sources chosen together and converted for real beside the window: each target
// beside its source, the report telling both, and the last new file's folder offered.
TEST_F(DesktopTest, SourcesChosenTogetherAreEachConvertedBesideThemselvesAndReported) {
    const fs::path second = scratch.path() / "OTHER.KQV";
    fs::copy_file(KQV_SAMPLE, second);
    std::vector<std::string> opened;
    layer->set_folder_opener([&](const std::string& path) { opened.push_back(path); });
    FormWindow* window = converter();
    dialog->answers = {QStringList{qt(source.string()), qt(second.string())}};
    click(window, "Command1");
    EXPECT_FALSE(window->button("Command2")->isEnabled());  // no target to choose
    click(window, "Command4");

    const RunSummary checked = check_conversion(source.string());
    const fs::path targets[] = {scratch.path() / "SCORE.KQ4", scratch.path() / "OTHER.KQ4"};
    for (const fs::path& target : targets) {
        SCOPED_TRACE(target.string());
        ASSERT_TRUE(fs::exists(target));
        EXPECT_EQ(checked.records_written * 573, static_cast<std::int64_t>(fs::file_size(target)));
    }
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0], qt(each_total_line(2, 2, Language::japanese)));
    EXPECT_EQ(
        details[0],
        qt(each_converted_line(source.string(), targets[0].string(), checked, Language::japanese) +
           "\n" +
           each_converted_line(second.string(), targets[1].string(), checked, Language::japanese)));
    EXPECT_TRUE(window->button("Command4")->isEnabled());

    QPushButton* open_folder = window->button(open_folder_design().name);
    ASSERT_TRUE(open_folder->isVisible());
    click(window, open_folder_design().name);
    EXPECT_EQ(opened, std::vector<std::string>{targets[1].string()});
}

TEST_F(DesktopTest, TheCountsOfTheLargestSourceFitTheLine) {
    converter();
    const CountsWords counts = counts_words(
        RunSummary{.cards_read = 32767, .continuations_merged = 10922, .records_written = 21845},
        Language::japanese);
    layer->set_counts_line(counts.line, counts.sentence);
    const QLabel* line = counts_line();
    EXPECT_LE(QFontMetrics(line->font()).horizontalAdvance(line->text()),
              line->contentsRect().width());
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
