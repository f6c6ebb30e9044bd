// The windows' conformance suite: the scenarios every windowing layer must pass, written
// once over a WindowDriver and built into each toolkit's window tests (Qt on its offscreen
// platform, Win32 under wine). Each checks that the real windows show what the workflow
// gives them; the workflow's words are the workflow's and the catalogue's tests' to check.
// The desktop around the windows (drops, a file given, real runs and their counts) and
// what makes them readable by every user (the pixels of an underscore, the designed
// colours on every theme, what screen readers read) are scenarios of the suite too.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "conversion/run_conversion.h"
#include "designed_controls.h"
#include "failures/errors.h"
#include "form_design.h"
#include "messages/messages.h"
#include "records/card3.h"
#include "support/scratch_dir.h"
#include "window_driver.h"
#include "workflow.h"

namespace kqv::ui::test {
namespace {

// A path of the platform's kind made of `parts`: a root, then folders and a file name.
std::string native_path(std::initializer_list<std::string_view> parts) {
    std::string path = native_separator == '\\' ? "C:" : "";
    for (const std::string_view part : parts) {
        path += native_separator;
        path += part;
    }
    return path;
}

std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

class WindowConformance : public ::testing::Test {
  public:
    std::unique_ptr<WindowDriver> driver;
    std::unique_ptr<Workflow> workflow;
    int quits = 0;
    int runs = 0;
    std::vector<int> ended_with;
    // The run, on a thread of its own beside the windows.
    std::function<void(const SetScreenPointer&, const SetStatusText&, const RunRules&)> run;
    std::vector<std::string> targets_run;
    std::vector<std::string> folders_opened;

    void SetUp() override {
        driver = make_window_driver();
        quits = 0;
        runs = 0;
        ended_with.clear();
        layer().set_quit([this] { ++quits; });
        // Never the test program's own end.
        layer().set_interrupted_end([this](int signal) { ended_with.push_back(signal); });
        layer().set_folder_opener(
            [this](const std::string& path) { folders_opened.push_back(path); });
        run = [](const SetScreenPointer& set_screen_pointer, const SetStatusText& set_status_text,
                 const RunRules&) {
            set_screen_pointer(pointer_hourglass);
            set_status_text(completion_text);
            set_screen_pointer(pointer_arrow);
        };
        workflow = std::make_unique<Workflow>(
            layer(),
            [this](const std::string&, const std::string& target, const SetScreenPointer& pointer,
                   const SetStatusText& status, const RunRules& rules) {
                ++runs;
                targets_run.push_back(target);
                run(pointer, status, rules);
                return RunSummary{};
            });
        workflow->show_progress_after(std::chrono::milliseconds(0));
        layer().deliver_events_to(*workflow);
    }

    void TearDown() override {
        workflow.reset();
        driver.reset();
    }

    WindowingLayerBase& layer() { return driver->layer(); }

    // A run that tells its progress until the user stops it (its progress then throws),
    // and `looked_at` has seen the windows during it; it gives up after ten seconds. As the
    // real run does, it asks for the hourglass first and for the arrow once stopped.
    void run_until_stopped(std::function<void()> looked_at) {
        auto begun = std::make_shared<std::atomic<bool>>(false);
        auto seen = std::make_shared<std::atomic<bool>>(false);
        look_once_begun(begun, seen, std::move(looked_at));
        run = [begun, seen](const SetScreenPointer& pointer, const SetStatusText&,
                            const RunRules& rules) {
            pointer(pointer_hourglass);
            *begun = true;
            try {
                for (std::uint64_t step = 0; step < 1000; ++step) {
                    rules.progress(step, 1000);
                    std::this_thread::sleep_for(std::chrono::milliseconds(seen->load() ? 10 : 1));
                }
            } catch (...) {
                pointer(pointer_arrow);
                throw;
            }
            pointer(pointer_arrow);
        };
    }
    // The user acts once the run has begun, not in the instant between the click and its
    // start: the action is put on the windows' way only after what the run asked of them
    // as it began, and so meets it shown.
    void look_once_begun(std::shared_ptr<std::atomic<bool>> begun,
                         std::shared_ptr<std::atomic<bool>> seen, std::function<void()> looked_at) {
        const bool begun_before = begun->load();
        driver->soon([this, begun, seen, begun_before, looked_at = std::move(looked_at)] {
            if (!begun_before) {
                look_once_begun(begun, seen, looked_at);
                return;
            }
            looked_at();
            *seen = true;
        });
    }

    // The converter window, open at step 1.
    void open_converter() {
        workflow->start();
        driver->click(Form::openform, "Command1");
    }
    // The converter window at step 3, both files chosen.
    void open_converter_ready() {
        open_converter();
        driver->answer_dialog(
            {native_path({"data", "card.KQV"}), native_path({"data", "out.KQ4"})});
        driver->click(Form::convform, "Command1");
        driver->click(Form::convform, "Command2");
    }
    std::string enabled_buttons() const {
        std::string states;
        for (const char* name : {"Command1", "Command2", "Command4", "Command3", "Command7"}) {
            states += driver->enabled(Form::convform, name) ? '1' : '0';
        }
        return states;
    }

    void expect_controls(Form form, const std::vector<DesignedControl>& controls) const {
        for (const DesignedControl& c : controls) {
            SCOPED_TRACE(c.name);
            const PixelBox designed{c.left, c.top, c.width, c.height};
            const PixelBox place = driver->place(form, c.name);
            EXPECT_EQ(driver->text(form, c.name), c.text);
            const auto design =
                std::ranges::find(form_design(form).controls, c.name, &ControlDesign::name);
            ASSERT_NE(design, form_design(form).controls.end());
            const bool label = design->kind == ControlKind::label;
            if (!label) {
                EXPECT_EQ(place, designed);
                EXPECT_TRUE(driver->plain_button(form, c.name));
            } else if (!c.auto_sized) {
                // The designed place and width; at least the designed height, and never
                // lower than a line of its font, so that nothing at the bottom is cut.
                EXPECT_EQ(place.left, designed.left);
                EXPECT_EQ(place.top, designed.top);
                EXPECT_EQ(place.width, designed.width);
                EXPECT_GE(place.height, designed.height);
                EXPECT_GE(place.height, driver->text_size(form, c.name).height);
            } else {  // sizes itself to its text: only its place is fixed
                const PixelBox text = driver->text_size(form, c.name);
                EXPECT_EQ(place, (PixelBox{designed.left, designed.top, text.width, text.height}));
            }
        }
    }
};

// Twips converted at 15 per pixel, to the nearest.
TEST_F(WindowConformance, WelcomeWindowStandsAtItsPlaceWithItsTexts) {
    workflow->start();
    ASSERT_TRUE(driver->loaded(Form::openform));
    EXPECT_TRUE(driver->visible(Form::openform));
    EXPECT_EQ(driver->text(Form::openform, ""), "ようこそKQV3to4へ");
    // The place is that of the outer frame, the size that of the client area.
    EXPECT_EQ(driver->frame(Form::openform).left, 178);
    EXPECT_EQ(driver->frame(Form::openform).top, 230);
    EXPECT_EQ(driver->client(Form::openform), (PixelBox{0, 0, 351, 194}));
    expect_controls(Form::openform, welcome_controls);
    EXPECT_EQ(driver->focused(Form::openform), "Command1");
    EXPECT_EQ(layer().help_file(), join_path(driver->program_folder(), "KQV3to4.hlp"));
}

TEST_F(WindowConformance, ConverterWindowHasItsDesign) {
    open_converter();
    ASSERT_TRUE(driver->loaded(Form::convform));
    EXPECT_FALSE(driver->loaded(Form::openform));
    EXPECT_FALSE(layer().program_ended());
    EXPECT_TRUE(driver->visible(Form::convform));
    EXPECT_EQ(driver->text(Form::convform, ""), "KQV 3 to 4");
    // Where it stands on the screen is each toolkit's own test: Qt knows a window's frame
    // only once it shows.
    EXPECT_EQ(driver->client(Form::convform), (PixelBox{0, 0, 462, 318}));
    expect_controls(Form::convform, converter_controls);
}

TEST_F(WindowConformance, EachStepEnablesItsButtonsAndMovesTheFocus) {
    open_converter();
    EXPECT_EQ(enabled_buttons(), "10011");
    EXPECT_EQ(driver->focused(Form::convform), "Command1");

    const std::string source = native_path({"home", "golf", "scores", "season", "1998.KQV"});
    driver->answer_dialog({source});
    driver->click(Form::convform, "Command1");
    EXPECT_EQ(enabled_buttons(), "11011");
    EXPECT_EQ(driver->focused(Form::convform), "Command2");
    EXPECT_EQ(driver->text(Form::convform, "Label4"), shorten_for_label(source));
    EXPECT_EQ(driver->text(Form::convform, "Label11"), step2_text);

    driver->answer_dialog({std::nullopt});  // cancelled: the suggestion stays
    driver->click(Form::convform, "Command2");
    EXPECT_EQ(enabled_buttons(), "11111");
    EXPECT_EQ(driver->focused(Form::convform), "Command4");
    EXPECT_EQ(driver->text(Form::convform, "Label6"),
              shorten_for_label(suggested_target_name(source)));
    EXPECT_EQ(driver->text(Form::convform, "Label11"), step3_text);

    ASSERT_EQ(driver->dialog_uses().size(), 2U);
    EXPECT_EQ(driver->dialog_uses()[0].filter, version3_filter);
    EXPECT_EQ(driver->dialog_uses()[0].file_name, "");
    EXPECT_EQ(driver->dialog_uses()[1].filter, version4_filter);
    EXPECT_EQ(driver->dialog_uses()[1].file_name, suggested_target_name(source));

    driver->click(Form::convform, "Command4");
    EXPECT_EQ(enabled_buttons(), "11111");
    EXPECT_EQ(driver->pointer(), "arrow");
}

// The run goes on beside the windows: they draw and take keys meanwhile, show the run's
// pointer and progress, and take no click but END's and the help's.
TEST_F(WindowConformance, DuringARunTheWindowAnswersAndEscapeAsksToStopIt) {
    open_converter_ready();
    std::string buttons_during_run;
    std::string pointer_during_run;
    run_until_stopped([&] {
        buttons_during_run = enabled_buttons();
        pointer_during_run = driver->pointer();
        driver->press(Form::convform, Key::escape);
    });
    driver->answer_messages({true});
    driver->click(Form::convform, "Command4");
    EXPECT_EQ(buttons_during_run, "00011");
    EXPECT_EQ(pointer_during_run, "hourglass");
    ASSERT_EQ(driver->messages().size(), 1U);
    EXPECT_TRUE(driver->messages()[0].question);
    EXPECT_EQ(driver->text(Form::convform, "Label7"), stopped_status(Language::japanese));
    EXPECT_EQ(enabled_buttons(), "11111");
    EXPECT_EQ(driver->focused(Form::convform), "Command4");
    EXPECT_EQ(driver->pointer(), "arrow");
    EXPECT_FALSE(layer().program_ended());
}

// END or the close box during a run asks too: No lets the run go on, Yes stops it and ends
// the program once it is undone.
TEST_F(WindowConformance, EndOrTheCloseBoxDuringARunAsksAndEndsOnceItIsStopped) {
    struct Case {
        std::string_view name;
        std::function<void(WindowConformance&)> act;
    };
    const Case cases[] = {
        {"END", [](WindowConformance& t) { t.driver->click(Form::convform, "Command3"); }},
        {"close box", [](WindowConformance& t) { t.driver->close(Form::convform); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        open_converter_ready();
        // Asked twice: No first (the run goes on, the window stays), then Yes.
        run_until_stopped([&] {
            c.act(*this);
            EXPECT_TRUE(driver->visible(Form::convform));
            c.act(*this);
        });
        driver->answer_messages({false, true});
        driver->click(Form::convform, "Command4");
        EXPECT_EQ(driver->messages().size(), 2U);
        EXPECT_TRUE(layer().program_ended());
        EXPECT_EQ(quits, 1);
        EXPECT_TRUE(ended_with.empty());
        EXPECT_FALSE(driver->any_window_visible());
    }
}

// Several sources chosen at once are each converted beside themselves, and a report lists
// them; the new file's folder is offered and opens at its button.
TEST_F(WindowConformance, SeveralSourcesAreEachConvertedAndReported) {
    open_converter();
    const std::string first = native_path({"data", "a.KQV"});
    const std::string second = native_path({"data", "b.KQV"});
    EXPECT_FALSE(driver->control_visible(Form::convform, "open_folder"));
    driver->answer_dialog({first + "\n" + second});
    driver->click(Form::convform, "Command1");
    EXPECT_EQ(enabled_buttons(), "10111");
    EXPECT_EQ(driver->text(Form::convform, "Label4"), several_sources_text(2, Language::japanese));
    driver->click(Form::convform, "Command4");
    EXPECT_EQ(targets_run, (std::vector<std::string>{suggested_target_name(first),
                                                     suggested_target_name(second)}));
    ASSERT_EQ(driver->messages().size(), 1U);
    EXPECT_TRUE(driver->messages()[0].report);
    EXPECT_NE(driver->messages()[0].details.find("b.KQV"), std::string::npos);

    ASSERT_TRUE(driver->control_visible(Form::convform, "open_folder"));
    driver->click(Form::convform, "open_folder");
    EXPECT_EQ(folders_opened, std::vector<std::string>{suggested_target_name(second)});
}

TEST_F(WindowConformance, StatusLabelSizesItselfAroundItsCentre) {
    open_converter_ready();
    driver->click(Form::convform, "Command4");
    EXPECT_EQ(driver->text(Form::convform, "Label7"), completion_text);
    const PixelBox status = driver->place(Form::convform, "Label7");
    EXPECT_GT(status.width, 100);
    EXPECT_EQ(status.top, 230);
    EXPECT_NEAR(status.left + status.width / 2.0, 3366.0 / 15.0, 1.0);  // its designed centre

    // A new choice leaves the status as the run left it.
    driver->answer_dialog({native_path({"data", "other.KQV"})});
    driver->click(Form::convform, "Command1");
    EXPECT_EQ(driver->text(Form::convform, "Label7"), completion_text);
    EXPECT_EQ(driver->text(Form::convform, "Label6"), native_path({"data", "out.KQ4"}));
    EXPECT_FALSE(driver->enabled(Form::convform, "Command4"));
}

TEST_F(WindowConformance, TabMovesThroughTheButtonsInTheirOrder) {
    open_converter_ready();
    driver->activate(Form::convform);
    driver->focus(Form::convform, "Command1");
    std::vector<std::string> visited;
    for (int i = 0; i < 5; ++i) {
        driver->press(Form::convform, Key::tab);
        visited.push_back(driver->focused(Form::convform));
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"Command2", "Command3", "Command4", "Command7",
                                                 "Command1"}));
}

TEST_F(WindowConformance, ReturnOrEnterClicksOnlyTheFocusedButton) {
    open_converter_ready();
    driver->activate(Form::convform);
    layer().set_help_file(native_path({"nonexistent", "KQV3to4.hlp"}));
    struct Case {
        std::string_view name;
        std::string_view focused;
        Key key;
        int runs;              // conversions after the key
        std::size_t messages;  // message boxes after the key (the help file is missing)
    };
    const Case cases[] = {
        {"Return on the help button opens the help only", "Command7", Key::return_key, 0, 1},
        {"Enter on the conversion button converts", "Command4", Key::enter, 1, 1},
        {"Return on the conversion button converts", "Command4", Key::return_key, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        driver->focus(Form::convform, c.focused);
        driver->press(Form::convform, c.key);
        EXPECT_EQ(runs, c.runs);
        EXPECT_EQ(driver->messages().size(), c.messages);
    }
}

TEST_F(WindowConformance, FocusIsDrawnFromTheStart) {
    open_converter();
    driver->activate(Form::convform);
    ASSERT_EQ(driver->focused(Form::convform), "Command1");
    const std::vector<std::uint32_t> focused = driver->picture(Form::convform, "Command1");
    driver->focus(Form::convform, "Command3");
    EXPECT_NE(driver->picture(Form::convform, "Command1"), focused);
}

TEST_F(WindowConformance, AFailedRunAfterASuccessClearsTheStatusAndShowsTheWorkflowsMessage) {
    open_converter_ready();
    driver->click(Form::convform, "Command4");
    EXPECT_EQ(driver->text(Form::convform, "Label7"), completion_text);
    const Failure failure{.kind = FailureKind::file_open_to_read,
                          .file = native_path({"data", "card.KQV"}),
                          .system = std::error_code(ENOENT, std::generic_category())};
    const TargetOutcome outcome{.target = native_path({"data", "out.KQ4"})};
    run = [&](const SetScreenPointer&, const SetStatusText&, const RunRules&) {
        throw RunError(failure, outcome);
    };
    driver->click(Form::convform, "Command4");
    ASSERT_EQ(driver->messages().size(), 1U);
    EXPECT_EQ(driver->messages()[0].title, failure_title);
    EXPECT_EQ(driver->messages()[0].text, failure_message(RunError(failure, outcome).failure()));
    EXPECT_EQ(driver->text(Form::convform, "Label7"), failed_status(Language::japanese));
    EXPECT_FALSE(layer().program_ended());
    EXPECT_TRUE(driver->enabled(Form::convform, "Command4"));
}

// The failure box shows every card that cannot be converted as its details, and offers
// the whole cards of a source cut off within its last one.
TEST_F(WindowConformance, TheFailureBoxShowsItsDetailsAndItsOffer) {
    const kqv::test::ScratchDir scratch;
    const std::string source = (scratch.path() / "card.KQV").string();
    Card3 bad;
    bad.image().fill(' ');
    bad.set_text(card3::total4, 0, "99999");
    kqv::test::write_bytes(source, std::string(bad.image().begin(), bad.image().end()));
    open_converter();
    driver->answer_dialog({source, native_path({"data", "out.KQ4"})});
    driver->click(Form::convform, "Command1");
    driver->click(Form::convform, "Command2");
    const struct Case {
        std::string_view name;
        Failure failure;
        std::string_view details;  // a part of them
        std::string offer;
    } cases[] = {
        {"a card that cannot be converted",
         {.kind = FailureKind::card_beyond_int16,
          .file = source,
          .card = 1,
          .field = "total4",
          .text = "99999"},
         "1 枚のカードのうち、次の 1 枚は変換できません。",
         ""},
        {"a source cut off",
         {.kind = FailureKind::cut_off_card, .file = source, .count = 1, .limit = 9},
         "",
         whole_cards_offer(Language::japanese)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        driver->clear_messages();
        run = [&](const SetScreenPointer&, const SetStatusText&, const RunRules&) {
            throw RunError(c.failure, TargetOutcome{.target = native_path({"data", "out.KQ4"})});
        };
        driver->answer_messages({true});  // the offer, where there is one
        const int runs_before = runs;
        driver->click(Form::convform, "Command4");
        ASSERT_FALSE(driver->messages().empty());
        const ShownMessage& box = driver->messages()[0];
        EXPECT_FALSE(box.question);
        EXPECT_NE(box.details.find(c.details), std::string::npos) << box.details;
        EXPECT_EQ(box.details.empty(), c.details.empty()) << box.details;
        EXPECT_EQ(box.offer, c.offer);
        // The offer taken runs again, for the whole cards alone.
        EXPECT_EQ(runs - runs_before, c.offer.empty() ? 1 : 2);
        EXPECT_EQ(driver->text(Form::convform, "Label7"), failed_status(Language::japanese));
    }
}

TEST_F(WindowConformance, AnInterruptedRunEndsTheProgramWithTheSignal) {
    open_converter_ready();
    run = [](const SetScreenPointer&, const SetStatusText&, const RunRules&) {
        throw RunInterrupted(SIGTERM, TargetOutcome{.target = native_path({"data", "out.KQ4"})});
    };
    driver->click(Form::convform, "Command4");
    EXPECT_EQ(ended_with, std::vector<int>{SIGTERM});
    EXPECT_TRUE(driver->messages().empty());
    EXPECT_TRUE(layer().program_ended());
    EXPECT_FALSE(driver->any_window_visible());
}

TEST_F(WindowConformance, AnAcceptedChoiceMakesItsFolderTheCurrentDirectory) {
    const kqv::test::ScratchDir scratch;  // the current directory meanwhile
    const std::filesystem::path started_in = std::filesystem::current_path();
    const std::filesystem::path chosen_folder = scratch.path() / std::u8string(u8"選んだ");
    std::filesystem::create_directory(chosen_folder);
    open_converter();
    driver->answer_dialog({std::nullopt});  // cancelled: no move
    driver->click(Form::convform, "Command1");
    EXPECT_EQ(std::filesystem::current_path(), started_in);
    driver->answer_dialog({utf8(chosen_folder / std::u8string(u8"スコア.KQV"))});
    driver->click(Form::convform, "Command1");
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::current_path(), chosen_folder));
}

TEST_F(WindowConformance, ALongJapanesePathShowsItsEndWithinTheLabel) {
    open_converter();
    const std::string path =
        native_path({"golf", "スコアカード", "平成十年度の記録と集計", "一九九八年.KQV"});
    driver->answer_dialog({path});
    driver->click(Form::convform, "Command1");
    const std::string shown = driver->text(Form::convform, "Label4");
    ASSERT_TRUE(shown.starts_with(".."));
    EXPECT_TRUE(path.ends_with(shown.substr(2)));
    const int room = driver->text_room(Form::convform, "Label4");
    EXPECT_LE(driver->text_width(Form::convform, "Label4", shown), room);
    // Only as much was dropped as had to be: one more character would not fit.
    std::size_t one_more = path.size() - (shown.size() - 2);
    do {
        --one_more;
    } while ((static_cast<unsigned char>(path[one_more]) & 0xC0U) == 0x80U);
    EXPECT_GT(driver->text_width(Form::convform, "Label4", ".." + path.substr(one_more)), room);
}

TEST_F(WindowConformance, ProgramEndsByEndButtonOrWhenTheLastWindowIsClosed) {
    struct Case {
        std::string_view name;
        std::function<void(WindowConformance&)> act;
    };
    const Case cases[] = {
        {"welcome close box",
         [](WindowConformance& t) {
             t.workflow->start();
             t.driver->close(Form::openform);
             EXPECT_FALSE(t.driver->loaded(Form::convform));  // never opened
         }},
        {"END button",
         [](WindowConformance& t) {
             t.open_converter();
             t.driver->click(Form::convform, "Command3");
         }},
        {"converter close box",
         [](WindowConformance& t) {
             t.open_converter();
             t.driver->close(Form::convform);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        EXPECT_FALSE(layer().program_ended());
        c.act(*this);
        EXPECT_TRUE(layer().program_ended());
        EXPECT_EQ(quits, 1);
        EXPECT_FALSE(driver->any_window_visible());
    }
}

TEST_F(WindowConformance, AnExistingTargetIsReplacedOnlyWhenTheQuestionIsAnsweredYes) {
    const kqv::test::ScratchDir scratch;
    const std::filesystem::path target = scratch.path() / "out.KQ4";
    kqv::test::write_bytes(target, "the old target");
    open_converter();
    driver->answer_dialog({native_path({"data", "card.KQV"}), utf8(target)});
    driver->click(Form::convform, "Command1");
    driver->click(Form::convform, "Command2");
    struct Case {
        std::string_view name;
        std::vector<bool> answers;
        int runs;
        std::string status;
    };
    const Case cases[] = {
        {"the default", {}, 0, kept_target_status("out.KQ4", Language::japanese)},
        {"No", {false}, 0, kept_target_status("out.KQ4", Language::japanese)},
        {"Yes", {true}, 1, std::string(completion_text)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runs = 0;
        driver->clear_messages();
        driver->answer_messages(c.answers);
        driver->click(Form::convform, "Command4");
        ASSERT_EQ(driver->messages().size(), 1U);
        EXPECT_TRUE(driver->messages()[0].question);
        EXPECT_EQ(driver->messages()[0].title, failure_title);
        EXPECT_EQ(runs, c.runs);
        EXPECT_EQ(driver->text(Form::convform, "Label7"), c.status);
    }
}

TEST_F(WindowConformance, EachDialogHasItsOwnCaptionsAndTheSourceStartsInTheFolderKept) {
    const std::string kept = native_path({"kept"});
    layer().keep_last_source_folder(kept);
    open_converter();
    driver->answer_dialog({native_path({"data", "card.KQV"}), std::nullopt});
    driver->click(Form::convform, "Command1");
    driver->click(Form::convform, "Command2");
    ASSERT_EQ(driver->dialog_uses().size(), 2U);
    const DialogUse& source = driver->dialog_uses()[0];
    EXPECT_EQ(source.file_name, kept + native_separator);  // the folder, no name typed in
    EXPECT_EQ(source.caption, source_dialog_caption);
    EXPECT_EQ(source.accept, source_dialog_accept);
    const DialogUse& target = driver->dialog_uses()[1];
    EXPECT_EQ(target.caption, target_dialog_caption);
    EXPECT_EQ(target.accept, target_dialog_accept);
    EXPECT_EQ(target.file_name, native_path({"data", "card.KQ4"}));  // the suggestion
    // The chosen source's folder is kept for the next start.
    EXPECT_EQ(layer().last_source_folder(), native_path({"data"}));
}

class HelpConformance : public WindowConformance {
  protected:
    const kqv::test::ScratchDir folder;

    std::string write_help(const std::string& contents) {
        const std::filesystem::path path = folder.path() / "KQV3to4.hlp";
        kqv::test::write_bytes(path, contents);
        return utf8(path);
    }
};

TEST_F(HelpConformance, HelpButtonAndF1ShowTheTopicOfContext1000AndEscapeClosesIt) {
    open_converter();
    layer().set_help_file(write_help("@topic 999 Wrong\nno\n@topic 1000 使い方\n手順の説明\n"));
    driver->click(Form::convform, "Command7");
    ASSERT_TRUE(driver->help_exists());
    EXPECT_TRUE(driver->help_visible());
    EXPECT_EQ(driver->help_caption(), help_page_title("使い方", Language::japanese));
    EXPECT_NE(driver->help_text().find("手順の説明"), std::string::npos) << driver->help_text();
    EXPECT_EQ(driver->help_text().find("no"), std::string::npos);
    EXPECT_TRUE(driver->messages().empty());

    driver->focus_help();
    driver->press(Form::convform, Key::escape);
    EXPECT_FALSE(driver->help_visible());

    driver->activate(Form::convform);
    driver->focus(Form::convform, "Command7");
    driver->press(Form::convform, Key::f1);
    EXPECT_TRUE(driver->help_visible());
}

TEST_F(HelpConformance, F1ElsewhereShowsTheContents) {
    open_converter();
    layer().set_help_file(write_help("@topic 1 目次\n最初のトピック\n@topic 1000 使い方\n手順\n"));
    driver->activate(Form::convform);
    ASSERT_EQ(driver->focused(Form::convform), "Command1");
    driver->press(Form::convform, Key::f1);
    ASSERT_TRUE(driver->help_exists());
    EXPECT_TRUE(driver->help_visible());
    EXPECT_NE(driver->help_text().find("最初のトピック"), std::string::npos);
    EXPECT_TRUE(driver->messages().empty());
}

TEST_F(HelpConformance, TheHelpOpensWithinTheScreensWorkArea) {
    open_converter();
    layer().set_help_file(write_help("@topic 1000 使い方\n手順\n"));
    // As far down and right as the converter may stand: the help would run off the screen.
    const PixelBox work = driver->work_area();
    const PixelBox frame = driver->frame(Form::convform);
    driver->move(Form::convform, work.left + work.width - frame.width,
                 work.top + work.height - frame.height);
    driver->click(Form::convform, "Command7");
    ASSERT_TRUE(driver->help_exists());
    const PixelBox help = driver->help_frame();
    EXPECT_GE(help.left, work.left);
    EXPECT_GE(help.top, work.top);
    EXPECT_LE(help.left + help.width, work.left + work.width);
    EXPECT_LE(help.top + help.height, work.top + work.height);
    EXPECT_GE(help.width, 240);
}

TEST_F(HelpConformance, AMissingFileOrTopicShowsTheWorkflowsMessageAndNoHelp) {
    open_converter();
    struct Case {
        std::string_view name;
        std::optional<std::string> contents;  // no file at all when absent
    };
    const Case cases[] = {
        {"no file", std::nullopt},
        {"no such topic", "@topic 1 Other\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        driver->clear_messages();
        layer().set_help_file(c.contents ? write_help(*c.contents)
                                         : utf8(folder.path() / "none.hlp"));
        driver->click(Form::convform, "Command7");
        ASSERT_EQ(driver->messages().size(), 1U);
        EXPECT_EQ(driver->messages()[0].title, help_title(Language::japanese));
        EXPECT_FALSE(driver->help_exists());
    }
}

// The windows over the real run, in a scratch folder holding a copy of the sample as
// SCORE.KQV.
class DesktopConformance : public WindowConformance {
  protected:
    const kqv::test::ScratchDir scratch;
    const std::filesystem::path source = scratch.path() / "SCORE.KQV";

    void SetUp() override {
        WindowConformance::SetUp();
        const std::string sample = KQV_SAMPLE;
        std::filesystem::copy_file(std::u8string(sample.begin(), sample.end()), source);
        workflow = std::make_unique<Workflow>(
            layer(),
            [](const std::string& from, const std::string& to, const SetScreenPointer& pointer,
               const SetStatusText& status,
               const RunRules& rules) { return run_conversion(from, to, pointer, status, rules); });
        layer().deliver_events_to(*workflow);
    }

    bool in_scratch_folder() const {
        std::error_code error;
        return std::filesystem::equivalent(std::filesystem::current_path(), scratch.path(), error);
    }
    static std::int64_t size_of(const std::filesystem::path& file) {
        return static_cast<std::int64_t>(std::filesystem::file_size(file));
    }
};

const std::string counts_line = std::string(counts_line_design().name);
const std::string open_folder = std::string(open_folder_design().name);

TEST_F(DesktopConformance,
       OneFileDroppedOnTheConverterWindowBecomesTheSourceAndTheWelcomeTakesNone) {
    open_converter();
    EXPECT_TRUE(driver->accepts_drops(Form::convform));
    driver->drop_files(Form::convform, {utf8(source), utf8(source)});  // several: none taken
    EXPECT_EQ(workflow->source_path(), "");
    driver->drop_files(Form::convform, {utf8(source)});
    EXPECT_EQ(workflow->source_path(), utf8(source));
    EXPECT_EQ(driver->text(Form::convform, "Label4"), shorten_for_label(utf8(source)));
    EXPECT_TRUE(in_scratch_folder());
    EXPECT_TRUE(driver->enabled(Form::convform, "Command2"));
    EXPECT_EQ(driver->focused(Form::convform), "Command2");

    layer().load_form(Form::openform);
    EXPECT_FALSE(driver->accepts_drops(Form::openform));
}

// What the dialog would have let through, a drop lets through, and the run refuses it
// with the same words.
TEST_F(DesktopConformance, ADroppedFolderOrVersion4FileIsRefusedAsTheDialogsChoiceIs) {
    const std::filesystem::path folder = scratch.path() / std::u8string(u8"スコア.KQV");
    std::filesystem::create_directory(folder);
    const std::filesystem::path target = scratch.path() / "OUT.KQ4";
    const std::filesystem::path version4 = scratch.path() / "NEW.KQ4";
    const SetScreenPointer no_pointer = [](int) {};
    const SetStatusText no_status = [](const std::string&) {};
    ASSERT_NO_THROW(run_conversion(utf8(source), utf8(version4), no_pointer, no_status));
    open_converter();
    for (const std::filesystem::path& dropped : {folder, version4}) {
        SCOPED_TRACE(utf8(dropped));
        driver->clear_messages();
        driver->drop_files(Form::convform, {utf8(dropped)});
        EXPECT_EQ(workflow->source_path(), utf8(dropped));
        driver->answer_dialog({utf8(target)});
        driver->click(Form::convform, "Command2");
        driver->click(Form::convform, "Command4");
        std::optional<std::string> dialog_choice_refused;
        try {
            run_conversion(utf8(dropped), utf8(target), no_pointer, no_status);
        } catch (const Error& refused) {
            dialog_choice_refused = failure_message(refused.failure());
        }
        ASSERT_TRUE(dialog_choice_refused.has_value());
        ASSERT_EQ(driver->messages().size(), 1U);
        EXPECT_EQ(driver->messages()[0].text, *dialog_choice_refused);
        EXPECT_NE(driver->messages()[0].text.find(utf8(dropped)), std::string::npos)
            << driver->messages()[0].text;
    }
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(DesktopConformance, AFileGivenToTheProgramIsTheSourceOnceTheConverterOpens) {
    workflow->give_source(utf8(source));
    workflow->start();
    EXPECT_EQ(workflow->source_path(), "");  // the welcome window first
    driver->click(Form::openform, "Command1");
    EXPECT_EQ(workflow->source_path(), utf8(source));
    EXPECT_EQ(driver->text(Form::convform, "Label4"), shorten_for_label(utf8(source)));
    EXPECT_EQ(driver->focused(Form::convform), "Command2");
    EXPECT_TRUE(in_scratch_folder());
}

TEST_F(DesktopConformance, ARealRunShowsItsCountsOverTheStatusAndAFailureClearsThem) {
    open_converter();
    driver->drop_files(Form::convform, {utf8(source)});
    driver->answer_dialog({std::nullopt});  // SCORE.KQ4 as suggested
    driver->click(Form::convform, "Command2");
    driver->click(Form::convform, "Command4");
    ASSERT_TRUE(driver->messages().empty()) << driver->messages()[0].text;

    // The counts are the run's own: what it read and what it wrote.
    const std::filesystem::path target = scratch.path() / "SCORE.KQ4";
    const RunSummary checked = check_conversion(utf8(source));
    EXPECT_EQ(checked.cards_read * 450, size_of(source));
    EXPECT_EQ(checked.records_written * 573, size_of(target));
    EXPECT_EQ(checked.cards_read - checked.continuations_merged, checked.records_written);
    ASSERT_GT(checked.continuations_merged, 0);  // the sample has merges to show
    const CountsWords counts = counts_words(checked, Language::japanese);
    EXPECT_EQ(driver->text(Form::convform, counts_line), counts.line);
    EXPECT_EQ(driver->tooltip(Form::convform, counts_line), counts.sentence);
    EXPECT_LE(driver->text_width(Form::convform, counts_line, counts.line),
              driver->text_room(Form::convform, counts_line));
    EXPECT_TRUE(layer().label_text_fits(Form::convform, counts_line, counts.line));

    // In the free band between the target's name and the status, within the window.
    EXPECT_TRUE(driver->control_visible(Form::convform, counts_line));
    const PixelBox line = driver->place(Form::convform, counts_line);
    const PixelBox target_name = driver->place(Form::convform, "Label6");
    const PixelBox client = driver->client(Form::convform);
    EXPECT_GE(line.top, target_name.top + target_name.height);
    EXPECT_LE(line.top + line.height, driver->place(Form::convform, "Label7").top);
    EXPECT_GE(line.left, 0);
    EXPECT_GE(line.top, 0);
    EXPECT_LE(line.left + line.width, client.width);
    EXPECT_LE(line.top + line.height, client.height);
    EXPECT_EQ(driver->text(Form::convform, "Label7"), completion_text);

    // A failure takes the counts away, and the status says it failed.
    std::filesystem::remove(source);
    driver->answer_messages({true});  // the old target replaced
    driver->click(Form::convform, "Command4");
    ASSERT_EQ(driver->messages().size(), 2U);  // the question before replacing, the failure
    EXPECT_TRUE(driver->messages()[0].question);
    EXPECT_FALSE(driver->messages()[1].question);
    EXPECT_EQ(driver->text(Form::convform, counts_line), "");
    EXPECT_EQ(driver->tooltip(Form::convform, counts_line), std::nullopt);
    EXPECT_EQ(driver->text(Form::convform, "Label7"), failed_status(Language::japanese));
}

// Two sources chosen together and converted for real: each target beside its source, the
// report telling both, and the last new file's folder offered.
TEST_F(DesktopConformance, SourcesChosenTogetherAreEachConvertedBesideThemselvesAndReported) {
    const std::filesystem::path second = scratch.path() / "OTHER.KQV";
    std::filesystem::copy_file(source, second);
    open_converter();
    driver->answer_dialog({utf8(source) + "\n" + utf8(second)});
    driver->click(Form::convform, "Command1");
    EXPECT_FALSE(driver->enabled(Form::convform, "Command2"));  // no target to choose
    driver->click(Form::convform, "Command4");

    const RunSummary checked = check_conversion(utf8(source));
    const std::filesystem::path targets[] = {scratch.path() / "SCORE.KQ4",
                                             scratch.path() / "OTHER.KQ4"};
    for (const std::filesystem::path& target : targets) {
        SCOPED_TRACE(utf8(target));
        ASSERT_TRUE(std::filesystem::exists(target));
        EXPECT_EQ(checked.records_written * 573, size_of(target));
    }
    ASSERT_EQ(driver->messages().size(), 1U);
    EXPECT_TRUE(driver->messages()[0].report);
    EXPECT_EQ(driver->messages()[0].text, each_total_line(2, 2, Language::japanese));
    EXPECT_EQ(driver->messages()[0].details,
              each_converted_line(utf8(source), utf8(targets[0]), checked, Language::japanese) +
                  "\n" +
                  each_converted_line(utf8(second), utf8(targets[1]), checked, Language::japanese));
    EXPECT_TRUE(driver->enabled(Form::convform, "Command4"));

    ASSERT_TRUE(driver->control_visible(Form::convform, open_folder));
    driver->click(Form::convform, open_folder);
    EXPECT_EQ(folders_opened, std::vector<std::string>{utf8(targets[1])});
}

TEST_F(WindowConformance, TheCountsOfTheLargestSourceFitTheLine) {
    open_converter();
    const CountsWords counts = counts_words(
        RunSummary{.cards_read = 32767, .continuations_merged = 10922, .records_written = 21845},
        Language::japanese);
    layer().set_counts_line(counts.line, counts.sentence);
    EXPECT_EQ(driver->text(Form::convform, counts_line), counts.line);
    EXPECT_LE(driver->text_width(Form::convform, counts_line, counts.line),
              driver->text_room(Form::convform, counts_line));
    EXPECT_TRUE(layer().label_text_fits(Form::convform, counts_line, counts.line));
}

// The counts line, with the largest counts, the status and every button shown: at least
// half a line away from every button, and clear of every other control.
TEST_F(WindowConformance, TheCountsLineStandsClearOfEveryButtonAndOfTheOtherControls) {
    open_converter();
    const CountsWords counts = counts_words(
        RunSummary{.cards_read = 32767, .continuations_merged = 10922, .records_written = 21845},
        Language::japanese);
    layer().set_counts_line(counts.line, counts.sentence);
    layer().set_label_text(Form::convform, "Label7", completion_text);
    layer().offer_folder_of(utf8(std::filesystem::temp_directory_path() / "SCORE.KQ4"));
    ASSERT_TRUE(driver->control_visible(Form::convform, counts_line));
    const PixelBox line = driver->place(Form::convform, counts_line);
    std::vector<ControlDesign> controls(form_design(Form::convform).controls.begin(),
                                        form_design(Form::convform).controls.end());
    controls.push_back(open_folder_design());
    for (const ControlDesign& control : controls) {
        const std::string name(control.name);
        SCOPED_TRACE(name);
        ASSERT_TRUE(driver->control_visible(Form::convform, name));
        const PixelBox box = driver->place(Form::convform, name);
        // How far apart the two are: across the wider of the gaps between them.
        const int apart =
            std::max({box.left - (line.left + line.width), line.left - (box.left + box.width),
                      box.top - (line.top + line.height), line.top - (box.top + box.height)});
        EXPECT_GE(apart, control.kind == ControlKind::button ? line.height / 2 : 1)
            << "the counts line at " << line.left << "," << line.top << " " << line.width << "x"
            << line.height << "; the control at " << box.left << "," << box.top << " " << box.width
            << "x" << box.height;
    }
}

// A screen reader reads the counts' whole sentence as the line's description, and
// without counts what the line is for.
TEST_F(WindowConformance, ScreenReadersReadTheCountsSentenceAsTheLinesDescription) {
    open_converter();
    const CountsWords counts = counts_words(
        RunSummary{.cards_read = 30, .continuations_merged = 10, .records_written = 20},
        Language::japanese);
    layer().set_counts_line(counts.line, counts.sentence);
    EXPECT_EQ(driver->accessible(Form::convform, counts_line).description, counts.sentence);
    layer().set_counts_line("", "");
    EXPECT_EQ(driver->accessible(Form::convform, counts_line).description,
              std::string(counts_line_design().accessible_description));
}

// Readable by every user.

const std::string underscored_name = "tmp_tmp.tmp";

// The colour most pixels of the picture have: what the text is drawn on.
Rgb background_of(const Screenshot& shot) {
    std::map<std::uint32_t, int> counts;
    for (const Rgb& pixel : shot.pixels) {
        ++counts[(std::uint32_t{pixel.red} << 16U) | (std::uint32_t{pixel.green} << 8U) |
                 pixel.blue];
    }
    const std::uint32_t most =
        std::ranges::max_element(counts, {}, [](const auto& count) { return count.second; })->first;
    return {static_cast<std::uint8_t>(most >> 16U), static_cast<std::uint8_t>(most >> 8U),
            static_cast<std::uint8_t>(most)};
}

// The strongest contrast of any pixel within `area` with the background: how well the ink
// there can be seen (1 when there is none).
double ink_contrast(const Screenshot& shot, const PixelBox& area) {
    const Rgb background = background_of(shot);
    double strongest = 1;
    for (int y = std::max(area.top, 0); y < std::min(area.top + area.height, shot.height); ++y) {
        for (int x = std::max(area.left, 0); x < std::min(area.left + area.width, shot.width);
             ++x) {
            strongest = std::max(strongest, contrast_ratio(shot.at(x, y), background));
        }
    }
    return strongest;
}

TEST_F(WindowConformance, EveryStrokeOfAnUnderscoreShowsInTheFileLabelAndTheHelp) {
    open_converter();
    struct Case {
        std::string_view name;
        std::function<Screenshot(WindowConformance&)> shot;
        std::function<PixelBox(WindowConformance&)> underscore;
    };
    const Case cases[] = {
        {"a file label",
         [](WindowConformance& t) {
             t.layer().set_label_text(Form::convform, "Label4", underscored_name);
             return t.driver->screenshot(Form::convform, "Label4");
         },
         [](WindowConformance& t) { return t.driver->underscore_area(Form::convform, "Label4"); }},
        {"the help",
         [](WindowConformance& t) {
             t.layer().show_help_topic(
                 Form::convform, "KQV3to4 ヘルプ - 作業ファイル",
                 HelpTopic{.title = "作業ファイル",
                           .body = "変換の途中の名前は " + underscored_name + " です。"});
             return t.driver->help_screenshot();
         },
         [](WindowConformance& t) { return t.driver->help_underscore_area(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Screenshot shot = c.shot(*this);
        ASSERT_FALSE(shot.pixels.empty());
        const PixelBox underscore = c.underscore(*this);
        ASSERT_GT(underscore.width, 0);
        ASSERT_GT(underscore.height, 0);
        // As plain to see as the text it belongs to must be.
        EXPECT_GE(ink_contrast(shot, underscore), readable_contrast);
    }
}

// Which of red, green and blue is strongest: what makes red red and blue blue.
int dominant_channel(Rgb colour) {
    const int channels[] = {colour.red, colour.green, colour.blue};
    return static_cast<int>(std::ranges::max_element(channels) - std::begin(channels));
}

// The desktop's colours changed while the window is open: Qt's themes and Win32's colour
// schemes alike, light, dark and of high contrast.
TEST_F(WindowConformance, DesignedColoursKeepTheirHueAndAreReadableOnEveryTheme) {
    struct Theme {
        std::string_view name;
        Rgb window;
        Rgb text;
    };
    const Theme themes[] = {
        {"light grey", {239, 239, 239}, {0, 0, 0}},
        {"light", {240, 240, 240}, {0, 0, 0}},
        {"white (high contrast)", {255, 255, 255}, {0, 0, 0}},
        {"dark (Adwaita)", {53, 53, 53}, {238, 238, 236}},
        {"dark", {32, 32, 32}, {255, 255, 255}},
        {"black (high contrast)", {0, 0, 0}, {255, 255, 255}},
        {"mid grey", {128, 128, 128}, {0, 0, 0}},
    };
    open_converter();
    layer().set_label_text(Form::convform, "Label11", std::string(step1_text));
    layer().set_label_text(Form::convform, "Label7", "Data Exchange Complete!");
    for (const Theme& theme : themes) {
        SCOPED_TRACE(theme.name);
        driver->use_colours(theme.window, theme.text);
        for (const char* name : {"Label11", "Label7"}) {
            SCOPED_TRACE(name);
            const auto design =
                std::ranges::find(form_design(Form::convform).controls, name, &ControlDesign::name);
            ASSERT_TRUE(design->text_colour.has_value());
            const Rgb drawn = driver->text_colour(Form::convform, name);
            EXPECT_GE(contrast_ratio(drawn, theme.window), readable_contrast);
            EXPECT_EQ(dominant_channel(drawn), dominant_channel(*design->text_colour));
            // What is on the screen: the strongest text pixel reaches the contrast too.
            const Screenshot shot = driver->screenshot(Form::convform, name);
            EXPECT_GE(ink_contrast(shot, {0, 0, shot.width, shot.height}), readable_contrast);
        }
    }
}

// The controls of `form`: the design's, and the converter window's own beyond it.
std::vector<ControlDesign> controls_of(Form form) {
    std::vector<ControlDesign> controls(form_design(form).controls.begin(),
                                        form_design(form).controls.end());
    if (form == Form::convform) {
        controls.push_back(counts_line_design());
        controls.push_back(open_folder_design());
    }
    return controls;
}

// Whether `text` has a character beyond Latin (U+3000 on: kana, kanji, their punctuation).
bool has_japanese(std::string_view text) {
    return std::ranges::any_of(text, [](char c) { return static_cast<unsigned char>(c) >= 0xE3; });
}

// Every control's name, description and role, read as a screen reader reads them.
TEST_F(WindowConformance, EveryControlHasItsJapaneseNameDescriptionAndRole) {
    for (const Form form : {Form::openform, Form::convform}) {
        layer().load_form(form);
        for (const ControlDesign& control : controls_of(form)) {
            SCOPED_TRACE(std::string(form_name(form)) + "." + std::string(control.name));
            const AccessibleReading reading = driver->accessible(form, control.name);
            EXPECT_FALSE(reading.name.empty());
            EXPECT_EQ(reading.name, accessible_name(control, control.text));
            // A button's name is not its caption's spacing, but what it does.
            EXPECT_FALSE(reading.name.starts_with(' ') || reading.name.ends_with(' ') ||
                         reading.name.find("  ") != std::string::npos ||
                         reading.name.find('\n') != std::string::npos)
                << reading.name;
            EXPECT_EQ(reading.description, control.accessible_description);
            // Japanese, and a sentence of it.
            EXPECT_TRUE(has_japanese(reading.description)) << reading.description;
            EXPECT_TRUE(reading.description.ends_with("。"));
            const Role role = control.kind == ControlKind::button ? Role::button
                              : control.status                    ? Role::status
                                                                  : Role::text;
            EXPECT_EQ(reading.role, role);
        }
    }
}

TEST_F(WindowConformance, FileLabelsAndStatusReadWhatTheyShowWhole) {
    open_converter();
    const std::string path = native_path({"home", "golf", "スコア", "平成十年度の記録_最終版.KQV"});
    layer().set_label_text(Form::convform, "Label4", shorten_for_label(path));
    layer().set_label_full_text(Form::convform, "Label4", path);
    layer().set_label_text(Form::convform, "Label7", "Data Exchange Complete!");
    struct Case {
        std::string_view label;
        std::string name;
        Role role;
    };
    const Case cases[] = {
        {"Label4", "変換元のファイル：" + path, Role::text},
        {"Label6", "変換先のファイル", Role::text},
        {"Label7", "変換の結果：Data Exchange Complete!", Role::status},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const AccessibleReading reading = driver->accessible(Form::convform, c.label);
        EXPECT_EQ(reading.name, c.name);
        EXPECT_EQ(reading.role, c.role);
    }
    // A new text in the label is what is read from then on.
    layer().set_label_text(Form::convform, "Label4", "a.KQV");
    EXPECT_EQ(driver->accessible(Form::convform, "Label4").name, "変換元のファイル：a.KQV");
}

}  // namespace
}  // namespace kqv::ui::test
