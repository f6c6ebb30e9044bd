// The open dialog as a Japanese user meets it, on a real X server (Xvfb) in the desktop's
// default font, once in the light theme and once in the dark one (ctest runs this program
// in each): Qt's words in Japanese, the folder type among them, and no text of the side
// bar, the column headers or the listed folder's rows cut short, however long the Japanese
// place names and types are.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPalette>
#include <QTest>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common_dialog.h"
#include "support/scratch_dir.h"
#include "workflow.h"

namespace kqv::ui {
namespace {

namespace fs = std::filesystem;

QString qt(const fs::path& path) {
    return QString::fromStdString(path.string());
}

bool japanese(const QString& text) {
    return std::ranges::any_of(text, [](QChar character) { return character.unicode() >= 0x3000; });
}

// A text the dialog shows, the width it needs to be shown whole and the width it has.
struct Shown {
    QString text;
    int wanted = 0;
    int room = 0;
};

// Each item of `view` in `column` as its delegate draws it: the room is the item's cell,
// cut at the right edge of the view's visible area.
std::vector<Shown> items(const QAbstractItemView& view, const QModelIndex& parent, int column) {
    std::vector<Shown> shown;
    const QAbstractItemModel& model = *view.model();
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, column, parent);
        if (index.data().toString().isEmpty()) {
            continue;  // a folder's size
        }
        const QRect cell = view.visualRect(index);
        shown.push_back({index.data().toString(), view.sizeHintForIndex(index).width(),
                         std::min(cell.right(), view.viewport()->width() - 1) - cell.left() + 1});
    }
    return shown;
}

// The folder that the dialog lists: a subfolder and a version-3 file.
class OpenDialogInJapanese : public ::testing::Test {
  protected:
    test::ScratchDir scratch;
    fs::path home = scratch.path() / "taro";
    fs::path scores = home / "スコア";
    QByteArray saved_home = qgetenv("HOME");
    QByteArray saved_config = qgetenv("XDG_CONFIG_HOME");

    void SetUp() override {
        // A Japanese desktop's home: its folders under their Japanese names.
        for (const char* folder : {"デスクトップ", "ドキュメント", "ダウンロード"}) {
            fs::create_directories(home / folder);
        }
        fs::create_directories(home / ".config");
        std::ofstream(home / ".config" / "user-dirs.dirs")
            << "XDG_DESKTOP_DIR=\"$HOME/デスクトップ\"\n"
               "XDG_DOCUMENTS_DIR=\"$HOME/ドキュメント\"\n"
               "XDG_DOWNLOAD_DIR=\"$HOME/ダウンロード\"\n";
        fs::create_directories(scores / "2024年");
        fs::copy_file(KQV_SAMPLE, scores / "ゴルフ1998.KQV");
        qputenv("HOME", QFile::encodeName(qt(home)));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(qt(home / ".config")));
    }

    void TearDown() override {
        qputenv("HOME", saved_home);
        qputenv("XDG_CONFIG_HOME", saved_config);
    }
};

TEST_F(OpenDialogInJapanese, ShowsQtsWordsInJapaneseAndNoTextCutShort) {
    if (qgetenv("QT_QPA_PLATFORMTHEME") == "gtk3" &&
        QApplication::palette().color(QPalette::Window).lightness() > 128) {
        GTEST_SKIP() << "no dark theme: Qt's GTK 3 theme (qt6-gtk-platformtheme) is missing";
    }
    const auto dialog = make_open_dialog(
        nullptr, {QString::fromUtf8(version3_filter), qt(scores) + QStringLiteral("/")});
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    const auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    const auto* sidebar = dialog->findChild<QListView*>(QStringLiteral("sidebar"));
    const auto* model = dialog->findChild<QFileSystemModel*>();
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(sidebar, nullptr);
    ASSERT_NE(model, nullptr);
    // The folder listed with its types, and the dialog settled to it.
    const QModelIndex folder = tree->rootIndex();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return model->rowCount(folder) == 2 &&
               !model->index(0, 2, folder).data().toString().isEmpty() &&
               !model->index(1, 2, folder).data().toString().isEmpty();
    }));
    QTest::qWait(300);

    const auto texts = [&](QStringList words) {
        std::vector<Shown> shown;
        for (const QString& word : words) {
            shown.push_back({word, 0, 0});
        }
        return shown;
    };
    const auto label = [&](const char* name) {
        const auto* found = dialog->findChild<QLabel*>(QString::fromLatin1(name));
        return found == nullptr ? QString() : found->text();
    };
    enum class Words { japanese, some_japanese, any };
    struct Case {
        std::string_view what;
        std::function<std::vector<Shown>()> shown;
        Words words;
    };
    const Case cases[] = {
        {"buttons",
         [&] {
             QStringList words;
             for (const QAbstractButton* button :
                  dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->buttons()) {
                 words << button->text();
             }
             return texts(words);
         },
         Words::japanese},
        {"labels",
         [&] {
             return texts({label("lookInLabel"), label("fileNameLabel"), label("fileTypeLabel")});
         },
         Words::japanese},
        {"side bar", [&] { return items(*sidebar, sidebar->rootIndex(), 0); },
         Words::some_japanese},
        {"column headers",
         [&] {
             std::vector<Shown> shown;
             const QHeaderView& header = *tree->header();
             for (int column = 0; column < header.count(); ++column) {
                 shown.push_back(
                     {model->headerData(column, Qt::Horizontal).toString(),
                      header.sectionSizeHint(column),
                      std::min(header.sectionViewportPosition(column) + header.sectionSize(column),
                               header.viewport()->width()) -
                          header.sectionViewportPosition(column)});
             }
             return shown;
         },
         Words::japanese},
        {"names", [&] { return items(*tree, folder, 0); }, Words::japanese},
        {"sizes", [&] { return items(*tree, folder, 1); }, Words::any},
        {"types", [&] { return items(*tree, folder, 2); }, Words::japanese},
        {"dates modified", [&] { return items(*tree, folder, 3); }, Words::any},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Shown> shown = c.shown();
        ASSERT_FALSE(shown.empty());
        bool some_japanese = false;
        for (const Shown& text : shown) {
            SCOPED_TRACE(text.text.toStdString());
            EXPECT_FALSE(text.text.isEmpty());
            if (c.words == Words::japanese) {
                EXPECT_TRUE(japanese(text.text));
            }
            some_japanese = some_japanese || japanese(text.text);
            EXPECT_LE(text.wanted, text.room);
        }
        if (c.words == Words::some_japanese) {
            EXPECT_TRUE(some_japanese);
        }
    }
    // The side bar names the desktop's folders as the desktop does.
    const std::vector<Shown> places = items(*sidebar, sidebar->rootIndex(), 0);
    for (const char* place : {"デスクトップ", "ドキュメント", "ダウンロード", "コンピュータ"}) {
        EXPECT_TRUE(std::ranges::any_of(places, [&](const Shown& shown) {
            return shown.text == QString::fromUtf8(place);
        })) << place;
    }
}

}  // namespace
}  // namespace kqv::ui
