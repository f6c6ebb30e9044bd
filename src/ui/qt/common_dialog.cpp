// The open dialog on Qt.
#include "common_dialog.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QStringList>

namespace kqv::ui {

namespace {

// Qt separates patterns by spaces, and its "*.*" needs a dot in the name, where the
// original "*.*" listed every file.
QString qt_patterns(const QString& patterns) {
    QStringList converted;
    for (const QString& pattern : patterns.split(u';', Qt::SkipEmptyParts)) {
        const QString trimmed = pattern.trimmed();
        if (!trimmed.isEmpty()) {
            converted << (trimmed == QStringLiteral("*.*") ? QStringLiteral("*") : trimmed);
        }
    }
    return converted.join(u' ');
}

}  // namespace

bool is_removable_mount(const QString& root) {
    const QString path = QDir::cleanPath(root);
    for (const QString& parent : {QStringLiteral("/media/"), QStringLiteral("/run/media/")}) {
        if (path.startsWith(parent) && path.size() > parent.size()) {
            return true;
        }
    }
    return false;
}

QList<QUrl> sidebar_places() {
    QStringList folders{QDir::homePath()};
    for (const QStandardPaths::StandardLocation location :
         {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation,
          QStandardPaths::DownloadLocation}) {
        folders << QStandardPaths::writableLocation(location);
    }
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.isReady() && is_removable_mount(volume.rootPath())) {
            folders << volume.rootPath();
        }
    }
    // Qt's own first place: the computer, its drives and root folder.
    QList<QUrl> places{QUrl(QStringLiteral("file:"))};
    QStringList listed;
    for (const QString& folder : folders) {
        // A desktop without its own folder names the home folder as its Desktop.
        const QString clean = QDir::cleanPath(folder);
        if (!folder.isEmpty() && QFileInfo(clean).isDir() && !listed.contains(clean)) {
            listed << clean;
            places << QUrl::fromLocalFile(clean);
        }
    }
    return places;
}

QList<NameFilter> name_filters(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QList<NameFilter> filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString patterns = qt_patterns(parts[i + 1]);
        filters.append({parts[i], parts[i] + QStringLiteral(" (") + patterns + u')'});
    }
    return filters;
}

void configure_open_dialog(QFileDialog& dialog, const QString& filter, const QString& file_name) {
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // The list shows the descriptions only, since Qt's patterns differ from the ones shown.
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);  // the target is typed in and need not exist
    // Qt lists names in any case by default; keep it so even if the default changes.
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    dialog.setSidebarUrls(sidebar_places());

    const QList<NameFilter> filters = name_filters(filter);
    QStringList qt_filters;
    for (const NameFilter& name_filter : filters) {
        qt_filters << name_filter.qt_filter;
    }
    dialog.setNameFilters(qt_filters);
    // Qt simplifies the texts it shows; show each description exactly as given.
    if (auto* type_list = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        type_list != nullptr && type_list->count() == filters.size()) {
        for (int i = 0; i < type_list->count(); ++i) {
            type_list->setItemText(i, filters[i].description);
        }
    }

    if (!file_name.isEmpty()) {
        const QFileInfo preset(file_name);
        if (preset.isAbsolute() && preset.absoluteDir().exists()) {
            dialog.setDirectory(preset.absolutePath());
            dialog.selectFile(preset.fileName());
        } else {
            dialog.selectFile(file_name);
        }
    }
}

std::optional<QString> QtOpenDialog::show_open(QWidget* parent, const QString& filter,
                                               const QString& file_name) {
    QFileDialog dialog(parent);
    configure_open_dialog(dialog, filter, file_name);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst();
}

}  // namespace kqv::ui
