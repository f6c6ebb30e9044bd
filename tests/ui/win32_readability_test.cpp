// What only the Win32 windows have of being readable by every user (under wine in the
// test session's X server, or on Windows): every stroke of a file name in the message
// boxes that Win32 draws itself, and the status's change announced through MSAA. The file
// labels, the help, the designed colours in every colour scheme and each control's
// accessible name, description and role are the windows' conformance suite's
// (window_conformance_test.cpp), the same on both toolkits.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "system/win32_support.h"
#include "win32_layer.h"
#include "win32_screen.h"
#include "win32_settings_key.h"
#include "workflow.h"

// After windows.h, which the layer brings.
#include <oleacc.h>

namespace kqv::ui::win32 {
namespace {

const std::string underscored_name = "tmp_tmp.tmp";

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

// Reads a control as a screen reader does, through the accessible object it gives.
std::vector<HWND> name_changes;

void CALLBACK keep_name_change(HWINEVENTHOOK /*hook*/, DWORD /*event*/, HWND window, LONG object,
                               LONG child, DWORD /*thread*/, DWORD /*time*/) {
    if (object == OBJID_CLIENT && child == CHILDID_SELF) {
        name_changes.push_back(window);
    }
}

// Each change of the status is announced to screen readers once, as a status bar's (what
// the labels read is the windows' conformance suite's).
TEST_F(Win32ReadabilityTest, EachChangeOfTheStatusIsAnnouncedOnce) {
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
    EXPECT_EQ(screen_reading(status, OBJID_CLIENT).name, L"変換の結果：Data Exchange Complete!");
}

}  // namespace
}  // namespace kqv::ui::win32
