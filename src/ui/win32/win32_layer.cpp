// The windowing layer on Win32.
#include "win32_layer.h"

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "system/win32_support.h"

namespace kqv::ui::win32 {

namespace {

// The value under the program's key that keeps the folder of the last source.
constexpr const wchar_t* last_source_folder_value = L"last_source_folder";

// The button the box's offer is given.
constexpr int offer_button = 100;

// The default answers (OK, No) are the boxes' own buttons of IDCANCEL, for Escape to reach
// them: a task dialog without such a button may ignore Escape (wine's does).
constexpr TASKDIALOG_BUTTON ok_button{IDCANCEL, L"OK"};

// The class of the layer's message-only window, and the message that has it run the
// tasks a run beside the windows posted.
constexpr wchar_t aside_class[] = L"KqvAside";
constexpr UINT tasks_posted_message = WM_APP + 0x42;

// What the box says when the dialog's answer had no room for all the files chosen.
constexpr const wchar_t* too_many_files_text =
    L"一度に選んだファイルが多すぎます。選ぶファイルを減らして、もう一度選んで下さい。";

int show_task_dialog(const TASKDIALOGCONFIG& box) {
    int button = 0;
    if (SUCCEEDED(::TaskDialogIndirect(&box, &button, nullptr, nullptr))) {
        return button;
    }
    // The task dialog could not be made: the plain message box still tells it, without
    // the offer.
    std::wstring text = box.pszContent;
    if (box.pszExpandedInformation != nullptr) {
        text += L"\n\n";
        text += box.pszExpandedInformation;
    }
    const bool question = box.cButtons > 0 && box.pButtons[0].nButtonID == IDYES;
    const UINT icon = box.pszMainIcon == TD_INFORMATION_ICON ? MB_ICONINFORMATION : MB_ICONWARNING;
    return ::MessageBoxW(box.hwndParent, text.c_str(), box.pszWindowTitle,
                         question ? MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 : MB_OK | icon);
}

// The box's details, closed until the user asks for them.
void give_details(TASKDIALOGCONFIG& box, const std::wstring& details) {
    if (!details.empty()) {
        box.pszExpandedInformation = details.c_str();
        box.pszCollapsedControlText = L"詳細を表示";
        box.pszExpandedControlText = L"詳細を隠す";
    }
}

// Explorer at the file's folder with the file selected, by the shell's item for the path:
// no command line is made of it. A file gone meanwhile: its folder alone.
void open_in_explorer(const std::string& path) {
    const std::optional<std::wstring> wide = winapi::to_utf16_strict(path);
    if (!wide) {
        return;
    }
    const std::wstring& file = *wide;
    if (PIDLIST_ABSOLUTE item = ::ILCreateFromPathW(file.c_str())) {
        const HRESULT opened = ::SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
        ::ILFree(item);
        if (SUCCEEDED(opened)) {
            return;
        }
    }
    const std::size_t separator = file.find_last_of(L"\\/");
    if (separator == std::wstring::npos) {
        return;
    }
    std::wstring folder = file.substr(0, separator);
    if (folder.ends_with(L':')) {
        folder += L'\\';  // a drive's root
    }
    if (PIDLIST_ABSOLUTE item = ::ILCreateFromPathW(folder.c_str())) {
        SHELLEXECUTEINFOW open{};
        open.cbSize = sizeof open;
        open.fMask = SEE_MASK_IDLIST;
        open.lpVerb = L"open";
        open.lpIDList = item;
        open.nShow = SW_SHOWNORMAL;
        ::ShellExecuteExW(&open);
        ::ILFree(item);
    }
}

struct EventHandle {
    HANDLE handle = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    EventHandle() = default;
    ~EventHandle() {
        if (handle != nullptr) {
            ::CloseHandle(handle);
        }
    }
    EventHandle(const EventHandle&) = delete;
    EventHandle& operator=(const EventHandle&) = delete;
};

}  // namespace

// A run beside the windows, as both threads see it.
struct Win32Layer::Aside {
    std::mutex lock;
    std::deque<WindowTask> tasks;  // posted, not yet run
    bool ended = false;            // the work is over: no task comes after those queued
    bool woken = false;            // a message to run the queue is on its way
    EventHandle posted;            // set at each post and at the end, for run_aside's loop
    std::exception_ptr task_failure;

    std::optional<WindowTask> next() {
        const std::lock_guard held(lock);
        woken = false;
        if (tasks.empty()) {
            return std::nullopt;
        }
        std::optional<WindowTask> task(std::move(tasks.front()));
        tasks.pop_front();
        return task;
    }
    bool over() {
        const std::lock_guard held(lock);
        return ended && tasks.empty();
    }
};

// The file named on the command line, as a full path; none when there is none. Throws
// UnreadableNameChosen when its name has no UTF-8 (it would name another file).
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
        if (length == 0 || length < full.size()) {
            // Without a full path (the system could not make one), the name as given.
            full.resize(length);
            const std::wstring& path = length == 0 ? given : full;
            if (std::optional<std::string> text = winapi::to_utf8_strict(path)) {
                return *text;
            }
            throw UnreadableNameChosen(winapi::to_utf8_replacing(path));
        }
        full.resize(length);
    }
}

Win32Layer::Win32Layer(HINSTANCE instance, std::unique_ptr<OpenDialog> open_dialog,
                       std::string_view settings)
    : WindowingLayerBase([] { ::PostQuitMessage(0); },
                         [](int signal) { end_process_as_interrupted(signal); }),
      instance_(instance),
      open_dialog_(std::move(open_dialog)),
      message_box_(show_task_dialog),
      settings_(winapi::to_utf16_replacing(settings)),
      session_end_(instance),
      // The controls hand screen readers their accessible objects through COM, and the
      // shell opens a folder through it.
      com_started_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    folder_opener_ = open_in_explorer;
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    if (!::GetClassInfoExW(instance_, aside_class, &existing)) {
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof window_class;
        window_class.lpfnWndProc = aside_procedure;
        window_class.hInstance = instance_;
        window_class.lpszClassName = aside_class;
        ::RegisterClassExW(&window_class);
    }
    aside_window_ = ::CreateWindowExW(0, aside_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      instance_, this);
}

Win32Layer::~Win32Layer() {
    windows_.clear();
    unloaded_.clear();
    help_viewer_.reset();
    if (aside_window_ != nullptr) {
        ::DestroyWindow(aside_window_);
    }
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

LRESULT CALLBACK Win32Layer::aside_procedure(HWND window, UINT message, WPARAM wparam,
                                             LPARAM lparam) {
    auto* layer = winapi::window_owner<Win32Layer>(window, message, lparam);
    if (message == tasks_posted_message && layer != nullptr) {
        layer->run_posted_tasks();
        return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

void Win32Layer::run_aside(const std::function<void(const PostToWindows& post)>& work) {
    Aside aside;
    Aside* const outer = std::exchange(aside_, &aside);
    const auto wake = [&aside, window = aside_window_] {
        ::SetEvent(aside.posted.handle);
        const std::lock_guard held(aside.lock);
        if (!aside.woken) {
            aside.woken = ::PostMessageW(window, tasks_posted_message, 0, 0) != FALSE;
        }
    };
    const PostToWindows post = [&aside, &wake](WindowTask task) {
        {
            const std::lock_guard held(aside.lock);
            aside.tasks.push_back(std::move(task));
        }
        wake();
    };
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work(post);
        } catch (...) {
            failure = std::current_exception();
        }
        {
            const std::lock_guard held(aside.lock);
            aside.ended = true;
        }
        wake();
    });
    try {
        turn_until_over(aside);
    } catch (...) {
        worker.join();
        aside_ = outer;
        throw;
    }
    worker.join();
    run_posted_tasks();  // any that the loop left, should it have ended early
    aside_ = outer;
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (aside.task_failure) {
        std::rethrow_exception(aside.task_failure);
    }
}

void Win32Layer::turn_until_over(Aside& aside) {
    std::optional<WPARAM> quit;
    for (;;) {
        run_posted_tasks();
        if (aside.over()) {
            break;
        }
        MSG message{};
        if (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // The program's end asked for meanwhile is the outer loop's, once the run is over.
            if (message.message == WM_QUIT) {
                quit = message.wParam;
            } else if (!take_key(message)) {
                ::TranslateMessage(&message);
                ::DispatchMessageW(&message);
            }
            continue;
        }
        ::MsgWaitForMultipleObjectsEx(1, &aside.posted.handle, INFINITE, QS_ALLINPUT,
                                      MWMO_INPUTAVAILABLE);
    }
    if (quit) {
        ::PostQuitMessage(static_cast<int>(*quit));
    }
}

void Win32Layer::run_posted_tasks() {
    if (aside_ == nullptr || running_tasks_) {
        return;
    }
    running_tasks_ = true;
    while (std::optional<WindowTask> task = aside_->next()) {
        try {
            (*task)();
        } catch (...) {
            if (!aside_->task_failure) {
                aside_->task_failure = std::current_exception();
            }
        }
        ++aside_tasks_run_;
    }
    running_tasks_ = false;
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
    FormCallbacks callbacks = form_callbacks(form);
    if (form == Form::convform) {
        // The new file's folder is the layer's to open: the workflow has no such button.
        callbacks.click = [this, click = std::move(callbacks.click)](std::string_view button) {
            if (button == open_folder_design().name) {
                open_folder_of(offered_file_);
            } else {
                click(button);
            }
        };
    }
    windows_[form] = std::make_unique<FormWindow>(
        instance_, form_design(form), std::move(callbacks), [this] { return pointer_; });
    if (form == Form::convform && !offered_file_.empty()) {
        windows_[form]->show_control(open_folder_design().name, true);
    }
}

void Win32Layer::offer_folder_of(const std::string& path) {
    offered_file_ = path;
    if (FormWindow* converter = window(Form::convform)) {
        converter->show_control(open_folder_design().name, !path.empty());
    }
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
    if (FormWindow* target = window(form)) {
        target->enable_control(button, enabled);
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
        // The sentence is read as the line's description; without counts, what the line
        // is for, as every label has.
        target->set_label_description(name, description);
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
    std::vector<std::string> chosen;
    try {
        chosen = open_dialog_->show_open(
            owner == nullptr ? nullptr : owner->handle(),
            {dialog_filter_, dialog_file_name_, dialog_caption_, dialog_accept_, dialog_several_});
    } catch (const UnreadableNameChosen& unreadable) {
        // Taken as a cancel, once the user knows why nothing was taken.
        tell_unreadable_name(Form::convform, unreadable.shown_name);
        return false;
    } catch (const TooManyFilesChosen&) {
        // Taken as a cancel, once the user knows why nothing was taken.
        show_error_message(Form::convform, std::string(form_design(Form::convform).caption),
                           winapi::to_utf8_replacing(too_many_files_text));
        return false;
    }
    if (chosen.empty()) {
        return false;
    }
    if (!dialog_several_) {
        chosen.resize(1);
    }
    dialog_file_name_ = chosen.front();
    dialog_file_names_ = std::move(chosen);
    return true;
}

bool Win32Layer::set_current_directory(const std::string& path) {
    const std::optional<std::wstring> wide = winapi::to_utf16_strict(path);
    return wide && ::SetCurrentDirectoryW(wide->c_str()) != 0;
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
    // Shown now, not at the pointer's next move.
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
    // A folder with no UTF-8 name gives one that holds no help file: the help says so.
    return winapi::to_utf8_replacing(separator == std::wstring::npos ? path
                                                                     : path.substr(0, separator));
}

TASKDIALOGCONFIG Win32Layer::box_over(Form owner, const std::wstring& title,
                                      const std::wstring& text) const {
    const FormWindow* window_of_owner = window(owner);
    TASKDIALOGCONFIG box{};
    box.cbSize = sizeof box;
    box.hwndParent = window_of_owner == nullptr ? nullptr : window_of_owner->handle();
    box.hInstance = instance_;
    // Escape and the close box answer as the default does: OK, or No.
    box.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    box.pszWindowTitle = title.c_str();
    box.pszContent = text.c_str();
    return box;
}

void Win32Layer::show_error_message(Form owner, const std::string& title, const std::string& text) {
    const std::wstring title_text = winapi::to_utf16_replacing(title);
    const std::wstring content = winapi::to_utf16_replacing(text);
    TASKDIALOGCONFIG box = box_over(owner, title_text, content);
    box.pszMainIcon = TD_WARNING_ICON;
    box.pButtons = &ok_button;
    box.cButtons = 1;
    box.nDefaultButton = ok_button.nButtonID;
    message_box_(box);
}

bool Win32Layer::show_failure(Form owner, const std::string& title, const std::string& text,
                              const std::string& details, const std::string& offer) {
    const std::wstring title_text = winapi::to_utf16_replacing(title);
    const std::wstring content = winapi::to_utf16_replacing(text);
    const std::wstring details_text = winapi::to_utf16_replacing(details);
    const std::wstring offer_text = winapi::to_utf16_replacing(offer);
    TASKDIALOGCONFIG box = box_over(owner, title_text, content);
    box.pszMainIcon = TD_WARNING_ICON;
    give_details(box, details_text);
    const TASKDIALOG_BUTTON buttons[] = {{offer_button, offer_text.c_str()}, ok_button};
    const bool offered = !offer_text.empty();
    box.pButtons = offered ? buttons : &ok_button;
    box.cButtons = offered ? 2 : 1;
    box.nDefaultButton = ok_button.nButtonID;
    const int chosen = message_box_(box);
    return offered && chosen == offer_button;
}

void Win32Layer::show_report(Form owner, const std::string& title, const std::string& text,
                             const std::string& details) {
    const std::wstring title_text = winapi::to_utf16_replacing(title);
    const std::wstring content = winapi::to_utf16_replacing(text);
    const std::wstring details_text = winapi::to_utf16_replacing(details);
    TASKDIALOGCONFIG box = box_over(owner, title_text, content);
    box.pszMainIcon = TD_INFORMATION_ICON;
    give_details(box, details_text);
    box.pButtons = &ok_button;
    box.cButtons = 1;
    box.nDefaultButton = ok_button.nButtonID;
    message_box_(box);
}

bool Win32Layer::ask_yes_no(Form owner, const std::string& title, const std::string& text) {
    const std::wstring title_text = winapi::to_utf16_replacing(title);
    const std::wstring content = winapi::to_utf16_replacing(text);
    TASKDIALOGCONFIG box = box_over(owner, title_text, content);
    box.dwFlags |= TDF_USE_HICON_MAIN;
    box.hMainIcon = ::LoadIconW(nullptr, IDI_QUESTION);
    // In the windows' language, whatever the system's.
    const TASKDIALOG_BUTTON answers[] = {{IDYES, L"はい(&Y)"}, {IDCANCEL, L"いいえ(&N)"}};
    box.pButtons = answers;
    box.cButtons = 2;
    // The safe answer is the one a hurried Enter gives.
    box.nDefaultButton = IDCANCEL;
    return message_box_(box) == IDYES;
}

std::string Win32Layer::last_source_folder() const {
    DWORD size = 0;
    if (::RegGetValueW(HKEY_CURRENT_USER, settings_.c_str(), last_source_folder_value,
                       RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS) {
        return {};
    }
    std::wstring folder(size / sizeof(wchar_t), L'\0');
    if (::RegGetValueW(HKEY_CURRENT_USER, settings_.c_str(), last_source_folder_value,
                       RRF_RT_REG_SZ, nullptr, folder.data(), &size) != ERROR_SUCCESS) {
        return {};
    }
    return winapi::to_utf8_strict(folder.c_str()).value_or(std::string());
}

void Win32Layer::keep_last_source_folder(const std::string& folder) {
    // A convenience only: a registry that cannot be written leaves the next start at the
    // dialog's own place.
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, settings_.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                          nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return;
    }
    const std::optional<std::wstring> wide = winapi::to_utf16_strict(folder);
    if (!wide) {
        ::RegCloseKey(key);
        return;
    }
    const std::wstring& value = *wide;
    ::RegSetValueExW(key, last_source_folder_value, 0, REG_SZ,
                     reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
}

}  // namespace kqv::ui::win32
