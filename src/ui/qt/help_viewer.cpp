// The help viewer window.
#include "help_viewer.h"

#include <QVBoxLayout>

namespace kqv::ui {

HelpViewer::HelpViewer() : text_(new QTextBrowser(this)) {
    setObjectName(QStringLiteral("helpViewer"));
    text_->setObjectName(QStringLiteral("helpText"));
    text_->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(text_);
    resize(560, 520);
}

void HelpViewer::show_topic(const HelpTopic& topic) {
    const QString title = QString::fromStdString(topic.title);
    setWindowTitle(QStringLiteral("KQV3to4 ヘルプ - ") + title);
    text_->setMarkdown(QStringLiteral("# ") + title + QStringLiteral("\n\n") +
                       QString::fromStdString(topic.body));
}

}  // namespace kqv::ui
