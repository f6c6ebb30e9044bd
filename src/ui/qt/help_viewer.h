// The help viewer: a window of its own that shows one topic of the help file, its text
// wrapped to the window's width; Escape closes it.
#pragma once

#include <QTextBrowser>
#include <QWidget>

#include "help_file.h"

namespace kqv::ui {

class HelpViewer final : public QWidget {
  public:
    HelpViewer();

    void show_topic(const QString& title, const HelpTopic& topic);
    const QTextBrowser* text() const { return text_; }

  private:
    QTextBrowser* text_;
};

}  // namespace kqv::ui
