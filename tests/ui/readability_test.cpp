// What only the Qt windows have of being readable by every user: every stroke of a file
// name (an underscore most easily fades or is cut at the bottom of its line) in Qt's own
// message box; every button's caption within the button as Qt's style wraps it; the
// readable colour's own rule; the windows as screen readers find them. The file labels,
// the help, the designed colours on every theme and each control's accessible name,
// description and role are the windows' conformance suite's (window_conformance_test.cpp),
// the same on both toolkits.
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

Rendered message_box() {
    const std::unique_ptr<QMessageBox> box =
        warning_box(nullptr, QStringLiteral("KQV 3 to 4"), underscored_name);
    box->show();
    QApplication::processEvents();
    auto* text = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    const QImage image = text->grab().toImage();
    return {image, underscore_columns(image, text->font())};
}

// Qt's own message box (the layer's boxes are the driver's in the windows' conformance
// suite, which checks the file label and the help alike on both toolkits).
TEST(ReadabilityTest, EveryStrokeOfAnUnderscoreShowsInTheMessageBox) {
    const Rendered rendered = message_box();
    ASSERT_FALSE(rendered.image.isNull());
    ASSERT_GT(rendered.underscore.width(), 0);
    // As plain to see as the text it belongs to must be.
    EXPECT_GE(ink_contrast(rendered.image, rendered.underscore), readable_contrast);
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

// The window itself is read as one, and holds the design's controls and the converter's
// two beyond it, which screen readers reach (each control's name, description and role is
// the windows' conformance suite's).
TEST(AccessibleTextTest, EachWindowIsReadAsAWindowOfItsDesignsControls) {
    QtLayer layer;
    for (const Form form : {Form::openform, Form::convform}) {
        SCOPED_TRACE(form_name(form));
        layer.load_form(form);
        const FormWindow* window = layer.window(form);
        QAccessibleInterface* window_face =
            QAccessible::queryAccessibleInterface(const_cast<FormWindow*>(window));
        ASSERT_NE(window_face, nullptr);
        EXPECT_EQ(window_face->role(), QAccessible::Window);
        EXPECT_EQ(window->controls().size(),
                  form_design(form).controls.size() + (form == Form::convform ? 2U : 0U));
        for (const ControlDesign* control : window->controls()) {
            SCOPED_TRACE(std::string(control->name));
            QWidget* widget = control->kind == ControlKind::label
                                  ? static_cast<QWidget*>(window->label(control->name))
                                  : window->button(control->name);
            EXPECT_NE(QAccessible::queryAccessibleInterface(widget), nullptr);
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

}  // namespace
}  // namespace kqv::ui
