// A window built from its design table, on Win32.
#include "form_window.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include <oleacc.h>

#include "system/win32_support.h"

namespace kqv::ui::win32 {

namespace {

// Builds a top-level window with its labels and buttons from a design, and keeps them in shape as
// the DPI, the texts and the focus change. The constructor makes the window, then the controls
// without a size, and `apply_dpi` then makes the fonts and places everything; a DPI change runs
// that last step again. Messages reach `handle` through `window_procedure` and leave as callbacks
// to the owner, while `take_key` must see keyboard messages before they are dispatched.
// `controls_` joins each design to its window, font and accessible texts, and the lookups, the
// drawing and the screen reader's answers share it.
constexpr wchar_t form_class[] = L"KqvForm";
// WS_CLIPCHILDREN keeps the window's background from being painted over the controls. The same
// styles must go to the creation and to the frame reckoning in `apply_dpi`.
constexpr DWORD form_style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD form_ex_style = WS_EX_CONTROLPARENT;  // the dialog keys move among its controls
constexpr int first_control_id = 100;                 // clear of IDOK and IDCANCEL

std::wstring window_text(HWND window) {
    // One more than the length, for the null that GetWindowTextW writes but does not count. For a
    // text of 4 characters the buffer is 5 and the call returns 4, to which the string is then
    // cut.
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    const int length = ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(std::max(length, 0)));
    return text;
}

// Controls whose keys are equal share one font, so whatever `font_request` reads of a design must
// be in the key. The DPI is not, because `make_fonts` starts a new map each time.
std::string font_key(const FontDesign& font) {
    return std::string(font.family) + '/' + std::to_string(font.point_size) +
           (font.bold ? "/bold" : "");
}

Rgb rgb(COLORREF colour) {
    return {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
}

}  // namespace

void register_window_class(HINSTANCE instance, const wchar_t* name, WNDPROC procedure,
                           int background_colour) {
    // A class name is registered once: a later call with the same name returns here, and its
    // procedure and colour are ignored.
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    if (::GetClassInfoExW(instance, name, &existing)) {
        return;
    }
    constexpr int program_icon = 1;
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = instance;
    window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // A system colour brush belongs to the system and must not be deleted.
    window_class.hbrBackground = ::GetSysColorBrush(background_colour);
    window_class.lpszClassName = name;
    // The program's icon; a test program has none and takes the system's.
    window_class.hIcon = static_cast<HICON>(
        ::LoadImageW(instance, MAKEINTRESOURCEW(program_icon), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    window_class.hIconSm = static_cast<HICON>(
        ::LoadImageW(instance, MAKEINTRESOURCEW(program_icon), IMAGE_ICON,
                     ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), 0));
    ::RegisterClassExW(&window_class);
}

COLORREF text_colour(const ControlDesign& control) {
    if (!control.text_colour) {
        return ::GetSysColor(COLOR_BTNTEXT);
    }
    // On the system's background colour, whatever the scheme (dark, high contrast) makes it.
    const Rgb colour = readable_colour(*control.text_colour, rgb(::GetSysColor(COLOR_BTNFACE)));
    return RGB(colour.red, colour.green, colour.blue);
}

// A point is 1/72 inch, so 9 points at 96 DPI give 9 * 96 / 72 = 12 and a height of -12; at 144
// DPI it is -18.
LOGFONTW font_request(const FontDesign& font, unsigned dpi) {
    LOGFONTW request{};
    // A negative height asks for the character height, which is what a point size means.
    request.lfHeight = -static_cast<LONG>(std::lround(font.point_size * dpi / 72.0));
    request.lfWeight = font.bold ? FW_BOLD : FW_NORMAL;
    // A byte above 0x7F means a family name outside ASCII, which is taken for a Japanese face. The
    // character set steers GDI's choice when it looks for a match.
    const bool japanese_face = std::ranges::any_of(
        font.family, [](char c) { return static_cast<unsigned char>(c) > 0x7F; });
    request.lfCharSet = static_cast<BYTE>(japanese_face ? SHIFTJIS_CHARSET : DEFAULT_CHARSET);
    request.lfOutPrecision = OUT_DEFAULT_PRECIS;
    request.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    request.lfQuality = DEFAULT_QUALITY;
    request.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    const std::wstring face = winapi::to_utf16_replacing(font.family);
    // `copy` writes no terminator. The structure was zeroed and at most 31 of its 32 characters
    // are filled, so a null remains after a name that had to be cut.
    face.copy(request.lfFaceName, LF_FACESIZE - 1);
    return request;
}

FormWindow::FormWindow(HINSTANCE instance, const FormDesign& design, FormCallbacks callbacks,
                       ScreenPointer pointer)
    : design_(design), callbacks_(std::move(callbacks)), pointer_(std::move(pointer)) {
    register_window_class(instance, form_class, window_procedure, COLOR_BTNFACE);
    // Provisional: the window's DPI is known only once it exists, and `apply_dpi` then sets the
    // real place and size, frame included.
    const RECT designed{0, 0, to_pixels(design.client_width, base_dpi),
                        to_pixels(design.client_height, base_dpi)};
    window_ = ::CreateWindowExW(form_ex_style, form_class,
                                winapi::to_utf16_replacing(design.caption).c_str(), form_style,
                                to_pixels(design.left, base_dpi), to_pixels(design.top, base_dpi),
                                designed.right, designed.bottom, nullptr, nullptr, instance, this);
    // With no window `controls_` stays empty, so lookups by name find nothing and the setters
    // return early.
    if (window_ == nullptr) {
        return;
    }
    create_controls(instance);
    // Must follow `create_controls`, since it gives each control its font and place.
    apply_dpi(::GetDpiForWindow(window_), nullptr);
    if (callbacks_.dropped) {
        ::DragAcceptFiles(window_, TRUE);
    }
}

FormWindow::~FormWindow() {
    // The window goes before the fonts, because its controls use them until they are destroyed.
    destroy();
    for (auto& [key, font] : fonts_) {
        ::DeleteObject(font);
    }
}

void FormWindow::destroy() {
    // DestroyWindow brings WM_NCDESTROY, on which `window_procedure` clears `window_`. A second
    // call, such as the destructor's after the owner's, therefore does nothing.
    if (window_ != nullptr) {
        ::DestroyWindow(window_);
    }
}

void FormWindow::create_controls(HINSTANCE instance) {
    std::vector<const ControlDesign*> order;
    for (const ControlDesign& control : design_.controls) {
        if (control.kind == ControlKind::label) {
            order.push_back(&control);
        }
    }
    std::vector<const ControlDesign*> buttons = buttons_in_tab_order(design_);
    // This form has two controls besides those in its table. The folder button is recognised below
    // by its address, so `open_folder_design` must return the same object at each call.
    if (design_.form == Form::convform) {
        order.push_back(&counts_line_design());
        buttons.push_back(&open_folder_design());
        // The sort brings the added button to its tab index. Being stable, it leaves that button
        // after a table button with an equal index.
        std::ranges::stable_sort(buttons, {}, &ControlDesign::tab_index);
    }
    // The tab order is the order of creation.
    order.insert(order.end(), buttons.begin(), buttons.end());

    for (const ControlDesign* design : order) {
        const bool button = design->kind == ControlKind::button;
        // Labels are drawn by the window (their colours and alignment) and see the mouse
        // for their tooltips; buttons wrap their captions at spaces, and none is a default
        // button. The new file's folder is offered only once there is one.
        const bool shown = design != &open_folder_design();
        const DWORD style = WS_CHILD | (shown ? WS_VISIBLE : 0) |
                            (button ? WS_TABSTOP | BS_PUSHBUTTON | BS_MULTILINE
                                    : SS_OWNERDRAW | SS_NOPREFIX | SS_NOTIFY);
        const int id = first_control_id + static_cast<int>(controls_.size());
        // Created with no size; `place_control` gives the place once the fonts exist, as a label's
        // place depends on its measured text.
        HWND window = ::CreateWindowExW(
            0, button ? L"BUTTON" : L"STATIC", winapi::to_utf16_replacing(design->text).c_str(),
            style, 0, 0, 0, 0, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance,
            nullptr);
        // The roles are given, not left to the system: an owner-drawn static is not known
        // as text everywhere.
        const long role = button           ? ROLE_SYSTEM_PUSHBUTTON
                          : design->status ? ROLE_SYSTEM_STATUSBAR
                                           : ROLE_SYSTEM_STATICTEXT;
        AccessibleTexts texts{winapi::to_utf16_replacing(accessible_name(*design, design->text)),
                              winapi::to_utf16_replacing(design->accessible_description), role};
        // The entry is in the list before the control is hooked, so the window can answer for it
        // from the first request. Adding controls later could move the entries, and with them the
        // texts whose addresses are given out.
        controls_.push_back({design, window, nullptr, std::move(texts)});
        read_with_parent_texts(window);
    }
}

void FormWindow::apply_dpi(unsigned dpi, const RECT* suggested) {
    // GetDpiForWindow returns 0 for a window that is not valid.
    dpi_ = dpi == 0 ? base_dpi : dpi;
    // Fonts come before places, because `place_control` measures label texts with them.
    make_fonts();
    RECT outer{0, 0, to_pixels(design_.client_width, dpi_), to_pixels(design_.client_height, dpi_)};
    ::AdjustWindowRectExForDpi(&outer, form_style, FALSE, form_ex_style, dpi_);
    POINT place{to_pixels(design_.left, dpi_), to_pixels(design_.top, dpi_)};
    // On a DPI change only the corner of the system's suggested rectangle is used; the size still
    // comes from the design. At creation there is no suggestion, and the design gives the place
    // too.
    if (suggested != nullptr) {
        place = {suggested->left, suggested->top};
    }
    SIZE size{outer.right - outer.left, outer.bottom - outer.top};
    ::SetWindowPos(window_, nullptr, place.x, place.y, size.cx, size.cy,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    // The frame the system draws may differ from the one reckoned: the client area is
    // what the design fixes.
    RECT client{};
    ::GetClientRect(window_, &client);
    // If the design asks for a client width of 400 and the window got 398, 2 is missing and the
    // outer width grows by 2. A client area that came out too large gives a negative number and
    // shrinks the window.
    const int missing_width = to_pixels(design_.client_width, dpi_) - client.right;
    const int missing_height = to_pixels(design_.client_height, dpi_) - client.bottom;
    if (missing_width != 0 || missing_height != 0) {
        ::SetWindowPos(window_, nullptr, 0, 0, size.cx + missing_width, size.cy + missing_height,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    for (const Control& control : controls_) {
        place_control(control);
    }
    ::InvalidateRect(window_, nullptr, TRUE);
}

void FormWindow::make_fonts() {
    std::map<std::string, HFONT, std::less<>> previous;
    // The old fonts are set aside and deleted only after the loop, when the controls have been
    // given their new ones; a control must not be left with a deleted font.
    previous.swap(fonts_);
    for (Control& control : controls_) {
        const FontDesign& font = control.design->font.value_or(design_.default_font);
        const std::string key = font_key(font);
        // The first control with a given font creates it, and later ones find the same handle.
        auto found = fonts_.find(key);
        if (found == fonts_.end()) {
            const LOGFONTW request = font_request(font, dpi_);
            found = fonts_.emplace(key, ::CreateFontIndirectW(&request)).first;
        }
        // `draw_label` and `text_size` select this handle themselves; WM_SETFONT matters for the
        // buttons, which the system draws.
        control.font = found->second;
        ::SendMessageW(control.window, WM_SETFONT, reinterpret_cast<WPARAM>(control.font), FALSE);
    }
    for (auto& [key, font] : previous) {
        ::DeleteObject(font);
    }
}

// Without DT_WORDBREAK lines break only where the text itself has line ends, so the width is that
// of the longest line.
SIZE FormWindow::text_size(const Control& control, const std::wstring& text) const {
    RECT measured{0, 0, 0, 0};
    HDC context = ::GetDC(control.window);
    HGDIOBJ previous = ::SelectObject(context, control.font);
    ::DrawTextW(context, text.c_str(), static_cast<int>(text.size()), &measured,
                DT_CALCRECT | DT_NOPREFIX);
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(context, &metrics);
    ::SelectObject(context, previous);
    ::ReleaseDC(control.window, context);
    // An empty text measures no line: a line's height is still the font's.
    return {measured.right - measured.left,
            std::max<LONG>(measured.bottom - measured.top, metrics.tmHeight)};
}

void FormWindow::place_control(const Control& control) {
    const ControlDesign& design = *control.design;
    PixelRect place = designed_place(design, dpi_);
    // A button keeps its designed place. A label's depends on its text and font, so this must run
    // again after either changes.
    if (design.kind == ControlKind::label) {
        const std::wstring text = window_text(control.window);
        const SIZE line = text_size(control, L"");
        // Left without a value for an empty label, so that `label_place` can tell "no text" from a
        // measured size; the line height is passed in both cases.
        std::optional<PixelSize> size;
        if (!text.empty()) {
            const SIZE measured = text_size(control, text);
            size = PixelSize{measured.cx, measured.cy};
        }
        place = label_place(design, size, line.cy, dpi_);
    }
    ::SetWindowPos(control.window, nullptr, place.left, place.top, place.width, place.height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

bool FormWindow::label_text_fits(std::string_view name, const std::string& text) const {
    const Control* label = find(name);
    // An unknown label counts as fitting, so the caller is given no reason to shorten its text.
    if (label == nullptr) {
        return true;
    }
    RECT area{};
    ::GetClientRect(label->window, &area);
    // The client area starts at 0, so `right` is the label's present width. A text exactly as wide
    // still fits, and the height is not looked at.
    return text_size(*label, winapi::to_utf16_replacing(text)).cx <= area.right;
}

void FormWindow::show_focus() {
    // The focused button shows it from the start, not only once the keyboard is used.
    ::SendMessageW(window_, WM_UPDATEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
}

HWND FormWindow::control(std::string_view name) const {
    const Control* found = find(name);
    return found == nullptr ? nullptr : found->window;
}

const FormWindow::Control* FormWindow::find(std::string_view name) const {
    const auto found =
        std::ranges::find(controls_, name, [](const Control& c) { return c.design->name; });
    return found == controls_.end() ? nullptr : &*found;
}

// Gives nullptr for a window that is not in the list, as when the form itself has the focus.
const FormWindow::Control* FormWindow::find(HWND window) const {
    const auto found = std::ranges::find(controls_, window, &Control::window);
    return found == controls_.end() ? nullptr : &*found;
}

void FormWindow::set_label_text(std::string_view name, const std::string& text) {
    const Control* label = find(name);
    if (label == nullptr || label->design->kind != ControlKind::label) {
        return;
    }
    // The old place is taken before the text changes, and turned from screen to window coordinates
    // for the later wipe. If the label shrinks from 200 pixels to 120, the other 80 now belong to
    // the window and would otherwise still show the old text.
    RECT before{};
    ::GetWindowRect(label->window, &before);
    ::MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&before), 2);
    ::SetWindowTextW(label->window, winapi::to_utf16_replacing(text).c_str());
    // This also replaces a name given by `set_label_full_text`, so that call must come after this
    // method, not before.
    name_label(name, text);
    // Reads the text back from the control, so it must follow SetWindowTextW.
    place_control(*label);
    // Painted at once (a box that waits for the user may follow), wiping what a longer
    // text left around it.
    ::InvalidateRect(window_, &before, TRUE);
    ::InvalidateRect(label->window, nullptr, TRUE);
    ::RedrawWindow(window_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void FormWindow::set_label_tooltip(std::string_view name, const std::string& text) {
    const Control* label = find(name);
    if (label == nullptr || window_ == nullptr) {
        return;
    }
    // One tooltip window, made at the first use, serves the labels of this form. The form owns it,
    // so the system destroys it along with the form.
    if (tooltips_ == nullptr) {
        tooltips_ =
            ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                              WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, nullptr, nullptr);
        // Long texts wrap rather than run off the screen.
        ::SendMessageW(tooltips_, TTM_SETMAXTIPWIDTH, 0, to_pixels(6000, dpi_));
    }
    // A named, writable string, because the structure takes a non-const pointer that must stay
    // good until both messages have been sent.
    std::wstring wide = winapi::to_utf16_replacing(text);
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // TTF_IDISHWND makes the label's whole window the tool, named by `uId`. TTF_SUBCLASS lets the
    // tooltip watch the label's mouse messages itself, so the form need not relay them.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(label->window);
    tool.lpszText = wide.data();
    ::SendMessageW(tooltips_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    // The label's earlier tool, if any, has been removed by now. A new text thus replaces it
    // instead of adding a second one, and an empty text leaves the label without a tooltip.
    if (!wide.empty()) {
        ::SendMessageW(tooltips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

void FormWindow::take_drop(WPARAM drop_handle) {
    auto* const drop = reinterpret_cast<HDROP>(drop_handle);
    constexpr UINT all_files = 0xFFFFFFFF;
    // With the index 0xFFFFFFFF DragQueryFileW returns the number of files instead of a name.
    if (::DragQueryFileW(drop, all_files, nullptr, 0) == 1 && callbacks_.dropped) {
        // Asked without a buffer, the call returns the length without the null. A path of 20
        // characters gets a buffer of 21 and is cut back to 20 by the next line.
        std::wstring path(::DragQueryFileW(drop, 0, nullptr, 0) + 1, L'\0');
        path.resize(::DragQueryFileW(drop, 0, path.data(), static_cast<UINT>(path.size())));
        ::DragFinish(drop);
        // A name with no UTF-8 would be another file's: such a drop is not taken, and the
        // user is told why. A drop of several files is not taken either.
        if (std::optional<std::string> text = winapi::to_utf8_strict(path)) {
            // The drop handle is already freed, so it is not held while the callback runs, however
            // long that takes.
            callbacks_.dropped(*text);
        } else if (callbacks_.dropped_unreadable) {
            // This text is for showing only: with characters replaced it no longer names the file.
            callbacks_.dropped_unreadable(winapi::to_utf8_replacing(path));
        }
        // Going on would free the drop handle a second time.
        return;
    }
    ::DragFinish(drop);
}

// Changes what screen readers read and leaves the shown text alone, for a label that shows a
// shortened text.
void FormWindow::set_label_full_text(std::string_view name, const std::string& full_text) {
    name_label(name, full_text);
}

void FormWindow::name_label(std::string_view name, const std::string& content) {
    const auto found =
        std::ranges::find(controls_, name, [](const Control& c) { return c.design->name; });
    if (found == controls_.end() || found->design->kind != ControlKind::label) {
        return;
    }
    std::wstring named = winapi::to_utf16_replacing(accessible_name(*found->design, content));
    // Only a real change is announced, so setting the same text again is not read out again.
    if (named != found->texts.name) {
        // Stored before the announcement, because a client may ask for the name at once and is
        // answered from here.
        found->texts.name = std::move(named);
        // A status bar's new name is read out as it changes.
        announce_name_change(found->window);
    }
}

void FormWindow::set_label_description(std::string_view name, const std::string& text) {
    const auto found =
        std::ranges::find(controls_, name, [](const Control& c) { return c.design->name; });
    if (found != controls_.end()) {
        // An empty text brings back the design's description instead of clearing it. No event is
        // sent, so a reader meets the change when it next asks.
        found->texts.description = winapi::to_utf16_replacing(
            text.empty() ? std::string(found->design->accessible_description) : text);
    }
}

const AccessibleTexts* FormWindow::accessible_texts(std::string_view name) const {
    const Control* found = find(name);
    return found == nullptr ? nullptr : &found->texts;
}

void FormWindow::focus_first_button() {
    // The design decides the order and this window says which buttons are enabled. If none is, the
    // focus stays where it was.
    const ControlDesign* first = first_enabled_button(design_, [this](std::string_view name) {
        return ::IsWindowEnabled(control(name)) != FALSE;
    });
    if (first != nullptr) {
        ::SetFocus(control(first->name));
    }
    show_focus();
}

void FormWindow::enable_control(std::string_view name, bool enabled) {
    if (HWND found = control(name)) {
        // Done first, so that the control no longer has the focus when it is disabled.
        if (!enabled) {
            keep_focus_from(found);
        }
        ::EnableWindow(found, enabled ? TRUE : FALSE);
    }
}

// SW_SHOWNA shows the control without activating it, so a button that appears does not take the
// focus from the user's place.
void FormWindow::show_control(std::string_view name, bool shown) {
    if (HWND found = control(name)) {
        if (!shown) {
            keep_focus_from(found);
        }
        ::ShowWindow(found, shown ? SW_SHOWNA : SW_HIDE);
    }
}

void FormWindow::keep_focus_from(HWND control) {
    // The system would leave no window with the focus, and the window's keys (Escape,
    // Tab) with nowhere to go: the window itself keeps it.
    if (::GetFocus() == control) {
        ::SetFocus(window_);
    }
}

// True means that the message is used up and must not be translated or dispatched by the caller.
bool FormWindow::take_key(MSG& message) {
    if (window_ == nullptr || (message.hwnd != window_ && !::IsChild(window_, message.hwnd))) {
        return false;
    }
    // F1 is taken before the dialog keys. The callback gets the focused control's name, or an
    // empty one when no control of this form has the focus.
    if (message.message == WM_KEYDOWN && message.wParam == VK_F1 && callbacks_.help_key) {
        const Control* focused = find(::GetFocus());
        callbacks_.help_key(focused == nullptr ? std::string_view() : focused->design->name);
        return true;
    }
    // Handles Tab, the arrows, Return and Escape. The last two come back to `handle` as WM_COMMAND
    // with IDOK and IDCANCEL.
    return ::IsDialogMessageW(window_, &message) != 0;
}

// Uses the same font and DT_NOPREFIX as `text_size`. A flag that alters widths or line breaks must
// be changed in both, or the text will not fit the place reckoned for it.
void FormWindow::draw_label(const DRAWITEMSTRUCT& item) const {
    const Control* label = find(item.hwndItem);
    if (label == nullptr) {
        return;
    }
    const ControlDesign& design = *label->design;
    RECT area = item.rcItem;
    ::FillRect(item.hDC, &area, ::GetSysColorBrush(COLOR_BTNFACE));
    const std::wstring text = window_text(item.hwndItem);
    ::SetBkMode(item.hDC, TRANSPARENT);
    ::SetTextColor(item.hDC, text_colour(design));
    HGDIOBJ previous = ::SelectObject(item.hDC, label->font);
    ::DrawTextW(item.hDC, text.c_str(), static_cast<int>(text.size()), &area,
                DT_NOPREFIX | DT_TOP | (design.centred ? DT_CENTER : DT_LEFT));
    ::SelectObject(item.hDC, previous);
}

LRESULT CALLBACK FormWindow::window_procedure(HWND window, UINT message, WPARAM wparam,
                                              LPARAM lparam) {
    auto* form = winapi::window_owner<FormWindow>(window, message, lparam);
    // Some messages, such as WM_GETMINMAXINFO, arrive before WM_NCCREATE, when no form is tied to
    // the window yet.
    if (form == nullptr) {
        return ::DefWindowProcW(window, message, wparam, lparam);
    }
    // The last message a window gets. The link is cut on both sides, so that the form may outlive
    // its window and `destroy` finds nothing left to do.
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        form->window_ = nullptr;
        return ::DefWindowProcW(window, message, wparam, lparam);
    }
    // CreateWindowExW has not returned yet at this point, but `handle` needs `window_` for its
    // default processing.
    if (form->window_ == nullptr) {
        form->window_ = window;  // messages sent during the creation itself
    }
    return form->handle(message, wparam, lparam);
}

LRESULT FormWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_COMMAND: {
            const int id = LOWORD(wparam);
            HWND from = reinterpret_cast<HWND>(lparam);
            // Keys come with no control window in lparam, whereas a button's own notification
            // carries its window.
            if (id == IDOK && from == nullptr) {
                // Return with no default button: the focused button, if any, is clicked.
                const Control* focused = find(::GetFocus());
                // BM_CLICK makes the button send BN_CLICKED, so Return takes the same path as the
                // mouse.
                if (focused != nullptr && focused->design->kind == ControlKind::button) {
                    ::SendMessageW(focused->window, BM_CLICK, 0, 0);
                }
                return 0;
            }
            if (id == IDCANCEL && from == nullptr) {
                if (callbacks_.escape) {
                    callbacks_.escape();
                }
                return 0;
            }
            const Control* button = find(from);
            // The kind is tested because a label with SS_NOTIFY sends STN_CLICKED, which has the
            // same value, 0, as BN_CLICKED.
            if (HIWORD(wparam) == BN_CLICKED && button != nullptr &&
                button->design->kind == ControlKind::button && callbacks_.click) {
                callbacks_.click(button->design->name);
            }
            return 0;
        }
        case WM_DROPFILES:
            take_drop(wparam);
            return 0;
        case accessible_texts_message: {
            const Control* control = find(reinterpret_cast<HWND>(wparam));
            return control == nullptr ? 0 : reinterpret_cast<LRESULT>(&control->texts);
        }
        case WM_DRAWITEM:
            draw_label(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
            return TRUE;
        case WM_ACTIVATE:
            // Each window keeps its focused button while another window is active.
            if (LOWORD(wparam) == WA_INACTIVE) {
                // Remembered only if a control inside this window has the focus; otherwise the
                // earlier one is kept.
                HWND focused = ::GetFocus();
                if (focused != nullptr && ::IsChild(window_, focused)) {
                    last_focus_ = focused;
                }
            } else if (last_focus_ != nullptr && ::IsWindow(last_focus_) &&
                       ::IsWindowEnabled(last_focus_)) {
                ::SetFocus(last_focus_);
                show_focus();
            } else {
                // Reached at the first activation, and when the remembered control is gone or
                // disabled.
                focus_first_button();
            }
            // DefWindowProcW would set the focus to the window itself on activation and undo the
            // choice made above.
            return 0;
        case WM_SETCURSOR:
            if (pointer_) {
                // A null pointer means no override, and the default processing then picks the
                // usual cursor, such as the sizing arrows at the border.
                if (HCURSOR pointer = pointer_()) {
                    ::SetCursor(pointer);
                    return TRUE;
                }
            }
            break;
        case WM_DPICHANGED:
            apply_dpi(LOWORD(wparam), reinterpret_cast<const RECT*>(lparam));
            return 0;
        case WM_CLOSE:
            // Closing is left to the owner: the message does not reach DefWindowProcW, which would
            // destroy the window, so it stays until `destroy` is called.
            if (callbacks_.closed) {
                callbacks_.closed();
            }
            return 0;
        default:
            break;
    }
    return ::DefWindowProcW(window_, message, wparam, lparam);
}

}  // namespace kqv::ui::win32
