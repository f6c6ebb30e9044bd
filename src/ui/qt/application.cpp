// Fonts and translations for the windows.
#include "application.h"

#include <QFileInfo>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>

namespace kqv::ui {

void prepare_application(QApplication& application, QTranslator& translator) {
    // The windows were designed with the Japanese system's fonts; IPA P Gothic is the
    // nearest proportional Japanese font, Liberation Serif has Times New Roman's metrics.
    QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
    QFont::insertSubstitution(QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic"));
    QFont::insertSubstitution(QStringLiteral("Times New Roman"),
                              QStringLiteral("Liberation Serif"));

    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    QLocale::setDefault(japanese);
    if (translator.load(japanese, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&translator);
    }

    // The program ends by its own rule: when no window of its own is left after an event.
    application.setQuitOnLastWindowClosed(false);
    application.setApplicationName(QStringLiteral("kqv3to4"));
    application.setDesktopFileName(QStringLiteral("kqv3to4"));
}

std::string given_file(const QStringList& arguments) {
    if (arguments.size() < 2 || arguments[1].isEmpty()) {
        return {};
    }
    // The dialog's choices are absolute paths, and the working folder is taken from it.
    return QFileInfo(arguments[1]).absoluteFilePath().toStdString();
}

}  // namespace kqv::ui
