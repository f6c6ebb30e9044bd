// The platform's open dialog.
#include "open_dialog.h"

#include <commdlg.h>

#include <vector>

#include "text.h"

namespace kqv::ui::win32 {

std::wstring dialog_filter(std::string_view filter) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t bar = filter.find('|', start);
        parts.push_back(filter.substr(start, bar == std::string_view::npos ? bar : bar - start));
        if (bar == std::string_view::npos) {
            break;
        }
        start = bar + 1;
    }
    std::wstring list;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        // The system's patterns are the original ones: ";" between them, any case, and
        // "*.*" for every file.
        list += to_wide(parts[i]);
        list += L'\0';
        list += to_wide(parts[i + 1]);
        list += L'\0';
    }
    list += L'\0';
    return list;
}

std::optional<std::string> SystemOpenDialog::show_open(HWND owner, const std::string& filter,
                                                       const std::string& file_name) {
    const std::wstring filters = dialog_filter(filter);
    // Room for the longest path the system takes; the preset name comes first.
    std::wstring path(32768, L'\0');
    const std::wstring preset = to_wide(file_name);
    preset.copy(path.data(), std::min(preset.size(), path.size() - 1));

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filters.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = static_cast<DWORD>(path.size());
    // A typed name need not exist (the target is new), nor its folder: the run reports
    // what is wrong with it. The current directory stays where it was while the user
    // browses (the run keeps its working files there): the workflow moves it to the
    // folder of a file the user accepted, and a cancelled dialog leaves it alone.
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_LONGNAMES | OFN_NOCHANGEDIR;
    if (!::GetOpenFileNameW(&dialog)) {
        return std::nullopt;
    }
    return to_utf8(path.c_str());
}

}  // namespace kqv::ui::win32
