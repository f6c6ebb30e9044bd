// The windows' workflow driven event by event through a recording fake layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "conversion/card_builders.h"
#include "failures/errors.h"
#include "fake_layer.h"
#include "messages/messages.h"
#include "records/card4.h"
#include "support/scratch_dir.h"
#include "workflow.h"

namespace kqv::ui {
namespace {

using testing::FakeLayer;
using Calls = std::vector<std::string>;

// These are held as std::string so that the expected calls below can be put together with +.
const std::string step1(step1_text);
const std::string step2(step2_text);
const std::string step3(step3_text);
const std::string filter3(version3_filter);
const std::string filter4(version4_filter);
// The fake layer records a dialog's purpose as one call with two fields, the caption and then the
// word on its accept button, so the expected text joins them with the same " | " that stands
// between all recorded fields.
const std::string source_purpose =
    std::string(source_dialog_caption) + " | " + std::string(source_dialog_accept);
const std::string target_purpose =
    std::string(target_dialog_caption) + " | " + std::string(target_dialog_accept);
// The platform's separator, which the workflow puts between a folder and a file name.
const std::string sep(1, native_separator);

// The counts line as the workflow shows a run's summary, and cleared.
std::string counts_call(const RunSummary& summary) {
    // The expected text comes from counts_words itself, so a test using this helper checks which
    // summary reached the window and when, not how the counts are worded. The wording has its own
    // test, CountsLineSaysEachCountOfTheRun.
    const CountsWords counts = counts_words(summary, Language::japanese);
    return "set_counts_line | " + counts.line + " | " + counts.sentence;
}
// Both fields are empty here, the line and its sentence, which is why two separators stand side by
// side with only blanks between them.
const std::string counts_cleared = "set_counts_line |  | ";

// A run beside the window: its folder offer taken away and the buttons but END and the help
// disabled as it begins, and given back with the focus on the conversion once it is over.
const Calls run_begins{"offer_folder_of | ", "set_button_enabled | convform.Command1 | off",
                       "set_button_enabled | convform.Command2 | off",
                       "set_button_enabled | convform.Command4 | off"};
// The focus comes last, after Command4 is enabled again, because a disabled button cannot take it.
const Calls run_over{
    "set_button_enabled | convform.Command1 | on", "set_button_enabled | convform.Command2 | on",
    "set_button_enabled | convform.Command4 | on", "set_focus | convform.Command4"};

// `parts` one after another.
Calls joined(std::initializer_list<Calls> parts) {
    // Order and repeats are kept, since the result is compared with the recorded calls one by one.
    // A missing, extra or moved call makes the whole comparison fail.
    Calls all;
    for (const Calls& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The two paths one run was given. An entry is added before a set failure is raised, so failed
// runs are counted too.
struct RunCall {
    std::string source;
    std::string target;
};

// A workflow over a fake layer, with a run that records its paths and reports through
// the two window operations as the real run does.
class WorkflowTest : public ::testing::Test {
  protected:
    // Members are built in the order they are declared, and the workflow is built from the layer,
    // so the layer has to stay above it.
    FakeLayer layer;
    std::vector<RunCall> runs;
    std::function<void()> run_failure;  // when set, the run fails by calling it
    // The figures agree with each other as a real run's would: 16 cards read less 4 merged into
    // others leaves 12 records written.
    RunSummary run_summary{.cards_read = 16, .continuations_merged = 4, .records_written = 12};
    Workflow workflow{layer, [this](const std::string& source, const std::string& target,
                                    const SetScreenPointer& set_screen_pointer,
                                    const SetStatusText& set_status_text, const RunRules&) {
                          runs.push_back({source, target});
                          // A failure is expected to throw, which skips the pointer and status
                          // calls below. That is why the tests of failed runs expect run_over
                          // directly after run_begins.
                          if (run_failure) {
                              run_failure();
                          }
                          set_screen_pointer(pointer_hourglass);
                          set_status_text(completion_text);
                          set_screen_pointer(pointer_arrow);
                          return run_summary;
                      }};

    // Start-up and the welcome window's OK: the converter window is open at step 1.
    void open_converter() {
        // The calls of start-up are taken and dropped at the end, so a test's first take_calls
        // after this begins with its own first event.
        workflow.start();
        workflow.click(Form::openform, "Command1");
        layer.take_calls();
    }

    void choose_source(std::optional<std::string> answer) {
        // The answer has to be queued before the click, because the click opens the dialog and the
        // fake answers it at once. An absent answer stands for a cancelled dialog, while an empty
        // string is an accepted but empty name.
        layer.dialog_answers.push_back(std::move(answer));
        workflow.click(Form::convform, "Command1");
    }

    void choose_target(std::optional<std::string> answer) {
        layer.dialog_answers.push_back(std::move(answer));
        // With an absent answer the target still becomes the name the dialog was preset with, so
        // choose_target(std::nullopt) is the short way to take the suggestion.
        workflow.click(Form::convform, "Command2");
    }
};

TEST_F(WorkflowTest, StartUpSetsHelpFileBesideProgramBeforeWelcomeWindowShows) {
    layer.directory = "/opt/kqv3to4";
    workflow.start();
    EXPECT_EQ(workflow.app_dir(), "/opt/kqv3to4");
    // The help file is named between loading and showing the window. The test needs no file on
    // disk, because the place beside the program is named even when no help file is found
    // anywhere.
    EXPECT_EQ(layer.take_calls(),
              (Calls{"load_form | openform", "set_help_file | /opt/kqv3to4" + sep + "KQV3to4.hlp",
                     "show_form | openform"}));
}

TEST_F(WorkflowTest, StartUpInRootDirectoryAddsNoSecondSeparator) {
    // The directory is the separator alone, so it already ends with one and the help file becomes
    // "/KQV3to4.hlp" where the separator is a slash, not "//KQV3to4.hlp".
    layer.directory = sep;
    workflow.start();
    EXPECT_EQ(layer.help_file(), sep + "KQV3to4.hlp");
}

TEST_F(WorkflowTest, WelcomeOkUnloadsItThenLoadsCentresAndShowsConverter) {
    workflow.start();
    layer.take_calls();
    workflow.click(Form::openform, "Command1");
    // (15360 - 6930) / 2 and (11520 - 4770) / 2
    EXPECT_EQ(
        layer.take_calls(),
        (Calls{"unload_form | openform", "load_form | convform",
               "move_form | convform | 4215 | 3375", "set_button_enabled | convform.Command2 | off",
               "set_button_enabled | convform.Command4 | off",
               "set_label_text | convform.Label11 | " + step1, "show_form | convform"}));
    EXPECT_EQ(workflow.step(), Step::choose_source);
}

TEST_F(WorkflowTest, CentringKeepsFractionsAndGoesNegativeOnSmallScreen) {
    struct Case {
        std::string_view name;
        TwipSize screen;
        TwipSize window;
        std::string expected_move;
    };
    // The position is half the difference of screen and window. (12000 - 6931) / 2 is 2534.5 and
    // must not be cut to 2534, and (6000 - 6931) / 2 is -465.5, which puts the window's edge off
    // the screen and is not raised to 0.
    const Case cases[] = {
        {"odd difference keeps half a twip",
         {12000, 9000},
         {6931, 4771},
         "move_form | convform | 2534.5 | 2114.5"},
        {"screen smaller than window",
         {6000, 4000},
         {6931, 4771},
         "move_form | convform | -465.5 | -385.5"},
        {"window as large as screen", {6930, 4770}, {6930, 4770}, "move_form | convform | 0 | 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLayer fake;
        fake.screen = c.screen;
        fake.convform_outer = c.window;
        // The run is left empty because no case gets as far as converting.
        Workflow flow(fake, {});
        flow.start();
        flow.click(Form::openform, "Command1");
        // The move is the sixth call: start-up makes three (load, help file, show), then the
        // welcome window's OK unloads that window and loads the converter before moving it. With
        // at(), too few calls give an exception instead of a read past the end.
        EXPECT_EQ(fake.calls.at(5), c.expected_move);
    }
}

TEST_F(WorkflowTest, ChoosingSourceShowsItAndMovesToStepTwo) {
    open_converter();
    choose_source("/home/golf/データ/1998年.KQV");
    // The path has 24 characters, one more than a label shows whole, so the label gets ".." and
    // the last 22, losing "/h". Command4 is switched off although it was off already, because the
    // same steps also follow a new source chosen after a target, which must then be chosen again.
    EXPECT_EQ(
        layer.take_calls(),
        (Calls{"set_dialog_filter | " + filter3, "set_dialog_purpose | " + source_purpose,
               "set_dialog_file_name | ", "show_open_dialog (several) | " + filter3 + " | ",
               "set_current_directory | /home/golf/データ",
               "keep_last_source_folder | /home/golf/データ",
               "set_label_text | convform.Label4 | ..ome/golf/データ/1998年.KQV",
               "set_button_enabled | convform.Command2 | on",
               "set_button_enabled | convform.Command4 | off",
               "set_label_text | convform.Label11 | " + step2, "set_focus | convform.Command2"}));
    EXPECT_EQ(workflow.source_path(), "/home/golf/データ/1998年.KQV");
    EXPECT_EQ(workflow.step(), Step::choose_target);
}

TEST_F(WorkflowTest, ChoosingTargetSuggestsNameFromSourceAndMovesToStepThree) {
    open_converter();
    choose_source("/data/card.KQV");
    layer.take_calls();
    choose_target(std::nullopt);  // the suggestion accepted as it stands
    // There is no set_current_directory among these calls: the dialog was not accepted, so the
    // working folder stays, yet the preset name is taken as the target and the workflow moves on.
    EXPECT_EQ(
        layer.take_calls(),
        (Calls{"set_dialog_file_name | /data/card.KQ4", "set_dialog_filter | " + filter4,
               "set_dialog_purpose | " + target_purpose,
               "show_open_dialog | " + filter4 + " | /data/card.KQ4",
               "set_label_text | convform.Label6 | /data/card.KQ4",
               "set_button_enabled | convform.Command4 | on",
               "set_label_text | convform.Label11 | " + step3, "set_focus | convform.Command4"}));
    EXPECT_EQ(workflow.target_path(), "/data/card.KQ4");
    EXPECT_EQ(workflow.step(), Step::convert);
}

TEST_F(WorkflowTest, ConvertingRunsWithBothPathsBesideTheWindowAndOffersTheNewFilesFolder) {
    open_converter();
    choose_source("/data/card.KQV");
    choose_target("/data/new.KQ4");
    layer.take_calls();
    workflow.click(Form::convform, "Command4");
    ASSERT_EQ(runs.size(), 1U);
    EXPECT_EQ(runs[0].source, "/data/card.KQV");
    EXPECT_EQ(runs[0].target, "/data/new.KQ4");
    // The run's own calls fall between run_begins and run_over. The counts and the folder offer
    // follow once the buttons are back. No counts_cleared comes first, since no earlier run has
    // left counts to clear.
    EXPECT_EQ(layer.take_calls(),
              joined({run_begins,
                      {"set_screen_pointer | 11",
                       "set_label_text | convform.Label7 | Data Exchange Complete!",
                       "set_screen_pointer | 1"},
                      run_over,
                      {counts_call(run_summary), "offer_folder_of | /data/new.KQ4"}}));
    EXPECT_EQ(workflow.step(), Step::convert);

    workflow.click(Form::convform, "Command4");  // converts again with the same two paths
    ASSERT_EQ(runs.size(), 2U);
    EXPECT_EQ(runs[1].target, "/data/new.KQ4");
}

TEST_F(WorkflowTest, FailedRunAfterASuccessClearsTheStatusAndSaysWhyInJapanese) {
    open_converter();
    choose_source("/data/card.KQV");
    choose_target("/missing/dir/new.KQ4");
    workflow.click(Form::convform, "Command4");  // succeeds: the status shows it
    layer.take_calls();
    // The generic category with ENOENT gives the same error on every platform, and the message
    // below takes its reason, that the file or folder does not exist, from this code and not from
    // the system's own text.
    const Failure cannot_create{.kind = FailureKind::file_create,
                                .file = "/missing/dir/new.KQ4",
                                .system = std::error_code(ENOENT, std::generic_category())};
    run_failure = [&] {
        // The outcome decides what the message says of the target. Being unchanged and not there
        // before, it is told as a file that was not made.
        throw RunError(cannot_create, TargetOutcome{.state = TargetState::unchanged,
                                                    .existed = false,
                                                    .target = "/missing/dir/new.KQ4"});
    };
    workflow.click(Form::convform, "Command4");
    const std::string message =
        "データファイルの変換ができませんでした。\n\n"
        "「/missing/dir/new.KQ4」を作れません。理由: ファイルまたはフォルダーがありません。\n"
        "変換先「/missing/dir/new.KQ4」には、ファイルを作っていません。\n"
        "ディスクの空き、書き込みが許可されていること、ほかのプログラムがファイルを使っていない"
        "ことを確かめてから、もう一度変換して下さい。";
    // The counts go as the run begins; then the status says it failed, and the guidance
    // points at the step to take again.
    EXPECT_EQ(
        layer.take_calls(),
        joined({{counts_cleared},
                run_begins,
                run_over,
                {"set_label_text | convform.Label7 | 変換できませんでした",
                 "set_label_text | convform.Label11 | " + step3, "set_focus | convform.Command4",
                 "show_failure | convform | KQV 3 to 4 | " + message + " |  | "}}));

    run_failure = nullptr;  // the program keeps running: the next try succeeds
    workflow.click(Form::convform, "Command4");
    EXPECT_EQ(runs.size(), 3U);
    // Here the failure's text is cleared as the run begins, right after the folder offer is taken
    // away at index 0. The three disabled buttons follow at 2 to 4 and the hourglass at 5, which
    // puts the completion text at 6.
    const Calls next = layer.take_calls();
    EXPECT_EQ(next.at(1), "set_label_text | convform.Label7 | ");  // the failure is gone
    EXPECT_EQ(next.at(6), "set_label_text | convform.Label7 | Data Exchange Complete!");
}

TEST_F(WorkflowTest, ARunWithoutSourceOrTargetIsRefusedBeforeItStarts) {
    struct Case {
        std::string_view name;
        std::optional<std::string> source_answer;  // nothing: the dialog was cancelled
        std::string target_answer;
        std::string says;
        std::string step_button;  // the step the guidance points at
    };
    // An emptied target name is not the same as a cancelled dialog. Cancelling would leave the
    // suggestion "/data/card.KQ4" as the target, while the accepted empty string removes it.
    const Case cases[] = {
        {"first choice cancelled", std::nullopt, "/data/out.KQ4",
         "変換元のファイルが選ばれていません。", "Command1"},
        {"target name emptied", "/data/card.KQV", "", "変換先のファイルが選ばれていません。",
         "Command2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLayer fake;
        std::size_t run_count = 0;
        Workflow flow(fake, [&](const std::string&, const std::string&, const SetScreenPointer&,
                                const SetStatusText&, const RunRules&) {
            ++run_count;
            return RunSummary{};
        });
        flow.start();
        flow.click(Form::openform, "Command1");
        // The answers are used from the front, one for each dialog: the first goes to the source's
        // click and the second to the target's.
        fake.dialog_answers = {c.source_answer, c.target_answer};
        flow.click(Form::convform, "Command1");
        flow.click(Form::convform, "Command2");
        fake.take_calls();
        flow.click(Form::convform, "Command4");
        EXPECT_EQ(run_count, 0U);
        const Calls calls = fake.take_calls();
        // Exactly four calls are allowed, ending with the focus and the failure box. This leaves
        // no room for the calls of run_begins, so the refusal comes before any button is disabled.
        ASSERT_EQ(calls.size(), 4U);
        EXPECT_EQ(calls[0], "set_label_text | convform.Label7 | 変換できませんでした");
        EXPECT_EQ(calls[2], "set_focus | convform." + c.step_button);
        EXPECT_NE(calls[3].find(c.says), std::string::npos) << calls[3];
        EXPECT_NE(calls[3].find("ファイルを選んでから"), std::string::npos) << calls[3];
    }
}

TEST_F(WorkflowTest, AnInterruptedRunEndsTheProgramAsTheSignalAsks) {
    open_converter();
    choose_source("/data/card.KQV");
    choose_target("/data/out.KQ4");
    layer.take_calls();
    run_failure = [] {
        throw RunInterrupted(
            15, TargetOutcome{.state = TargetState::unchanged, .target = "/data/out.KQ4"});
    };
    workflow.click(Form::convform, "Command4");
    // An interrupt is not told as a failure: the buttons come back, then the program ends with the
    // signal's number, with no status text, no guidance and no box between them.
    EXPECT_EQ(layer.take_calls(),
              joined({run_begins, run_over, {"end_program_as_interrupted | 15"}}));
}

TEST_F(WorkflowTest, AnInterruptAfterTheTargetWasInPlaceEndsTheProgramAfterTheRunStands) {
    FakeLayer fake;
    // This run returns normally instead of throwing. The signal number travels in the summary's
    // interrupted_after, which tells the workflow that the conversion was completed first.
    Workflow flow(fake, [](const std::string&, const std::string&, const SetScreenPointer&,
                           const SetStatusText& set_status_text, const RunRules&) {
        set_status_text(completion_text);
        return RunSummary{.cards_read = 1, .records_written = 1, .interrupted_after = 15};
    });
    flow.start();
    flow.click(Form::openform, "Command1");
    fake.dialog_answers = {"/data/card.KQV", "/data/out.KQ4"};
    flow.click(Form::convform, "Command1");
    flow.click(Form::convform, "Command2");
    fake.take_calls();
    flow.click(Form::convform, "Command4");
    // The result is shown in full before the program ends: status, counts and the folder offer
    // come as after any success. There are no pointer calls because this run makes none.
    EXPECT_EQ(fake.take_calls(),
              joined({run_begins,
                      {"set_label_text | convform.Label7 | Data Exchange Complete!"},
                      run_over,
                      {counts_call({.cards_read = 1, .records_written = 1}),
                       "offer_folder_of | /data/out.KQ4", "end_program_as_interrupted | 15"}}));
}

TEST_F(WorkflowTest, AnAcceptedDialogMovesTheWorkingFolderBesideTheChosenFile) {
    open_converter();
    // Inside this test the local type hides the workflow's own Step, so the workflow's step values
    // cannot be named here without qualifying them.
    struct Step {
        std::string_view name;
        std::string button;
        std::optional<std::string> answer;  // nothing: cancelled
        std::string current_directory;      // afterwards
    };
    // The steps build on each other in one window, so their order matters. Each cancelled one
    // expects the folder left by the step before, and the first expects the folder the fake layer
    // starts with. A file in the root gives "/" and not an empty folder.
    const Step steps[] = {
        {"cancelled first choice changes nothing", "Command1", std::nullopt, "/home/golf"},
        {"accepted source", "Command1", "/mnt/usb/スコア/1998.KQV", "/mnt/usb/スコア"},
        {"cancelled target keeps the source's folder", "Command2", std::nullopt, "/mnt/usb/スコア"},
        {"accepted target", "Command2", "/home/golf/new/1998.KQ4", "/home/golf/new"},
        {"a file in the root folder", "Command2", "/1998.KQ4", "/"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        layer.dialog_answers.push_back(step.answer);
        workflow.click(Form::convform, step.button);
        EXPECT_EQ(layer.current_directory, step.current_directory);
    }
}

TEST_F(WorkflowTest, LongPathsInDoubleWidthCharactersLoseLeadingCharactersUntilTheyFit) {
    layer.label_cells = 30;
    open_converter();
    // The label is asked by width and not only by number of characters: a Japanese character takes
    // two cells, a Latin one takes one. The text kept is 2 for the dots, 6 for カード, 1 for the
    // slash, 16 for the name and 4 for the extension, 29 of 30 cells.
    choose_source("/home/golf/スコアカード/平成十年度の記録.KQV");
    // ".." and the last 22 characters would take 40 cells; these take 29, one more 31.
    EXPECT_EQ(layer.take_calls().at(6),
              "set_label_text | convform.Label4 | ..カード/平成十年度の記録.KQV");
    choose_target("/data/out.KQ4");  // fits as it is
    // The label is the sixth call for an accepted target: four calls set up and show the dialog,
    // and the fifth moves the working folder.
    EXPECT_EQ(layer.take_calls().at(5), "set_label_text | convform.Label6 | /data/out.KQ4");
}

TEST_F(WorkflowTest, ScreenReadersReadTheChosenPathsWholeWhereTheLabelsShortenThem) {
    layer.label_cells = 30;
    open_converter();
    const std::string source = "/home/golf/スコアカード/平成十年度の記録.KQV";
    choose_source(source);
    choose_target("/data/out.KQ4");
    // The full text is given for both labels, also for the target, which fits and is shown
    // unshortened. A reader of the labels therefore need not know which of them was cut.
    EXPECT_EQ(layer.full_texts, (std::map<std::string, std::string>{
                                    {"convform.Label4", source},
                                    {"convform.Label6", "/data/out.KQ4"},
                                }));
    // A cancelled dialog keeps the source: the label and what is read of it alike.
    choose_source(std::nullopt);
    EXPECT_EQ(layer.full_texts.at("convform.Label4"), source);
}

TEST_F(WorkflowTest, NewSourceAfterRunKeepsTargetAndStatusUntilTargetIsChosenAgain) {
    open_converter();
    choose_source("/data/a.KQV");
    choose_target("/data/out.KQ4");
    workflow.click(Form::convform, "Command4");
    layer.take_calls();

    choose_source("/data/b.old.KQV");
    // Label7 holds the status and Label6 the target. Neither may be touched, not even set again to
    // the same text.
    for (const std::string& call : layer.take_calls()) {
        EXPECT_EQ(call.find("Label7"), std::string::npos) << call;
        EXPECT_EQ(call.find("Label6"), std::string::npos) << call;
    }
    EXPECT_EQ(workflow.target_path(), "/data/out.KQ4");
    workflow.click(Form::convform, "Command4");  // disabled again until a new target
    EXPECT_EQ(runs.size(), 1U);
    // The click goes directly to the workflow and not through a window's button, so it is the
    // workflow itself that ignores a disabled button, without a single call to the layer.
    EXPECT_TRUE(layer.take_calls().empty());

    choose_target(std::nullopt);  // suggested from the new source, not the old target
    // The source's name is "b.old.KQV", and the suggestion ends at the first dot of the name, so
    // "old" is dropped along with the extension.
    EXPECT_EQ(workflow.target_path(), "/data/b.KQ4");
}

// Each dialog starts at its own last choice: the source's never at the target, which the
// dialog showed last; the target's at the name the source suggests, or none without one.
TEST_F(WorkflowTest, EachDialogStartsAtItsOwnLastChoice) {
    const std::string kept = "/mnt/usb/スコア";
    struct Case {
        std::string_view name;
        std::string kept_folder;  // from an earlier start
        std::vector<std::pair<std::string, std::optional<std::string>>> steps;  // button, answer
        std::string last_dialog_starts_at;
    };
    // A folder kept from an earlier start is passed with a separator at its end, which names the
    // folder and no file in it. Once a source has been chosen in this start, its whole path is
    // used instead, even where a kept folder exists.
    const Case cases[] = {
        {"the first source dialog", "", {}, ""},
        {"the first source dialog after an earlier start", kept, {}, kept + sep},
        {"the source again, after the target",
         kept,
         {{"Command1", "/data/a.KQV"}, {"Command2", "/data/out.KQ4"}},
         "/data/a.KQV"},
        {"the source again, after a cancelled choice",
         "",
         {{"Command1", "/data/a.KQV"}, {"Command1", std::nullopt}},
         "/data/a.KQV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLayer fake;
        fake.kept_source_folder = c.kept_folder;
        Workflow flow(fake, {});
        flow.start();
        flow.click(Form::openform, "Command1");
        for (const auto& [button, answer] : c.steps) {
            fake.dialog_answers.push_back(answer);
            flow.click(Form::convform, button);
        }
        fake.take_calls();
        // The dialog under test is cancelled, as only the place it opens at matters. That is
        // recorded in the fourth call, after the filter, the purpose and the file name are set.
        fake.dialog_answers.push_back(std::nullopt);
        flow.click(Form::convform, "Command1");
        EXPECT_EQ(fake.take_calls().at(3),
                  "show_open_dialog (several) | " + filter3 + " | " + c.last_dialog_starts_at);
    }
}

TEST_F(WorkflowTest, ACancelledDialogMovesOnWithTheChoiceAsItWas) {
    open_converter();
    choose_source(std::nullopt);  // cancelled the first time: no source
    EXPECT_EQ(workflow.source_path(), "");
    // A cancelled source dialog makes neither the working folder call nor the kept folder call, so
    // the label comes at index 4 here and not at 6 as after an accepted choice.
    EXPECT_EQ(layer.take_calls().at(4), "set_label_text | convform.Label4 | ");
    EXPECT_EQ(workflow.step(), Step::choose_target);

    choose_target(std::nullopt);  // nothing to suggest a name from
    // The preset is empty, although suggested_target_name gives "KQ4" for an empty source. Without
    // a source the workflow must not use that function's answer.
    EXPECT_EQ(layer.take_calls().at(0), "set_dialog_file_name | ");
    EXPECT_EQ(workflow.target_path(), "");

    choose_source("/data/a.KQV");
    choose_source(std::nullopt);  // the source stays, never the dialog's other name
    EXPECT_EQ(workflow.source_path(), "/data/a.KQV");
    // The folder stays the one of the accepted choice: a cancelled dialog neither clears nor
    // changes what is kept for the next start.
    EXPECT_EQ(layer.kept_source_folder, "/data");
}

TEST_F(WorkflowTest, ButtonsOfLaterStepsDoNothingBeforeTheirStep) {
    open_converter();
    workflow.click(Form::convform, "Command2");
    workflow.click(Form::convform, "Command4");
    choose_source("/data/a.KQV");
    layer.take_calls();
    workflow.click(Form::convform, "Command4");
    EXPECT_TRUE(layer.take_calls().empty());
    EXPECT_TRUE(runs.empty());
}

TEST_F(WorkflowTest, EndButtonEndsProgramInAnyStep) {
    open_converter();
    workflow.click(Form::convform, "Command3");
    EXPECT_EQ(layer.take_calls(), Calls{"end_program"});
}

// The help file written into a scratch folder named in Japanese, as the layer's help file.
class HelpTest : public WorkflowTest {
  protected:
    const test::ScratchDir scratch;
    std::string folder;

    void SetUp() override {
        const std::filesystem::path japanese = scratch.path() / std::u8string(u8"ゴルフ");
        std::filesystem::create_directory(japanese);
        // The path is taken as UTF-8 and copied byte by byte, because char8_t text does not
        // convert to std::string by itself, and path::string() would use the system's own
        // encoding, which need not be able to hold the Japanese name.
        const std::u8string utf8 = japanese.u8string();
        folder.assign(utf8.begin(), utf8.end());
        open_converter();
    }

    // Writes the help file (none when `contents` is absent) and returns its path.
    std::string help_file(const std::optional<std::string>& contents) {
        const std::string path = folder + sep + "KQV3to4.hlp";
        if (contents) {
            // The way back from UTF-8 bytes to a path goes through u8string for the same reason.
            // Building the path from the plain string could name another file where the system's
            // encoding is not UTF-8.
            test::write_bytes(std::filesystem::path(std::u8string(path.begin(), path.end())),
                              *contents);
        }
        // This replaces the help file that start-up named, and the call it records is dropped, so
        // the tests see only the calls of asking for help.
        layer.set_help_file(path);
        layer.take_calls();
        return path;
    }
};

TEST_F(HelpTest, HelpButtonShowsTopic1000OverTheConverter) {
    // A topic with another number stands first in the file, so the test fails if the first topic
    // is shown instead of the one asked for. The topic's title ends the window's caption, and its
    // text runs up to the end of the file.
    help_file("@topic 999 Wrong\nno\n@topic 1000 使い方\n手順の説明\n");
    workflow.click(Form::convform, "Command7");
    EXPECT_EQ(layer.take_calls(),
              Calls{"show_help_topic | convform | KQV3to4 ヘルプ - 使い方 | 1000 | 手順の説明\n"});
    EXPECT_EQ(workflow.step(), Step::choose_source);
}

TEST_F(HelpTest, HelpKeyShowsTheFocusedButtonsTopicOrTheHelpsContents) {
    help_file("@topic 1 目次\n最初\n@topic 1000 使い方\n手順\n");
    struct Case {
        std::string_view name;
        Form form;
        std::string focused;
        Calls calls;
    };
    // Only the help button has a topic of its own here, 1000. Another button, or none, falls back
    // to the contents, topic 1, and the welcome window gives no help at all.
    const Case cases[] = {
        {"on the help button",
         Form::convform,
         "Command7",
         {"show_help_topic | convform | KQV3to4 ヘルプ - 使い方 | 1000 | 手順\n"}},
        {"on another button",
         Form::convform,
         "Command1",
         {"show_help_topic | convform | KQV3to4 ヘルプ - 目次 | 1 | 最初\n"}},
        {"nothing focused",
         Form::convform,
         "",
         {"show_help_topic | convform | KQV3to4 ヘルプ - 目次 | 1 | 最初\n"}},
        {"in the welcome window", Form::openform, "Command1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        workflow.help_key(c.form, c.focused);
        EXPECT_EQ(layer.take_calls(), c.calls);
    }
}

// What cannot be shown is told in the catalogue's words, over the converter window.
TEST_F(HelpTest, AMissingFileOrTopicIsToldInAMessageBox) {
    struct Case {
        std::string_view name;
        std::optional<std::string> contents;  // no file at all when absent
        bool help_key;                        // F1 with nothing focused, else the help button
        // This is a function because the message holds the help file's path, which lies in the
        // scratch folder and is known only while the test runs.
        std::function<std::string(const std::string& path)> told;
    };
    // The case without a file has to stay first. help_file writes nothing when the contents are
    // absent, but it does not remove a file either, so after any other case the file would be
    // there.
    const Case cases[] = {
        {"no file", std::nullopt, false,
         [](const std::string& path) {
             return "ヘルプファイルを開けません。\n\n" + path +
                    "\n\n理由: ファイルまたはフォルダーがありません";
         }},
        {"no such topic", "@topic 1 Other\n", false,
         [](const std::string& path) {
             return "ヘルプファイルに、このヘルプ (番号 1000) がありません。\n\n" + path;
         }},
        {"no topic at all for the contents", "only remarks\n", true,
         [](const std::string& path) {
             return "ヘルプファイルに、ヘルプがありません。\n\n" + path;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = help_file(c.contents);
        if (c.help_key) {
            workflow.help_key(Form::convform, "");
        } else {
            workflow.click(Form::convform, "Command7");
        }
        EXPECT_EQ(layer.take_calls(),
                  Calls{"show_error_message | convform | KQV3to4 ヘルプ | " + c.told(path)});
    }
}

TEST(ShortenForLabel, KeepsShortPathsAndCutsLongOnesByCharacters) {
    struct Case {
        std::string_view name;
        std::string path;
        std::string shown;
    };
    // Up to 23 characters are shown whole; beyond that come ".." and the last 22. At 24 characters
    // the shown text is therefore as long as the path, with two characters lost for two dots.
    // Characters are counted, not bytes: the last path has 27 characters and loses its first five,
    // "/データ/".
    const Case cases[] = {
        {"empty", "", ""},
        {"23 characters whole", "/home/golf/score/a.KQV1", "/home/golf/score/a.KQV1"},
        {"24 characters cut", "/home/golf/score/ab.KQV1", "..ome/golf/score/ab.KQV1"},
        {"long path", "/home/golf/scores/season/1998.KQV", "..scores/season/1998.KQV"},
        // 23 characters but 45 bytes: shown whole
        {"23 Japanese-mixed characters", "/データ/ゴルフ/スコア/記録1998.KQV",
         "/データ/ゴルフ/スコア/記録1998.KQV"},
        {"cut never splits a character", "/データ/ゴルフ/スコアカード/平成十年の記録.KQV",
         "..ゴルフ/スコアカード/平成十年の記録.KQV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shorten_for_label(c.path), c.shown);
    }
}

TEST(FittedLabelText, DropsLeadingCharactersAfterTheDotsUntilTheRestFits) {
    struct Case {
        std::string_view name;
        std::string path;
        std::size_t width;  // in characters, each counted as one
        std::string shown;
    };
    // The path is first shortened as above and then loses characters only as needed. For a width
    // of 12 the dots leave room for 10, "n/1998.KQV". A path of 14 characters is not shortened at
    // first, but gets the dots once it has to be cut. At least one character stays even where it
    // does not fit, and a path of one character has nothing to drop, so it gets no dots.
    const Case cases[] = {
        {"fits as shortened", "/home/golf/scores/season/1998.KQV", 24, "..scores/season/1998.KQV"},
        {"shortened, still too wide", "/home/golf/scores/season/1998.KQV", 12, "..n/1998.KQV"},
        {"short path too wide", "/data/1998.KQV", 10, "..1998.KQV"},
        {"nothing fits: the last character stays", "/data/1998.KQV", 1, "..V"},
        {"empty", "", 0, ""},
        {"one character", "a", 0, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shown = fitted_label_text(
            c.path, [&](const std::string& text) { return text.size() <= c.width; });
        EXPECT_EQ(shown, c.shown);
    }
}

TEST(FolderOfChosen, KeepsTheFolderAndARootsSeparator) {
    struct Case {
        std::string_view name;
        std::string path;
        char separator;
        std::string folder;
    };
    // A root keeps its separator because "C:" or an empty string would not name the root folder.
    // Where the separator is a backslash, a slash divides folders as well, so "C:/Golf/1998.KQV"
    // gives "C:/Golf". A bare name has no folder, and the result is empty.
    const Case cases[] = {
        {"file in a folder", "/home/golf/1998.KQV", '/', "/home/golf"},
        {"file in the root", "/1998.KQV", '/', "/"},
        {"bare name", "1998.KQV", '/', ""},
        {"Japanese folder", "/データ/記録/1998.KQV", '/', "/データ/記録"},
        {"backslash folder", "C:\\Golf\\1998.KQV", '\\', "C:\\Golf"},
        {"drive root", "C:\\1998.KQV", '\\', "C:\\"},
        {"slashes on a backslash system", "C:/Golf/1998.KQV", '\\', "C:/Golf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(folder_of_chosen(c.path, c.separator), c.folder);
    }
}

TEST(SuggestedTargetName, EndsAtFirstDotWhereverItIs) {
    struct Case {
        std::string_view name;
        std::string source;
        std::string suggested;
    };
    // Only dots after the last separator count, so "/home/taro.yamada/card" keeps its folder and
    // gains ".KQ4". Slash and backslash are both taken as separators on every platform, since the
    // function is not told which one is in use. An empty source gives "KQ4" without a dot.
    const Case cases[] = {
        {"extension replaced", "/data/card.KQV", "/data/card.KQ4"},
        {"long extension", "/data/card.backup", "/data/card.KQ4"},
        {"lower-case extension", "/data/card.kqv", "/data/card.KQ4"},
        {"dots in folders", "/home/taro.yamada/v1.2/card.KQV", "/home/taro.yamada/v1.2/card.KQ4"},
        {"dot ending the name", "/data/card.", "/data/card.KQ4"},
        {"two dots in the name", "/data/card.2019.KQV", "/data/card.KQ4"},
        {"no dot in the name", "/home/taro.yamada/card", "/home/taro.yamada/card.KQ4"},
        {"no dot at all", "/data/card", "/data/card.KQ4"},
        {"a bare name", "card.KQV", "card.KQ4"},
        {"Windows separators", "C:\\Users\\taro.yamada\\SCORE.KQV",
         "C:\\Users\\taro.yamada\\SCORE.KQ4"},
        {"Windows, no dot in the name", "C:\\golf.data\\SCORE", "C:\\golf.data\\SCORE.KQ4"},
        {"empty", "", "KQ4"},
        {"Japanese name in a dotted folder", "/home/taro.yamada/ゴルフ/記録.KQV",
         "/home/taro.yamada/ゴルフ/記録.KQ4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(suggested_target_name(c.source), c.suggested);
    }
}

TEST(JoinPath, AddsOneSeparatorUnlessDirectoryEndsWithIt) {
    struct Case {
        std::string_view name;
        std::string directory;
        char separator;
        std::string joined;
    };
    // Only the given separator counts at the end of the directory, so "C:/KQV/" gets a backslash
    // after its slash. This differs from folder_of_chosen, which takes either one. An empty
    // directory also gets the separator, and the result then lies in the root.
    const Case cases[] = {
        {"backslash sub-directory", "C:\\Program Files\\KQV", '\\',
         "C:\\Program Files\\KQV\\KQV3to4.hlp"},
        {"backslash drive root", "C:\\", '\\', "C:\\KQV3to4.hlp"},
        {"only backslash counts there", "C:/KQV/", '\\', "C:/KQV/\\KQV3to4.hlp"},
        {"slash sub-directory", "/usr/local/bin", '/', "/usr/local/bin/KQV3to4.hlp"},
        {"slash root", "/", '/', "/KQV3to4.hlp"},
        {"empty directory", "", '/', "/KQV3to4.hlp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(join_path(c.directory, "KQV3to4.hlp", c.separator), c.joined);
    }
}

TEST(HelpFileLocation, BesideTheProgramFirstThenTheInstalledShareFolder) {
    struct Case {
        std::string_view name;
        std::string directory;
        char separator;
        std::vector<std::string> present;
        std::string found;
    };
    // The place beside the program wins when both exist, and it is also the answer when neither
    // does, so the result is never empty and a later message can name a path. The ".." of the
    // share folder stays in the path as written.
    const Case cases[] = {
        {"build tree: beside the program",
         "/src/build/bin",
         '/',
         {"/src/build/bin/KQV3to4.hlp"},
         "/src/build/bin/KQV3to4.hlp"},
        {"installed into a prefix",
         "/usr/bin",
         '/',
         {"/usr/bin/../share/kqv3to4/KQV3to4.hlp"},
         "/usr/bin/../share/kqv3to4/KQV3to4.hlp"},
        {"beside wins over share",
         "/opt/k/bin",
         '/',
         {"/opt/k/bin/KQV3to4.hlp", "/opt/k/bin/../share/kqv3to4/KQV3to4.hlp"},
         "/opt/k/bin/KQV3to4.hlp"},
        {"Windows: beside the program",
         "C:\\Program Files\\KQV 3 to 4",
         '\\',
         {"C:\\Program Files\\KQV 3 to 4\\KQV3to4.hlp"},
         "C:\\Program Files\\KQV 3 to 4\\KQV3to4.hlp"},
        {"nowhere: named beside the program", "/usr/bin", '/', {}, "/usr/bin/KQV3to4.hlp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> asked;
        // The function asks through this callback and not the disk, so paths of both systems can
        // be tried on either. The paths asked for are noted, to show that even the case with no
        // file found did look.
        const auto exists = [&](const std::string& path) {
            asked.push_back(path);
            return std::find(c.present.begin(), c.present.end(), path) != c.present.end();
        };
        EXPECT_EQ(help_file_location(c.directory, exists, c.separator), c.found);
        EXPECT_FALSE(asked.empty());
    }
}

// The program started from a real folder laid out as an install: the help it opens is
// the installed one.
TEST_F(WorkflowTest, StartUpFindsTheHelpFileOfAnInstallUnderShare) {
    const test::ScratchDir scratch;
    const std::filesystem::path& root = scratch.path();
    // The bin folder has to exist although nothing is put in it, because the path searched goes
    // through "bin/..", which POSIX systems resolve only through a real folder.
    std::filesystem::create_directories(root / "bin");
    std::filesystem::create_directories(root / "share" / "kqv3to4");
    // The stream is a temporary, closed at the end of this statement, so the file is completely
    // written before the workflow looks for it.
    std::ofstream(root / "share" / "kqv3to4" / "KQV3to4.hlp") << "@topic 1000 Help\n";
    layer.directory = (root / "bin").string();
    workflow.start();
    EXPECT_EQ(layer.help_file(),
              layer.directory + sep + ".." + sep + "share" + sep + "kqv3to4" + sep + "KQV3to4.hlp");
}

// The counts line after a run: the run's own counts after a success, kept through new
// choices as the status is, cleared as the next run begins and by a failure or refusal.
TEST_F(WorkflowTest, TheCountsOfASuccessShowUntilTheNextRunOrAFailure) {
    open_converter();
    choose_source("/data/card.KQV");
    choose_target("/data/out.KQ4");
    layer.take_calls();
    const Failure cannot_read{.kind = FailureKind::file_create,
                              .file = "/data/card.KQV",
                              .system = std::error_code(EACCES, std::generic_category())};
    // A copy is taken now because later events change run_summary, while the table still needs the
    // counts of the first run.
    const RunSummary first = run_summary;
    // The sums hold here as well: 10922 merged and 21845 written make 32767 cards read, and 1 and
    // 1 make 2 in the summary below.
    const RunSummary largest{
        .cards_read = 32767, .continuations_merged = 10922, .records_written = 21845};
    const RunSummary after_failure{
        .cards_read = 2, .continuations_merged = 1, .records_written = 1};
    struct Event {
        std::string_view name;
        std::function<void()> act;
        Calls counts_calls;  // the calls to the counts line, in order
    };
    // The events act on one window, each starting from what the one before it left, so they cannot
    // be reordered. The new source disables the conversion, and the new target enables it again
    // for the success that follows.
    const Event events[] = {
        {"a success shows its counts",
         [&] { workflow.click(Form::convform, "Command4"); },
         {counts_call(first)}},
        {"a new source keeps them", [&] { choose_source("/data/other.KQV"); }, {}},
        {"a new target keeps them", [&] { choose_target("/data/other.KQ4"); }, {}},
        {"the next success replaces them",
         [&] {
             run_summary = largest;
             workflow.click(Form::convform, "Command4");
         },
         {counts_cleared, counts_call(largest)}},
        {"a failure clears them",
         [&] {
             // The failure stays set after this event, and the second failure relies on that. It
             // lasts until the last event resets it.
             run_failure = [&] { throw RunError(cannot_read, TargetOutcome{.target = "/x.KQ4"}); };
             workflow.click(Form::convform, "Command4");
         },
         {counts_cleared}},
        {"a second failure has nothing to clear",
         [&] { workflow.click(Form::convform, "Command4"); },
         {}},
        {"a success after the failure shows its own",
         [&] {
             run_failure = nullptr;
             run_summary = after_failure;
             workflow.click(Form::convform, "Command4");
         },
         {counts_call(after_failure)}},
    };
    for (const Event& event : events) {
        SCOPED_TRACE(event.name);
        event.act();
        Calls counts_calls;
        for (const std::string& call : layer.take_calls()) {
            // The other calls of each event are left out, so the table holds only when the counts
            // line is written and with what. An empty list means that it was not touched at all.
            if (call.starts_with("set_counts_line")) {
                counts_calls.push_back(call);
            }
        }
        EXPECT_EQ(counts_calls, event.counts_calls);
    }
}

TEST_F(WorkflowTest, CountsLineSaysEachCountOfTheRun) {
    const CountsWords counts =
        counts_words(RunSummary{.cards_read = 16, .continuations_merged = 4, .records_written = 12},
                     Language::japanese);
    // Both texts have to say every number together with its unit, and also the nine holes. The
    // rest of the wording is left open, so it can change without breaking this test.
    for (const std::string& text : {counts.line, counts.sentence}) {
        SCOPED_TRACE(text);
        for (const std::string_view said : {"16 枚", "4 枚", "12 件", "9 ホール"}) {
            EXPECT_NE(text.find(said), std::string::npos) << said;
        }
    }
}

// A file given on the command line or dropped on the window does what the same choice
// accepted in the dialog does, the working folder and the dialog's kept name included.
TEST_F(WorkflowTest, AGivenOrDroppedSourceIsTakenAsIfChosenInTheDialog) {
    const std::string path = "/mnt/usb/スコア/1998.KQV";
    FakeLayer chosen_layer;
    Workflow chosen(chosen_layer, {});
    chosen.start();
    chosen.click(Form::openform, "Command1");
    chosen_layer.dialog_answers = {path};
    chosen_layer.take_calls();
    chosen.click(Form::convform, "Command1");
    Calls as_chosen;
    // The calls that only serve the dialog are taken out. What remains is what taking a source
    // does, from the working folder to the focus, and this is what the other two ways have to
    // repeat exactly.
    for (const std::string& call : chosen_layer.take_calls()) {
        if (!call.starts_with("set_dialog_filter") && !call.starts_with("show_open_dialog")) {
            as_chosen.push_back(call);
        }
    }
    for (const std::string dialog_call : {"set_dialog_purpose", "set_dialog_file_name"}) {
        std::erase_if(as_chosen,
                      [&](const std::string& call) { return call.starts_with(dialog_call); });
    }

    struct Case {
        std::string_view name;
        std::function<void(Workflow&)> give;
    };
    const Case cases[] = {
        {"given on the command line before start-up",
         [&](Workflow& flow) {
             // A source given this early is held back. The comparison below shows that its effects
             // come only after the converter window is shown, in the same order as after a choice.
             flow.give_source(path);
             flow.start();
             flow.click(Form::openform, "Command1");
         }},
        {"dropped on the converter window",
         [&](Workflow& flow) {
             flow.start();
             flow.click(Form::openform, "Command1");
             flow.file_dropped(Form::convform, path);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLayer fake;
        Workflow flow(fake, {});
        c.give(flow);
        Calls calls = fake.take_calls();
        // Whatever came before the converter window was shown.
        const auto shown = std::find(calls.begin(), calls.end(), "show_form | convform");
        ASSERT_NE(shown, calls.end());
        // The call that shows the window is removed too, so both lists begin with the first effect
        // of taking the source.
        calls.erase(calls.begin(), shown + 1);
        EXPECT_EQ(calls, as_chosen);
        EXPECT_EQ(flow.source_path(), path);
        EXPECT_EQ(fake.current_directory, "/mnt/usb/スコア");
        EXPECT_EQ(flow.step(), Step::choose_target);
        // The source dialog opens at it next, as at a source chosen there.
        fake.take_calls();
        fake.dialog_answers.push_back(std::nullopt);
        flow.click(Form::convform, "Command1");
        EXPECT_EQ(fake.take_calls().at(3),
                  "show_open_dialog (several) | " + filter3 + " | " + path);
    }
}

// A converter window over the real run, in a scratch folder: the source and target
// chosen, ready to convert.
class RealRunTest : public ::testing::Test {
  protected:
    test::ScratchDir scratch;
    FakeLayer fake;
    // With no run passed in, the workflow uses its own, so these tests read and write real files
    // while the window is still the fake.
    Workflow flow{fake};
    // Both paths are built from the scratch folder, so scratch has to be declared above them.
    std::string source = path_of("1998.KQV");
    std::string target = path_of("1998.KQ4");

    std::string path_of(const std::string& name) const { return (scratch.path() / name).string(); }
    void choose_both() {
        // Tests with several cases call this again on the same workflow, and start() with the
        // welcome window's OK begins anew each time. The paths are read here, so a case that
        // changes the target has to do so before the call.
        flow.start();
        flow.click(Form::openform, "Command1");
        fake.dialog_answers = {source, target};
        flow.click(Form::convform, "Command1");
        flow.click(Form::convform, "Command2");
        fake.take_calls();
    }
    // The month is fixed at 6, so the cards of a test differ only by year and day. A test sets
    // further fields on the returned builder.
    static test::Card3Builder card_of(std::string_view year, std::string_view day) {
        return test::Card3Builder().date(year, "6", day).set(card3::place, "Green");
    }
};

// An existing target is replaced only when the user says so; what it holds is told.
TEST_F(RealRunTest, AnExistingTargetIsReplacedOnlyAfterTheUserSaysSo) {
    // Two version-4 records, the newer of 1996/6/30.
    std::string records;
    for (const auto& [year, day] : {std::pair{1995, 12}, std::pair{1996, 30}}) {
        // The record is zero but for its "KQ4" mark and date. The year is stored in two bytes, the
        // low one first: 1996 is 0x07CC, so 0xCC comes first and then 0x07.
        std::string record = "KQ4" + std::string(Card4::size - 3, '\0');
        record[card4::year.offset] = static_cast<char>(year & 0xFF);
        record[card4::year.offset + 1] = static_cast<char>(year >> 8);
        record[card4::month.offset] = 6;
        record[card4::day.offset] = static_cast<char>(day);
        records += record;
    }
    struct Case {
        std::string_view name;
        std::string target_holds;
        std::optional<bool> answer;  // nothing: no question is asked
        std::string asks;
    };
    // The question depends on what the target holds: a version-4 file is told by its records and
    // its newest round, any other by its size, here 5 bytes for "notes". An empty file holds
    // nothing to lose and is replaced without asking.
    const Case cases[] = {
        {"a version-4 file, kept", records, false,
         "「1998.KQ4」はすでにあります。バージョン 4 のファイルで、レコードは 2 件、"
         "いちばん新しいラウンドは 1996/6/30 です。\n変換の結果で置き換えますか?"},
        {"a version-4 file, replaced", records, true, "レコードは 2 件"},
        {"another file, kept", "notes", false,
         "「1998.KQ4」はすでにあります (5 バイト、バージョン 4 のファイルではありません)。"},
        {"an empty file", "", std::nullopt, ""},
        {"the source itself, which the run refuses", "", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_card_file(source, {card_of("1997", "1")});
        test::write_bytes(target, c.target_holds);
        // The target is set only after its contents are written, so that the last case does not
        // empty the source. That case has to stay last: after it, target names the source, and the
        // next case would write its contents there.
        target = c.name.starts_with("the source") ? source : path_of("1998.KQ4");
        choose_both();
        if (c.answer)
            fake.question_answers = {*c.answer};
        flow.click(Form::convform, "Command4");
        const Calls calls = fake.take_calls();
        // The question has to be the very first call, before the window is put into its state for
        // a run.
        const bool asked = !calls.empty() && calls[0].starts_with("ask_yes_no");
        EXPECT_EQ(asked, c.answer.has_value());
        if (asked) {
            EXPECT_NE(calls[0].find(c.asks), std::string::npos) << calls[0];
        }
        if (target == source) {  // refused by the run, as the same file
            EXPECT_NE(calls.back().find("は同じファイルです"), std::string::npos) << calls.back();
            // The source still has the size of its one card, so the refused run did not write over
            // it.
            EXPECT_EQ(test::read_bytes(source).size(), Card3::size);
            continue;
        }
        // The file is replaced after a yes and also where no question was asked. One converted
        // card gives exactly one record, a size that neither the two old records nor "notes" has.
        const bool replaced = !c.answer || *c.answer;
        EXPECT_EQ(test::read_bytes(target).size() == Card4::size, replaced);
        if (!replaced) {
            EXPECT_EQ(test::read_bytes(target), c.target_holds);
            EXPECT_EQ(
                calls.back(),
                "set_label_text | convform.Label7 | 変換しませんでした。「1998.KQ4」はそのまま"
                "です。");
        }
    }
}

// Every card that cannot be converted is in the failure box's details, in date order.
TEST_F(RealRunTest, TheFailureBoxListsEveryCardThatCannotBeConverted) {
    // The first card of the file has a total and the third a rate that cannot be converted, and
    // the second is in order. The box numbers cards by their place in the file but lists them by
    // date, so card 3 of 1996 has to come before card 1 of 1997.
    test::write_card_file(source,
                          {card_of("1997", "1").set(card3::total4, "99999"), card_of("1995", "2"),
                           card_of("1996", "3").set(card3::rate1, "1E39")});
    choose_both();
    flow.click(Form::convform, "Command4");
    const Calls calls = fake.take_calls();
    const auto box = std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
        return call.starts_with("show_failure");
    });
    ASSERT_NE(box, calls.end());
    const std::string details = "3 枚のカードのうち、次の 2 枚は変換できません。";
    const std::size_t listed = box->find(details);
    ASSERT_NE(listed, std::string::npos) << *box;
    // The search starts at the heading of the list, so the same words earlier in the message are
    // not taken for an entry of it.
    const std::size_t third = box->find("3 枚目のカード (1996/6/3", listed);
    const std::size_t first = box->find("1 枚目のカード (1997/6/1", listed);
    EXPECT_NE(third, std::string::npos) << *box;
    EXPECT_LT(third, first) << "not in date order: " << *box;
    // The window's own way to look closer, not the batch tool's.
    EXPECT_EQ(box->find("--dump"), std::string::npos) << *box;
    EXPECT_TRUE(box->ends_with(" | "));  // nothing offered
    // Nothing is written, although one of the three cards could have been converted: the run takes
    // all cards or none.
    EXPECT_FALSE(std::filesystem::exists(target));
}

// A source cut off within its last card: refused, with its whole cards offered, and
// converted without the rest when the user takes the offer.
TEST_F(RealRunTest, ACutOffSourceIsConvertedWithoutItsTailWhenTheUserTakesTheOffer) {
    for (const bool taken : {false, true}) {
        SCOPED_TRACE(taken ? "taken" : "declined");
        test::write_card_file(source, {card_of("1995", "1"), card_of("1996", "2")});
        // Two whole cards are followed by 292 blanks, too few for a third card. The box has to
        // name that number of bytes.
        test::write_bytes(source, test::read_bytes(source) + std::string(292, ' '));
        // A target left by an earlier pass would make the check for its existence meaningless.
        // Removing a file that is not there is no error.
        std::filesystem::remove(target);
        choose_both();
        fake.failure_choices = {taken};
        flow.click(Form::convform, "Command4");
        const Calls calls = fake.take_calls();
        const auto box = std::find_if(calls.begin(), calls.end(), [](const std::string& call) {
            return call.starts_with("show_failure");
        });
        ASSERT_NE(box, calls.end());
        EXPECT_NE(box->find("終わりの 292 バイト"), std::string::npos) << *box;
        // The last field of the call is the button for the offer. It is empty when nothing is
        // offered, as in the test of cards that cannot be converted.
        EXPECT_TRUE(box->ends_with(" | カードだけを変換")) << *box;
        EXPECT_EQ(std::filesystem::exists(target), taken);
        if (taken) {
            // Taking the offer runs the conversion again without the tail, and each of the two
            // whole cards gives one record.
            EXPECT_EQ(test::read_bytes(target).size(), 2 * Card4::size);
        }
    }
}

TEST_F(WorkflowTest, ADropReplacesTheSourceInAnyStepAndOnlyOnTheConverterWindow) {
    workflow.start();
    layer.take_calls();
    workflow.file_dropped(Form::openform, "/data/early.KQV");  // the welcome window takes none
    EXPECT_EQ(layer.take_calls(), Calls{});
    workflow.click(Form::openform, "Command1");
    // The file dropped on the welcome window is not remembered for later either, unlike one passed
    // to give_source before start-up.
    EXPECT_EQ(workflow.source_path(), "");

    choose_source("/data/a.KQV");
    choose_target("/data/out.KQ4");
    // The workflow stands at its last step here, and the drop takes it back to choosing a target,
    // just as a new choice in the dialog would.
    workflow.file_dropped(Form::convform, "/other/b.KQV");
    EXPECT_EQ(workflow.source_path(), "/other/b.KQV");
    EXPECT_EQ(workflow.target_path(), "/data/out.KQ4");  // kept, as after a new choice
    EXPECT_EQ(workflow.step(), Step::choose_target);
    EXPECT_EQ(layer.current_directory, "/other");
    layer.take_calls();
    workflow.click(Form::convform, "Command4");  // disabled until the target is chosen again
    EXPECT_TRUE(runs.empty());

    choose_target(std::nullopt);  // suggested from the dropped source
    EXPECT_EQ(workflow.target_path(), "/other/b.KQ4");
    choose_source(std::nullopt);  // the dialog opens at the dropped source, which stays
    EXPECT_EQ(workflow.source_path(), "/other/b.KQV");
}

}  // namespace
}  // namespace kqv::ui
