// The Win32 windows and the desktop around them (under wine in the test session's X
// server, or on Windows): a file dropped on the converter window or given on the command
// line, and the counts line after a real run.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "conversion/run_conversion.h"
#include "messages/messages.h"
#include "support/scratch_dir.h"
#include "system/win32_support.h"
#include "win32_layer.h"
#include "win32_settings_key.h"
#include "workflow.h"

// After windows.h, which the layer brings.
#include <commctrl.h>
#include <shlobj.h>

namespace kqv::ui::win32 {
namespace {

namespace fs = std::filesystem;

std::wstring text_of(HWND window) {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

RECT place_of(HWND control) {
    RECT place{};
    ::GetWindowRect(control, &place);
    ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&place), 2);
    return place;
}

// The tooltip that `form`'s tooltip control holds for `control`; nothing when it has none.
std::optional<std::wstring> tooltip_of(const FormWindow& form, HWND control) {
    if (form.tooltips() == nullptr) {
        return std::nullopt;
    }
    std::wstring text(4096, L'\0');
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = form.handle();
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = text.data();
    if (::SendMessageW(form.tooltips(), TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool)) ==
        0) {
        return std::nullopt;
    }
    ::SendMessageW(form.tooltips(), TTM_GETTEXTW, text.size(), reinterpret_cast<LPARAM>(&tool));
    text.resize(text.find(L'\0'));
    return text;
}

// Drops `paths` on `window` as the shell does: a DROPFILES block of wide, double-ended
// names, handed over with WM_DROPFILES.
void drop_files(HWND window, const std::vector<fs::path>& paths) {
    std::wstring names;
    for (const fs::path& path : paths) {
        names += path.wstring();
        names += L'\0';
    }
    names += L'\0';
    const std::size_t size = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    auto* files = static_cast<DROPFILES*>(::GlobalLock(block));
    files->pFiles = sizeof(DROPFILES);
    files->fWide = TRUE;
    std::copy(names.begin(), names.end(),
              reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(files) + sizeof(DROPFILES)));
    ::GlobalUnlock(block);
    ::SendMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(block), 0);
}

// Answers the open dialog with the next of its answers, the files chosen (none: cancel);
// a cancel when none is left.
class AnsweringDialog final : public OpenDialog {
  public:
    std::vector<std::vector<std::string>> answers;

    std::vector<std::string> show_open(HWND /*owner*/,
                                       const OpenDialogRequest& /*request*/) override {
        if (answers.empty()) {
            return {};
        }
        std::vector<std::string> answer = std::move(answers.front());
        answers.erase(answers.begin());
        return answer;
    }
};

// The program's windows over the real run, in a scratch folder holding a copy of the
// sample as SCORE.KQV.
class Win32DesktopTest : public ::testing::Test {
  protected:
    test::ScratchDir scratch;
    fs::path source = scratch.path() / "SCORE.KQV";
    AnsweringDialog* dialog = nullptr;
    TestSettingsKey settings;
    std::unique_ptr<Win32Layer> layer;
    std::unique_ptr<Workflow> workflow;
    std::vector<std::string> messages;
    bool replace_target = false;  // the answer to the question before replacing

    void SetUp() override {
        fs::copy_file(fs::u8path(KQV_SAMPLE), source);
        auto answering = std::make_unique<AnsweringDialog>();
        dialog = answering.get();
        layer = std::make_unique<Win32Layer>(::GetModuleHandleW(nullptr), std::move(answering),
                                             settings.path());
        layer->set_quit([] {});
        layer->set_message_box([this](const TASKDIALOGCONFIG& box) {
            messages.push_back(kqv::winapi::to_utf8_replacing(box.pszContent));
            const bool question = box.cButtons > 0 && box.pButtons[0].nButtonID == IDYES;
            return question && replace_target ? IDYES : box.nDefaultButton;
        });
        workflow = std::make_unique<Workflow>(
            *layer,
            [](const std::string& from, const std::string& to, const SetScreenPointer& pointer,
               const SetStatusText& status,
               const RunRules& rules) { return run_conversion(from, to, pointer, status, rules); });
        layer->deliver_events_to(*workflow);
    }

    void TearDown() override {
        workflow.reset();
        layer.reset();
    }

    FormWindow* converter() {
        workflow->start();
        click(layer->window(Form::openform), "Command1");
        return layer->window(Form::convform);
    }
    static void click(FormWindow* window, std::string_view button) {
        ::SendMessageW(window->control(button), BM_CLICK, 0, 0);
    }
    std::string source_path() const { return kqv::winapi::to_utf8_replacing(source.wstring()); }
};

bool same_folder(const fs::path& a, const fs::path& b) {
    std::error_code error;
    return fs::equivalent(a, b, error);
}

TEST_F(Win32DesktopTest, OneFileDroppedOnTheConverterWindowBecomesTheSource) {
    FormWindow* window = converter();
    drop_files(window->handle(), {source, source});  // several files: none is taken
    EXPECT_EQ(workflow->source_path(), "");
    drop_files(window->handle(), {source});
    EXPECT_EQ(workflow->source_path(), source_path());
    EXPECT_EQ(text_of(window->control("Label4")),
              kqv::winapi::to_utf16_replacing(shorten_for_label(source_path())));
    EXPECT_TRUE(same_folder(fs::current_path(), scratch.path()));
    EXPECT_TRUE(::IsWindowEnabled(window->control("Command2")));
    EXPECT_EQ(::GetFocus(), window->control("Command2"));
    EXPECT_TRUE(::GetWindowLongW(window->handle(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);

    // The welcome window takes no drop.
    layer->load_form(Form::openform);
    EXPECT_FALSE(::GetWindowLongW(layer->window(Form::openform)->handle(), GWL_EXSTYLE) &
                 WS_EX_ACCEPTFILES);
}

// What the dialog would have let through, a drop lets through, and the run refuses it
// with the same words.
TEST_F(Win32DesktopTest, ADroppedFolderIsRefusedAsTheDialogsChoiceIs) {
    const fs::path folder = scratch.path() / L"スコア.KQV";
    fs::create_directory(folder);
    const fs::path target = scratch.path() / "OUT.KQ4";
    FormWindow* window = converter();
    drop_files(window->handle(), {folder});
    dialog->answers = {{kqv::winapi::to_utf8_replacing(target.wstring())}};
    click(window, "Command2");
    click(window, "Command4");
    std::optional<std::string> dialog_choice_refused;
    try {
        run_conversion(
            kqv::winapi::to_utf8_replacing(folder.wstring()),
            kqv::winapi::to_utf8_replacing(target.wstring()), [](int) {},
            [](const std::string&) {});
    } catch (const Error& refused) {
        dialog_choice_refused = failure_message(refused.failure());
    }
    ASSERT_TRUE(dialog_choice_refused.has_value());
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0], *dialog_choice_refused);
    EXPECT_NE(messages[0].find(kqv::winapi::to_utf8_replacing(folder.wstring())), std::string::npos)
        << messages[0];
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(Win32DesktopTest, AFileGivenToTheProgramIsTheSourceOnceTheConverterOpens) {
    workflow->give_source(source_path());
    FormWindow* window = converter();
    EXPECT_EQ(text_of(window->control("Label4")),
              kqv::winapi::to_utf16_replacing(shorten_for_label(source_path())));
    EXPECT_EQ(::GetFocus(), window->control("Command2"));
    EXPECT_TRUE(same_folder(fs::current_path(), scratch.path()));
}

TEST(GivenFile, TheFirstArgumentAsAFullPath) {
    const std::string here = kqv::winapi::to_utf8_replacing(fs::current_path().wstring());
    struct Case {
        std::string_view name;
        std::wstring command_line;
        std::string given;
    };
    const Case cases[] = {
        {"none", L"kqv3to4.exe", ""},
        {"a full path in quotes",
         L"\"C:\\Program Files\\KQV\\kqv3to4.exe\" \"C:\\スコア\\1998.KQV\"",
         "C:\\スコア\\1998.KQV"},
        {"relative to where the program started", L"kqv3to4.exe 1998.KQV",
         join_path(here, "1998.KQV", '\\')},
        {"only the first of two", L"kqv3to4.exe C:\\a.KQV C:\\b.KQV", "C:\\a.KQV"},
        {"an empty one", L"kqv3to4.exe \"\"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(given_file(c.command_line), c.given);
    }
}

TEST_F(Win32DesktopTest, ARealRunShowsItsCountsUnderTheStatusAndAFailureClearsThem) {
    FormWindow* window = converter();
    drop_files(window->handle(), {source});
    dialog->answers = {{}};  // SCORE.KQ4 as suggested
    click(window, "Command2");
    click(window, "Command4");
    ASSERT_TRUE(messages.empty()) << messages[0];

    // The counts are the run's own: what it read and what it wrote.
    const fs::path target = scratch.path() / "SCORE.KQ4";
    const RunSummary checked = check_conversion(source_path());
    EXPECT_EQ(checked.cards_read * 450, static_cast<std::int64_t>(fs::file_size(source)));
    EXPECT_EQ(checked.records_written * 573, static_cast<std::int64_t>(fs::file_size(target)));
    ASSERT_GT(checked.continuations_merged, 0);  // the sample has merges to show
    const CountsWords counts = counts_words(checked, Language::japanese);
    HWND line = window->control(counts_line_design().name);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(text_of(line), kqv::winapi::to_utf16_replacing(counts.line));
    EXPECT_EQ(tooltip_of(*window, line), kqv::winapi::to_utf16_replacing(counts.sentence));
    EXPECT_TRUE(window->label_text_fits(counts_line_design().name, counts.line));

    // In the free area: under the status, over the buttons, within the window.
    const RECT place = place_of(line);
    RECT client{};
    ::GetClientRect(window->handle(), &client);
    EXPECT_GE(place.top, place_of(window->control("Label7")).bottom);
    EXPECT_LE(place.bottom, place_of(window->control("Command3")).top);
    EXPECT_GE(place.left, 0);
    EXPECT_LE(place.right, client.right);

    // A failure takes the counts away, and the status says it failed.
    fs::remove(source);
    replace_target = true;
    click(window, "Command4");
    EXPECT_EQ(messages.size(), 2U);  // the question before replacing, then the failure
    EXPECT_EQ(text_of(line), L"");
    EXPECT_EQ(tooltip_of(*window, line), std::nullopt);
    EXPECT_EQ(text_of(window->control("Label7")),
              kqv::winapi::to_utf16_replacing(failed_status(Language::japanese)));
}

// Two sources chosen at once: each converted beside itself by the real run, the report
// over all of them, and the last new file's folder offered.
TEST_F(Win32DesktopTest, SeveralSourcesAreEachConvertedBesideThemselvesAndTheFolderOffered) {
    const fs::path other = scratch.path() / "OTHER.KQV";
    fs::copy_file(source, other);
    std::vector<std::string> opened;
    layer->set_folder_opener([&](const std::string& path) { opened.push_back(path); });
    FormWindow* window = converter();
    dialog->answers = {{source_path(), kqv::winapi::to_utf8_replacing(other.wstring())}};
    click(window, "Command1");
    click(window, "Command4");
    EXPECT_EQ(messages, std::vector<std::string>{each_total_line(2, 2, Language::japanese)});

    const RunSummary checked = check_conversion(source_path());
    for (const fs::path& target : {scratch.path() / "SCORE.KQ4", scratch.path() / "OTHER.KQ4"}) {
        SCOPED_TRACE(target.string());
        ASSERT_TRUE(fs::exists(target));
        EXPECT_EQ(checked.records_written * 573, static_cast<std::int64_t>(fs::file_size(target)));
    }
    HWND offer = window->control(open_folder_design().name);
    ASSERT_TRUE(::IsWindowVisible(offer));
    click(window, open_folder_design().name);
    EXPECT_EQ(opened, std::vector<std::string>{kqv::winapi::to_utf8_replacing(
                          (scratch.path() / "OTHER.KQ4").wstring())});
}

TEST_F(Win32DesktopTest, TheCountsOfTheLargestSourceFitTheLine) {
    FormWindow* window = converter();
    const CountsWords counts = counts_words(
        RunSummary{.cards_read = 32767, .continuations_merged = 10922, .records_written = 21845},
        Language::japanese);
    EXPECT_TRUE(window->label_text_fits(counts_line_design().name, counts.line));
}

}  // namespace
}  // namespace kqv::ui::win32
