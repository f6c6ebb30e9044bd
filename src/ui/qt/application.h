// Application-wide settings shared by the program and its window tests: the fonts the
// windows name, mapped to fonts that this system has, and Qt's own dialogs in Japanese.
#pragma once

#include <QApplication>
#include <QStringList>
#include <QTranslator>
#include <string>

namespace kqv::ui {

// Call once, after the QApplication exists and before any window is made. `translator`
// must outlive the application's use of it.
void prepare_application(QApplication& application, QTranslator& translator);

// The file given on the program's command line (`arguments` as the application has them,
// Qt's own options taken out), as an absolute path, for the desktop's "Open with"; empty
// when none is given. A desktop starts the program once for each file.
std::string given_file(const QStringList& arguments);

}  // namespace kqv::ui
