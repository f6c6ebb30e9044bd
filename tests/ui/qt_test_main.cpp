// Runs the window tests inside one QApplication, set up as the program sets itself up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTranslator>

#include "application.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QTranslator translator;
    kqv::ui::prepare_application(application, translator);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
