// The help viewer window on Win32.
#include "help_viewer.h"

#include <richedit.h>

#include <algorithm>
#include <cwchar>
#include <optional>

#include "form_window.h"
#include "help_blocks.h"
#include "system/win32_support.h"

namespace kqv::ui::win32 {

namespace {

// Shows help topics in a single top-level window whose client area is filled by a read-only rich
// edit control. The constructor makes both windows, hidden at first. Showing a topic refills the
// control, places the window if it was hidden, then shows it and gives it the focus. Filling turns
// the topic's body into blocks and appends each one at the end of the text, run by run, before its
// paragraph format is set. Escape and the close box only hide the window, so it can be used again
// until the destructor destroys it.
constexpr wchar_t viewer_class[] = L"KqvHelp";
constexpr wchar_t text_face[] = L"ＭＳ Ｐゴシック";

// The rich edit control: the newer library where there is one, else the older one.
const wchar_t* load_rich_edit() {
    // Loading the library registers its window class, so this must come before the control is
    // created. The library stays loaded because the control needs it.
    if (::LoadLibraryW(L"Msftedit.dll") != nullptr) {
        return MSFTEDIT_CLASS;
    }
    ::LoadLibraryW(L"Riched20.dll");
    return RICHEDIT_CLASSW;
}

// Indents and tab stops are in twips too, a twentieth of a point, as the rich edit control takes
// them.
struct Style {
    double points = 10;
    bool bold = false;
    int space_before = 0;  // twips
    int start_indent = 0;
    int offset = 0;  // the further lines' indent from the first
    int tab = 0;     // a tab stop, for table cells
};

Style block_style(const HelpBlock& block) {
    switch (block.kind) {
        case HelpBlockKind::heading:
            return {block.level == 1 ? 15.0 : 12.0, true, block.level == 1 ? 120 : 240, 0, 0, 0};
        case HelpBlockKind::bullet:
        case HelpBlockKind::numbered:
            // The first line starts at 200 twips and the further lines at 200 + 300 = 500, which
            // sets them in from the marker.
            return {10, false, 60, 200, 300, 0};
        case HelpBlockKind::table_row:
            return {10, block.header, 40, 200, 0, 2000};
        case HelpBlockKind::paragraph:
            break;
    }
    return {10, false, 120, 0, 0, 0};
}

LONG text_length(HWND edit) {
    // Counts characters, not bytes, in UTF-16 (code page 1200), so that the result can serve as a
    // selection position.
    GETTEXTLENGTHEX query{GTL_NUMCHARS | GTL_PRECISE, 1200};
    return static_cast<LONG>(
        ::SendMessageW(edit, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&query), 0));
}

void append(HWND edit, const std::wstring& text, double points, bool bold) {
    const LONG end = text_length(edit);
    // An empty selection at the end: the format set on it applies to the text inserted next, and
    // nothing already there is replaced. The format must therefore be sent before the text.
    CHARRANGE at{end, end};
    ::SendMessageW(edit, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&at));
    CHARFORMAT2W format{};
    format.cbSize = sizeof format;
    format.dwMask = CFM_FACE | CFM_SIZE | CFM_BOLD | CFM_CHARSET | CFM_COLOR;
    format.dwEffects = (bold ? CFE_BOLD : 0) | CFE_AUTOCOLOR;
    // The height is in twips: 15 points give 300.
    format.yHeight = static_cast<LONG>(points * 20);
    format.bCharSet = SHIFTJIS_CHARSET;
    // The structure starts zeroed, so copying one character less than the array holds keeps the
    // name terminated.
    std::wcsncpy(format.szFaceName, text_face, LF_FACESIZE - 1);
    ::SendMessageW(edit, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    ::SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
}

void format_paragraph(HWND edit, LONG start, const Style& style) {
    CHARRANGE range{start, text_length(edit)};
    ::SendMessageW(edit, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    PARAFORMAT2 format{};
    format.cbSize = sizeof format;
    // Every property is set, zeros included, because a new paragraph inherits the format of the
    // one before. A paragraph after a table row gets a tab count of 0 and so loses the row's tab
    // stop.
    format.dwMask = PFM_STARTINDENT | PFM_OFFSET | PFM_SPACEBEFORE | PFM_SPACEAFTER | PFM_TABSTOPS;
    format.dxStartIndent = style.start_indent;
    format.dxOffset = style.offset;
    format.dySpaceBefore = style.space_before;
    format.dySpaceAfter = 0;
    if (style.tab > 0) {
        format.cTabCount = 1;
        format.rgxTabs[0] = style.tab;
    }
    ::SendMessageW(edit, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&format));
}

}  // namespace

HelpViewer::HelpViewer(HINSTANCE instance) {
    const wchar_t* rich_edit = load_rich_edit();
    register_window_class(instance, viewer_class, window_procedure, COLOR_WINDOW);
    window_ = ::CreateWindowExW(0, viewer_class, L"", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                CW_USEDEFAULT, CW_USEDEFAULT, help_viewer_size.width,
                                help_viewer_size.height, nullptr, nullptr, instance, nullptr);
    // Created with no size; WM_SIZE fits it to the window once the window procedure can find it
    // through the user data.
    text_ = ::CreateWindowExW(
        0, rich_edit, L"",
        WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 0, 0, 0,
        0, window_, nullptr, instance, nullptr);
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(text_));
    // 120 twips are a twelfth of an inch, here in pixels at the window's DPI.
    const int margin = to_pixels(120, ::GetDpiForWindow(window_));
    ::SendMessageW(text_, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN,
                   MAKELPARAM(margin, margin));
}

HelpViewer::~HelpViewer() {
    // Destroying the window destroys the text control, its child, with it.
    if (window_ != nullptr) {
        ::DestroyWindow(window_);
    }
}

void HelpViewer::show_topic(const std::string& title, const HelpTopic& topic, HWND owner) {
    ::SetWindowTextW(window_, winapi::to_utf16_replacing(title).c_str());
    fill(topic);
    // A window already open stays where the user has put it; only a hidden one is placed anew.
    if (!::IsWindowVisible(window_)) {
        place_near(owner);
    }
    ::ShowWindow(window_, SW_SHOW);
    ::SetForegroundWindow(window_);
    ::SetFocus(text_);
}

void HelpViewer::fill(const HelpTopic& topic) {
    ::SendMessageW(text_, WM_SETREDRAW, FALSE, 0);
    ::SetWindowTextW(text_, L"");
    HelpBlock title;
    title.kind = HelpBlockKind::heading;
    title.level = 1;
    title.spans = {{topic.title, false}};
    std::vector<HelpBlock> blocks = help_blocks(topic.body);
    // The topic's title goes in as a level 1 heading above the body, formatted by the same loop.
    blocks.insert(blocks.begin(), title);
    bool first = true;
    for (const HelpBlock& block : blocks) {
        const Style style = block_style(block);
        // The break goes before each block but the first, so no empty paragraph is left at the
        // end.
        if (!first) {
            append(text_, L"\r", style.points, false);
        }
        first = false;
        // Measured after the break, so that the paragraph format below leaves the block before
        // alone, and before the marker, which belongs to this block.
        const LONG start = text_length(text_);
        if (block.kind == HelpBlockKind::bullet) {
            // No space after the bullet: a line may break there, away from its item.
            append(text_, L"・", style.points, false);
        } else if (block.kind == HelpBlockKind::numbered) {
            // The number is the one written in the Markdown; items are not counted again.
            append(text_, std::to_wstring(block.number) + L". ", style.points, false);
        }
        for (const HelpSpan& span : block.spans) {
            append(text_, winapi::to_utf16_replacing(span.text), style.points,
                   style.bold || span.bold);
        }
        format_paragraph(text_, start, style);
    }
    // Appending left the selection at the end, so it goes back to the start for the topic to open
    // at its top. Drawing is switched on again before the scroll, and the whole control is then
    // repainted once.
    CHARRANGE top{0, 0};
    ::SendMessageW(text_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&top));
    ::SendMessageW(text_, WM_SETREDRAW, TRUE, 0);
    ::SendMessageW(text_, WM_VSCROLL, SB_TOP, 0);
    ::InvalidateRect(text_, nullptr, TRUE);
}

void HelpViewer::place_near(HWND owner) {
    // With an owner, its DPI and its screen decide the size and place, since the viewer is to open
    // beside it. Without one, the viewer's own are used.
    const unsigned dpi = ::GetDpiForWindow(owner != nullptr ? owner : window_);
    std::optional<PixelRect> owner_frame;
    if (owner != nullptr) {
        RECT frame{};
        ::GetWindowRect(owner, &frame);
        owner_frame =
            PixelRect{frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top};
    }
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(
        ::MonitorFromWindow(owner != nullptr ? owner : window_, MONITOR_DEFAULTTONEAREST),
        &monitor);
    // The work area leaves out the taskbar, and on a second screen its left and top need not be 0.
    const RECT& work = monitor.rcWork;
    const PixelRect place =
        help_viewer_place(owner_frame,
                          {to_pixels(help_viewer_size.width * twips_per_pixel, dpi),
                           to_pixels(help_viewer_size.height * twips_per_pixel, dpi)},
                          {work.left, work.top, work.right - work.left, work.bottom - work.top},
                          to_pixels(help_viewer_offset * twips_per_pixel, dpi));
    ::SetWindowPos(window_, nullptr, place.left, place.top, place.width, place.height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

bool HelpViewer::take_key(const MSG& message) {
    // The focus is normally in the text control, so a key message carries the child's handle
    // rather than the window's.
    if (window_ == nullptr || (message.hwnd != window_ && !::IsChild(window_, message.hwnd))) {
        return false;
    }
    if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) {
        ::ShowWindow(window_, SW_HIDE);
        return true;
    }
    return false;
}

LRESULT CALLBACK HelpViewer::window_procedure(HWND window, UINT message, WPARAM wparam,
                                              LPARAM lparam) {
    // Null for messages that arrive while the window is still being created, before the
    // constructor has stored the text control; the cases below test for it.
    HWND text = reinterpret_cast<HWND>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
        case WM_SIZE:
            if (text != nullptr) {
                ::MoveWindow(text, 0, 0, LOWORD(lparam), HIWORD(lparam), TRUE);
            }
            return 0;
        // The frame takes no keys itself. Passing the focus on lets the keyboard scroll the text.
        case WM_SETFOCUS:
            if (text != nullptr) {
                ::SetFocus(text);
            }
            return 0;
        // The default handling would destroy the window and leave the viewer holding a dead
        // handle.
        case WM_CLOSE:
            ::ShowWindow(window, SW_HIDE);
            return 0;
        case WM_DPICHANGED: {
            // Windows suggests a frame scaled for the new DPI. Taking it changes the size, and the
            // WM_SIZE that follows refits the text control.
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            ::SetWindowPos(window, nullptr, suggested->left, suggested->top,
                           suggested->right - suggested->left, suggested->bottom - suggested->top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        default:
            break;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace kqv::ui::win32
