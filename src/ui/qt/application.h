// Application-wide settings shared by the program and its window tests: the fonts the
// windows name, mapped to fonts that this system has, and Qt's own dialogs in Japanese.
#pragma once

#include <QApplication>
#include <QTranslator>

namespace kqv::ui {

// Call once, after the QApplication exists and before any window is made. `translator`
// must outlive the application's use of it.
void prepare_application(QApplication& application, QTranslator& translator);

}  // namespace kqv::ui
