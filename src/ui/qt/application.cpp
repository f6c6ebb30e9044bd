// Fonts and translations for the windows.
#include "application.h"

#include <QFileInfo>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>

namespace kqv::ui {

namespace {

// Qt 6 asks for the words of its file dialog's Type column ("Folder", "Drive", "Shortcut",
// "Unknown") under QAbstractFileIconProvider, while its Japanese translation still has them
// under QFileDialog, where Qt 5 asked: they are looked up there when the translation has
// none of its own.
class FileTypeWords final : public QTranslator {
  public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* source, const char* disambiguation,
                      int n) const override {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0) {
            return {};
        }
        const QString own = QTranslator::translate(context, source, disambiguation, n);
        return own.isNull() ? QTranslator::translate("QFileDialog", source, nullptr, n) : own;
    }
};

}  // namespace

void prepare_application(QApplication& application, QTranslator& translator) {
    // The windows were designed with the Japanese system's fonts; IPA P Gothic is the
    // nearest proportional Japanese font, Liberation Serif has Times New Roman's metrics.
    QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
    QFont::insertSubstitution(QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic"));
    QFont::insertSubstitution(QStringLiteral("Times New Roman"),
                              QStringLiteral("Liberation Serif"));

    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    QLocale::setDefault(japanese);
    const QString translations = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (translator.load(japanese, QStringLiteral("qtbase"), QStringLiteral("_"), translations)) {
        QApplication::installTranslator(&translator);
    }
    auto* file_types = new FileTypeWords(&application);
    if (file_types->load(japanese, QStringLiteral("qtbase"), QStringLiteral("_"), translations)) {
        QApplication::installTranslator(file_types);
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
