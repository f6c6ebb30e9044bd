// What the Qt windows show must be readable by every user: every stroke of a file name
// (an underscore most easily fades or is cut at the bottom of its line) in the message
// box, the help and the file labels, at the fonts the program uses; every button's caption
// within the button; the designed colours readable on the background of light, dark and
// high-contrast themes; and the names, descriptions and roles that screen readers give.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qt_layer.h"
#include "workflow.h"

inline void PrintTo(const QString& string, std::ostream* out) {
    *out << '"' << string.toStdString() << '"';
}

namespace kqv::ui {
namespace {

const QString underscored_name = QStringLiteral("tmp_tmp.tmp");

Rgb rgb(QRgb pixel) {
    return {static_cast<std::uint8_t>(qRed(pixel)), static_cast<std::uint8_t>(qGreen(pixel)),
            static_cast<std::uint8_t>(qBlue(pixel))};
}

Rgb rgb(const QColor& colour) {
    return rgb(colour.rgb());
}

// The colour most pixels of the image have: what the text is drawn on.
Rgb background_of(const QImage& image) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    return rgb(std::ranges::max_element(counts, {}, [](const auto& count) {
                   return count.second;
               })->first);
}

// The strongest contrast of any pixel within `area` with the background: how well the ink
// there can be seen (1 when there is none).
double ink_contrast(const QImage& image, QRect area) {
    const Rgb background = background_of(image);
    area = area.intersected(image.rect());
    double strongest = 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            strongest = std::max(strongest, contrast_ratio(rgb(image.pixel(x, y)), background));
        }
    }
    return strongest;
}

// The columns that only the underscore of a one-line "tmp_tmp.tmp" covers, drawn in
// `font` from the leftmost ink of the image, every row of the image.
QRect underscore_columns(const QImage& image, const QFont& font) {
    const Rgb background = background_of(image);
    int ink_left = image.width();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < ink_left; ++x) {
            if (contrast_ratio(rgb(image.pixel(x, y)), background) > 1.5) {
                ink_left = x;
            }
        }
    }
    const QFontMetrics metrics(font);
    const int origin = ink_left - metrics.leftBearing(QLatin1Char('t'));
    const int start = origin + metrics.horizontalAdvance(QStringLiteral("tmp"));
    const int end = origin + metrics.horizontalAdvance(QStringLiteral("tmp_"));
    // A pixel in from each end, clear of the neighbours' antialiased edges.
    return QRect(QPoint(start + 1, 0), QPoint(end - 2, image.height() - 1));
}

struct Rendered {
    QImage image;
    QRect underscore;  // where, in the image, only the underscore's ink may be
};

struct UnderscoreCase {
    const char* name;
    std::function<Rendered()> render;
};

Rendered message_box() {
    const std::unique_ptr<QMessageBox> box =
        warning_box(nullptr, QStringLiteral("KQV 3 to 4"), underscored_name);
    box->show();
    QApplication::processEvents();
    auto* text = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    const QImage image = text->grab().toImage();
    return {image, underscore_columns(image, text->font())};
}

Rendered help_text() {
    HelpViewer viewer;
    viewer.show_topic(
        QStringLiteral("KQV3to4 ヘルプ - 作業ファイル"),
        HelpTopic{.title = "作業ファイル",
                  .body = "変換の途中の名前は " + underscored_name.toStdString() + " です。"});
    viewer.show();
    QApplication::processEvents();
    const QTextBrowser* browser = viewer.text();
    QTextCursor at = browser->document()->find(QStringLiteral("_"));
    at.setPosition(at.selectionStart());
    const QRect start = browser->cursorRect(at);
    at.movePosition(QTextCursor::NextCharacter);
    const QRect end = browser->cursorRect(at);
    const QImage image = browser->viewport()->grab().toImage();
    // The underscore's line, and what lies below it down to the next line.
    const QRect line(QPoint(start.left() + 1, start.top()),
                     QPoint(end.left() - 2, start.bottom() + start.height() / 2));
    return {image, line};
}

Rendered file_label() {
    QtLayer layer;
    layer.load_form(Form::convform);
    layer.set_label_text(Form::convform, "Label4", underscored_name.toStdString());
    QLabel* label = layer.window(Form::convform)->label("Label4");
    const QImage image = label->grab().toImage();
    return {image, underscore_columns(image, label->font())};
}

TEST(ReadabilityTest, EveryStrokeOfAnUnderscoreShows) {
    const UnderscoreCase cases[] = {
        {"the failure's message box", message_box},
        {"the help", help_text},
        {"a file label", file_label},
    };
    for (const UnderscoreCase& underscore : cases) {
        SCOPED_TRACE(underscore.name);
        const Rendered rendered = underscore.render();
        ASSERT_FALSE(rendered.image.isNull());
        ASSERT_GT(rendered.underscore.width(), 0);
        // As plain to see as the text it belongs to must be.
        EXPECT_GE(ink_contrast(rendered.image, rendered.underscore), readable_contrast);
    }
}

// Themes as the desktop gives them: the window's background and its text colour.
struct Theme {
    const char* name;
    QColor window;
    QColor text;
};

const Theme themes[] = {
    {"light", QColor(239, 239, 239), QColor(0, 0, 0)},
    {"white", QColor(255, 255, 255), QColor(0, 0, 0)},
    {"dark (Adwaita)", QColor(53, 53, 53), QColor(238, 238, 236)},
    {"black (high contrast)", QColor(0, 0, 0), QColor(255, 255, 255)},
    {"mid grey", QColor(128, 128, 128), QColor(0, 0, 0)},
};

QPalette palette_of(const Theme& theme) {
    QPalette palette(theme.text, theme.window);
    palette.setColor(QPalette::WindowText, theme.text);
    palette.setColor(QPalette::Window, theme.window);
    return palette;
}

// Which of red, green and blue is strongest: what makes red red and blue blue.
int dominant_channel(Rgb colour) {
    const int channels[] = {colour.red, colour.green, colour.blue};
    return static_cast<int>(std::ranges::max_element(channels) - std::begin(channels));
}

class ThemeTest : public ::testing::Test {
  protected:
    void TearDown() override { QApplication::setPalette(original_); }

    QPalette original_ = QApplication::palette();
};

TEST_F(ThemeTest, DesignedColoursKeepTheirHueAndAreReadableOnEveryTheme) {
    QtLayer layer;
    layer.load_form(Form::convform);
    FormWindow* window = layer.window(Form::convform);
    window->show();
    layer.set_label_text(Form::convform, "Label11", std::string(step1_text));
    layer.set_label_text(Form::convform, "Label7", "Data Exchange Complete!");
    for (const Theme& theme : themes) {
        SCOPED_TRACE(theme.name);
        // The theme changes while the window is open, as a desktop's does.
        QApplication::setPalette(palette_of(theme));
        QApplication::processEvents();
        for (const char* name : {"Label11", "Label7"}) {
            SCOPED_TRACE(name);
            QLabel* label = window->label(name);
            const Rgb designed = *window->control_design(name)->text_colour;
            const Rgb drawn = rgb(label->palette().color(QPalette::WindowText));
            EXPECT_GE(contrast_ratio(drawn, rgb(theme.window)), readable_contrast);
            EXPECT_EQ(dominant_channel(drawn), dominant_channel(designed));
            // What is on the screen: the strongest text pixel reaches the contrast too.
            EXPECT_GE(ink_contrast(label->grab().toImage(), label->rect()), readable_contrast);
        }
    }
}

TEST(ColourTest, ReadableColourChangesOnlyWhatItMust) {
    struct Case {
        const char* name;
        Rgb designed;
        Rgb background;
        bool kept;
    };
    const Case cases[] = {
        {"blue on white is readable as designed", {0, 0, 255}, {255, 255, 255}, true},
        {"blue on a dark grey is lightened", {0, 0, 255}, {53, 53, 53}, false},
        {"red on light grey is darkened", {255, 0, 0}, {239, 239, 239}, false},
        {"red on black is readable as designed", {255, 0, 0}, {0, 0, 0}, true},
        {"red on mid grey", {255, 0, 0}, {128, 128, 128}, false},
    };
    for (const Case& colour : cases) {
        SCOPED_TRACE(colour.name);
        const Rgb readable = readable_colour(colour.designed, colour.background);
        EXPECT_GE(contrast_ratio(readable, colour.background), readable_contrast);
        EXPECT_EQ(readable == colour.designed, colour.kept);
        if (!colour.kept) {
            // Just enough: one step nearer the designed colour would not be readable.
            EXPECT_LT(contrast_ratio(readable, colour.background), readable_contrast + 0.5);
        }
    }
}

// Every control's name and description, read as a screen reader reads them: the
// design's, and those the converter window has beyond it.
TEST(AccessibleTextTest, EveryControlHasItsJapaneseNameAndDescription) {
    QtLayer layer;
    for (const Form form : {Form::openform, Form::convform}) {
        layer.load_form(form);
        const FormWindow* window = layer.window(form);
        QAccessibleInterface* window_face =
            QAccessible::queryAccessibleInterface(const_cast<FormWindow*>(window));
        ASSERT_NE(window_face, nullptr);
        EXPECT_EQ(window_face->role(), QAccessible::Window);
        EXPECT_EQ(window->controls().size(),
                  form_design(form).controls.size() + (form == Form::convform ? 2U : 0U));
        for (const ControlDesign* control : window->controls()) {
            SCOPED_TRACE(std::string(form_name(form)) + "." + std::string(control->name));
            QWidget* widget = control->kind == ControlKind::label
                                  ? static_cast<QWidget*>(window->label(control->name))
                                  : window->button(control->name);
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
            ASSERT_NE(face, nullptr);
            const QString name = face->text(QAccessible::Name);
            const QString description = face->text(QAccessible::Description);
            EXPECT_FALSE(name.isEmpty());
            // Japanese: at least one character beyond Latin, and a sentence of it.
            EXPECT_TRUE(std::ranges::any_of(description, [](QChar c) {
                return c.unicode() > 0x3000;
            })) << description.toStdString();
            EXPECT_TRUE(description.endsWith(QStringLiteral("。")));
            // A button's name is not its caption's spacing, but what it does.
            EXPECT_EQ(name, name.simplified());
        }
    }
}

// A button's caption is drawn wrapped at its spaces within the button's frame: every line
// of it, and every stroke, stays inside, at the windows' own font.
TEST(ButtonCaptionTest, EveryButtonsCaptionShowsWholeWithinIt) {
    QtLayer layer;
    for (const Form form : {Form::openform, Form::convform}) {
        layer.load_form(form);
        const FormWindow* window = layer.window(form);
        for (const ControlDesign* control : window->controls()) {
            if (control->kind != ControlKind::button) {
                continue;
            }
            SCOPED_TRACE(std::string(form_name(form)) + "." + std::string(control->name));
            QPushButton* button = window->button(control->name);
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            const QRect room =
                button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            const QRect drawn =
                QFontMetrics(button->font())
                    .boundingRect(room, Qt::AlignCenter | Qt::TextWordWrap, button->text());
            EXPECT_TRUE(room.contains(drawn)) << "drawn " << drawn.width() << "x" << drawn.height()
                                              << " in " << room.width() << "x" << room.height();
        }
    }
}

TEST(AccessibleTextTest, FileLabelsAndStatusReadWhatTheyShowWhole) {
    QtLayer layer;
    layer.load_form(Form::convform);
    const std::string path = "/home/golf/スコア/平成十年度の記録_最終版.KQV";
    layer.set_label_text(Form::convform, "Label4", shorten_for_label(path));
    layer.set_label_full_text(Form::convform, "Label4", path);
    layer.set_label_text(Form::convform, "Label7", "Data Exchange Complete!");
    const FormWindow* window = layer.window(Form::convform);
    struct Case {
        const char* label;
        QString name;
        QAccessible::Role role;
    };
    const Case cases[] = {
        {"Label4", QString::fromStdString("変換元のファイル：" + path), QAccessible::StaticText},
        {"Label6", QStringLiteral("変換先のファイル"), QAccessible::StaticText},
        {"Label7", QStringLiteral("変換の結果：Data Exchange Complete!"), QAccessible::StatusBar},
    };
    for (const Case& label : cases) {
        SCOPED_TRACE(label.label);
        QAccessibleInterface* face =
            QAccessible::queryAccessibleInterface(window->label(label.label));
        EXPECT_EQ(face->text(QAccessible::Name), label.name);
        EXPECT_EQ(face->role(), label.role);
    }
    // A new text in the label is what is read from then on.
    layer.set_label_text(Form::convform, "Label4", "a.KQV");
    EXPECT_EQ(
        QAccessible::queryAccessibleInterface(window->label("Label4"))->text(QAccessible::Name),
        QStringLiteral("変換元のファイル：a.KQV"));
}

}  // namespace
}  // namespace kqv::ui
