// The help viewer window.
#include "help_viewer.h"

#include <QKeySequence>
#include <QShortcut>
#include <QVBoxLayout>

#include "form_design.h"
#include "form_window.h"

namespace kqv::ui {

HelpViewer::HelpViewer() : text_(new QTextBrowser(this)) {
    setObjectName(QStringLiteral("helpViewer"));
    text_->setObjectName(QStringLiteral("helpText"));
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
    auto* close_key = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close_key, &QShortcut::activated, this, &QWidget::close);
}

void HelpViewer::show_topic(const QString& title, const HelpTopic& topic) {
    setWindowTitle(title);
    text_->setMarkdown(QStringLiteral("# ") + QString::fromStdString(topic.title) +
                       QStringLiteral("\n\n") + QString::fromStdString(topic.body));
}

}  // namespace kqv::ui
