// The platform's open dialog.
#include "open_dialog.h"

#include <cderr.h>
#include <commdlg.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "system/win32_support.h"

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
        list += winapi::to_utf16_replacing(parts[i]);
        list += L'\0';
        list += winapi::to_utf16_replacing(parts[i + 1]);
        list += L'\0';
    }
    list += L'\0';
    return list;
}

std::vector<std::wstring> chosen_paths(std::wstring_view chosen) {
    // Some dialogs cut the list at the room they were given rather than say it was short.
    if (chosen.find(std::wstring_view(L"\0\0", 2)) == std::wstring_view::npos) {
        throw TooManyFilesChosen();
    }
    std::vector<std::wstring_view> parts;
    while (!chosen.empty() && chosen.front() != L'\0') {
        const std::size_t end = std::min(chosen.find(L'\0'), chosen.size());
        parts.push_back(chosen.substr(0, end));
        chosen.remove_prefix(std::min(end + 1, chosen.size()));
    }
    if (parts.size() < 2) {
        return {parts.begin(), parts.end()};
    }
    const std::wstring_view folder = parts.front();
    const bool ends_with_separator = folder.ends_with(L'\\') || folder.ends_with(L'/');
    std::vector<std::wstring> paths;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::wstring_view name = parts[i];
        // A name typed with its own folder is whole already.
        const bool whole = name.starts_with(L"\\") || name.starts_with(L"/") ||
                           (name.size() >= 2 && name[1] == L':');
        std::wstring path = whole ? L"" : std::wstring(folder);
        if (!whole && !ends_with_separator) {
            path += L'\\';  // a root folder ("C:\") ends with its separator already
        }
        path += name;
        paths.push_back(std::move(path));
    }
    return paths;
}

namespace {

// The accepting button's caption, put in place once the dialog has made its controls.
UINT_PTR CALLBACK caption_accept_button(HWND child, UINT message, WPARAM /*wparam*/,
                                        LPARAM lparam) {
    if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lparam)->code == CDN_INITDONE) {
        const OPENFILENAMEW* dialog = reinterpret_cast<const OFNOTIFYW*>(lparam)->lpOFN;
        ::SendMessageW(::GetParent(child), CDM_SETCONTROLTEXT, IDOK, dialog->lCustData);
    }
    return 0;
}

bool is_folder(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

std::vector<std::string> SystemOpenDialog::show_open(HWND owner, const OpenDialogRequest& request) {
    const std::wstring filters = dialog_filter(request.filter);
    const std::wstring caption = winapi::to_utf16_replacing(request.caption);
    const std::wstring accept = winapi::to_utf16_replacing(request.accept);
    std::wstring preset = winapi::to_utf16_replacing(request.file_name);
    // A folder is opened with no name typed in; one that is not there, not at all.
    std::wstring folder;
    if (!preset.empty() && (preset.back() == L'\\' || preset.back() == L'/')) {
        folder = preset;
        preset.clear();
        if (!is_folder(folder))
            folder.clear();
    }
    // The preset name comes first; the NULs after it end the answer, whatever its length.
    std::wstring path(std::max<std::size_t>(room_, 2), L'\0');
    preset.copy(path.data(), std::min(preset.size(), path.size() - 2));

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filters.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = static_cast<DWORD>(path.size());
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.lpstrTitle = caption.empty() ? nullptr : caption.c_str();
    // A typed name need not exist (the target is new), nor its folder: the run reports
    // what is wrong with it. The current directory stays where it was while the user
    // browses (the run keeps its working files there): the workflow moves it to the
    // folder of a file the user accepted, and a cancelled dialog leaves it alone.
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_LONGNAMES | OFN_NOCHANGEDIR;
    if (request.several) {
        dialog.Flags |= OFN_ALLOWMULTISELECT;
    }
    if (!accept.empty()) {
        // The button's caption can only be given through a hook; a hooked dialog stays
        // resizable only when asked to.
        dialog.Flags |= OFN_ENABLEHOOK | OFN_ENABLESIZING;
        dialog.lpfnHook = caption_accept_button;
        dialog.lCustData = reinterpret_cast<LPARAM>(accept.c_str());
    }
    if (!::GetOpenFileNameW(&dialog)) {
        // A cut list would convert some of the files chosen and pass over the rest unseen.
        if (::CommDlgExtendedError() == FNERR_BUFFERTOOSMALL) {
            throw TooManyFilesChosen();
        }
        return {};
    }
    std::vector<std::wstring> paths;
    if (request.several) {
        paths = chosen_paths(path);
    } else if (path.front() != L'\0') {
        paths.emplace_back(path.c_str());
    }
    // A name with no UTF-8 would be another file's name: such a choice is refused whole.
    std::vector<std::string> chosen;
    for (const std::wstring& one : paths) {
        std::optional<std::string> text = winapi::to_utf8_strict(one);
        if (!text) {
            throw UnreadableNameChosen(winapi::to_utf8_replacing(one));
        }
        chosen.push_back(std::move(*text));
    }
    return chosen;
}

}  // namespace kqv::ui::win32
