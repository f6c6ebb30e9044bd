// Runs the window tests inside one QApplication, set up as the program sets itself up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTranslator>

#include "application.h"

int main(int argc, char* argv[]) {
    // What the windows keep from one start to the next goes to a folder of the tests' own.
    const QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    QApplication application(argc, argv);
    QTranslator translator;
    kqv::ui::prepare_application(application, translator);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
