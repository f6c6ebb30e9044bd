// The windowing layer on Win32.
#include "win32_layer.h"

#include <objbase.h>
#include <shellapi.h>

#include <system_error>

#include "text.h"

namespace kqv::ui::win32 {

namespace {

void show_warning(HWND owner, const std::string& title, const std::string& text) {
    ::MessageBoxW(owner, to_wide(text).c_str(), to_wide(title).c_str(), MB_OK | MB_ICONWARNING);
}

}  // namespace

std::string given_file(const std::wstring& command_line) {
    int count = 0;
    LPWSTR* arguments = ::CommandLineToArgvW(command_line.c_str(), &count);
    if (arguments == nullptr) {
        return {};
    }
    std::wstring given = count >= 2 ? arguments[1] : L"";
    ::LocalFree(arguments);
    if (given.empty()) {
        return {};
    }
    // The dialog's choices are full paths, and the working folder is taken from it.
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()),
                                                full.data(), nullptr);
        if (length == 0) {
            return to_utf8(given);
        }
        if (length < full.size()) {
            full.resize(length);
            return to_utf8(full);
        }
        full.resize(length);
    }
}

Win32Layer::Win32Layer(HINSTANCE instance, std::unique_ptr<OpenDialog> open_dialog)
    : WindowingLayerBase([] { ::PostQuitMessage(0); },
                         [](int signal) { end_process_as_interrupted(signal); }),
      instance_(instance),
      open_dialog_(std::move(open_dialog)),
      message_box_(show_warning),
      session_end_(instance),
      // The controls hand screen readers their accessible objects through COM.
      com_started_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}

Win32Layer::~Win32Layer() {
    windows_.clear();
    unloaded_.clear();
    help_viewer_.reset();
    if (com_started_) {
        ::CoUninitialize();
    }
}

int Win32Layer::run_message_loop() {
    MSG message{};
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!take_key(message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        release_unloaded();
    }
    return static_cast<int>(message.wParam);
}

bool Win32Layer::take_key(MSG& message) {
    if (message.message < WM_KEYFIRST || message.message > WM_KEYLAST) {
        return false;
    }
    if (help_viewer_ && help_viewer_->take_key(message)) {
        return true;
    }
    for (auto& [form, window] : windows_) {
        if (window->take_key(message)) {
            return true;
        }
    }
    return false;
}

FormWindow* Win32Layer::window(Form form) const {
    const auto found = windows_.find(form);
    return found == windows_.end() ? nullptr : found->second.get();
}

void Win32Layer::load_form(Form form) {
    if (window(form) != nullptr) {
        return;
    }
    windows_[form] = std::make_unique<FormWindow>(
        instance_, form_design(form), form_callbacks(form), [this] { return pointer_; });
}

void Win32Layer::show_form(Form form) {
    FormWindow* shown = window(form);
    if (shown == nullptr) {
        return;
    }
    ::ShowWindow(shown->handle(), SW_SHOW);
    ::SetForegroundWindow(shown->handle());
    HWND focused = ::GetFocus();
    if (focused == nullptr || !::IsChild(shown->handle(), focused)) {
        shown->focus_first_button();
    }
}

void Win32Layer::unload_form(Form form) {
    const auto found = windows_.find(form);
    if (found == windows_.end()) {
        return;
    }
    // The window's own click may be what unloads it: its window goes now, its object
    // once that click is over.
    found->second->destroy();
    unloaded_.push_back(std::move(found->second));
    windows_.erase(found);
}

void Win32Layer::release_unloaded() {
    unloaded_.clear();
}

void Win32Layer::close_all_windows() {
    for (auto& [form, window] : windows_) {
        window->destroy();
    }
    if (help_viewer_) {
        ::ShowWindow(help_viewer_->handle(), SW_HIDE);
    }
}

TwipSize Win32Layer::screen_size() const {
    const unsigned dpi = ::GetDpiForSystem();
    return {to_twips(::GetSystemMetrics(SM_CXSCREEN), dpi),
            to_twips(::GetSystemMetrics(SM_CYSCREEN), dpi)};
}

TwipSize Win32Layer::outer_size(Form form) const {
    const FormWindow* measured = window(form);
    if (measured == nullptr) {
        return {};
    }
    RECT frame{};
    ::GetWindowRect(measured->handle(), &frame);
    return {to_twips(frame.right - frame.left, measured->dpi()),
            to_twips(frame.bottom - frame.top, measured->dpi())};
}

void Win32Layer::move_form(Form form, double left, double top) {
    if (const FormWindow* moved = window(form)) {
        ::SetWindowPos(moved->handle(), nullptr, to_pixels(left, moved->dpi()),
                       to_pixels(top, moved->dpi()), 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void Win32Layer::set_label_text(Form form, std::string_view label, const std::string& text) {
    if (FormWindow* target = window(form)) {
        target->set_label_text(label, text);
    }
}

void Win32Layer::set_button_enabled(Form form, std::string_view button, bool enabled) {
    if (const FormWindow* target = window(form)) {
        if (HWND found = target->control(button)) {
            ::EnableWindow(found, enabled ? TRUE : FALSE);
        }
    }
}

void Win32Layer::set_focus(Form form, std::string_view button) {
    if (const FormWindow* target = window(form)) {
        if (HWND found = target->control(button)) {
            ::SetFocus(found);
        }
    }
}

void Win32Layer::set_counts_line(const std::string& text, const std::string& description) {
    if (FormWindow* target = window(Form::convform)) {
        const std::string_view name = counts_line_design().name;
        target->set_label_text(name, text);
        target->set_label_tooltip(name, description);
    }
}

void Win32Layer::set_label_full_text(Form form, std::string_view label,
                                     const std::string& full_text) {
    if (FormWindow* target = window(form)) {
        target->set_label_full_text(label, full_text);
    }
}

bool Win32Layer::label_text_fits(Form form, std::string_view label, const std::string& text) const {
    const FormWindow* target = window(form);
    return target == nullptr || target->label_text_fits(label, text);
}

bool Win32Layer::show_open_dialog() {
    const FormWindow* owner = window(Form::convform);
    const std::optional<std::string> chosen = open_dialog_->show_open(
        owner == nullptr ? nullptr : owner->handle(), dialog_filter_, dialog_file_name_);
    if (chosen) {
        dialog_file_name_ = *chosen;
    }
    return chosen.has_value();
}

bool Win32Layer::set_current_directory(const std::string& path) {
    return ::SetCurrentDirectoryW(to_wide(path).c_str()) != 0;
}

void Win32Layer::show_help_topic(Form owner, const std::string& title, const HelpTopic& topic) {
    const FormWindow* owner_window = window(owner);
    if (!help_viewer_) {
        help_viewer_ = std::make_unique<HelpViewer>(instance_);
    }
    help_viewer_->show_topic(title, topic,
                             owner_window == nullptr ? nullptr : owner_window->handle());
}

void Win32Layer::set_screen_pointer(int pointer_code) {
    if (pointer_code == pointer_hourglass) {
        pointer_ = ::LoadCursorW(nullptr, IDC_WAIT);
    } else if (pointer_code == pointer_arrow) {
        pointer_ = ::LoadCursorW(nullptr, IDC_ARROW);
    } else {
        pointer_ = nullptr;
    }
    // The run keeps the message loop waiting: show the pointer now, not at the next move.
    ::SetCursor(pointer_ != nullptr ? pointer_ : ::LoadCursorW(nullptr, IDC_ARROW));
}

std::string Win32Layer::program_directory() const {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t separator = path.find_last_of(L"\\/");
    return to_utf8(separator == std::wstring::npos ? path : path.substr(0, separator));
}

void Win32Layer::show_error_message(Form owner, const std::string& title, const std::string& text) {
    const FormWindow* window_of_owner = window(owner);
    message_box_(window_of_owner == nullptr ? nullptr : window_of_owner->handle(), title, text);
}

}  // namespace kqv::ui::win32
