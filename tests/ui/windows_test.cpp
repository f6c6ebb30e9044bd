// The real Qt windows on Qt's offscreen platform, what only Qt has: the fonts it finds,
// its override cursor, the shared open dialog. What every layer must do is the
// conformance suite's (window_conformance_test.cpp).
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFontInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <optional>
#include <string>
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
        return dialog.show_open(nullptr, {text(version4_filter), file_name});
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
