// kqv3to4: the windowed converter. Shows the welcome window, then the converter window,
// with the file given on the command line (if any) as its source.
#include <QApplication>
#include <QIcon>
#include <QTranslator>

#include "application.h"
#include "qt_layer.h"
#include "workflow.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QTranslator translator;
    kqv::ui::prepare_application(application, translator);
    QIcon icon;
    icon.addFile(QStringLiteral(":/kqv3to4/kqv3to4-32.png"), QSize(32, 32));
    icon.addFile(QStringLiteral(":/kqv3to4/kqv3to4-16.png"), QSize(16, 16));
    QApplication::setWindowIcon(icon);

    kqv::ui::QtLayer layer;
    kqv::ui::Workflow workflow(layer);
    layer.deliver_events_to(workflow);
    if (const std::string given = kqv::ui::given_file(QApplication::arguments()); !given.empty()) {
        workflow.give_source(given);
    }
    workflow.start();
    return QApplication::exec();
}
