// What the Win32 windows show must be readable by every user (under wine in the test
// session's X server, or on Windows): every stroke of a file name in the file labels and
// the help, the designed colours readable on the system's background in light, dark and
// high-contrast colour schemes, and the names, descriptions and roles that screen readers
// read through MSAA, with the status's change announced.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "system/win32_support.h"
#include "win32_layer.h"
#include "win32_settings_key.h"
#include "workflow.h"

// After windows.h, which the layer brings.
#include <oleacc.h>

namespace kqv::ui::win32 {
namespace {

const std::string underscored_name = "tmp_tmp.tmp";

void pump() {
    MSG message{};
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

Rgb rgb(COLORREF colour) {
    return {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
}

// The strongest contrast with `background` of any pixel of `window` within `area` (client
// coordinates), as the screen shows it: how well the ink there can be seen.
double ink_contrast(HWND window, RECT area, COLORREF background) {
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    RECT client{};
    ::GetClientRect(window, &client);
    ::IntersectRect(&area, &area, &client);
    HDC screen = ::GetDC(window);
    double strongest = 1;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            strongest =
                std::max(strongest, contrast_ratio(rgb(::GetPixel(screen, x, y)), rgb(background)));
        }
    }
    ::ReleaseDC(window, screen);
    return strongest;
}

int text_width(HWND control, const std::wstring& text) {
    HDC context = ::GetDC(control);
    HGDIOBJ previous =
        ::SelectObject(context, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE size{};
    ::GetTextExtentPoint32W(context, text.c_str(), static_cast<int>(text.size()), &size);
    ::SelectObject(context, previous);
    ::ReleaseDC(control, context);
    return size.cx;
}

// How far below the top of its line `font` puts the baseline, in `window`'s pixels.
int ascent_of(HWND window, HFONT font) {
    HDC context = ::GetDC(window);
    HGDIOBJ previous = ::SelectObject(context, font);
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(context, &metrics);
    ::SelectObject(context, previous);
    ::ReleaseDC(window, context);
    return metrics.tmAscent;
}

HFONT font_of(HWND control) {
    return reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0));
}

// Where only the underscore of a one-line "tmp_tmp.tmp" drawn from the top left of `text`
// can have ink: below the baseline (the next "t" has no descender), between the "p"
// before and the "t" after, a pixel in from each.
RECT underscore_area(HWND text) {
    RECT area{};
    ::GetClientRect(text, &area);
    return {text_width(text, L"tmp") + 1, ascent_of(text, font_of(text)),
            text_width(text, L"tmp_") - 1, area.bottom};
}

class Win32ReadabilityTest : public ::testing::Test {
  protected:
    void SetUp() override {
        layer_ = std::make_unique<Win32Layer>(
            ::GetModuleHandleW(nullptr), std::make_unique<SystemOpenDialog>(), settings_.path());
        layer_->set_quit([] {});
        layer_->load_form(Form::convform);
        layer_->show_form(Form::convform);
        pump();
    }
    void TearDown() override {
        layer_.reset();
        pump();
    }

    FormWindow* converter() const { return layer_->window(Form::convform); }

    TestSettingsKey settings_;
    std::unique_ptr<Win32Layer> layer_;
};

TEST_F(Win32ReadabilityTest, EveryStrokeOfAnUnderscoreShowsInTheFileLabelAndTheHelp) {
    // The file label, drawn from its left edge.
    layer_->set_label_text(Form::convform, "Label4", underscored_name);
    pump();
    HWND label = converter()->control("Label4");
    EXPECT_GE(ink_contrast(label, underscore_area(label), ::GetSysColor(COLOR_BTNFACE)),
              readable_contrast)
        << "the file label";

    // The help: the underscore's place in the text, and down to the next line.
    HelpViewer viewer(::GetModuleHandleW(nullptr));
    viewer.show_topic("KQV3to4 ヘルプ - 作業ファイル",
                      HelpTopic{.title = "作業ファイル",
                                .body = "変換の途中の名前は " + underscored_name + " です。"},
                      nullptr);
    pump();
    HWND text = viewer.text_control();
    const int length = ::GetWindowTextLengthW(text);
    std::wstring shown(static_cast<std::size_t>(length) + 1, L'\0');
    ::GetWindowTextW(text, shown.data(), length + 1);
    std::size_t at = shown.find(L'_');
    ASSERT_NE(at, std::wstring::npos);
    // The window's text ends its paragraphs with "\r\n", the control's own with '\r'.
    for (std::size_t found = shown.find(L"\r\n"); found < at;
         found = shown.find(L"\r\n", found + 2)) {
        --at;
    }
    const auto place_of = [text](std::size_t index) {
        const LRESULT point = ::SendMessageW(text, EM_POSFROMCHAR, index, 0);
        return POINT{static_cast<short>(LOWORD(point)), static_cast<short>(HIWORD(point))};
    };
    const POINT underscore = place_of(at);
    const POINT after = place_of(at + 1);
    // The help's text font, as the viewer asks for it: its baseline in the line.
    const FontDesign help_font{"ＭＳ Ｐゴシック", 10, false};
    const LOGFONTW request = font_request(help_font, ::GetDpiForWindow(text));
    HFONT font = ::CreateFontIndirectW(&request);
    const int baseline = underscore.y + ascent_of(text, font);
    ::DeleteObject(font);
    const int line = place_of(shown.find(L'変')).y - place_of(0).y;
    EXPECT_GE(ink_contrast(text, {underscore.x + 1, baseline, after.x - 1, underscore.y + line},
                           ::GetSysColor(COLOR_WINDOW)),
              readable_contrast)
        << "the help";
}

// The window of `parent` whose text is `text`, or nullptr.
HWND child_with_text(HWND parent, const std::wstring& text) {
    struct Search {
        const std::wstring* text;
        HWND found;
    } search{&text, nullptr};
    ::EnumChildWindows(
        parent,
        [](HWND child, LPARAM data) -> BOOL {
            auto* wanted = reinterpret_cast<Search*>(data);
            wchar_t shown[64] = {};
            ::GetWindowTextW(child, shown, 64);
            if (*wanted->text == shown) {
                wanted->found = child;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

TEST_F(Win32ReadabilityTest, EveryStrokeOfAnUnderscoreShowsInTheMessageBoxes) {
    struct Case {
        std::string_view name;
        std::function<void(const std::string& title)> show;
    };
    const Case cases[] = {
        {"a failed help",
         [this](const std::string& title) {
             layer_->show_error_message(Form::openform, title, underscored_name);
         }},
        {"a failed conversion",
         [this](const std::string& title) {
             layer_->show_failure(Form::openform, title, underscored_name, "", "");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The layer's own message box, shown from a thread of its own while this one looks.
        const std::string title = "KQV 3 to 4 (underscore)";
        std::thread shown([&] { c.show(title); });
        HWND box = nullptr;
        for (int wait = 0; wait < 200 && box == nullptr; ++wait) {
            ::Sleep(25);
            box = ::FindWindowW(nullptr, kqv::winapi::to_utf16_replacing(title).c_str());
        }
        ASSERT_NE(box, nullptr);
        ::Sleep(200);  // painted
        HWND text = child_with_text(box, kqv::winapi::to_utf16_replacing(underscored_name));
        if (text != nullptr) {
            RECT area{};
            ::GetClientRect(text, &area);
            HDC screen = ::GetDC(text);
            const COLORREF background = ::GetPixel(screen, area.right - 1, area.bottom - 1);
            ::ReleaseDC(text, screen);
            EXPECT_GE(ink_contrast(text, underscore_area(text), background), readable_contrast);
        }
        ::PostMessageW(box, WM_CLOSE, 0, 0);
        shown.join();
        ASSERT_NE(text, nullptr) << "no text of the name in the message box";
    }
}

// Colour schemes as the system gives them: the background of dialogs and their text.
struct Scheme {
    const char* name;
    COLORREF face;
    COLORREF text;
};

// Which of red, green and blue is strongest: what makes red red and blue blue.
int dominant_channel(Rgb colour) {
    const int channels[] = {colour.red, colour.green, colour.blue};
    return static_cast<int>(std::ranges::max_element(channels) - std::begin(channels));
}

TEST_F(Win32ReadabilityTest, DesignedColoursKeepTheirHueAndAreReadableInEveryColourScheme) {
    const Scheme schemes[] = {
        {"light", RGB(240, 240, 240), RGB(0, 0, 0)},
        {"dark", RGB(32, 32, 32), RGB(255, 255, 255)},
        {"high contrast black", RGB(0, 0, 0), RGB(255, 255, 255)},
        {"high contrast white", RGB(255, 255, 255), RGB(0, 0, 0)},
    };
    const int elements[] = {COLOR_BTNFACE, COLOR_BTNTEXT};
    const COLORREF original[] = {::GetSysColor(COLOR_BTNFACE), ::GetSysColor(COLOR_BTNTEXT)};
    layer_->set_label_text(Form::convform, "Label11", std::string(step1_text));
    layer_->set_label_text(Form::convform, "Label7", "Data Exchange Complete!");
    for (const Scheme& scheme : schemes) {
        SCOPED_TRACE(scheme.name);
        const COLORREF colours[] = {scheme.face, scheme.text};
        ::SetSysColors(2, elements, colours);
        pump();
        for (const char* name : {"Label11", "Label7"}) {
            SCOPED_TRACE(name);
            const auto design =
                std::ranges::find(converter()->design().controls, name, &ControlDesign::name);
            const Rgb drawn = rgb(text_colour(*design));
            EXPECT_GE(contrast_ratio(drawn, rgb(scheme.face)), readable_contrast);
            EXPECT_EQ(dominant_channel(drawn), dominant_channel(*design->text_colour));
            HWND label = converter()->control(name);
            RECT area{};
            ::GetClientRect(label, &area);
            EXPECT_GE(ink_contrast(label, area, scheme.face), readable_contrast);
        }
    }
    ::SetSysColors(2, elements, original);
    pump();
}

// Reads a control as a screen reader does, through the accessible object it gives.
struct Reading {
    std::wstring name;
    std::wstring description;
    long role = 0;
};

Reading read(HWND control) {
    IAccessible* accessible = nullptr;
    Reading reading;
    if (FAILED(::AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT),
                                            __uuidof(IAccessible),
                                            reinterpret_cast<void**>(&accessible)))) {
        return reading;
    }
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR text = nullptr;
    if (accessible->get_accName(self, &text) == S_OK && text != nullptr) {
        reading.name = text;
        ::SysFreeString(text);
    }
    text = nullptr;
    if (accessible->get_accDescription(self, &text) == S_OK && text != nullptr) {
        reading.description = text;
        ::SysFreeString(text);
    }
    VARIANT role{};
    if (accessible->get_accRole(self, &role) == S_OK && role.vt == VT_I4) {
        reading.role = role.lVal;
    }
    accessible->Release();
    return reading;
}

TEST_F(Win32ReadabilityTest, EveryControlIsReadWithItsJapaneseNameAndDescription) {
    layer_->load_form(Form::openform);
    for (const Form form : {Form::openform, Form::convform}) {
        const FormWindow* window = layer_->window(form);
        std::vector<ControlDesign> controls(window->design().controls.begin(),
                                            window->design().controls.end());
        if (form == Form::convform) {  // and the converter's own, outside the design
            controls.push_back(counts_line_design());
            controls.push_back(open_folder_design());
        }
        for (const ControlDesign& control : controls) {
            SCOPED_TRACE(std::string(form_name(form)) + "." + std::string(control.name));
            const Reading reading = read(window->control(control.name));
            EXPECT_EQ(reading.name,
                      kqv::winapi::to_utf16_replacing(accessible_name(control, control.text)));
            EXPECT_EQ(reading.description,
                      kqv::winapi::to_utf16_replacing(control.accessible_description));
            EXPECT_TRUE(reading.description.ends_with(L"。"));
            const long role = control.kind == ControlKind::button ? ROLE_SYSTEM_PUSHBUTTON
                              : control.status                    ? ROLE_SYSTEM_STATUSBAR
                                                                  : ROLE_SYSTEM_STATICTEXT;
            EXPECT_EQ(reading.role, role);
        }
    }
}

std::vector<HWND> name_changes;

void CALLBACK keep_name_change(HWINEVENTHOOK /*hook*/, DWORD /*event*/, HWND window, LONG object,
                               LONG child, DWORD /*thread*/, DWORD /*time*/) {
    if (object == OBJID_CLIENT && child == CHILDID_SELF) {
        name_changes.push_back(window);
    }
}

TEST_F(Win32ReadabilityTest, FileLabelsReadTheWholePathAndTheStatusIsAnnounced) {
    const std::string path = "Z:\\home\\golf\\スコア\\平成十年度の記録_最終版.KQV";
    layer_->set_label_text(Form::convform, "Label4", shorten_for_label(path));
    layer_->set_label_full_text(Form::convform, "Label4", path);
    EXPECT_EQ(read(converter()->control("Label4")).name,
              kqv::winapi::to_utf16_replacing("変換元のファイル：" + path));

    HWINEVENTHOOK hook =
        ::SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, nullptr,
                          keep_name_change, ::GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);
    name_changes.clear();
    layer_->set_label_text(Form::convform, "Label7", "Data Exchange Complete!");
    pump();
    ::UnhookWinEvent(hook);
    HWND status = converter()->control("Label7");
    EXPECT_EQ(std::ranges::count(name_changes, status), 1);
    EXPECT_EQ(read(status).name, L"変換の結果：Data Exchange Complete!");
}

}  // namespace
}  // namespace kqv::ui::win32
