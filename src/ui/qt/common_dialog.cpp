// The open dialog on Qt.
#include "common_dialog.h"

#include <mntent.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLayout>
#include <QListView>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QStringList>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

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

// A drive that has not answered by then (a stuck stick, a dead network share) is taken
// for one that does not answer at all.
constexpr std::chrono::milliseconds answer_time{300};

// The folders mounted on, from the system's table: reading it asks no file system.
QStringList mount_points() {
    QStringList points;
    FILE* table = ::setmntent("/proc/self/mounts", "r");
    if (table == nullptr) {
        return points;
    }
    mntent entry{};
    char line[4096];
    while (::getmntent_r(table, &entry, line, sizeof line) != nullptr) {
        points << QFile::decodeName(entry.mnt_dir);
    }
    ::endmntent(table);
    return points;
}

// Those of `folders` that answer, within the answer time, that they are folders. Each is
// asked on a thread of its own that is left behind when it does not answer: a call stuck
// in the kernel cannot be ended, and must hold up neither the window nor the program's
// exit. The thread asks through the standard library alone, so that one answering late,
// as the program ends, uses nothing of Qt's.
QStringList answering_folders(const QStringList& folders) {
    std::vector<std::future<bool>> answers;
    for (const QString& folder : folders) {
        auto answer = std::make_shared<std::promise<bool>>();
        answers.push_back(answer->get_future());
        std::thread([path = std::filesystem::path(QFile::encodeName(folder).toStdString()),
                     answer] {
            std::error_code error;
            answer->set_value(std::filesystem::is_directory(path, error));
        }).detach();
    }
    const auto deadline = std::chrono::steady_clock::now() + answer_time;
    QStringList answering;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        if (answers[i].wait_until(deadline) == std::future_status::ready && answers[i].get()) {
            answering << folders[static_cast<qsizetype>(i)];
        }
    }
    return answering;
}

// Qt's dialog looks at once at the side bar and the folder it saved when it last closed,
// and a drive that has stopped answering since would hold the window up. The side bar
// is set anew each time anyway.
void forget_saved_places() {
    QSettings saved(QSettings::UserScope, QStringLiteral("QtProject"));
    saved.beginGroup(QStringLiteral("FileDialog"));
    saved.remove(QStringLiteral("shortcuts"));
    const QString last = saved.value(QStringLiteral("lastVisited")).toUrl().toLocalFile();
    if (!last.isEmpty() && answering_folders({last}).isEmpty()) {
        saved.remove(QStringLiteral("lastVisited"));
    }
}

// Qt's dialog gives its Size, Type and Date Modified columns the widths of English texts
// in its font ("128.88 GB", "mp3Folder", "10/29/81 02:02PM") and its side bar a fixed
// share of its width, so that Japanese types and places, and the longer texts of a larger
// desktop font, were cut short. The side bar and those columns are made as wide as what
// they show, and the dialog wide enough for them all (within the screen); it never
// narrows what the user widened.
void fit_to_contents(QFileDialog& dialog) {
    auto* sidebar = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
    auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter"));
    auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (sidebar == nullptr || splitter == nullptr || tree == nullptr || splitter->count() != 2) {
        return;
    }
    const int scroll_bar =
        sidebar->verticalScrollBar()->isVisible() ? sidebar->verticalScrollBar()->width() : 0;
    const int sidebar_width =
        sidebar->sizeHintForColumn(0) + 2 * sidebar->frameWidth() + scroll_bar;

    QHeaderView* header = tree->header();
    const int last = header->count() - 1;
    int columns_width = 0;
    for (int column = 0; column <= last; ++column) {
        if (header->isSectionHidden(column)) {
            continue;
        }
        const int wanted =
            std::max(header->sectionSizeHint(column),
                     static_cast<const QAbstractItemView*>(tree)->sizeHintForColumn(column));
        if (column != 0 && header->sectionSize(column) < wanted) {
            header->resizeSection(column, wanted);
        }
        columns_width += header->stretchLastSection() && column == last
                             ? wanted  // it stretches over what the view has left
                             : header->sectionSize(column);
    }

    const int more = std::max(0, sidebar_width - sidebar->width()) +
                     std::max(0, columns_width - tree->viewport()->width());
    if (more > 0) {
        const QScreen* screen = dialog.screen();
        const int room =
            screen != nullptr ? screen->availableGeometry().width() : dialog.width() + more;
        dialog.resize(std::min(dialog.width() + more, room), dialog.height());
        if (QLayout* layout = dialog.layout(); layout != nullptr) {
            layout->activate();
        }
    }
    const QList<int> sizes = splitter->sizes();
    if (sizes.size() == 2 && sizes[0] < sidebar_width && sizes[0] + sizes[1] > sidebar_width) {
        splitter->setSizes({sidebar_width, sizes[0] + sizes[1] - sidebar_width});
    }
}

// Fits the dialog to what it shows once it is shown, and again a moment after each change
// of the folder it lists (its rows and their types come in a few at a time).
void keep_fitted_to_contents(QFileDialog& dialog) {
    auto* refit = new QTimer(&dialog);
    refit->setSingleShot(true);
    refit->setInterval(50);
    QObject::connect(refit, &QTimer::timeout, &dialog, [&dialog] { fit_to_contents(dialog); });
    const auto later = [refit] { refit->start(); };
    if (auto* model = dialog.findChild<QFileSystemModel*>(); model != nullptr) {
        QObject::connect(model, &QFileSystemModel::directoryLoaded, refit, later);
        QObject::connect(model, &QAbstractItemModel::rowsInserted, refit, later);
        QObject::connect(model, &QAbstractItemModel::dataChanged, refit, later);
    }
    QMetaObject::invokeMethod(refit, later, Qt::QueuedConnection);
}

}  // namespace

QStringList desktop_media_folders() {
    return {QStringLiteral("/media"), QStringLiteral("/run/media")};
}

bool is_removable_mount(const QString& root, const QStringList& media_folders) {
    const QString path = QDir::cleanPath(root);
    for (const QString& folder : media_folders) {
        const QString parent = QDir::cleanPath(folder) + u'/';
        if (path.startsWith(parent) && path.size() > parent.size()) {
            return true;
        }
    }
    return false;
}

QList<QUrl> sidebar_places(const QStringList& media_folders) {
    QStringList folders{QDir::homePath()};
    for (const QStandardPaths::StandardLocation location :
         {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation,
          QStandardPaths::DownloadLocation}) {
        folders << QStandardPaths::writableLocation(location);
    }
    QStringList drives;
    for (const QString& point : mount_points()) {
        if (is_removable_mount(point, media_folders)) {
            drives << point;
        }
    }
    // Qt's own first place: the computer, its drives and root folder.
    QList<QUrl> places{QUrl(QStringLiteral("file:"))};
    QStringList listed;
    const auto add = [&](const QString& folder) {
        // A desktop without its own folder names the home folder as its Desktop.
        const QString clean = QDir::cleanPath(folder);
        if (!listed.contains(clean)) {
            listed << clean;
            places << QUrl::fromLocalFile(clean);
        }
    };
    for (const QString& folder : folders) {
        if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
            add(folder);
        }
    }
    for (const QString& drive : answering_folders(drives)) {
        add(drive);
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

void configure_open_dialog(QFileDialog& dialog, const OpenDialogRequest& request,
                           const QStringList& media_folders) {
    const QString& filter = request.filter;
    const QString& file_name = request.file_name;
    if (!request.caption.isEmpty())
        dialog.setWindowTitle(request.caption);
    if (!request.accept.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, request.accept);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // The list shows the descriptions only, since Qt's patterns differ from the ones shown.
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The target is typed in and need not exist; sources chosen together must.
    dialog.setFileMode(request.several ? QFileDialog::ExistingFiles : QFileDialog::AnyFile);
    // Qt lists names in any case by default; keep it so even if the default changes.
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    dialog.setSidebarUrls(sidebar_places(media_folders));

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

    if (file_name.endsWith(u'/')) {
        if (QFileInfo(file_name).isDir())
            dialog.setDirectory(file_name);
    } else if (!file_name.isEmpty()) {
        const QFileInfo preset(file_name);
        if (preset.isAbsolute() && preset.absoluteDir().exists()) {
            dialog.setDirectory(preset.absolutePath());
            dialog.selectFile(preset.fileName());
        } else {
            dialog.selectFile(file_name);
        }
    }
}

std::unique_ptr<QFileDialog> make_open_dialog(QWidget* parent, const OpenDialogRequest& request,
                                              const QStringList& media_folders) {
    forget_saved_places();
    auto dialog = std::make_unique<QFileDialog>(parent);
    configure_open_dialog(*dialog, request, media_folders);
    keep_fitted_to_contents(*dialog);
    return dialog;
}

std::optional<QStringList> QtOpenDialog::show_open(QWidget* parent,
                                                   const OpenDialogRequest& request) {
    const std::unique_ptr<QFileDialog> dialog = make_open_dialog(parent, request);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog->selectedFiles();
}

}  // namespace kqv::ui
