// The converter window's file dialog `CommonDialog1` on Win32: the platform's own open
// dialog (GetOpenFileNameW), given the filter text "description|pattern|..." as the
// list of pairs it takes, its own captions, and set up to accept a name that does not
// exist yet, or several files chosen at once.
#pragma once

#include "system/win32_support.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kqv::ui::win32 {

// The filter text as the dialog takes it: each description and pattern ended by a NUL,
// the list by a second one. A description without a pattern is dropped.
std::wstring dialog_filter(std::string_view filter);

// More files chosen at once than the dialog's answer has room for: none is taken.
// A file chosen whose name has no UTF-8: it would name another file. `shown_name` has
// U+FFFD for each part that is no character.
class UnreadableNameChosen : public std::runtime_error {
  public:
    explicit UnreadableNameChosen(std::string shown)
        : std::runtime_error("a file name with no UTF-8 chosen"), shown_name(std::move(shown)) {}
    std::string shown_name;
};

class TooManyFilesChosen : public std::runtime_error {
  public:
    TooManyFilesChosen() : std::runtime_error("too many files chosen at once") {}
};

// The full paths that the dialog's answer `chosen` names, in its order: with several
// allowed, the explorer-style dialog gives the folder then each name, all ended by a NUL
// and the list by a second one, but a single choice as its full path alone. Throws
// TooManyFilesChosen for an answer that fills `chosen` with no second NUL: one cut off.
std::vector<std::wstring> chosen_paths(std::wstring_view chosen);

// What the open dialog is set up with: its filter ("description|pattern|..."), the name
// it starts at (one that ends with a separator: a folder to open, no name typed in), its
// caption and accepting button's caption (the system's own where empty), and whether
// several files may be chosen at once.
struct OpenDialogRequest {
    std::string filter;
    std::string file_name;
    std::string caption{};
    std::string accept{};
    bool several = false;
};

// Shows the open dialog. A seam, so that window tests can answer it without a user.
class OpenDialog {
  public:
    virtual ~OpenDialog() = default;
    // The chosen or typed paths, full, in the dialog's order (one unless the request lets
    // several be chosen); none when the user cancelled. Throws TooManyFilesChosen or
    // UnreadableNameChosen.
    virtual std::vector<std::string> show_open(HWND owner, const OpenDialogRequest& request) = 0;
};

class SystemOpenDialog final : public OpenDialog {
  public:
    // The dialog's answer has room for `room` characters: a path, or several names.
    explicit SystemOpenDialog(std::size_t room = default_room) : room_(room) {}
    std::vector<std::string> show_open(HWND owner, const OpenDialogRequest& request) override;

    // Some thousands of names of a usual length, chosen at once.
    static constexpr std::size_t default_room = 1 << 18;

  private:
    std::size_t room_;
};

}  // namespace kqv::ui::win32
