// The converter window's file dialog `CommonDialog1` on Win32: the platform's own open
// dialog (GetOpenFileNameW), given the filter text "description|pattern|..." as the
// list of pairs it takes, and set up to accept a name that does not exist yet.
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

// Shows the open dialog. A seam, so that window tests can answer it without a user.
class OpenDialog {
  public:
    virtual ~OpenDialog() = default;
    // The chosen or typed path, or nothing when the user cancelled.
    virtual std::optional<std::string> show_open(HWND owner, const std::string& filter,
                                                 const std::string& file_name) = 0;
};

class SystemOpenDialog final : public OpenDialog {
  public:
    std::optional<std::string> show_open(HWND owner, const std::string& filter,
                                         const std::string& file_name) override;
};

}  // namespace kqv::ui::win32
