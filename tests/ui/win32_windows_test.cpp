// The real Win32 windows (under wine in the test session's X server, or on Windows), what
// only Win32 has: the fonts asked for, the DPI, the help's rich text, the platform's open
// dialog, the session's end and the program's resources. What every layer must do is the
// conformance suite's (window_conformance_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "conversion/card_builders.h"
#include "conversion/run_conversion.h"
#include "failures/errors.h"
#include "help_blocks.h"
#include "messages/messages.h"
#include "session_end.h"
#include "support/scratch_dir.h"
#include "system/file_ops.h"
#include "system/win32_support.h"
#include "win32_layer.h"
#include "win32_screen.h"
#include "win32_settings_key.h"
#include "workflow.h"

// After windows.h, which the layer brings.
#include <commdlg.h>
#include <shlobj.h>
#include <winver.h>

// Rectangles compared and printed in the tests' failure messages (found where RECT is).
inline bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline void PrintTo(const RECT& r, std::ostream* out) {
    *out << "(" << r.left << "," << r.top << " " << r.right - r.left << "x" << r.bottom - r.top
         << ")";
}

namespace kqv::ui::win32 {
namespace {

std::wstring wide(std::string_view utf8) {
    return kqv::winapi::to_utf16_replacing(utf8);
}

std::wstring text_of(HWND window) {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// A control's place and size in its window's client area.
RECT place_of(HWND control) {
    RECT place{};
    ::GetWindowRect(control, &place);
    ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&place), 2);
    return place;
}

RECT rect(int left, int top, int width, int height) {
    return {left, top, left + width, top + height};
}

LOGFONTW font_of(HWND control) {
    LOGFONTW font{};
    auto* handle = reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0));
    ::GetObjectW(handle, sizeof font, &font);
    return font;
}

// The share of a control's drawn pixels that have exactly `colour`.
double colour_share(HWND control, COLORREF colour) {
    ::RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    RECT area{};
    ::GetClientRect(control, &area);
    HDC screen = ::GetDC(control);
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, area.right, area.bottom);
    HGDIOBJ previous = ::SelectObject(memory, bitmap);
    ::SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
    ::BitBlt(memory, 0, 0, area.right, area.bottom, screen, 0, 0, SRCCOPY);
    int matching = 0;
    for (int y = 0; y < area.bottom; ++y) {
        for (int x = 0; x < area.right; ++x) {
            matching += ::GetPixel(memory, x, y) == colour ? 1 : 0;
        }
    }
    ::SelectObject(memory, previous);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(control, screen);
    return area.right * area.bottom == 0
               ? 0.0
               : static_cast<double>(matching) / (static_cast<double>(area.right) * area.bottom);
}

struct Message {
    std::string title;
    std::string text;
};

// The converter window over the Win32 layer, as the workflow opens it.
class Win32WindowsTest : public ::testing::Test {
  public:
    TestSettingsKey settings;
    std::unique_ptr<Win32Layer> layer;
    std::unique_ptr<Workflow> workflow;
    std::vector<Message> messages;

    void SetUp() override {
        layer = std::make_unique<Win32Layer>(::GetModuleHandleW(nullptr),
                                             std::make_unique<SystemOpenDialog>(), settings.path());
        layer->set_quit([] {});
        layer->set_message_box([this](const TASKDIALOGCONFIG& box) {
            messages.push_back({kqv::winapi::to_utf8_replacing(box.pszWindowTitle),
                                kqv::winapi::to_utf8_replacing(box.pszContent)});
            return box.nDefaultButton;
        });
        workflow = std::make_unique<Workflow>(
            *layer, [](const std::string&, const std::string&, const SetScreenPointer&,
                       const SetStatusText&, const RunRules&) { return RunSummary{}; });
        layer->deliver_events_to(*workflow);
    }

    void TearDown() override {
        workflow.reset();
        layer.reset();
        pump();
    }

    FormWindow* converter() {
        workflow->start();
        click(layer->window(Form::openform), "Command1");
        pump();
        return layer->window(Form::convform);
    }
    static void click(FormWindow* window, std::string_view button) {
        ::SendMessageW(window->control(button), BM_CLICK, 0, 0);
    }
};

TEST_F(Win32WindowsTest, ConverterWindowIsCentredOnTheScreen) {
    const FormWindow* window = converter();
    ASSERT_NE(window, nullptr);
    RECT outer{};
    ::GetWindowRect(window->handle(), &outer);
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    // Centred in twips, then to the nearest pixel.
    EXPECT_EQ(outer.left, std::lround((::GetSystemMetrics(SM_CXSCREEN) - width) / 2.0));
    EXPECT_EQ(outer.top, std::lround((::GetSystemMetrics(SM_CYSCREEN) - height) / 2.0));
}

TEST_F(Win32WindowsTest, ControlsAskForTheirDesignedFontsAndColours) {
    FormWindow* window = converter();
    struct Case {
        std::string_view control;
        const wchar_t* face;
        LONG height;  // pixels at 96 DPI; negative: the character height
        LONG weight;
        BYTE charset;
    };
    const Case cases[] = {
        {"Label1", L"ＭＳ Ｐゴシック", -12, FW_NORMAL, SHIFTJIS_CHARSET},  // the window's font
        {"Command4", L"ＭＳ Ｐゴシック", -12, FW_NORMAL, SHIFTJIS_CHARSET},
        {"Label2", L"Times New Roman", -32, FW_BOLD, DEFAULT_CHARSET},
        {"Label11", L"ＭＳ Ｐゴシック", -14, FW_NORMAL, SHIFTJIS_CHARSET},  // 10.8 points
        {"Label7", L"Times New Roman", -18, FW_BOLD, DEFAULT_CHARSET},      // 13.8 points
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        const LOGFONTW font = font_of(window->control(c.control));
        EXPECT_EQ(std::wstring(font.lfFaceName), c.face);
        EXPECT_EQ(font.lfHeight, c.height);
        EXPECT_EQ(font.lfWeight, c.weight);
        EXPECT_EQ(font.lfCharSet, c.charset);
    }
    // Drawn in their colours: blue guidance, red status (darkened just enough to be read
    // on the system's background), the system's text colour else.
    const auto status =
        std::ranges::find(window->design().controls, "Label7", &ControlDesign::name);
    const COLORREF status_red = text_colour(*status);
    EXPECT_GT(GetRValue(status_red), 0);
    EXPECT_EQ(GetGValue(status_red) + GetBValue(status_red), 0);
    EXPECT_GT(colour_share(window->control("Label11"), RGB(0, 0, 255)), 0.02);
    EXPECT_EQ(colour_share(window->control("Label11"), status_red), 0.0);
    EXPECT_GT(colour_share(window->control("Label3"), ::GetSysColor(COLOR_BTNTEXT)), 0.02);
    layer->set_label_text(Form::convform, "Label7", completion_text);
    EXPECT_GT(colour_share(window->control("Label7"), status_red), 0.02);
}

TEST_F(Win32WindowsTest, WindowsScaleWithTheDpiOfTheirScreen) {
    FormWindow* window = converter();
    RECT suggested{100, 80, 100 + 800, 80 + 600};
    ::SendMessageW(window->handle(), WM_DPICHANGED, MAKEWPARAM(144, 144),
                   reinterpret_cast<LPARAM>(&suggested));
    RECT outer{};
    ::GetWindowRect(window->handle(), &outer);
    EXPECT_EQ(outer.left, 100);
    EXPECT_EQ(outer.top, 80);
    RECT client{};
    ::GetClientRect(window->handle(), &client);
    EXPECT_EQ(client, rect(0, 0, 692, 476));  // 6924 x 4764 twips at 10 twips a pixel
    EXPECT_EQ(place_of(window->control("Command4")), rect(445, 143, 169, 43));
    EXPECT_EQ(font_of(window->control("Label1")).lfHeight, -18);
    EXPECT_EQ(font_of(window->control("Label2")).lfHeight, -48);
    // Twips stay twips: the window's size in twips is the same at any DPI.
    EXPECT_NEAR(layer->outer_size(Form::convform).width, (outer.right - outer.left) * 10.0, 0.01);
}

// The size of `text` on one line in `control`'s font.
SIZE text_extent(HWND control, const std::wstring& text) {
    HDC context = ::GetDC(control);
    HGDIOBJ previous =
        ::SelectObject(context, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE size{};
    ::GetTextExtentPoint32W(context, text.c_str(), static_cast<int>(text.size()), &size);
    ::SelectObject(context, previous);
    ::ReleaseDC(control, context);
    return size;
}

// The new file's folder is offered by a button of its own once there is one: readable
// whole, reached by Tab after the help, and out of the way while hidden.
TEST_F(Win32WindowsTest, TheOpenFolderButtonShowsOnlyWhenOfferedReadableAndInTabOrder) {
    FormWindow* window = converter();
    HWND button = window->control(open_folder_design().name);
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(::IsWindowVisible(button));
    layer->offer_folder_of("C:\\スコア\\SCORE.KQ4");
    EXPECT_TRUE(::IsWindowVisible(button));
    EXPECT_EQ(place_of(button), rect(370, 269, 86, 29));

    // Its caption on one line, clear of the button's edges.
    RECT inside{};
    ::GetClientRect(button, &inside);
    const SIZE caption = text_extent(button, text_of(button));
    const int edges = 2 * (::GetSystemMetrics(SM_CXEDGE) + 1);
    EXPECT_LE(caption.cx + edges, inside.right) << caption.cx << " wide";
    EXPECT_LE(caption.cy + edges, inside.bottom) << caption.cy << " high";

    const auto tab_from = [&](HWND from) {
        ::SetFocus(from);
        MSG tab{from, WM_KEYDOWN, VK_TAB, 0, 0, {}};
        EXPECT_TRUE(layer->take_key(tab));
        return ::GetFocus();
    };
    EXPECT_EQ(tab_from(window->control("Command7")), button);

    // Taken away while it has the focus: the window keeps the keyboard, and Tab passes on.
    ::SetFocus(button);
    layer->offer_folder_of("");
    EXPECT_FALSE(::IsWindowVisible(button));
    EXPECT_EQ(::GetFocus(), window->handle());
    EXPECT_NE(tab_from(window->control("Command7")), button);
}

class HelpTest : public Win32WindowsTest {
  protected:
    std::filesystem::path folder;

    void SetUp() override {
        Win32WindowsTest::SetUp();
        folder = std::filesystem::temp_directory_path() /
                 ("kqv-help-" + std::to_string(::GetCurrentProcessId()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        Win32WindowsTest::TearDown();
        std::filesystem::remove_all(folder);
    }
    std::string write_help(const std::string& contents) {
        const std::filesystem::path path = folder / "KQV3to4.hlp";
        std::ofstream(path, std::ios::binary) << contents;
        return kqv::winapi::to_utf8_replacing(path.wstring());
    }
    // The viewer's text, its paragraphs ended by "\r" alone.
    std::wstring shown_text() const {
        std::wstring text = text_of(layer->help_viewer()->text_control());
        std::erase(text, L'\n');
        return text;
    }
};

// The topic's Markdown as the rich edit control shows it: headings, numbered and bulleted
// items in paragraphs of their own.
TEST_F(HelpTest, TheHelpShowsItsMarkdownFormatted) {
    FormWindow* window = converter();
    layer->set_help_file(
        write_help("@topic 999 Wrong\nno\n@topic 1000 使い方\n## 手順\n1. 選ぶ\n- 注意\n"));
    click(window, "Command7");
    ASSERT_NE(layer->help_viewer(), nullptr);
    EXPECT_NE(shown_text().find(L"使い方\r手順\r1. 選ぶ\r・注意"), std::wstring::npos)
        << kqv::winapi::to_utf8_replacing(shown_text());
    EXPECT_TRUE(messages.empty());
}

TEST(HelpBlocks, MarkdownBecomesHeadingsParagraphsItemsAndRows) {
    using Kind = HelpBlockKind;
    struct Case {
        std::string_view name;
        std::string_view markdown;
        std::vector<HelpBlock> blocks;
    };
    const Case cases[] = {
        {"headings by level",
         "# A\n## B\n",
         {{Kind::heading, 1, 0, false, {{"A"}}}, {Kind::heading, 2, 0, false, {{"B"}}}}},
        {"paragraph lines joined, blank line ends it",
         "one\ntwo\n\nthree\n",
         {{Kind::paragraph, 0, 0, false, {{"one two"}}},
          {Kind::paragraph, 0, 0, false, {{"three"}}}}},
        {"bold spans",
         "a **b** c",
         {{Kind::paragraph, 0, 0, false, {{"a "}, {"b", true}, {" c"}}}}},
        {"numbered and bulleted items",
         "1. **[ﾃﾞｰﾀ]** を押す\n   続き\n- 注意\n",
         {{Kind::numbered, 0, 1, false, {{"[ﾃﾞｰﾀ]", true}, {" を押す 続き"}}},
          {Kind::bullet, 0, 0, false, {{"注意"}}}}},
        {"table: header row, rule dropped, cells by tab",
         "| 名前 | 内容 |\n|---|---|\n| _work.kqv | コピー |\n",
         {{Kind::table_row, 0, 0, true, {{"名前\t内容"}}},
          {Kind::table_row, 0, 0, false, {{"_work.kqv\tコピー"}}}}},
        // A single star is no emphasis here: "(*.KQV)" stays as typed.
        {"single stars and escapes kept",
         "(*.KQV) \\*\\* `x`",
         {{Kind::paragraph, 0, 0, false, {{"(*.KQV) ** x"}}}}},
        {"CRLF line ends",
         "# A\r\nb\r\n",
         {{Kind::heading, 1, 0, false, {{"A"}}}, {Kind::paragraph, 0, 0, false, {{"b"}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<HelpBlock> blocks = help_blocks(c.markdown);
        ASSERT_EQ(blocks.size(), c.blocks.size());
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(blocks[i].kind, c.blocks[i].kind);
            EXPECT_EQ(blocks[i].level, c.blocks[i].level);
            EXPECT_EQ(blocks[i].number, c.blocks[i].number);
            EXPECT_EQ(blocks[i].header, c.blocks[i].header);
            ASSERT_EQ(blocks[i].spans.size(), c.blocks[i].spans.size());
            for (std::size_t s = 0; s < blocks[i].spans.size(); ++s) {
                EXPECT_EQ(blocks[i].spans[s].text, c.blocks[i].spans[s].text);
                EXPECT_EQ(blocks[i].spans[s].bold, c.blocks[i].spans[s].bold);
            }
        }
    }
}

TEST(DialogFilter, PairsBecomeTheSystemsNulSeparatedList) {
    struct Case {
        std::string_view name;
        std::string_view filter;
        std::wstring list;
    };
    using namespace std::string_literals;
    const Case cases[] = {
        {"version-3 filter", version3_filter,
         L"KQV 3.xx Files (*.KQV)\0*.KQV\0ALL Files  (*.*)\0*.*\0\0"s},
        {"several patterns kept as given", "Text|*.txt;*.*", L"Text\0*.txt;*.*\0\0"s},
        {"description without pattern dropped", "A|*.a|B", L"A\0*.a\0\0"s},
        {"Japanese description", "記録|*.KQV", L"記録\0*.KQV\0\0"s},
        {"empty", "", L"\0"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dialog_filter(c.filter), c.list);
    }
}

TEST(ChosenPaths, TheDialogsAnswerBecomesFullPathsInItsOrder) {
    using namespace std::string_literals;
    struct Case {
        std::string_view name;
        std::wstring answer;  // as the dialog leaves it, NULs and all
        std::vector<std::wstring> paths;
    };
    const Case cases[] = {
        {"one file: its full path alone", L"C:\\スコア\\a.KQV\0\0"s, {L"C:\\スコア\\a.KQV"}},
        {"several: the folder, then each name",
         L"C:\\スコア\0b.KQV\0a.KQV\0\0"s,
         {L"C:\\スコア\\b.KQV", L"C:\\スコア\\a.KQV"}},
        {"several in a drive's root", L"C:\\\0a.KQV\0b.KQV\0\0"s, {L"C:\\a.KQV", L"C:\\b.KQV"}},
        {"a name typed with its own folder",
         L"C:\\スコア\0a.KQV\0D:\\old\\b.KQV\0\\\\server\\c.KQV\0\0"s,
         {L"C:\\スコア\\a.KQV", L"D:\\old\\b.KQV", L"\\\\server\\c.KQV"}},
        {"what follows the double NUL is no name", L"C:\\a.KQV\0\0C:\\old.KQV\0"s, {L"C:\\a.KQV"}},
        {"nothing", L"\0\0"s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chosen_paths(c.answer), c.paths);
    }
    // Cut off at its room, with no end: none of it is taken.
    EXPECT_THROW(chosen_paths(L"C:\\スコア\0a.KQV\0b.K"s), TooManyFilesChosen);
}

// The platform's own dialog, answered from a timer that runs inside its modal loop.
class SystemDialogTest : public ::testing::Test {
  protected:
    std::filesystem::path folder;
    std::filesystem::path start_directory;

    void SetUp() override {
        start_directory = std::filesystem::current_path();
        folder = std::filesystem::temp_directory_path() /
                 ("kqv-dialog-" + std::to_string(::GetCurrentProcessId()));
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "card.kqv") << "x";
        std::ofstream(folder / "other.kqv") << "y";
    }
    void TearDown() override {
        std::filesystem::current_path(start_directory);
        std::filesystem::remove_all(folder);
    }

    // What the dialog showed once open: the name in its name box, its folder, its caption
    // and its accepting button's.
    struct Shown {
        std::wstring name;
        std::wstring folder;
        std::wstring caption;
        std::wstring accept;
    };

    // What the dialog returns when, once open, each of `typed` is put in its name box in
    // turn and accepted (a folder opens it), or when it is cancelled after them.
    // `shown` gets what it showed first.
    static std::optional<std::string> answer(const std::string& file_name,
                                             std::vector<std::wstring> typed, bool cancel,
                                             Shown* shown = nullptr,
                                             const std::string& caption = "",
                                             const std::string& accept = "") {
        const std::vector<std::string> chosen =
            answer_several({std::string(version4_filter), file_name, caption, accept},
                           std::move(typed), cancel, shown);
        EXPECT_LE(chosen.size(), 1U);
        return chosen.empty() ? std::nullopt : std::optional(chosen.front());
    }
    // The same for a dialog set up by `request`, with room for `room` characters.
    static std::vector<std::string> answer_several(
        const OpenDialogRequest& request, std::vector<std::wstring> typed, bool cancel,
        Shown* shown = nullptr, std::size_t room = SystemOpenDialog::default_room) {
        answer_state() = {std::move(typed), cancel, shown, 0};
        const UINT_PTR timer = ::SetTimer(nullptr, 0, 100, on_timer);
        SystemOpenDialog dialog(room);
        std::vector<std::string> chosen;
        try {
            chosen = dialog.show_open(nullptr, request);
        } catch (...) {
            ::KillTimer(nullptr, timer);
            throw;
        }
        ::KillTimer(nullptr, timer);
        return chosen;
    }

  private:
    struct AnswerState {
        std::vector<std::wstring> typed;
        bool cancel = false;
        Shown* shown = nullptr;
        int ticks = 0;
    };
    static AnswerState& answer_state() {
        static AnswerState state;
        return state;
    }
    static HWND open_dialog() {
        HWND open = nullptr;
        ::EnumThreadWindows(
            ::GetCurrentThreadId(),
            [](HWND window, LPARAM found) {
                wchar_t name[16]{};
                ::GetClassNameW(window, name, 16);
                if (std::wstring(name) == L"#32770" && ::IsWindowVisible(window)) {
                    *reinterpret_cast<HWND*>(found) = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&open));
        return open;
    }
    static std::wstring item_text(HWND dialog, int item) {
        wchar_t text[MAX_PATH]{};
        ::GetDlgItemTextW(dialog, item, text, MAX_PATH);
        return text;
    }
    static void CALLBACK on_timer(HWND, UINT, UINT_PTR, DWORD) {
        AnswerState& state = answer_state();
        HWND open = open_dialog();
        if (open == nullptr || ++state.ticks % 3 != 0) {  // let the dialog fill its list first
            return;
        }
        constexpr int name_box = 0x47C;  // cmb13, the file name's box
        if (state.shown != nullptr) {
            *state.shown = {item_text(open, name_box), L"", text_of(open), item_text(open, IDOK)};
            wchar_t folder[MAX_PATH]{};
            ::SendMessageW(open, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(folder));
            state.shown->folder = folder;
            state.shown = nullptr;
        }
        if (!state.typed.empty()) {
            ::SetDlgItemTextW(open, name_box, state.typed.front().c_str());
            state.typed.erase(state.typed.begin());
            ::PostMessageW(open, WM_COMMAND, IDOK, 0);
        } else if (state.cancel) {
            ::PostMessageW(open, WM_COMMAND, IDCANCEL, 0);
        }
    }
};

TEST_F(SystemDialogTest, ReturnsTypedNamesThatDoNotExistAndNothingOnCancel) {
    const std::wstring missing_folder = (folder / L"no-such-folder" / L"new.KQ4").wstring();
    EXPECT_EQ(answer("", {missing_folder}, false), kqv::winapi::to_utf8_replacing(missing_folder));

    const std::wstring new_file = (folder / L"新しい.KQ4").wstring();
    EXPECT_EQ(answer("", {new_file}, false), kqv::winapi::to_utf8_replacing(new_file));

    Shown shown;
    EXPECT_EQ(
        answer(kqv::winapi::to_utf8_replacing((folder / L"card.KQ4").wstring()), {}, true, &shown),
        std::nullopt);
    EXPECT_NE(shown.name.find(L"card.KQ4"), std::wstring::npos);  // the preset name
}

TEST_F(SystemDialogTest, ShowsItsOwnCaptionsAndOpensAtAFolderWithNoNameTypedIn) {
    const std::string caption = "変換元のファイル (Ver3.xx)";
    const std::string accept = "開く";
    for (const char* separator : {"\\", "/"}) {
        SCOPED_TRACE(separator);
        Shown shown;
        const std::wstring typed = L"card.kqv";
        EXPECT_EQ(answer(kqv::winapi::to_utf8_replacing(folder.wstring()) + separator, {typed},
                         false, &shown, caption, accept),
                  kqv::winapi::to_utf8_replacing((folder / typed).wstring()));
        EXPECT_EQ(shown.name, L"");
        EXPECT_TRUE(std::filesystem::equivalent(shown.folder, folder))
            << kqv::winapi::to_utf8_replacing(shown.folder);
        EXPECT_EQ(shown.caption, kqv::winapi::to_utf16_replacing(caption));
        EXPECT_EQ(shown.accept, kqv::winapi::to_utf16_replacing(accept));
    }

    // A folder that is not there: the dialog's own place and captions, no name typed in.
    Shown shown;
    EXPECT_EQ(answer(kqv::winapi::to_utf8_replacing((folder / L"gone").wstring()) + "\\", {}, true,
                     &shown),
              std::nullopt);
    EXPECT_EQ(shown.name, L"");
    EXPECT_TRUE(std::filesystem::is_directory(shown.folder))
        << kqv::winapi::to_utf8_replacing(shown.folder);
    EXPECT_FALSE(shown.caption.empty());
    EXPECT_NE(shown.caption, kqv::winapi::to_utf16_replacing(caption));
    EXPECT_NE(shown.accept, kqv::winapi::to_utf16_replacing(accept));
}

// Browsing moves the working folder only through an accepted choice (the workflow's
// doing), never through the dialog itself.
TEST_F(SystemDialogTest, BrowsingToAnotherFolderLeavesTheCurrentDirectory) {
    EXPECT_EQ(answer("", {folder.wstring()}, true), std::nullopt);  // browsed, then cancelled
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::current_path(), start_directory));

    EXPECT_EQ(answer("", {folder.wstring(), L"card.kqv"}, false),
              kqv::winapi::to_utf8_replacing((folder / L"card.kqv").wstring()));
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::current_path(), start_directory));
}

// Several files chosen at once come back as full paths in the order chosen; one alone as
// its path; an answer with no room for them, as a failure rather than a cut list.
TEST_F(SystemDialogTest, SeveralFilesChosenAtOnceAreAllGivenOrNoneWhenTheyHaveNoRoom) {
    const OpenDialogRequest several{std::string(version3_filter),
                                    kqv::winapi::to_utf8_replacing(folder.wstring()) + "\\", "", "",
                                    true};
    const auto in_folder = [&](const wchar_t* name) {
        return kqv::winapi::to_utf8_replacing((folder / name).wstring());
    };
    EXPECT_EQ(answer_several(several, {L"\"other.kqv\" \"card.kqv\""}, false),
              (std::vector<std::string>{in_folder(L"other.kqv"), in_folder(L"card.kqv")}));
    EXPECT_EQ(answer_several(several, {L"card.kqv"}, false),
              std::vector<std::string>{in_folder(L"card.kqv")});
    EXPECT_EQ(answer_several(several, {}, true), std::vector<std::string>{});

    // Room for the folder alone: the dialog itself says the answer did not fit.
    const std::size_t room = folder.wstring().size() + 2;
    EXPECT_THROW(answer_several(several, {L"card.kqv"}, false, nullptr, room), TooManyFilesChosen);
}

// The window of `parent` whose text is `text`, or nullptr.
HWND child_titled(HWND parent, const std::wstring& text) {
    struct Search {
        const std::wstring* text;
        HWND found;
    } search{&text, nullptr};
    ::EnumChildWindows(
        parent,
        [](HWND child, LPARAM data) -> BOOL {
            auto* wanted = reinterpret_cast<Search*>(data);
            if (text_of(child) != *wanted->text)
                return TRUE;
            wanted->found = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The layer's own boxes, answered from a timer that runs inside their modal loop.
class BoxTest : public ::testing::Test {
  protected:
    using Answer = std::function<void(HWND box)>;

    TestSettingsKey settings;
    Win32Layer layer{::GetModuleHandleW(nullptr), std::make_unique<SystemOpenDialog>(),
                     settings.path()};

    // What `show` returns when the box titled `title` it shows is answered by `answer`.
    template <typename Show>
    static bool answered(const std::string& title, Answer answer, Show show) {
        pending() = {kqv::winapi::to_utf16_replacing(title), std::move(answer), nullptr, 0};
        const UINT_PTR timer = ::SetTimer(nullptr, 0, 100, on_timer);
        const bool reply = show();
        ::KillTimer(nullptr, timer);
        EXPECT_FALSE(pending().answer) << "no box titled " << title;
        return reply;
    }

    // The user's hand on the box: a key on its focused button, its close box, a button.
    static void press(WPARAM key) { ::PostMessageW(::GetFocus(), WM_KEYDOWN, key, 0); }
    static void close(HWND box) { ::PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0); }
    static void click(HWND box, const std::wstring& caption) {
        HWND button = child_titled(box, caption);
        ASSERT_NE(button, nullptr) << kqv::winapi::to_utf8_replacing(caption);
        ::PostMessageW(button, BM_CLICK, 0, 0);
    }

  private:
    struct Pending {
        std::wstring title;
        Answer answer;
        HWND answered = nullptr;
        int ticks_since = 0;
    };
    static Pending& pending() {
        static Pending state;
        return state;
    }
    static void CALLBACK on_timer(HWND, UINT, UINT_PTR, DWORD) {
        Pending& state = pending();
        if (!state.answer) {
            // A box the answer did not end fails the test rather than hanging it.
            if (state.answered != nullptr && ::IsWindow(state.answered) &&
                ++state.ticks_since == 20) {
                ADD_FAILURE() << "the box stayed open after its answer";
                ::PostMessageW(state.answered, WM_CLOSE, 0, 0);
            }
            return;
        }
        HWND box = ::FindWindowW(nullptr, state.title.c_str());
        if (box == nullptr || !::IsWindowVisible(box))
            return;
        const Answer answer = std::move(state.answer);
        state = {state.title, nullptr, box, 0};
        answer(box);
    }
};

// A box's details stay closed until asked for, by a button that then offers to close them.
void details_shown_when_asked(HWND box, const std::wstring& details) {
    HWND shown = child_titled(box, details);
    EXPECT_TRUE(shown == nullptr || !::IsWindowVisible(shown));
    HWND toggle = child_titled(box, L"詳細を表示");
    ASSERT_NE(toggle, nullptr);
    ::SendMessageW(toggle, BM_CLICK, 0, 0);
    shown = child_titled(box, details);
    EXPECT_TRUE(shown != nullptr && ::IsWindowVisible(shown));
    EXPECT_EQ(text_of(toggle), L"詳細を隠す");
}

TEST_F(BoxTest, TheFailureBoxShowsItsDetailsWhenAskedAndTellsWhetherItsOfferWasChosen) {
    const std::string title = "KQV 3 to 4 (failure)";
    const std::wstring details = L"カード 3：日付がありません。";
    const std::wstring offer = L"完全なカードだけを変換";
    struct Case {
        std::string_view name;
        std::wstring offer;
        Answer answer;
        bool chosen;
    };
    const Case cases[] = {
        {"Enter: OK", offer, [](HWND) { press(VK_RETURN); }, false},
        {"Escape", offer, [](HWND) { press(VK_ESCAPE); }, false},
        {"close box", offer, [](HWND box) { close(box); }, false},
        {"the offer", offer, [&](HWND box) { click(box, offer); }, true},
        {"no offer: OK alone", L"",
         [&](HWND box) {
             EXPECT_EQ(child_titled(box, offer), nullptr);
             press(VK_RETURN);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool chosen = answered(title, c.answer, [&] {
            return layer.show_failure(Form::convform, title, "変換できませんでした。",
                                      kqv::winapi::to_utf8_replacing(details),
                                      kqv::winapi::to_utf8_replacing(c.offer));
        });
        EXPECT_EQ(chosen, c.chosen);
    }

    answered(
        title,
        [&](HWND box) {
            details_shown_when_asked(box, details);
            press(VK_RETURN);
        },
        [&] {
            return layer.show_failure(Form::convform, title, "変換できませんでした。",
                                      kqv::winapi::to_utf8_replacing(details), "");
        });
    // None to ask for when there are none.
    answered(
        title,
        [](HWND box) {
            EXPECT_EQ(child_titled(box, L"詳細を表示"), nullptr);
            press(VK_RETURN);
        },
        [&] {
            return layer.show_failure(Form::convform, title, "変換できませんでした。", "", "");
        });
}

TEST_F(BoxTest, TheQuestionIsAnsweredNoByEnterEscapeAndTheCloseBoxAndYesOnlyByItsButton) {
    const std::string title = "KQV 3 to 4 (question)";
    struct Case {
        std::string_view name;
        Answer answer;
        bool yes;
    };
    const Case cases[] = {
        {"Enter", [](HWND) { press(VK_RETURN); }, false},
        {"Escape", [](HWND) { press(VK_ESCAPE); }, false},
        {"close box", [](HWND box) { close(box); }, false},
        {"No", [](HWND box) { click(box, L"いいえ(&N)"); }, false},
        {"Yes", [](HWND box) { click(box, L"はい(&Y)"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool yes = answered(
            title,
            [&](HWND box) {
                EXPECT_EQ(text_of(::GetFocus()), L"いいえ(&N)");  // No is the default
                c.answer(box);
            },
            [&] { return layer.ask_yes_no(Form::convform, title, "置き換えますか？"); });
        EXPECT_EQ(yes, c.yes);
    }
}

TEST_F(BoxTest, TheReportEndsByItsOKAloneAndShowsItsDetailsWhenAsked) {
    const std::string title = "KQV 3 to 4 (report)";
    const std::wstring details = L"a.KQV：変換しました。\nb.KQV：変換できませんでした。";
    const auto report = [&] {
        layer.show_report(Form::convform, title, "2 個のうち 1 個を変換しました。",
                          kqv::winapi::to_utf8_replacing(details));
        return true;
    };
    struct Case {
        std::string_view name;
        Answer answer;
    };
    const Case cases[] = {
        {"Enter", [](HWND) { press(VK_RETURN); }},
        {"Escape", [](HWND) { press(VK_ESCAPE); }},
        {"close box", [](HWND box) { close(box); }},
        {"OK",
         [](HWND box) {
             EXPECT_EQ(child_titled(box, L"はい(&Y)"), nullptr);
             click(box, L"OK");
         }},
        {"the details asked for",
         [&](HWND box) {
             details_shown_when_asked(box, details);
             press(VK_RETURN);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answered(title, c.answer, report);
    }
}

// The workflow's side of a drop: the paths it was given.
struct DropsTaken final : FormEvents {
    std::vector<std::string> paths;
    void click(Form, std::string_view) override {}
    void help_key(Form, std::string_view) override {}
    void file_dropped(Form, const std::string& path) override { paths.push_back(path); }
    void escape_key(Form) override {}
    bool close_requested(Form) override { return true; }
};

// Windows takes file names that hold a lone UTF-16 surrogate, which no UTF-8 path can
// name: such a file, dropped or given on the command line, is not taken (a likeness of
// its name would name another file), and the user is told why, with the name as shown.
TEST_F(BoxTest, AFileWhoseNameIsNoTextIsNotTakenAndTheUserIsToldWhy) {
    const std::wstring name =
        L"C:\\スコア\\a\xD800"
        L"b.KQV";
    const std::string shown = "C:\\スコア\\a\uFFFDb.KQV";
    try {
        given_file(L"kqv3to4.exe \"" + name + L"\"");
        ADD_FAILURE() << "the given file was taken";
    } catch (const UnreadableNameChosen& unreadable) {
        EXPECT_EQ(unreadable.shown_name, shown);
    }

    DropsTaken events;
    layer.deliver_events_to(events);
    layer.load_form(Form::convform);
    const std::string title(form_design(Form::convform).caption);
    answered(
        title,
        [&](HWND box) {
            EXPECT_NE(child_titled(box, kqv::winapi::to_utf16_replacing(
                                            unreadable_name_message(shown, Language::japanese))),
                      nullptr);
            press(VK_RETURN);
        },
        [&] {
            const std::wstring names = name + L'\0' + L'\0';
            const std::size_t size = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
            HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
            auto* files = static_cast<DROPFILES*>(::GlobalLock(block));
            files->pFiles = sizeof(DROPFILES);
            files->fWide = TRUE;
            std::copy(
                names.begin(), names.end(),
                reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(files) + sizeof(DROPFILES)));
            ::GlobalUnlock(block);
            ::SendMessageW(layer.window(Form::convform)->handle(), WM_DROPFILES,
                           reinterpret_cast<WPARAM>(block), 0);
            return true;
        });
    EXPECT_TRUE(events.paths.empty());
    layer.unload_form(Form::convform);
}

// Answers each open dialog with the next of its files; a cancel once none is left.
class ChoosingDialog final : public OpenDialog {
  public:
    explicit ChoosingDialog(std::vector<std::string> files) : files_(std::move(files)) {}
    std::vector<std::string> show_open(HWND /*owner*/,
                                       const OpenDialogRequest& /*request*/) override {
        if (next_ == files_.size()) {
            return {};
        }
        return {files_[next_++]};
    }

  private:
    std::vector<std::string> files_;
    std::size_t next_ = 0;
};

// Answers the open dialog as one whose answer had no room for the files chosen.
class OverfullDialog final : public OpenDialog {
  public:
    std::vector<std::string> show_open(HWND /*owner*/,
                                       const OpenDialogRequest& /*request*/) override {
        throw TooManyFilesChosen();
    }
};

// More files than the dialog's answer had room for: the user is told, and nothing is
// taken, as after a cancel.
TEST(OpenDialogChoice, FilesWithNoRoomInTheAnswerAreToldAndNoneTaken) {
    const TestSettingsKey settings;
    Win32Layer layer(::GetModuleHandleW(nullptr), std::make_unique<OverfullDialog>(),
                     settings.path());
    std::vector<const wchar_t*> icons;
    layer.set_message_box([&](const TASKDIALOGCONFIG& box) {
        icons.push_back(box.pszMainIcon);
        return box.nDefaultButton;
    });
    layer.set_dialog_file_name("C:\\スコア\\");
    layer.set_dialog_several(true);
    EXPECT_FALSE(layer.show_open_dialog());
    EXPECT_EQ(icons, std::vector<const wchar_t*>{TD_WARNING_ICON});
    EXPECT_EQ(layer.dialog_file_name(), "C:\\スコア\\");
    EXPECT_TRUE(layer.dialog_file_names().empty());
}

// The run beside the windows, over the layer alone.
class RunBesideTheWindows : public ::testing::Test {
  protected:
    TestSettingsKey settings;
    Win32Layer layer{::GetModuleHandleW(nullptr), std::make_unique<SystemOpenDialog>(),
                     settings.path()};
};

TEST_F(RunBesideTheWindows, TasksRunInTheirOrderOnTheWindowsThreadAndTheWorksFailureComesBack) {
    const DWORD windows_thread = ::GetCurrentThreadId();
    DWORD work_thread = windows_thread;
    std::vector<int> ran;
    std::vector<DWORD> ran_on;
    constexpr int posted = 500;
    std::string failure;
    try {
        layer.run_aside([&](const WindowingLayer::PostToWindows& post) {
            work_thread = ::GetCurrentThreadId();
            for (int i = 0; i < posted; ++i) {
                post([&, i] {
                    ran.push_back(i);
                    ran_on.push_back(::GetCurrentThreadId());
                });
                if (i % 100 == 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            }
            throw std::runtime_error("the run failed");
        });
    } catch (const std::runtime_error& thrown) {
        failure = thrown.what();
    }
    EXPECT_EQ(failure, "the run failed");
    EXPECT_NE(work_thread, windows_thread);
    std::vector<int> in_order(posted);
    std::iota(in_order.begin(), in_order.end(), 0);
    EXPECT_EQ(ran, in_order);
    EXPECT_EQ(std::ranges::count(ran_on, windows_thread), posted);
}

// The program's end asked for during a run waits for the run, then reaches the program's
// message loop.
TEST_F(RunBesideTheWindows, TheEndAskedForMeanwhileIsKeptForTheMessageLoop) {
    bool ran_after = false;
    layer.run_aside([&](const WindowingLayer::PostToWindows& post) {
        post([] { ::PostQuitMessage(7); });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the loop turns
        post([&] { ran_after = true; });
    });
    EXPECT_TRUE(ran_after);
    MSG quit{};
    ASSERT_TRUE(::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(quit.wParam, 7U);
}

// What the timer sees of the question whether to stop the run: a real task dialog over
// the converter window, inside the run's own message loop.
struct StopQuestion {
    HWND status = nullptr;
    std::wstring status_wanted;
    std::atomic<bool> open = false;
    std::atomic<bool> status_seen = false;  // the run's later status, shown behind the box
    bool asked_to_stop = false;
    int ticks = 0;
};

StopQuestion& stop_question() {
    static StopQuestion state;
    return state;
}

void CALLBACK look_at_stop_question(HWND, UINT, UINT_PTR, DWORD) {
    StopQuestion& question = stop_question();
    HWND box = ::FindWindowW(L"#32770", kqv::winapi::to_utf16_replacing(failure_title).c_str());
    if (box == nullptr || !::IsWindowVisible(box) || question.status_seen) {
        return;
    }
    question.open = true;
    question.asked_to_stop =
        child_titled(box, kqv::winapi::to_utf16_replacing(stop_question(Language::japanese))) !=
        nullptr;
    HWND no = child_titled(box, L"いいえ(&N)");
    if (text_of(question.status) == question.status_wanted) {
        question.status_seen = true;
        ::PostMessageW(no, BM_CLICK, 0, 0);
    } else if (++question.ticks == 200) {
        ::PostMessageW(no, BM_CLICK, 0, 0);  // the test fails rather than hangs
    }
}

// Escape during the run reaches the workflow through the run's own message loop; while
// its question is open, the run's status goes on showing; No lets the run end as it would.
TEST(StopQuestionDuringARun, TheRunsTasksGoOnWhileTheQuestionWaitsForTheUser) {
    const TestSettingsKey settings;
    Win32Layer layer(::GetModuleHandleW(nullptr),
                     std::make_unique<ChoosingDialog>(
                         std::vector<std::string>{"C:\\data\\card.KQV", "C:\\data\\out.KQ4"}),
                     settings.path());
    layer.set_quit([] {});
    layer.set_message_box([](const TASKDIALOGCONFIG& box) {
        int button = 0;
        ::TaskDialogIndirect(&box, &button, nullptr, nullptr);
        return button;
    });
    StopQuestion& question = stop_question();
    question.status_wanted = L"まだ変換しています";
    const auto wait_for = [](const std::atomic<bool>& flag) {
        for (int i = 0; i < 2000 && !flag; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    Workflow workflow(layer, [&](const std::string&, const std::string&, const SetScreenPointer&,
                                 const SetStatusText& status, const RunRules&) {
        status("変換しています");
        wait_for(question.open);
        status(kqv::winapi::to_utf8_replacing(question.status_wanted));
        wait_for(question.status_seen);
        return RunSummary{};
    });
    layer.deliver_events_to(workflow);
    workflow.start();
    Win32WindowsTest::click(layer.window(Form::openform), "Command1");
    FormWindow* converter = layer.window(Form::convform);
    Win32WindowsTest::click(converter, "Command1");
    Win32WindowsTest::click(converter, "Command2");
    question.status = converter->control("Label7");

    ::PostMessageW(converter->handle(), WM_KEYDOWN, VK_ESCAPE, 0);
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, look_at_stop_question);
    Win32WindowsTest::click(converter, "Command4");
    ::KillTimer(nullptr, timer);
    EXPECT_TRUE(question.asked_to_stop);
    EXPECT_TRUE(question.status_seen);
    EXPECT_EQ(text_of(question.status), question.status_wanted);
    EXPECT_FALSE(layer.program_ended());
}

// Kept in the registry, as a string of its own, for the next start of the program.
TEST(LastSourceFolder, IsKeptFromOneStartToTheNext) {
    const TestSettingsKey settings;
    const std::string folder = "C:\\スコア\\平成10年";
    {
        Win32Layer first(::GetModuleHandleW(nullptr), std::make_unique<SystemOpenDialog>(),
                         settings.path());
        EXPECT_EQ(first.last_source_folder(), "");
        first.keep_last_source_folder(folder);
    }
    const Win32Layer next(::GetModuleHandleW(nullptr), std::make_unique<SystemOpenDialog>(),
                          settings.path());
    EXPECT_EQ(next.last_source_folder(), folder);
    wchar_t stored[MAX_PATH]{};
    DWORD size = sizeof stored;
    ASSERT_EQ(
        ::RegGetValueW(HKEY_CURRENT_USER, kqv::winapi::to_utf16_replacing(settings.path()).c_str(),
                       L"last_source_folder", RRF_RT_REG_SZ, nullptr, stored, &size),
        ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(stored), kqv::winapi::to_utf16_replacing(folder));
}

// The end of the Windows session told to the program while a conversion runs: the run
// is undone (or, with its target already in place, stands) before the session may end.
class SessionEndDuringARun : public FileChangeObserver {
  public:
    SessionEndDuringARun() { previous_ = observe_file_changes(this); }
    ~SessionEndDuringARun() override { observe_file_changes(previous_); }
    SessionEndDuringARun(const SessionEndDuringARun&) = delete;
    SessionEndDuringARun& operator=(const SessionEndDuringARun&) = delete;

    // At the run's first write the system asks the session's programs whether it may end.
    void before(FileChange change, const std::string&) override {
        if (change != FileChange::write || asked_)
            return;
        asked_ = true;
        HWND watch = ::FindWindowW(win32::SessionEndWatch::window_class, nullptr);
        ASSERT_NE(watch, nullptr);
        ::PostMessageW(watch, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
        ::Sleep(300);  // the watch holds the end as an interrupt meanwhile
    }

  private:
    bool asked_ = false;
    FileChangeObserver* previous_ = nullptr;
};

TEST(SessionEnd, ALogoffDuringARunLeavesTheOldTargetOrTheNewOneAndNoWorkingFile) {
    kqv::test::ScratchDir scratch;
    std::string cards;
    for (int i = 0; i < 12000; ++i) {
        const Card3 card = kqv::test::Card3Builder()
                               .date("2001", "05", std::to_string(i % 28 + 1))
                               .set(card3::place, "Pine Hill")
                               .set(card3::score, 0, " 4")
                               .set(card3::score, 9, " 5");
        cards.append(card.image().begin(), card.image().end());
    }
    kqv::test::write_bytes("in.kqv", cards);
    kqv::test::write_bytes("out.KQ4", "the old target");
    const win32::SessionEndWatch watch(::GetModuleHandleW(nullptr));

    int interrupt = 0;
    {
        SessionEndDuringARun session;
        try {
            interrupt = run_conversion(
                            "in.kqv", "out.KQ4", [](int) {}, [](const std::string&) {})
                            .interrupted_after;
        } catch (const RunInterrupted& interrupted) {
            interrupt = interrupted.signal();
            EXPECT_EQ(kqv::test::read_bytes("out.KQ4"), "the old target");
        }
    }
    EXPECT_EQ(interrupt, SIGTERM);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"in.kqv", "out.KQ4"}));
}

// The same end while the run goes on beside the converter window: the program ends as
// the interrupt asked, once the run is undone or stands.
TEST(SessionEnd, ALogoffDuringARunBesideTheWindowsEndsTheProgramAsInterrupted) {
    kqv::test::ScratchDir scratch;
    std::string cards;
    for (int i = 0; i < 12000; ++i) {
        const Card3 card = kqv::test::Card3Builder()
                               .date("2001", "05", std::to_string(i % 28 + 1))
                               .set(card3::place, "Pine Hill")
                               .set(card3::score, 0, " 4");
        cards.append(card.image().begin(), card.image().end());
    }
    kqv::test::write_bytes("in.kqv", cards);
    kqv::test::write_bytes("out.KQ4", "the old target");
    const TestSettingsKey settings;
    Win32Layer layer(::GetModuleHandleW(nullptr),
                     std::make_unique<ChoosingDialog>(std::vector<std::string>{
                         kqv::winapi::to_utf8_replacing((scratch.path() / "out.KQ4").wstring())}),
                     settings.path());
    layer.set_quit([] {});
    std::vector<int> ended_with;
    layer.set_interrupted_end([&](int signal) { ended_with.push_back(signal); });
    layer.set_message_box([](const TASKDIALOGCONFIG& box) {
        return box.cButtons > 0 && box.pButtons[0].nButtonID == IDYES ? IDYES : box.nDefaultButton;
    });
    Workflow workflow(layer);
    layer.deliver_events_to(workflow);
    workflow.give_source(kqv::winapi::to_utf8_replacing((scratch.path() / "in.kqv").wstring()));
    workflow.start();
    Win32WindowsTest::click(layer.window(Form::openform), "Command1");
    FormWindow* converter = layer.window(Form::convform);
    Win32WindowsTest::click(converter, "Command2");
    {
        SessionEndDuringARun session;
        Win32WindowsTest::click(converter, "Command4");
    }
    EXPECT_EQ(ended_with, std::vector<int>{SIGTERM});
    EXPECT_TRUE(layer.program_ended());
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"in.kqv", "out.KQ4"}));
}

// The resources built into kqv3to4.exe, read as a program's resources are.
TEST(ProgramResources, IconManifestAndVersionAreBuiltIn) {
    HMODULE program =
        ::LoadLibraryExW(kqv::winapi::to_utf16_replacing(KQV_PROGRAM).c_str(), nullptr,
                         LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(program, nullptr) << KQV_PROGRAM;
    const auto resource = [program](LPCWSTR type) -> std::string_view {
        HRSRC found = ::FindResourceW(program, MAKEINTRESOURCEW(1), type);
        if (found == nullptr) {
            return {};
        }
        return {static_cast<const char*>(::LockResource(::LoadResource(program, found))),
                ::SizeofResource(program, found)};
    };
    EXPECT_FALSE(resource(RT_GROUP_ICON).empty());
    const std::string_view manifest = resource(RT_MANIFEST);
    EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
              std::string_view::npos);
    EXPECT_NE(manifest.find(">PerMonitorV2"), std::string_view::npos);
    EXPECT_NE(manifest.find(">true/pm<"), std::string_view::npos);

    const std::string_view version = resource(RT_VERSION);
    ASSERT_FALSE(version.empty());
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT size = 0;
    std::string copy(version);  // VerQueryValue wants writable memory
    ASSERT_TRUE(::VerQueryValueW(copy.data(), L"\\", reinterpret_cast<void**>(&fixed), &size));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    wchar_t* product = nullptr;
    ASSERT_TRUE(::VerQueryValueW(copy.data(), L"\\StringFileInfo\\041104B0\\ProductVersion",
                                 reinterpret_cast<void**>(&product), &size));
    EXPECT_EQ(std::wstring(product), wide(KQV_VERSION));
    ::FreeLibrary(program);
}

}  // namespace
}  // namespace kqv::ui::win32
