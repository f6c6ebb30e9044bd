// The converter window's file dialog `CommonDialog1` on Qt: the filter text
// "description|pattern|..." turned into Qt name filters that match as the original
// platform did (any case; "*.*" also lists names without a dot), and Qt's own open dialog
// set up to accept a name that does not exist yet (or several files that do), with the
// usual places in its side bar.
#pragma once

#include <QFileDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

namespace kqv::ui {

struct NameFilter {
    QString description;  // as the filter text gives it, shown in the dialog's list
    QString qt_filter;    // "description (patterns)", the patterns in Qt's form
};

// The pairs of a filter text; a description without a pattern is dropped.
QList<NameFilter> name_filters(const QString& filter);

// The folders that the desktop mounts removable drives (a USB stick, a memory card) in,
// each drive in a folder of its own: /media and /run/media.
QStringList desktop_media_folders();

// Whether a volume mounted at `root` is a removable drive, in one of `media_folders`.
bool is_removable_mount(const QString& root,
                        const QStringList& media_folders = desktop_media_folders());

// The places the dialog's side bar lists: the computer, the home folder, its Desktop,
// Documents and Downloads folders where they exist, then the removable drives mounted.
// A drive that does not answer at once (a stuck stick) is left out rather than waited for.
QList<QUrl> sidebar_places(const QStringList& media_folders = desktop_media_folders());

// What the open dialog is set up with: its filter ("description|pattern|..."), the name
// it starts at (one that ends with a separator: a folder to open, no name typed in), its
// caption and accepting button's caption (Qt's own where empty), and whether the user may
// choose several files at once (then only files that exist).
struct OpenDialogRequest {
    QString filter;
    QString file_name;
    QString caption{};
    QString accept{};
    bool several = false;
};

// Sets `dialog` up as the open dialog that `request` asks for.
void configure_open_dialog(QFileDialog& dialog, const OpenDialogRequest& request,
                           const QStringList& media_folders = desktop_media_folders());

// A new open dialog set up as above, made without looking at a drive that has stopped
// answering since Qt's dialog last saved the places it showed.
std::unique_ptr<QFileDialog> make_open_dialog(
    QWidget* parent, const OpenDialogRequest& request,
    const QStringList& media_folders = desktop_media_folders());

// Shows the open dialog. A seam, so that window tests can answer it without a user.
class OpenDialog {
  public:
    virtual ~OpenDialog() = default;
    // The chosen or typed paths in the dialog's order (one unless the request lets several
    // be chosen), or nothing when the user cancelled.
    virtual std::optional<QStringList> show_open(QWidget* parent,
                                                 const OpenDialogRequest& request) = 0;
};

class QtOpenDialog final : public OpenDialog {
  public:
    std::optional<QStringList> show_open(QWidget* parent,
                                         const OpenDialogRequest& request) override;
};

}  // namespace kqv::ui
