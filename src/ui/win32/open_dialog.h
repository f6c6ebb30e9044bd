// The converter window's file dialog `CommonDialog1` on Win32: the platform's own open
// dialog (GetOpenFileNameW), given the filter text "description|pattern|..." as the
// list of pairs it takes, its own captions, and set up to accept a name that does not
// exist yet.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace kqv::ui::win32 {

// The filter text as the dialog takes it: each description and pattern ended by a NUL,
// the list by a second one. A description without a pattern is dropped.
std::wstring dialog_filter(std::string_view filter);

// What the open dialog is set up with: its filter ("description|pattern|..."), the name
// it starts at (one that ends with a separator: a folder to open, no name typed in), and
// its caption and accepting button's caption (the system's own where empty).
struct OpenDialogRequest {
    std::string filter;
    std::string file_name;
    std::string caption{};
    std::string accept{};
};

// Shows the open dialog. A seam, so that window tests can answer it without a user.
class OpenDialog {
  public:
    virtual ~OpenDialog() = default;
    // The chosen or typed path, or nothing when the user cancelled.
    virtual std::optional<std::string> show_open(HWND owner, const OpenDialogRequest& request) = 0;
};

class SystemOpenDialog final : public OpenDialog {
  public:
    std::optional<std::string> show_open(HWND owner, const OpenDialogRequest& request) override;
};

}  // namespace kqv::ui::win32
