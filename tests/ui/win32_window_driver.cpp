// The conformance suite's driver for the Win32 layer: real windows (under wine in the
// test session's X server, or on Windows), clicked with BM_CLICK and typed on through the
// program's own keyboard handling.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <span>

#include "system/win32_support.h"
#include "win32_layer.h"
#include "win32_screen.h"
#include "win32_settings_key.h"
#include "window_driver.h"

// After windows.h, which the layer brings.
#include <commctrl.h>
#include <oleacc.h>
#include <shlobj.h>

namespace kqv::ui::test {
namespace {

using win32::ascent_of;
using win32::pump;
using win32::rgb;

using win32::FormWindow;
using win32::Win32Layer;

// The buffer has room for one more character than the reported length, since GetWindowTextW also
// writes a terminating null. The count it returns leaves that null out, so the second resize cuts
// it off; a window without text gives an empty string.
std::wstring window_text(HWND window) {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// A RECT's right and bottom lie just outside it, so plain differences give the size: {10, 20, 110,
// 50} becomes left 10, top 20, width 100, height 30.
PixelBox box(const RECT& rect) {
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

// The size of `text` on one line in `control`'s font: its width, and a line's height.
SIZE extent_of(HWND control, const std::wstring& text) {
    // A fresh device context holds the system's default font, so the control's own has to be
    // selected before measuring, and the previous one put back before the context is released.
    HDC context = ::GetDC(control);
    HGDIOBJ previous =
        ::SelectObject(context, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE size{};
    ::GetTextExtentPoint32W(context, text.c_str(), static_cast<int>(text.size()), &size);
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(context, &metrics);
    ::SelectObject(context, previous);
    ::ReleaseDC(control, context);
    // The height is the font's, not the measured text's, so it is the same whatever the text is.
    size.cy = metrics.tmHeight;
    return size;
}

// The client area of `shown` as the screen shows it, painted anew first.
Screenshot screenshot_of(HWND shown) {
    ::RedrawWindow(shown, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    RECT area{};
    ::GetClientRect(shown, &area);
    // A client rectangle starts at 0, 0, so its right and bottom are the width and height. The
    // pixels follow row by row: in a shot 100 wide, the pixel at x 3, y 2 is number 203.
    Screenshot shot{area.right, area.bottom, {}};
    HDC screen = ::GetDC(shown);
    for (int y = 0; y < area.bottom; ++y) {
        for (int x = 0; x < area.right; ++x) {
            // The pixel is read from the window's own context, which is clipped to what is visible
            // of it, so the window has to be in view and uncovered for its colours to be read.
            shot.pixels.push_back(rgb(::GetPixel(screen, x, y)));
        }
    }
    ::ReleaseDC(shown, screen);
    return shot;
}

// A role that is not listed gives Role::other, and so does the 0 that screen_reading leaves when
// there is no accessible object or no numeric role.
Role role_of(long role) {
    switch (role) {
        case ROLE_SYSTEM_WINDOW:
            return Role::window;
        case ROLE_SYSTEM_PUSHBUTTON:
            return Role::button;
        case ROLE_SYSTEM_STATUSBAR:
            return Role::status;
        case ROLE_SYSTEM_STATICTEXT:
            return Role::text;
        default:
            return Role::other;
    }
}

// Reads a window as a screen reader does, through the accessible object it gives.
AccessibleReading read(HWND shown, LONG object) {
    // When the window gives no accessible object, the reading keeps its defaults, so the result is
    // two empty strings and Role::other.
    const win32::ScreenReading reading = win32::screen_reading(shown, object);
    return {kqv::winapi::to_utf8_replacing(reading.name),
            kqv::winapi::to_utf8_replacing(reading.description), role_of(reading.role)};
}

// The text fields of a TASKDIALOGCONFIG may be null, which reads as empty here. They have to be
// real strings: a resource number in their place would be read as an address.
std::string utf8(PCWSTR text) {
    return text == nullptr ? "" : kqv::winapi::to_utf8_replacing(text);
}

// Answers the open dialog as the driver's script says: the files of an answer are its
// lines.
class ScriptedDialog final : public win32::OpenDialog {
  public:
    using Answer = std::function<std::optional<std::string>(DialogUse)>;
    explicit ScriptedDialog(Answer answer) : answer_(std::move(answer)) {}

    std::vector<std::string> show_open(HWND /*owner*/,
                                       const win32::OpenDialogRequest& request) override {
        // The four fields of the request are passed by position, so their order has to match that
        // of DialogUse.
        const std::optional<std::string> answer =
            answer_({request.filter, request.file_name, request.caption, request.accept});
        std::vector<std::string> chosen;
        // "a\nb" gives "a" (start 0, end 1), then "b" (start 2, end 3), and stops at start 4, past
        // the size of 3. No answer at all gives no files, as for a cancelled dialog, while an
        // empty answer gives one empty name.
        for (std::size_t start = 0; answer && start <= answer->size();) {
            const std::size_t end = std::min(answer->find('\n', start), answer->size());
            chosen.push_back(answer->substr(start, end - start));
            start = end + 1;
        }
        return chosen;
    }

  private:
    Answer answer_;
};

// The controls of `form` by their names: the design's, and the converter's own extras.
std::vector<std::string_view> control_names(Form form) {
    std::vector<std::string_view> names;
    for (const ControlDesign& designed : form_design(form).controls) {
        names.push_back(designed.name);
    }
    // These two are not among the controls of form_design, so without them focused() would not
    // find the focus on either.
    if (form == Form::convform) {
        names.push_back(counts_line_design().name);
        names.push_back(open_folder_design().name);
    }
    return names;
}

constexpr wchar_t driver_class[] = L"KqvWindowDriver";
// Timer ids belong to their window, so this one cannot clash with a timer of the layer's windows.
constexpr UINT_PTR soon_timer = 1;
// An action still waiting for a run to show itself is taken at last: the test then fails
// on what it finds rather than hanging.
constexpr std::chrono::seconds longest_wait_for_a_run{10};

// Acts on the layer's real windows by messages and reads the results back from the windows
// themselves, while the base class's script answers the message boxes and open dialogs. Focus,
// timers and the message queue belong to a thread, so a driver has to be used on the thread that
// made it. The form methods need their form loaded first, except loaded() and visible().
class Win32Driver final : public ScriptedWindowDriver {
  public:
    Win32Driver() {
        // The callbacks given to the layer capture this driver, so the layer must not outlive it;
        // the deleted copy operations keep that pointer right.
        layer_ = std::make_unique<Win32Layer>(
            ::GetModuleHandleW(nullptr),
            std::make_unique<ScriptedDialog>([this](DialogUse use) { return next_answer(use); }),
            settings_.path());
        // A box is answered by its button: Yes, or the one added beside OK, for a true reply.
        layer_->set_message_box([this](const TASKDIALOGCONFIG& box) {
            const std::span<const TASKDIALOG_BUTTON> buttons(box.pButtons, box.cButtons);
            // A box counts as a question when it lists a Yes button of its own.
            const bool question = std::ranges::any_of(
                buttons, [](const TASKDIALOG_BUTTON& button) { return button.nButtonID == IDYES; });
            // The first listed button that is neither Yes nor Cancel is the added one. Standard
            // buttons asked for by dwCommonButtons are not in this array, so they are not found
            // here.
            const auto offered = std::ranges::find_if(buttons, [](const TASKDIALOG_BUTTON& button) {
                return button.nButtonID != IDYES && button.nButtonID != IDCANCEL;
            });
            const TASKDIALOG_BUTTON* offer = offered == buttons.end() ? nullptr : &*offered;
            // The script's reply comes back from the recording itself, so each box is recorded
            // once, before its button is chosen.
            const bool reply = record_message({.title = utf8(box.pszWindowTitle),
                                               .text = utf8(box.pszContent),
                                               .details = utf8(box.pszExpandedInformation),
                                               .offer = offer ? utf8(offer->pszButtonText) : "",
                                               .question = question,
                                               .report = box.pszMainIcon == TD_INFORMATION_ICON});
            // A false reply presses the default button, so a script can refuse a question only
            // where Yes is not the default.
            if (!reply)
                return box.nDefaultButton;
            // Yes goes before the added button, and a box with neither is closed by its default.
            // With an added button of id 100 and no Yes, a true reply returns 100.
            return question ? IDYES : offer != nullptr ? offer->nButtonID : box.nDefaultButton;
        });
    }
    ~Win32Driver() override {
        // System colours belong to the whole desktop and would stay changed after the test program
        // ends, so they are put back first.
        if (colours_changed_) {
            ::SetSysColors(2, coloured_elements, desktop_colours_);
        }
        // The timer goes with its window. This has to come before the layer is reset, as a tick
        // during the pump below would ask the layer for its task count. Actions still waiting are
        // dropped without being run.
        if (window_ != nullptr) {
            ::DestroyWindow(window_);
        }
        // The messages left by the closing windows are handled while the settings key still
        // exists; its member is destroyed after this body.
        layer_.reset();
        pump();
    }
    Win32Driver(const Win32Driver&) = delete;
    Win32Driver& operator=(const Win32Driver&) = delete;

    WindowingLayerBase& layer() override { return *layer_; }

    // BM_CLICK is sent, not posted, so the button's handler has run when the call returns, and the
    // pump then handles what it posted. A click that opens a modal window returns only once that
    // window closes, so whatever is to happen in it has to be arranged with soon() beforehand.
    void click(Form form, std::string_view button) override {
        ::SendMessageW(control(form, button), BM_CLICK, 0, 0);
        pump();
    }
    // The key goes to whichever window of the thread has the focus, whatever the form named, so a
    // test sets the focus first.
    void press(Form /*form*/, Key key) override {
        // Return and the keypad's Enter share one virtual key, and only this bit of the message
        // tells them apart.
        constexpr LPARAM extended_key = 1 << 24;  // the keypad's Enter
        MSG message{::GetFocus(),
                    WM_KEYDOWN,
                    virtual_key(key),
                    key == Key::enter ? extended_key : 0,
                    0,
                    {}};
        // The layer is offered the key first. Only a key it leaves alone goes on to the focused
        // window, with TranslateMessage adding the character message that typing needs.
        if (!layer_->take_key(message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    void focus(Form form, std::string_view button) override { ::SetFocus(control(form, button)); }
    void close(Form form) override { ::SendMessageW(window(form)->handle(), WM_CLOSE, 0, 0); }
    void activate(Form form) override {
        ::SetForegroundWindow(window(form)->handle());
        pump();
    }
    // The action waits on a timer of the driver's window (a timer's message comes in any
    // message loop, a modal one's too) until a task of a run beside the windows has run
    // since: the run then shows itself, as the user would see it before acting.
    void soon(std::function<void()> action) override {
        // The task count is taken now, so only a task run after this call releases the action.
        // Setting a timer whose id is in use restarts it, so one timer serves however many actions
        // wait.
        waiting_.push_back(
            {std::move(action), layer_->aside_tasks_run(), std::chrono::steady_clock::now()});
        ::SetTimer(window_, soon_timer, USER_TIMER_MINIMUM, nullptr);
    }
    void move(Form form, int left, int top) override {
        ::SetWindowPos(window(form)->handle(), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }

    // The layer is asked directly, since window() records a test failure for a form that is not
    // loaded, which is a proper answer here.
    bool loaded(Form form) const override { return layer_->window(form) != nullptr; }
    bool visible(Form form) const override {
        return loaded(form) && ::IsWindowVisible(layer_->window(form)->handle());
    }
    bool any_window_visible() const override {
        // The search covers the thread's top-level windows, so a visible help window counts as
        // well as the forms. The driver's own message-only window is not among them.
        bool visible = false;
        ::EnumThreadWindows(
            ::GetCurrentThreadId(),
            [](HWND shown, LPARAM found) {
                if (::IsWindowVisible(shown)) {
                    *reinterpret_cast<bool*>(found) = true;
                    // One visible window settles the answer, and FALSE ends the enumeration.
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&visible));
        return visible;
    }
    // An empty name stands for the form itself and gives its title.
    std::string text(Form form, std::string_view name) const override {
        return kqv::winapi::to_utf8_replacing(
            window_text(name.empty() ? window(form)->handle() : control(form, name)));
    }
    bool enabled(Form form, std::string_view button) const override {
        return ::IsWindowEnabled(control(form, button)) != FALSE;
    }
    bool control_visible(Form form, std::string_view name) const override {
        HWND shown = control(form, name);
        return shown != nullptr && ::IsWindowVisible(shown) != FALSE;
    }
    // Gives an empty string when the focus is outside the form's named controls, on another window
    // for instance.
    std::string focused(Form form) const override {
        for (const std::string_view name : control_names(form)) {
            if (window(form)->control(name) == ::GetFocus()) {
                return std::string(name);
            }
        }
        return "";
    }
    PixelBox place(Form form, std::string_view name) const override {
        HWND shown = control(form, name);
        // GetWindowRect answers in screen coordinates. Mapping the rectangle's two corners to the
        // parent makes the place relative to the form's client area: with that area's corner at
        // 100, 80, a control at 110, 100 on the screen is at 10, 20.
        RECT place{};
        ::GetWindowRect(shown, &place);
        ::MapWindowPoints(nullptr, ::GetParent(shown), reinterpret_cast<POINT*>(&place), 2);
        return box(place);
    }
    // In screen coordinates and with the title bar and borders, unlike client(), which starts at
    // 0, 0 and leaves them out.
    PixelBox frame(Form form) const override {
        RECT outer{};
        ::GetWindowRect(window(form)->handle(), &outer);
        return box(outer);
    }
    PixelBox client(Form form) const override {
        RECT area{};
        ::GetClientRect(window(form)->handle(), &area);
        return box(area);
    }
    PixelBox screen() const override {
        return {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    }
    PixelBox work_area() const override {
        RECT work{};
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        return box(work);
    }
    // The colours stay as the raw values GetPixel gives, row by row and without the size, which is
    // enough to compare two pictures of the same control. Unlike screenshot(), it does not pump
    // the queue first.
    std::vector<std::uint32_t> picture(Form form, std::string_view name) override {
        HWND shown = control(form, name);
        ::RedrawWindow(shown, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
        RECT area{};
        ::GetClientRect(shown, &area);
        HDC screen = ::GetDC(shown);
        std::vector<std::uint32_t> pixels;
        for (int y = 0; y < area.bottom; ++y) {
            for (int x = 0; x < area.right; ++x) {
                pixels.push_back(::GetPixel(screen, x, y));
            }
        }
        ::ReleaseDC(shown, screen);
        return pixels;
    }
    // Measured as if on one line, even where the control wraps its caption.
    PixelBox text_size(Form form, std::string_view name) const override {
        HWND shown = control(form, name);
        const SIZE size = extent_of(shown, window_text(shown));
        return {0, 0, size.cx, size.cy};
    }
    int text_width(Form form, std::string_view label, const std::string& text) const override {
        return extent_of(control(form, label), kqv::winapi::to_utf16_replacing(text)).cx;
    }
    int text_room(Form form, std::string_view label) const override {
        RECT area{};
        ::GetClientRect(control(form, label), &area);
        return area.right;
    }
    bool plain_button(Form form, std::string_view button) const override {
        const auto style =
            static_cast<DWORD>(::GetWindowLongPtrW(control(form, button), GWL_STYLE));
        // The low bits of a button's style hold its type as a number, not as separate flags, and
        // BS_PUSHBUTTON is 0, so the type has to be masked out and compared. A default push
        // button, type 1, does not pass.
        return (style & BS_TYPEMASK) == static_cast<DWORD>(BS_PUSHBUTTON) &&
               (style & WS_TABSTOP) != 0;
    }
    std::string pointer() const override {
        if (layer_->screen_pointer() == nullptr) {
            return "";
        }
        // What the system shows, too, not only what the layer keeps.
        EXPECT_EQ(::GetCursor(), layer_->screen_pointer());
        // LoadCursorW gives the same shared handle each time for a system cursor, so comparing
        // handles is enough, and nothing has to be freed.
        return layer_->screen_pointer() == ::LoadCursorW(nullptr, IDC_WAIT) ? "hourglass" : "arrow";
    }
    std::string program_folder() const override {
        std::wstring program(MAX_PATH, L'\0');
        // The resize cuts the buffer to the length copied; then the last backslash and the file
        // name go, so C:\a\b.exe gives C:\a.
        program.resize(::GetModuleFileNameW(nullptr, program.data(), MAX_PATH));
        return kqv::winapi::to_utf8_replacing(program.substr(0, program.find_last_of(L'\\')));
    }

    // As the shell does: a DROPFILES block of wide, double-ended names, handed over with
    // WM_DROPFILES.
    void drop_files(Form form, const std::vector<std::string>& paths) override {
        // Each name ends with a null and one more null ends the list: "a" and "b" make five wide
        // characters, which is 10 bytes after the 20 of DROPFILES.
        std::wstring names;
        for (const std::string& path : paths) {
            names += kqv::winapi::to_utf16_replacing(path);
            names += L'\0';
        }
        names += L'\0';
        const std::size_t size = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
        // Zeroed memory leaves the drop point at 0, 0. By the rule of WM_DROPFILES the receiver
        // releases the block with DragFinish, so it is not freed here.
        HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
        auto* files = static_cast<DROPFILES*>(::GlobalLock(block));
        // An offset in bytes from the start of the block, not a pointer; the names are copied to
        // that same place below, which is why the address is worked out through char*.
        files->pFiles = sizeof(DROPFILES);
        files->fWide = TRUE;
        std::copy(names.begin(), names.end(),
                  reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(files) + sizeof(DROPFILES)));
        ::GlobalUnlock(block);
        ::SendMessageW(window(form)->handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(block), 0);
        pump();
    }
    bool accepts_drops(Form form) const override {
        return (::GetWindowLongW(window(form)->handle(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0;
    }
    // What the form's tooltip control holds for the control; nothing when it has none.
    std::optional<std::string> tooltip(Form form, std::string_view name) const override {
        const FormWindow* shown = window(form);
        if (shown->tooltips() == nullptr) {
            return std::nullopt;
        }
        std::wstring held(4096, L'\0');
        // The tooltip control finds a tool by its owner window and id together, the id here being
        // the control's handle. cbSize has to be set for the structure to be accepted.
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = shown->handle();
        tool.uId = reinterpret_cast<UINT_PTR>(shown->control(name));
        // TTM_GETTOOLINFOW also writes the tool's text through this pointer, so it has to lead to
        // a real buffer even though the text is fetched again below.
        tool.lpszText = held.data();
        if (::SendMessageW(shown->tooltips(), TTM_GETTOOLINFOW, 0,
                           reinterpret_cast<LPARAM>(&tool)) == 0) {
            return std::nullopt;
        }
        ::SendMessageW(shown->tooltips(), TTM_GETTEXTW, held.size(),
                       reinterpret_cast<LPARAM>(&tool));
        held.resize(held.find(L'\0'));
        return kqv::winapi::to_utf8_replacing(held);
    }
    AccessibleReading accessible(Form form, std::string_view name) const override {
        // The form is read through its window object, which stands for the whole window; a control
        // is read through its client object, which carries the role of a button or a text.
        if (name.empty()) {
            return read(window(form)->handle(), OBJID_WINDOW);
        }
        return read(control(form, name), OBJID_CLIENT);
    }

    Screenshot screenshot(Form form, std::string_view name) override {
        pump();
        return screenshot_of(control(form, name));
    }
    // The label's text is drawn from its left edge: below the baseline (the next "t" has
    // no descender), between the "p" before and the "t" after, a pixel in from each.
    PixelBox underscore_area(Form form, std::string_view name) override {
        HWND text = control(form, name);
        RECT area{};
        ::GetClientRect(text, &area);
        const int start = extent_of(text, L"tmp").cx;
        const int end = extent_of(text, L"tmp_").cx;
        const int baseline =
            ascent_of(text, reinterpret_cast<HFONT>(::SendMessageW(text, WM_GETFONT, 0, 0)));
        // With "tmp" 20 pixels wide and "tmp_" 27, the underscore covers columns 20 to 26, and the
        // box starts at 21 and is 5 wide, columns 21 to 25.
        return {start + 1, baseline, end - start - 2, area.bottom - baseline};
    }
    Screenshot help_screenshot() override {
        pump();
        return screenshot_of(layer_->help_viewer()->text_control());
    }
    // The underscore's place in the text, from its baseline down to the next line.
    PixelBox help_underscore_area() override {
        pump();
        HWND text = layer_->help_viewer()->text_control();
        const std::wstring shown = window_text(text);
        std::size_t at = shown.find(L'_');
        // EXPECT records the failure but does not leave the method, so the empty box is returned
        // separately.
        EXPECT_NE(at, std::wstring::npos);
        if (at == std::wstring::npos) {
            return {};
        }
        // The window's text ends its paragraphs with "\r\n", the control's own with '\r'.
        for (std::size_t found = shown.find(L"\r\n"); found < at;
             found = shown.find(L"\r\n", found + 2)) {
            --at;
        }
        const auto place_of = [text](std::size_t index) {
            const LRESULT point = ::SendMessageW(text, EM_POSFROMCHAR, index, 0);
            // The two coordinates come packed as 16-bit halves and are negative for a character
            // scrolled out above or to the left. The cast to short keeps the sign: 0xFFF0 is -16,
            // not 65520.
            return POINT{static_cast<short>(LOWORD(point)), static_cast<short>(HIWORD(point))};
        };
        const POINT underscore = place_of(at);
        // The next character's left edge serves as the underscore's right edge, which needs both
        // to be on the same line.
        const POINT after = place_of(at + 1);
        // The help's text font, as the viewer asks for it: its baseline in the line.
        const FontDesign help_font{"ＭＳ Ｐゴシック", 10, false};
        // The font is asked for at the window's own DPI, so that its ascent is in the same pixels
        // as the positions above.
        const LOGFONTW request = win32::font_request(help_font, ::GetDpiForWindow(text));
        HFONT font = ::CreateFontIndirectW(&request);
        // The position of a character is the top of its cell, so the font's ascent is added to
        // reach the baseline.
        const int baseline = underscore.y + ascent_of(text, font);
        ::DeleteObject(font);
        // The distance from the first character down to the first 変 is taken as the height of a
        // line, which holds only while that character stands on the second line.
        const int line_height = place_of(shown.find(L'変')).y - place_of(0).y;
        return {underscore.x + 1, baseline, after.x - 1 - (underscore.x + 1),
                underscore.y + line_height - baseline};
    }
    void use_colours(Rgb window_colour, Rgb text_colour) override {
        // Only the first call keeps the desktop's colours; a later one would otherwise save the
        // test's own, and the destructor would restore those.
        if (!colours_changed_) {
            for (std::size_t i = 0; i < 2; ++i) {
                desktop_colours_[i] = ::GetSysColor(coloured_elements[i]);
            }
            colours_changed_ = true;
        }
        // The window colour comes first and the text colour second, in the order of
        // coloured_elements, since SetSysColors pairs the two arrays by position.
        const COLORREF colours[] = {RGB(window_colour.red, window_colour.green, window_colour.blue),
                                    RGB(text_colour.red, text_colour.green, text_colour.blue)};
        ::SetSysColors(2, coloured_elements, colours);
        pump();
    }
    Rgb text_colour(Form form, std::string_view label) const override {
        // The label has to be one of the form's designed controls, as the result of the search is
        // used directly. The colour is the one the layer works out from the design, not one read
        // from the screen.
        const auto design =
            std::ranges::find(window(form)->design().controls, label, &ControlDesign::name);
        return rgb(win32::text_colour(*design));
    }

    // The other methods for the help window, apart from help_visible(), use the viewer directly,
    // so they need this to be true first.
    bool help_exists() const override { return layer_->help_viewer() != nullptr; }
    bool help_visible() const override { return help_exists() && layer_->help_viewer()->visible(); }
    std::string help_caption() const override {
        return kqv::winapi::to_utf8_replacing(window_text(layer_->help_viewer()->handle()));
    }
    std::string help_text() const override {
        return kqv::winapi::to_utf8_replacing(window_text(layer_->help_viewer()->text_control()));
    }
    PixelBox help_frame() const override {
        RECT shown{};
        ::GetWindowRect(layer_->help_viewer()->handle(), &shown);
        return box(shown);
    }
    void focus_help() override { ::SetFocus(layer_->help_viewer()->text_control()); }

  private:
    struct Waiting {
        std::function<void()> action;
        // The layer's count when the action was handed over; the action is due once the count
        // differs.
        std::uint64_t tasks_run_before;
        std::chrono::steady_clock::time_point since;
    };

    static LRESULT CALLBACK driver_procedure(HWND window, UINT message, WPARAM wparam,
                                             LPARAM lparam) {
        // The driver passed to CreateWindowExW arrives in the creation message's lparam, which is
        // why the message and lparam are handed on here.
        auto* driver = kqv::winapi::window_owner<Win32Driver>(window, message, lparam);
        if (message == WM_TIMER && wparam == soon_timer && driver != nullptr) {
            driver->act_when_shown();
            return 0;
        }
        return ::DefWindowProcW(window, message, wparam, lparam);
    }
    static HWND make_window(Win32Driver* driver) {
        WNDCLASSEXW existing{};
        existing.cbSize = sizeof existing;
        // A window class stays registered for the whole process and cannot be registered twice, so
        // the second and later drivers use the one already there.
        if (!::GetClassInfoExW(::GetModuleHandleW(nullptr), driver_class, &existing)) {
            WNDCLASSEXW window_class{};
            window_class.cbSize = sizeof window_class;
            window_class.lpfnWndProc = driver_procedure;
            window_class.hInstance = ::GetModuleHandleW(nullptr);
            window_class.lpszClassName = driver_class;
            ::RegisterClassExW(&window_class);
        }
        // A message-only window is never shown or enumerated with the top-level ones, yet still
        // gets its timer messages.
        return ::CreateWindowExW(0, driver_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 ::GetModuleHandleW(nullptr), driver);
    }
    // Takes the actions in the order they were handed over, and stops at the first that is not
    // due, leaving the timer running to look again. An action handed over at a count of 3 waits
    // while the count is 3 and is taken at 4, or after ten seconds in any case.
    void act_when_shown() {
        while (!waiting_.empty()) {
            const Waiting& first = waiting_.front();
            if (layer_->aside_tasks_run() == first.tasks_run_before &&
                std::chrono::steady_clock::now() - first.since < longest_wait_for_a_run) {
                return;
            }
            // Taken off first: the action may turn the message loop, and this timer with it.
            const std::function<void()> action = std::move(waiting_.front().action);
            // This ends the life of what `first` refers to, so it must not be used from here on.
            // The action may also add to the list through soon(), which is why the loop looks at
            // the front anew each time.
            waiting_.erase(waiting_.begin());
            action();
        }
        ::KillTimer(window_, soon_timer);
    }

    static WPARAM virtual_key(Key key) {
        switch (key) {
            case Key::tab:
                return VK_TAB;
            case Key::return_key:
            case Key::enter:
                return VK_RETURN;
            case Key::f1:
                return VK_F1;
            case Key::escape:
                return VK_ESCAPE;
        }
        // Reached only by a value outside the enumeration.
        return 0;
    }
    FormWindow* window(Form form) const {
        // A form that is not loaded is recorded as a failure and gives nullptr, which the callers
        // do not test for.
        FormWindow* found = layer_->window(form);
        EXPECT_NE(found, nullptr) << form_name(form);
        return found;
    }
    HWND control(Form form, std::string_view name) const { return window(form)->control(name); }

    // use_colours() and the destructor rely on this order and on there being two.
    static constexpr int coloured_elements[] = {COLOR_BTNFACE, COLOR_BTNTEXT};

    // Declared before the layer, so it is ready when the layer is given its path and is destroyed
    // after it; the key is then deleted with no layer left to write to it.
    win32::TestSettingsKey settings_;
    std::unique_ptr<Win32Layer> layer_;
    bool colours_changed_ = false;
    COLORREF desktop_colours_[2] = {};
    // Made before the constructor's body runs, when there is no layer yet. The window procedure
    // uses the driver only for the timer, which soon() alone starts.
    HWND window_ = make_window(this);  // the timer of the actions to come soon
    std::vector<Waiting> waiting_;
};

}  // namespace

// The caller owns the driver. Each one has its own settings key, layer and windows, so nothing the
// layer keeps for the user passes from one driver to the next.
std::unique_ptr<WindowDriver> make_window_driver() {
    return std::make_unique<Win32Driver>();
}

}  // namespace kqv::ui::test
