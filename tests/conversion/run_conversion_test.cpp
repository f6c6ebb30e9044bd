/*
 * Runs whole conversions on real files in the current folder and checks four things afterwards:
 * the target's bytes, the names left in the folder, the calls made to the window and the words of
 * the failure message. A typical case makes a ScratchDir, writes a source from builder cards, runs
 * run_conversion and compares the target with convert_in_memory or with the older target. Small
 * runs and refusals come first, then runs of several blocks, then runs followed change by change.
 * The later two groups hook FileWatch or ChangeLog into the file layer, where they can see a
 * change coming, fail it or raise a signal just before it. Paths are mostly relative, so the
 * ScratchDir has to exist before a file is written, and a "before" listing has to be taken after
 * the set-up.
 */
#include "conversion/run_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "conversion/card_builders.h"
#include "failures/errors.h"
#include "messages/messages.h"
#include "records/card4.h"
#include "support/file_observer.h"
#include "support/links.h"
#include "support/scratch_dir.h"
#include "system/file_ops.h"

// POSIX-only cases: FIFOs, devices under /dev, /proc and a file size limit do not exist
// on Windows.
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kqv {
namespace {

using test::Card3Builder;
using test::read_bytes;
using test::ScratchDir;
using test::write_bytes;
using test::write_card_file;

// Records what the run does to the window, in order.
struct FakeWindow {
    // One list for both kinds of call, so that a comparison with it checks their order relative to
    // each other as well as their content.
    std::vector<std::string> calls;
    // The returned function keeps a pointer to this object, so the FakeWindow must outlive the run
    // it is handed to and must not be moved meanwhile. The same holds for status().
    SetScreenPointer pointer() {
        return [this](int code) { calls.push_back("pointer " + std::to_string(code)); };
    }
    SetStatusText status() {
        return [this](const std::string& text) { calls.push_back("status " + text); };
    }
};

// Lists the current folder, so that a comparison with an exact set finds a file left over as well
// as one that is missing. Directory iteration has no fixed order; the set gives it one.
std::set<std::string> files_here() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Builds a card that differs from its fellows only in day, first score and tenth score. A blank
// tenth score makes a nine-hole card, which can continue the card before it of the same date and
// place: outing("03", " 5", " 4") followed by outing("03", " 3", "  ") becomes one record.
Card3Builder outing(std::string_view day, std::string_view first_score, std::string_view tenth) {
    return Card3Builder()
        .date("2001", "05", day)
        .set(card3::place, "Pine Hill")
        .set(card3::score, 0, first_score)
        .set(card3::score, 9, tenth);
}

// Turns the expected failure into its English text, fixed to one language so that callers can look
// for phrases in it. Exceptions that are not an Error pass through and fail the test by
// themselves.
std::string message_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& error) {
        return render(error.failure(), Language::english);
    }
    // This failure is not fatal and the function still returns, so a caller that ignores the text
    // (as the link test does) nevertheless fails when the run succeeds. The empty string then
    // makes a search for a phrase fail too.
    ADD_FAILURE() << "no kqv::Error was thrown";
    return {};
}

// Four cards go in, and the second card of day 03 has a blank tenth score, so it merges into the
// first: 4 read, 1 merged, 3 written, in the order 03, 09, 20.
TEST(RunConversion, ConvertsInDateOrderAndReportsToTheWindowInOrder) {
    ScratchDir dir;
    // Stored out of date order; the second and third make one outing.
    write_card_file("in.kqv", {outing("20", " 4", " 5"), outing("03", " 5", " 4"),
                               outing("03", " 3", "  "), outing("09", " 4", " 4")});
    write_bytes("out.kq4", std::string(5000, 'x'));  // older and longer than the result
    FakeWindow window;

    const RunSummary summary =
        run_conversion("in.kqv", "out.kq4", window.pointer(), window.status());

    // The comparison is exact: hourglass (11), completion text, arrow (1). A second status text or
    // a pointer left at 11 would fail it.
    EXPECT_EQ(window.calls, (std::vector<std::string>{
                                "pointer 11", "status Data Exchange Complete!", "pointer 1"}));
    EXPECT_EQ(summary.cards_read, 4);
    EXPECT_EQ(summary.continuations_merged, 1);
    EXPECT_EQ(summary.records_written, 3);
    EXPECT_EQ(files_here(), (std::set<std::string>{"in.kqv", "out.kq4"}));

    const std::string target = read_bytes("out.kq4");
    // The older target had 5000 bytes and three records take 3 * 573 = 1719, so a run that wrote
    // over the old file without cutting it would be caught here. The assertion is fatal because
    // the loop below indexes into these bytes.
    ASSERT_EQ(target.size(), 3u * Card4::size);
    const std::string days[] = {"03", "09", "20"};
    for (std::size_t r = 0; r < 3; ++r) {
        SCOPED_TRACE("record " + std::to_string(r + 1));
        EXPECT_EQ(target.substr(r * Card4::size, 3), "KQ4");
        // The day is stored as a binary number with its low byte first, and a day of at most 31
        // fits in that byte. The cast keeps the byte from being read as a signed char.
        const auto day_low =
            static_cast<unsigned char>(target[r * Card4::size + card4::day.offset]);
        EXPECT_EQ(day_low, std::stoi(days[r]));
    }
}

// `count` records that begin as version-4 records do, and hold nothing else.
std::string version4_records(std::size_t count) {
    // The count is what the refusal of a leftover backup reports ("a version-4 file of 2
    // records"), so the length has to be an exact multiple of Card4::size. The zero bytes must
    // come from the count constructor, since a literal would end at the first one.
    std::string records;
    for (std::size_t i = 0; i < count; ++i)
        records += "KQ4" + std::string(Card4::size - 3, '\0');
    return records;
}

// Joins the cards' images with nothing between them, in the order given. This is the layout of a
// source file and also of the run's working copy, so the result serves to build the one and to
// check the other.
std::string images_of(const std::vector<Card3>& cards) {
    std::string images;
    for (const Card3& card : cards)
        images.append(card.image().begin(), card.image().end());
    return images;
}

// Asked for, a source cut off within its last card is converted without that card's
// bytes; a version-4 file cut off so is still no version-3 one, nor is less than a card.
TEST(RunConversion, WholeCardsOnlyLeavesOutTheBytesAfterTheLastWholeCard) {
    // Two cards make 900 bytes. With 292 more the source has 1192, of which 1192 mod 450 = 292 are
    // left out. The version-4 case has 2 * 573 + 3 = 1149 bytes, which would also pass for two
    // whole cards and a tail, so its kind has to be recognised before its length is cut.
    const std::string cards = images_of({outing("20", " 4", " 5"), outing("03", " 5", " 4")});
    const struct Case {
        std::string_view name;
        std::string source;
        std::int64_t left_out;  // -1: refused
        std::string_view says;
    } cases[] = {
        {"a version-3 file cut off", cards + std::string(292, ' '), 292, ""},
        {"whole cards alone", cards, 0, ""},
        {"a version-4 file cut off", version4_records(2) + "KQ4", -1, "already a version-4 file"},
        {"less than a card", cards.substr(0, 449), -1, "is not a whole number of 450-byte cards"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        write_bytes("in.kqv", c.source);
        const RunRules whole_cards{.whole_cards_only = true};
        if (c.left_out < 0) {
            // Leaving out a tail does not loosen the other checks: the run still throws, and the
            // folder must hold the source alone, with no target begun.
            const std::string message = message_of([&] {
                run_conversion(
                    "in.kqv", "out.kq4", [](int) {}, [](const std::string&) {}, whole_cards);
            });
            EXPECT_NE(message.find(c.says), std::string::npos) << message;
            EXPECT_EQ(files_here(), (std::set<std::string>{"in.kqv"}));
            continue;
        }
        const RunSummary summary = run_conversion(
            "in.kqv", "out.kq4", [](int) {}, [](const std::string&) {}, whole_cards);
        std::string expected;
        // The expected bytes come from the whole cards without the tail, so equality shows that
        // the tail had no influence on the target, not merely that the length is right.
        convert_in_memory(cards, "in.kqv", [&](const Card4& card) {
            expected.append(card.image().data(), card.image().size());
        });
        EXPECT_TRUE(read_bytes("out.kq4") == expected) << "the target differs";
        EXPECT_EQ(summary.cards_read, 2);
        EXPECT_EQ(summary.left_out_bytes, c.left_out);
        // The tail is left out of the conversion only; the source keeps it on disk, byte for byte.
        EXPECT_EQ(read_bytes("in.kqv"), c.source);
    }
}

// Zero bytes are a whole number of cards, namely none, so this is a success with an empty target
// and not the refusal that 449 bytes get.
TEST(RunConversion, AnEmptySourceGivesAnEmptyTarget) {
    ScratchDir dir;
    write_bytes("empty.kqv", "");
    FakeWindow window;
    const RunSummary summary =
        run_conversion("empty.kqv", "out.kq4", window.pointer(), window.status());
    EXPECT_EQ(summary.records_written, 0);
    EXPECT_EQ(read_bytes("out.kq4"), "");
    EXPECT_EQ(files_here(), (std::set<std::string>{"empty.kqv", "out.kq4"}));
}

// A refusal comes before the run's first visible act. That is why these cases expect no window
// call at all, whereas a bad card, found later, still shows the hourglass and then the arrow.
TEST(RunConversion, RefusalsTouchNothingAndTellTheWindowNothing) {
    struct Case {
        std::string_view name;
        std::string source;
        std::string target;
        std::string_view says;
    };
    // The `says` text is a fragment of the expected message, and some fragments carry numbers from
    // the set-up below: 451 bytes leave 451 - 450 = 1 byte over, and the text written as "other
    // bytes" is 34 bytes long.
    std::vector<Case> cases = {
        {"same path", "in.kqv", "in.kqv", "are the same file"},
        {"same file by another path", "in.kqv", "./sub/../in.kqv", "are the same file"},
        {"directory target", "in.kqv", "sub", "is a folder"},
        {"partial card", "partial.kqv", "out.kq4", "ends with 1 bytes that are not a whole card"},
        {"less than a card", "short.kqv", "out.kq4",
         "449 bytes, is not a whole number of 450-byte cards"},
        {"source is the working copy", "_work.kqv", "out.kq4", "is the working file"},
        {"missing source", "missing.kqv", "out.kq4", "'missing.kqv': cannot open to read"},
        {"no source chosen", "", "out.kq4", "no source file was chosen"},
        {"no target chosen", "in.kqv", "", "no target file was chosen"},
        {"a directory as the source", "sub", "out.kq4", "'sub': cannot open to read"},
#ifdef _WIN32
        {"a device as the source", "NUL", "out.kq4", "it is a device"},
#else
        {"a pipe as the source", "pipe", "out.kq4", "'pipe': cannot open to read: it is a pipe"},
        {"a device as the source", "/dev/null", "out.kq4", "it is a device"},
        {"a system file whose length lies", "/proc/self/status", "out.kq4",
         "the file changed while it was read"},
        {"a pipe as the target", "in.kqv", "pipe", "is not a regular file"},
#endif
        {"a folder at the working copy's name", "in.kqv", "sub/out.kq4", "a folder named"},
        {"a target in a folder that does not exist", "in.kqv", "none/out.kq4",
         "there is no folder 'none' to hold the target 'none/out.kq4'"},
        // What a file at the backup's name holds decides what the refusal says of it.
        {"an empty file at the backup's name", "in.kqv", "out.kq4", "is an empty file"},
        {"a version-4 file at the backup's name", "in.kqv", "out.kq4",
         "holds a version-4 file of 2 records"},
        {"other bytes at the backup's name", "in.kqv", "out.kq4",
         "is not a version-4 file (34 bytes)"},
        {"a folder at the backup's name", "in.kqv", "out.kq4", "is not a version-4 file: "},
    };
    // Each case gets a new folder with the same set of files, including a few it doesn't use; only
    // the source and target paths and the extras chosen by name differ.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        write_card_file("in.kqv", {outing("01", " 4", " 4")});
        write_bytes("partial.kqv", std::string(451, ' '));
        write_bytes("short.kqv", std::string(449, ' '));
        write_bytes("_work.kqv", std::string(450, ' '));
        std::filesystem::create_directory("sub");
#ifndef _WIN32
        // Nobody writes to this pipe. Opening it for reading in the ordinary way would block until
        // a writer came, so the run has to find out what it is first, or the test would hang.
        ASSERT_EQ(::mkfifo("pipe", 0600), 0);
#endif
        // The extras are chosen by comparing the case's name, so the text here must match the
        // table exactly. A case renamed in one place only would run without its file, and the run
        // would then succeed where a refusal is expected.
        if (c.name == "other bytes at the backup's name")
            write_bytes("tmp_tmp.tmp", "the only copy of an earlier target");
        if (c.name == "an empty file at the backup's name")
            write_bytes("tmp_tmp.tmp", "");
        if (c.name == "a version-4 file at the backup's name")
            write_bytes("tmp_tmp.tmp", version4_records(2));
        if (c.name == "a folder at the backup's name")
            std::filesystem::create_directory("tmp_tmp.tmp");
        if (c.name == "a folder at the working copy's name") {
            // The set-up has already put a regular file at this name, and a folder can't be
            // created over it, so the file has to go first.
            std::filesystem::remove("_work.kqv");
            std::filesystem::create_directory("_work.kqv");
        }
        // Taken after the case's extras are in place, so that the comparison below covers them
        // too: a refused run may neither add a file nor remove one.
        const auto before = files_here();
        FakeWindow window;
        const std::string message = message_of(
            [&] { run_conversion(c.source, c.target, window.pointer(), window.status()); });
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        EXPECT_TRUE(window.calls.empty());
        EXPECT_EQ(files_here(), before);
        EXPECT_EQ(read_bytes("in.kqv").size(), 450u);
    }
}

// The faulty card is second in the source but has the earliest date, so it is converted first. The
// message must say "card 2", which means that the source position has to travel with a card
// through the ordering.
TEST(RunConversion, ABadCardUndoesTheRunAndIsNamedByItsSourceRecord) {
    ScratchDir dir;
    // Record 2 of the source is the one at fault, though ordering moves it first.
    write_card_file("in.kqv",
                    {outing("20", " 4", " 4"), outing("01", " 4", " 4").set(card3::total4, "99999"),
                     outing("25", " 4", " 4")});
    // The two bytes above 0x7F would be altered by a conversion of text or character set, so
    // comparing them shows that the old target is kept as raw bytes.
    const std::string old_target = "old records \x82\xA0 kept byte for byte";
    write_bytes("out.kq4", old_target);
    FakeWindow window;

    const std::string message =
        message_of([&] { run_conversion("in.kqv", "out.kq4", window.pointer(), window.status()); });

    for (std::string_view part : {"'in.kqv'", "card 2", "total4", "99999"}) {
        EXPECT_NE(message.find(part), std::string::npos) << "'" << part << "' in: " << message;
    }
    // The run had begun when the card failed, so the hourglass was shown. The arrow must come back
    // and the completion text must not appear.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"pointer 11", "pointer 1"}));
    EXPECT_EQ(read_bytes("out.kq4"), old_target);
    EXPECT_EQ(files_here(), (std::set<std::string>{"in.kqv", "out.kq4"}));
}

// With nothing at the target beforehand, undoing the run means that nothing stands there
// afterwards: not an empty file and not a partial one.
TEST(RunConversion, AFailureWithNoTargetBeforeLeavesNoTarget) {
    ScratchDir dir;
    write_card_file("in.kqv", {Card3Builder().date("2001", "05", "01").set(card3::rate1, "1E99")});
    FakeWindow window;
    const std::string message =
        message_of([&] { run_conversion("in.kqv", "out.kq4", window.pointer(), window.status()); });
    EXPECT_NE(message.find("rate1"), std::string::npos) << message;
    EXPECT_EQ(files_here(), (std::set<std::string>{"in.kqv"}));
}

// What a failure's message says became of the target `target`: exactly one of these.
std::vector<std::string> outcomes_of(const std::string& target) {
    // Callers pick an outcome by its position, so the order matters: 0 is an old target kept, 1 is
    // no target made, 2 is the new conversion in place.
    return {"the target '" + target + "' was not changed",
            "no file was made at the target '" + target + "'",
            "the target '" + target + "' holds the new conversion"};
}

// Checks all three phrases, so a message that states two outcomes fails as surely as one that
// states the wrong one. The outcome must be an element of outcomes_of(target), spelled for the
// same target; the comparison is by whole string.
void expect_outcome(const std::string& message, const std::string& target,
                    const std::string& outcome) {
    for (const std::string& said : outcomes_of(target)) {
        EXPECT_EQ(message.find(said) != std::string::npos, said == outcome)
            << "'" << said << "' in: " << message;
    }
}

// A "tmp_tmp.tmp" is left only by a run that was cut off and may hold the only copy of an
// older target: the run neither overwrites it nor passes it over in silence.
TEST(RunConversion, ALeftoverBackupOfARunCutOffIsRefusedAndKept) {
    // The length counts: the message is expected to report this text as 52 bytes. Changing a word
    // here means changing that number below.
    const std::string leftover = "older target kept by an earlier run that was cut off";
    const struct Case {
        std::string_view name;
        std::optional<std::string> target;  // what stands at the target, if anything
        std::string outcome;
    } cases[] = {
        {"no target", std::nullopt, outcomes_of("out.kq4")[1]},
        {"an existing target", "current target", outcomes_of("out.kq4")[0]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        write_card_file("in.kqv", {outing("01", " 4", " 4")});
        if (c.target)
            write_bytes("out.kq4", *c.target);
        write_bytes("tmp_tmp.tmp", leftover);
        const auto before = files_here();
        FakeWindow window;

        const std::string message = message_of(
            [&] { run_conversion("in.kqv", "out.kq4", window.pointer(), window.status()); });

        // The backup's name is not one the user chose, so the message has to give its folder as
        // well, and then the choices the user has: rename it, move it away or delete it.
        const std::string here = std::filesystem::current_path().string();
        for (const std::string& part :
             {"'tmp_tmp.tmp' in the folder '" + here + "'",
              std::string("is not a version-4 file (52 bytes)"),
              std::string("earlier conversion that was cut off"),
              std::string("rename it or move it away to keep it"), std::string("or delete it")}) {
            EXPECT_NE(message.find(part), std::string::npos) << "'" << part << "' in: " << message;
        }
        expect_outcome(message, "out.kq4", c.outcome);
        EXPECT_TRUE(window.calls.empty());
        EXPECT_EQ(files_here(), before);
        // The leftover is compared by content as well as by name, since a run that made its own
        // backup under that name would leave the listing unchanged.
        EXPECT_EQ(read_bytes("tmp_tmp.tmp"), leftover);
        if (c.target) {
            EXPECT_EQ(read_bytes("out.kq4"), *c.target);
        }
    }
}

// A target that names one of the run's working files, by any spelling, would have the run
// write over its own copy: refused before anything is made, whether the file is there or not.
TEST(RunConversion, ATargetNamingAWorkingFileIsRefusedByAnySpelling) {
    ScratchDir dir;
    write_card_file("in.kqv", {outing("01", " 4", " 4")});
    std::filesystem::create_directory("sub");
    // Covers the three working names as a plain name, with a leading dot, as an absolute path and
    // by way of a subfolder. A comparison of the path's text alone would let most of these
    // through.
    std::vector<std::string> targets{
        "_work.kqv",  "./_work.kqv",       (std::filesystem::current_path() / "_work.kqv").string(),
        "__temp.tmp", "sub/../__temp.tmp", "sub/../tmp_tmp.tmp"};
    // Neither of the files the links point to exists at this point, so both links dangle. They
    // have to be recognised by where they lead, since there is no file yet whose identity could be
    // compared. If the first link can't be made, the second isn't tried.
    const bool links = test::make_test_link("_work.kqv", "to-work.kq4") &&
                       test::make_test_link("__temp.tmp", "to-scratch.kq4");
    if (links) {
        targets.push_back("to-work.kq4");
        targets.push_back("to-scratch.kq4");
    }
    const auto before = files_here();
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        FakeWindow window;
        const std::string message = message_of(
            [&] { run_conversion("in.kqv", target, window.pointer(), window.status()); });
        EXPECT_NE(message.find("is the working file"), std::string::npos) << message;
        EXPECT_TRUE(window.calls.empty());
        EXPECT_EQ(files_here(), before);
    }
    EXPECT_EQ(read_bytes("in.kqv").size(), 450u);
    // The skip stands at the end so that the other spellings have been checked by then; it only
    // reports that the links were left out.
    if (!links)
        GTEST_SKIP() << "dangling links at the target were not tried: this system makes no links";
}

// A path ending in a slash names a folder, never a file: whatever stands at the name
// without the slash is not the run's.
TEST(RunConversion, ATargetPathEndingInASlashIsRefused) {
    // The two rounds differ in what the message may say. With nothing at the name, "no file was
    // made" is the exact outcome. With an unrelated file there, only the claim that the target
    // holds the new conversion is ruled out, and the file's content is checked instead.
    for (const bool file_at_the_name : {false, true}) {
        SCOPED_TRACE(file_at_the_name ? "a file at the name" : "nothing at the name");
        ScratchDir dir;
        write_card_file("in.kqv", {outing("01", " 4", " 4")});
        if (file_at_the_name)
            write_bytes("out.kq4", "an unrelated file");
        const auto before = files_here();
        FakeWindow window;

        const std::string message = message_of(
            [&] { run_conversion("in.kqv", "out.kq4/", window.pointer(), window.status()); });

        EXPECT_NE(message.find("'out.kq4/' ends with a folder separator"), std::string::npos)
            << message;
        EXPECT_EQ(message.find(outcomes_of("out.kq4/")[2]), std::string::npos) << message;
        if (!file_at_the_name) {
            expect_outcome(message, "out.kq4/", outcomes_of("out.kq4/")[1]);
        }
        EXPECT_TRUE(window.calls.empty());
        EXPECT_EQ(files_here(), before);
        if (file_at_the_name) {
            EXPECT_EQ(read_bytes("out.kq4"), "an unrelated file");
        }
    }
}

#ifndef _WIN32  // Windows has no limit on a process's file size
// Limits the size of any file the process writes to `bytes`, for as long as it lives.
// A write beyond raises SIGXFSZ, whose default ends the process.
class FileSizeLimit {
  public:
    // Reads the current limits into previous_ before changing anything, since the destructor puts
    // back exactly what was read.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        // Lowers the soft limit only. The hard limit keeps its old value, because an ordinary
        // process may raise its soft limit again up to the hard one but can't raise a hard limit
        // it has lowered.
        rlimit limit{bytes, previous_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &previous_); }

  private:
    rlimit previous_{};
};

// The four cards have different dates, so nothing merges and the target needs 4 * 573 = 2292
// bytes. Under a limit of 2000 the copies of 1800 bytes succeed, and the failure falls in the
// writing of the new target, after the backup stage.
TEST(RunConversion, AWriteBeyondTheFileSizeLimitFailsAndLeavesTheTarget) {
    const struct Case {
        std::string_view name;
        std::optional<std::string> target;  // what stands at the target, if anything
        std::string outcome;
    } cases[] = {
        {"an existing target", "previous", outcomes_of("out.kq4")[0]},
        {"no target", std::nullopt, outcomes_of("out.kq4")[1]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        write_card_file("in.kqv", {outing("01", " 4", " 4"), outing("02", " 4", " 4"),
                                   outing("03", " 4", " 4"), outing("04", " 4", " 4")});
        if (c.target)
            write_bytes("out.kq4", *c.target);
        const auto before = files_here();
        FakeWindow window;
        std::string message;
        {
            // Room for the source's copies (1800 bytes) but not for the target (2292).
            // The run keeps the limit's signal from ending the process: the write fails.
            FileSizeLimit limit(2000);
            // The limit applies to the whole process, so it lives only in this inner block; the
            // checks and whatever the test framework writes run without it.
            message = message_of(
                [&] { run_conversion("in.kqv", "out.kq4", window.pointer(), window.status()); });
        }
        EXPECT_NE(message.find("'out.kq4'"), std::string::npos) << message;
        EXPECT_NE(message.find("File too large"), std::string::npos) << message;
        expect_outcome(message, "out.kq4", c.outcome);
        if (c.target) {
            EXPECT_EQ(read_bytes("out.kq4"), *c.target);
        }
        EXPECT_EQ(files_here(), before);
        // Fatal when the list is empty, because back() on an empty vector is undefined. Only the
        // last call is compared: whatever else was shown, the arrow comes last.
        ASSERT_FALSE(window.calls.empty());
        EXPECT_EQ(window.calls.back(), "pointer 1");
    }
}
#endif

TEST(RunConversion, ALinkAtTheTargetIsLeftAsItWasWhenTheRunFails) {
    ScratchDir dir;
    write_card_file("in.kqv", {outing("01", " 4", " 4").set(card3::total1, "1E9")});
    write_bytes("real.kq4", "linked file");
    if (!test::make_test_link("real.kq4", "link.kq4"))
        GTEST_SKIP() << "this system makes no links";
    FakeWindow window;
    // The text isn't needed here, but message_of still reports a failure if the run unexpectedly
    // succeeds.
    message_of([&] { run_conversion("in.kqv", "link.kq4", window.pointer(), window.status()); });
    // Asks about the entry itself and not about what it leads to. A run that had put a plain file
    // with the same bytes at the link's name would pass the content check below but not this one.
    ASSERT_EQ(entry_kind("link.kq4"), EntryKind::link);
    EXPECT_EQ(link_text("link.kq4"), "real.kq4");
    EXPECT_EQ(read_bytes("real.kq4"), "linked file");
    EXPECT_EQ(files_here(), (std::set<std::string>{"in.kqv", "link.kq4", "real.kq4"}));
}

// In date order the cards are a round of day 03, two nine-hole cards of day 03 and a round of day
// 09. The first nine-hole card completes the round before it; the second finds that outing already
// full and stands alone, which gives 4 - 1 = 3 records.
TEST(RunConversion, InMemoryConversionMatchesTheRun) {
    ScratchDir dir;
    const std::vector<Card3> cards = {outing("09", " 4", " 5"), outing("03", " 5", " 4"),
                                      outing("03", " 3", "  "), outing("03", " 3", "  ")};
    write_card_file("in.kqv", cards);
    FakeWindow window;
    run_conversion("in.kqv", "out.kq4", window.pointer(), window.status());

    std::string in_memory;
    const RunSummary summary = convert_in_memory(
        read_bytes("in.kqv"), "in.kqv",
        [&](const Card4& card) { in_memory.append(card.image().data(), card.image().size()); });
    EXPECT_EQ(in_memory, read_bytes("out.kq4"));
    EXPECT_EQ(summary.records_written, 3);
    EXPECT_EQ(files_here(), (std::set<std::string>{"in.kqv", "out.kq4"}));
}

// ---------------------------------------------------------------------------------------
// Large runs: written a block at a time, the target put on the disk along the way

// Cards enough to fill several of the blocks that the run's files are written in.
constexpr std::size_t large_card_count = 3 * 4096 + 5;

// `count` cards of one date, so that the date order is the order given.
std::vector<Card3> cards_of_one_day(std::size_t count,
                                    const std::function<Card3(std::size_t)>& card) {
    // Calls `card` once for each index from 0 upwards. Since the dates are equal, index i ends up
    // as source card i + 1 and keeps that place when the run orders the cards.
    std::vector<Card3> cards;
    cards.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        cards.push_back(card(i));
    return cards;
}

// Sees the changes made to one file; can fail the first change of a chosen kind.
class FileWatch : public FileChangeObserver {
  public:
    // Installs itself as the file layer's observer and remembers the one it displaced. Make it
    // after the test's own set-up and let it go before the observer it displaced, since the
    // destructor puts that one back.
    explicit FileWatch(std::string path) : path_(std::move(path)) {
        previous_ = observe_file_changes(this);
    }
    ~FileWatch() override { observe_file_changes(previous_); }
    // A copy would put the earlier observer back when it was destroyed, while the first object was
    // still meant to be watching.
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // Compares the path as text, so it must be given in the same spelling the run uses: a bare
    // name for the working copy, for instance, and not an absolute path.
    void before(FileChange change, const std::string& path) override {
        if (path != path_)
            return;
        // This is the last moment at which the file can be read. A later removal of the same name
        // overwrites what an earlier one stored, so after a run the field holds what the last
        // removal that found a file took away.
        if (change == FileChange::remove && std::filesystem::exists(path))
            contents_at_removal = read_bytes(path);
        // Noted before the failure below, so the list includes the change that was made to fail.
        changes.push_back(change);
        if (fail && *fail == change) {
            // Cleared before throwing, so that just one change fails and the file operations of
            // the undo are let through.
            fail.reset();
            throw FileError(Failure{.kind = FailureKind::file_operation,
                                    .file = path,
                                    .text = "simulated failure",
                                    .system = std::make_error_code(std::errc::io_error)});
        }
    }

    std::vector<FileChange> changes;
    std::string contents_at_removal;
    // Empty means watch only. Set it after construction to the kind of change whose first
    // occurrence should fail.
    std::optional<FileChange> fail;

  private:
    std::string path_;
    FileChangeObserver* previous_ = nullptr;
};

// There are 3 * 4096 + 5 = 12293 cards, an odd number. A pure chain of nine-hole cards therefore
// makes 12293 / 2 = 6146 merges and leaves one card alone, which gives 12293 - 6146 = 6147
// records.
TEST(LargeRun, WritesWhatTheConversionInMemoryGivesAcrossItsBlocks) {
    // A nine-hole card continues the one before it: a chain of them merges in pairs, and
    // a merged pair may straddle two blocks of the working copy.
    const auto nine_holes = [](std::size_t) { return outing("03", " 4", "  "); };
    const auto eighteen_holes = [](std::size_t) { return outing("03", " 4", " 5"); };
    const struct Case {
        std::string_view name;
        std::function<Card3(std::size_t)> card;
        std::int64_t merged;
    } cases[] = {
        {"a chain of continuations from card 1", nine_holes, large_card_count / 2},
        {"a chain of continuations after one card of another place",
         [&](std::size_t i) {
             // The first card is of another place and takes no continuation, so the pairs begin at
             // the second card instead of the first. This moves the pairs by one against the
             // blocks: what lay within a block in the case before now crosses an edge, and the
             // reverse.
             return i == 0 ? Card3(outing("03", " 4", " 5").set(card3::place, "Elm Park"))
                           : nine_holes(i);
         },
         (large_card_count - 1) / 2},
        {"no continuations", eighteen_holes, 0},
        {"outings of a round and a continuation",
         [&](std::size_t i) { return i % 2 == 0 ? eighteen_holes(i) : nine_holes(i); },
         large_card_count / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::vector<Card3> cards = cards_of_one_day(large_card_count, c.card);
        write_card_file("in.kqv", cards);
        FileWatch working_copy("_work.kqv");

        const RunSummary summary = run_conversion(
            "in.kqv", "out.kq4", [](int) {}, [](const std::string&) {});

        std::string in_memory;
        convert_in_memory(read_bytes("in.kqv"), "in.kqv", [&](const Card4& card) {
            in_memory.append(card.image().data(), card.image().size());
        });
        // Compared inside EXPECT_TRUE because a mismatch in EXPECT_EQ would print both strings,
        // and these reach 12293 * 573 = 7043889 bytes.
        EXPECT_TRUE(read_bytes("out.kq4") == in_memory) << "the targets differ";
        EXPECT_EQ(summary.continuations_merged, c.merged);
        EXPECT_EQ(summary.records_written, static_cast<std::int64_t>(large_card_count) - c.merged);
        // All the cards have one date, so this also requires the ordering to be stable: equal
        // dates must keep the source's order, or the wrong cards would be paired.
        EXPECT_TRUE(working_copy.contents_at_removal == images_of(cards))
            << "the working copy differs from the cards in date order";
        EXPECT_EQ(files_here(), (std::set<std::string>{"in.kqv", "out.kq4"}));
    }
}

// The case with two bad cards lists the later one first. Cards 12292 and 4001 are both bad, and
// the run must name 4001, whatever order its blocks are worked through in.
TEST(LargeRun, TheFirstBadCardInDateOrderIsTheOneNamed) {
    const struct Case {
        std::string_view name;
        std::vector<std::size_t> bad_cards;  // from 0, in the source's (and date) order
    } cases[] = {
        {"in the first block", {100}},
        {"in the last block", {large_card_count - 2}},
        {"in the last block and the first", {large_card_count - 2, 4000}},
        {"the last card", {large_card_count - 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        write_card_file(
            "in.kqv", cards_of_one_day(large_card_count, [&](std::size_t i) {
                Card3Builder card = outing("03", " 4", " 5");
                if (std::find(c.bad_cards.begin(), c.bad_cards.end(), i) != c.bad_cards.end())
                    card.set(card3::total4, "99999");
                return card.build();
            }));
        write_bytes("out.kq4", "older records");

        try {
            run_conversion(
                "in.kqv", "out.kq4", [](int) {}, [](const std::string&) {});
            ADD_FAILURE() << "the run did not fail";
        } catch (const RunError& error) {
            // The table counts from 0 and the message counts from 1, so the bad index 100 is
            // expected as card 101.
            const std::size_t first_bad = *std::min_element(c.bad_cards.begin(), c.bad_cards.end());
            EXPECT_EQ(error.failure().card, static_cast<std::int64_t>(first_bad) + 1);
            EXPECT_EQ(error.target_state(), TargetState::unchanged);
        }
        EXPECT_EQ(read_bytes("out.kq4"), "older records");
        EXPECT_EQ(files_here(), (std::set<std::string>{"in.kqv", "out.kq4"}));
    }
}

// The run tells how far it has come, never backwards, up to the whole once its files are
// written; a stop told there undoes it as any failure does.
TEST(LargeRun, ProgressIsToldInOrderAndAStopUndoesTheRun) {
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped halfway" : "to the end");
        ScratchDir dir;
        write_card_file("in.kqv", cards_of_one_day(large_card_count, [](std::size_t) {
                            return outing("03", " 4", " 5");
                        }));
        write_bytes("out.kq4", "older records");
        std::vector<std::uint64_t> told;
        std::uint64_t told_all = 0;
        RunRules rules;
        rules.progress = [&](std::uint64_t done, std::uint64_t all) {
            told.push_back(done);
            told_all = all;
            // Throws at the first report that reaches half. The whole is 12293 * (450 + 573) =
            // 12575739, so that is a report of at least 6287870. Doubling `done` avoids the
            // rounding that halving an odd total would bring.
            if (stop && done * 2 >= all)
                throw std::runtime_error("stopped by the user");
        };
        try {
            run_conversion(
                "in.kqv", "out.kq4", [](int) {}, [](const std::string&) {}, rules);
            // Reached only when the run returned, so a stop that was swallowed fails here. The
            // catch below has the opposite check: only a requested stop may end in a RunError,
            // even though the callback threw a plain runtime_error.
            EXPECT_FALSE(stop);
            EXPECT_EQ(read_bytes("out.kq4").size(), large_card_count * Card4::size);
            ASSERT_FALSE(told.empty());
            EXPECT_EQ(told.back(), told_all);
        } catch (const RunError& error) {
            EXPECT_TRUE(stop) << error.what();
            EXPECT_EQ(read_bytes("out.kq4"), "older records");
        }
        // Holds for the stopped round too, so several reports must arrive within the first half of
        // the work or a little beyond it. Equal neighbours are allowed by the order check that
        // follows.
        EXPECT_GT(told.size(), 4u) << "told only at the end";
        EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
        // The whole counts each card at its old and at its new size, and it must be the same
        // figure whether or not the run was stopped. No cards merge here, so there are as many
        // records as cards.
        EXPECT_EQ(told_all, large_card_count * (Card3::size + Card4::size));
        EXPECT_EQ(files_here(), (std::set<std::string>{"in.kqv", "out.kq4"}));
    }
}

TEST(LargeRun, TheTargetGoesToTheDiskAlongTheWayAndIsSyncedAfterItsLastWrite) {
    ScratchDir dir;
    write_card_file("in.kqv", cards_of_one_day(large_card_count, [](std::size_t) {
                        return outing("03", " 4", " 5");
                    }));
    // This is the name the new target is written under until it takes the target's name, so
    // changes to out.kq4 itself are not seen here.
    FileWatch new_target("out.kq4.kqv3to4-new.tmp");
    run_conversion(
        "in.kqv", "out.kq4", [](int) {}, [](const std::string&) {});

    const auto& changes = new_target.changes;
    const auto first_write = std::find(changes.begin(), changes.end(), FileChange::write);
    // A reverse search finds the last write, and its base() is the position just after it. So
    // [first_write, last_write.base()) spans the writing with its last write included, and the
    // search for the sync starts strictly behind that write.
    const auto last_write = std::find(changes.rbegin(), changes.rend(), FileChange::write);
    ASSERT_NE(last_write, changes.rend());
    // Two or more writebacks between the writes show that the data is passed on in portions. A
    // single one at the end would leave a long wait for the final sync.
    EXPECT_GE(std::count(first_write, last_write.base(), FileChange::writeback), 2)
        << "the target was not handed to the disk while it was written";
    EXPECT_NE(std::find(last_write.base(), changes.end(), FileChange::sync), changes.end())
        << "no sync after the last write";
}

TEST(LargeRun, AWritebackThatFailsUndoesTheRun) {
    ScratchDir dir;
    write_card_file("in.kqv", cards_of_one_day(large_card_count, [](std::size_t) {
                        return outing("03", " 4", " 5");
                    }));
    write_bytes("out.kq4", "older records");
    FileWatch new_target("out.kq4.kqv3to4-new.tmp");
    // Writeback fails while the run is still writing the new file, before any replacement, so the
    // old target must be intact and the half-written file gone.
    new_target.fail = FileChange::writeback;

    const std::string message = message_of([] {
        run_conversion(
            "in.kqv", "out.kq4", [](int) {}, [](const std::string&) {});
    });

    EXPECT_NE(message.find("simulated failure"), std::string::npos) << message;
    EXPECT_EQ(read_bytes("out.kq4"), "older records");
    EXPECT_EQ(files_here(), (std::set<std::string>{"in.kqv", "out.kq4"}));
}

// ---------------------------------------------------------------------------------------
// Every change the run makes, seen through the file layer's observer

// Records each change the file layer makes (and each call to the window) in one log;
// can fail one chosen change as the file system would, or act just before it.
class ChangeLog : public FileChangeObserver {
  public:
    ChangeLog() { previous_ = observe_file_changes(this); }
    ~ChangeLog() override { observe_file_changes(previous_); }
    ChangeLog(const ChangeLog&) = delete;
    ChangeLog& operator=(const ChangeLog&) = delete;

    // Numbers the change by the changes logged before it, so window calls in between don't shift
    // the count. The entry is added first, then the action runs, then the failure is thrown: a
    // failed change therefore appears in the log at its own number, and an action sees files as
    // they are before the change.
    void before(FileChange change, const std::string& path) override {
        const std::size_t index = changes().size();
        entries.push_back(name_of(change) + " " + path);
        if (action)
            action(index, entries.back());
        // With fail_at only the one change fails and the undo can work; with fail_from the undo's
        // own changes fail as well. The observer throws before the change is carried out, so a
        // failed removal, for example, leaves its file in place.
        if ((fail_at && *fail_at == index) || (fail_from && *fail_from <= index))
            throw FileError(Failure{.kind = FailureKind::file_operation,
                                    .file = path,
                                    .text = "simulated failure",
                                    .system = std::make_error_code(std::errc::io_error)});
    }
    // Writes to the same list as the file changes, which is what lets a test compare the moment of
    // a status text with the moment of a removal.
    SetScreenPointer pointer() {
        return [this](int code) { entries.push_back("pointer " + std::to_string(code)); };
    }
    SetStatusText status() {
        return [this](const std::string& text) { entries.push_back("status " + text); };
    }
    // Matches the whole entry, kind and path. If it is missing, a failure is recorded and the size
    // of the log is returned, which is still a valid start for another search, so the test can go
    // on.
    std::size_t index_of(const std::string& entry, std::size_t from = 0) const {
        const auto found =
            std::find(entries.begin() + static_cast<std::ptrdiff_t>(from), entries.end(), entry);
        EXPECT_NE(found, entries.end()) << "no '" << entry << "' in the log";
        return static_cast<std::size_t>(found - entries.begin());
    }
    // Whenever the hourglass was set, the arrow came back.
    bool arrow_is_back() const {
        // Compares counts, so it is also true when the run failed before it ever set the hourglass
        // (0 and 0).
        return std::count(entries.begin(), entries.end(), "pointer 11") ==
               std::count(entries.begin(), entries.end(), "pointer 1");
    }
    // The changes alone, without the window's calls.
    std::vector<std::string> changes() const {
        // Rebuilt from the whole log at each call. The positions in the result are the numbers
        // that fail_at, fail_from and `action` use; they differ from positions in `entries` once
        // the window has been called.
        std::vector<std::string> only;
        for (const std::string& entry : entries) {
            if (!entry.starts_with("pointer") && !entry.starts_with("status"))
                only.push_back(entry);
        }
        return only;
    }

    std::vector<std::string> entries;
    std::optional<std::size_t> fail_at;    // counted over the changes alone, from 0
    std::optional<std::size_t> fail_from;  // this change and every one after it fail
    // Called before each change with its number and entry.
    std::function<void(std::size_t, const std::string&)> action;

  private:
    // These words are the first half of a log entry, and the tests search for them literally, so
    // changing one means changing those searches. None contains a space, which lets a test cut an
    // entry at its first space to get the path.
    static std::string name_of(FileChange change) {
        switch (change) {
            case FileChange::create:
                return "create";
            case FileChange::created:
                return "created";
            case FileChange::rename:
                return "rename";
            case FileChange::write:
                return "write";
            case FileChange::writeback:
                return "writeback";
            case FileChange::resize:
                return "resize";
            case FileChange::sync:
                return "sync";
            case FileChange::close:
                return "close";
            case FileChange::remove:
                return "remove";
            case FileChange::make_link:
                return "link";
            case FileChange::permissions:
                return "permissions";
            case FileChange::sync_directory:
                return "sync-folder";
        }
        // There is no default above, so a compiler can warn when a new kind of change has no word;
        // this line serves a value outside the list.
        return "?";
    }
    FileChangeObserver* previous_ = nullptr;
};

// A run over an existing target, with a continuation and a leftover scratch file.
struct ExistingTargetRun {
    // Writes into the current folder, so a ScratchDir must already be in place. The two cards of
    // day 03 merge, so a successful run yields 2 records from 3 cards. The member old_target has
    // its value before this body runs, although it is declared further down.
    ExistingTargetRun() {
        write_card_file("in.kqv", {outing("20", " 4", " 5"), outing("03", " 5", " 4"),
                                   outing("03", " 3", "  ")});
        write_bytes("out.kq4", old_target);
        // Gives the old target permissions unlike those of the working files (0600), so that a
        // replacement which took over the wrong ones would show.
        std::filesystem::permissions("out.kq4", std::filesystem::perms(0640));
        write_bytes("__temp.tmp", "leftover scratch");
    }
    const std::string old_target = "older records \x82\xA0 kept byte for byte";
};

// The folder's names after a run over ExistingTargetRun: its leftover scratch file
// stays or has gone, as far as the run got.
std::set<std::string> left_behind() {
    // Used where the leftover scratch file may or may not be gone, depending on how far the run
    // came. Where a run must not have touched anything, the tests use files_here() instead, so
    // that this file counts too.
    std::set<std::string> names = files_here();
    names.erase("__temp.tmp");
    return names;
}

// How many changes a successful run over ExistingTargetRun makes.
std::size_t changes_of_a_whole_run() {
    // Gives the loops below their upper bound. It works because a run repeats the same changes up
    // to the point where it is made to fail, so each number below this count is reached.
    ScratchDir dir;
    ExistingTargetRun run;
    ChangeLog log;
    run_conversion("in.kqv", "out.kq4", log.pointer(), log.status());
    return log.changes().size();
}

// Shows the nine permission bits as a decimal number: 0640 appears as "416" and 0600 as "384".
// Compare it only with mode_text, which writes the expected value in the same way.
std::string mode_of(const std::string& path) {
    const auto perms = std::filesystem::status(path).permissions();
    return std::to_string(static_cast<unsigned>(perms) & 0777u);
}

// What mode_of shows for a file given `posix_mode`: Windows keeps only the owner's write
// bit (the read-only attribute) and shows it for everyone.
std::string mode_text(unsigned posix_mode) {
#ifdef _WIN32
    return std::to_string((posix_mode & 0200u) != 0 ? 0666u : 0444u);
#else
    return std::to_string(posix_mode);
#endif
}

// The order keeps a complete copy of the old or the new target on the disk at each moment. The
// backup and its folder entry are synced before the new file is begun, the new file is synced
// before it takes the name, and the backup goes only once the new name is synced.
TEST(RunChanges, TheTargetIsReplacedInOneStepOnceTheBackupAndTheNewTargetAreOnTheDisk) {
    ScratchDir dir;
    ExistingTargetRun run;
    ChangeLog log;
    run_conversion("in.kqv", "out.kq4", log.pointer(), log.status());

    const std::string here = std::filesystem::current_path().string();
    const std::size_t backup_synced = log.index_of("sync tmp_tmp.tmp");
    const std::size_t backup_entry_synced = log.index_of("sync-folder .");
    const std::size_t new_target_made = log.index_of("create out.kq4.kqv3to4-new.tmp");
    const std::size_t new_target_synced = log.index_of("sync out.kq4.kqv3to4-new.tmp");
    const std::size_t replaced = log.index_of("rename out.kq4");
    // Searched from the replacement onwards, because an earlier sync of the folder would not cover
    // the new name. The target's folder is logged by its full path, while that of the working
    // files appears as ".".
    const std::size_t target_entry_synced = log.index_of("sync-folder " + here, replaced);
    const std::size_t backup_removed = log.index_of("remove tmp_tmp.tmp");
    const std::size_t completion = log.index_of("status Data Exchange Complete!");
    EXPECT_LT(log.index_of("create tmp_tmp.tmp"), backup_synced);
    EXPECT_LT(backup_synced, backup_entry_synced);
    EXPECT_LT(backup_entry_synced, new_target_made);
    EXPECT_LT(new_target_synced, replaced);
    EXPECT_LT(replaced, target_entry_synced);
    EXPECT_LT(target_entry_synced, backup_removed);
    EXPECT_LT(backup_removed, completion);
    for (const std::string& entry : log.entries) {
        // The space in " out.kq4" keeps "out.kq4.kqv3to4-new.tmp" and other names out of the
        // comparison. A rename is logged under the name it gives, so the replacement is the one
        // entry allowed here.
        EXPECT_FALSE(entry.ends_with(" out.kq4") && !entry.starts_with("rename"))
            << "the target was touched other than by its replacement: " << entry;
    }
}

TEST(RunChanges, TheWorkingCopyHoldsTheCardsInDateOrderAndIsTheRunsOwn) {
    ScratchDir dir;
    ExistingTargetRun run;
    const std::vector<Card3> in_order = {outing("03", " 5", " 4"), outing("03", " 3", "  "),
                                         outing("20", " 4", " 5")};
    // Puts an older working copy in the way, so the run removes this name twice: first this file,
    // and at the end its own copy.
    write_bytes("_work.kqv", "an older working copy");
    std::string working_copy;
    std::string working_mode;
    std::string backup_mode;
    ChangeLog log;
    log.action = [&](std::size_t, const std::string& entry) {
        // The second removal is the run's own copy going at the end.
        if (entry == "remove _work.kqv" && read_bytes("_work.kqv") != "an older working copy") {
            // Read inside the run, since both the working copy and the backup are gone when it
            // returns. The condition above skips the first removal by its content.
            working_copy = read_bytes("_work.kqv");
            working_mode = mode_of("_work.kqv");
            backup_mode = mode_of("tmp_tmp.tmp");
        }
    };
    run_conversion("in.kqv", "out.kq4", log.pointer(), log.status());

    std::string expected;
    for (const Card3& card : in_order)
        expected.append(card.image().begin(), card.image().end());
    EXPECT_EQ(working_copy, expected);
    EXPECT_EQ(working_mode, mode_text(0600));
    // The backup holds the old target's bytes but drops its group and other permissions: 0640 &
    // 0600 = 0600. The old target's own 0640 must nevertheless reappear on the new one, which the
    // next line checks.
    EXPECT_EQ(backup_mode, mode_text(0640 & 0600));
    EXPECT_EQ(mode_of("out.kq4"), mode_text(0640));  // the target keeps its permissions
    EXPECT_EQ(files_here(), (std::set<std::string>{"in.kqv", "out.kq4"}));
}

// What a successful run over ExistingTargetRun writes to the target.
std::string converted_target() {
    // Made in a folder of its own and returned as bytes, so the failing runs below can be compared
    // with it. It assumes nothing in the target varies from run to run.
    ScratchDir dir;
    ExistingTargetRun run;
    run_conversion(
        "in.kqv", "out.kq4", [](int) {}, [](const std::string&) {});
    return read_bytes("out.kq4");
}

// Each change of a run, failed in turn: whatever fails, the target is as it was (or, past
// its replacement, the new conversion), the run's own files are gone, and the message
// says which.
TEST(RunChanges, AFailureAtAnyChangeLeavesTheTargetWholeAndSaysWhatBecameOfIt) {
    // Both reference runs use scratch folders of their own and finish before the loop opens the
    // first of its folders.
    const std::size_t change_count = changes_of_a_whole_run();
    const std::string converted = converted_target();
    ASSERT_GT(change_count, 10u);
    for (std::size_t k = 0; k < change_count; ++k) {
        ScratchDir dir;
        ExistingTargetRun run;
        ChangeLog log;
        log.fail_at = k;
        const std::string message =
            message_of([&] { run_conversion("in.kqv", "out.kq4", log.pointer(), log.status()); });
        // Fatal, because it shows that the failing change was really reached and because the lines
        // below index the log with k.
        ASSERT_GT(log.changes().size(), k);
        SCOPED_TRACE("failed change " + std::to_string(k) + ": " + log.changes()[k]);
        EXPECT_NE(message.find("simulated failure"), std::string::npos) << message;
        // A working file, which the user never chose, is named with its folder.
        const std::string changed = log.changes()[k];
        const std::string path = changed.substr(changed.find(' ') + 1);
        if (path == "_work.kqv" || path == "tmp_tmp.tmp" || path == "__temp.tmp" || path == ".") {
            EXPECT_NE(message.find("'" + std::filesystem::current_path().string() + "'"),
                      std::string::npos)
                << message;
        }
        // What became of the target comes just before what the user can do.
        const std::string here = std::filesystem::current_path().string();
        std::set<std::string> files = {"in.kqv", "out.kq4"};
        // The message decides which state is expected, and the files are then held against it.
        // Three are allowed: the new conversion complete, the new conversion perhaps not yet on
        // the disk, and the old target unchanged.
        if (message.find("; the target 'out.kq4' holds the new conversion, complete; ") !=
            std::string::npos) {
            std::vector<std::string> done = log.changes();
            // Keeps changes 0 to k - 1, those that took effect before the failure. "Complete" may
            // be said only if the rename and, after it, the sync of the target's folder are both
            // among them. If the rename is missing, the second search starts at the end and finds
            // nothing.
            done.resize(k);
            const auto renamed = std::find(done.begin(), done.end(), "rename out.kq4");
            EXPECT_NE(std::find(renamed, done.end(), "sync-folder " + here), done.end())
                << "complete before its name was on the disk";
            EXPECT_EQ(read_bytes("out.kq4"), converted);
        } else if (message.find("; the target 'out.kq4' holds the new conversion, but that may "
                                "not be on the disk yet: ") != std::string::npos) {
            // Until the new name is on the disk, the old target's copy is the only sure one.
            EXPECT_EQ(changed, "sync-folder " + here);
            // The only place for this outcome is the folder sync directly after the replacement:
            // the rename has taken effect, but a loss of power could still bring the old name
            // back. So the backup must survive and be named in the message.
            EXPECT_EQ(log.changes()[k - 1], "rename out.kq4");
            EXPECT_EQ(read_bytes("out.kq4"), converted);
            EXPECT_EQ(read_bytes("tmp_tmp.tmp"), run.old_target);
            EXPECT_NE(message.find("'tmp_tmp.tmp' in the folder '" + here + "' is kept: "),
                      std::string::npos)
                << message;
            files.insert("tmp_tmp.tmp");
        } else {
            EXPECT_NE(message.find("; the target 'out.kq4' was not changed; "), std::string::npos)
                << message;
            EXPECT_EQ(read_bytes("out.kq4"), run.old_target);
        }
        EXPECT_EQ(mode_of("out.kq4"), mode_text(0640));
        EXPECT_EQ(left_behind(), files);
        // What the undo removed is on the disk before the failure is reported.
        const std::vector<std::string> changes = log.changes();
        const auto last_removal =
            std::find_if(changes.rbegin(), changes.rend(),
                         [](const std::string& e) { return e.starts_with("remove"); });
        // The distance from rend() is the entry's number plus one, so the test asks whether the
        // last removal came after the failed change. With k = 5 and a last removal numbered 8, 9 >
        // 6 holds and the undo made it; some folder sync must then follow.
        if (last_removal != changes.rend() &&
            static_cast<std::size_t>(changes.rend() - last_removal) > k + 1) {
            EXPECT_TRUE(std::any_of(changes.rbegin(), last_removal, [](const std::string& e) {
                return e.starts_with("sync-folder");
            })) << "the undo's removals were not put on the disk";
        }
        EXPECT_TRUE(log.arrow_is_back());
        EXPECT_TRUE(std::none_of(log.entries.begin(), log.entries.end(),
                                 [](const std::string& e) { return e.starts_with("status"); }));
    }
}

// Every change from the k-th on fails, the undo's own included (a disk that turns
// read-only): the target is still whole, and each of the run's files left behind is one
// the message names, with what it holds.
TEST(RunChanges, WhenEveryChangeFromSomePointOnFailsTheMessageNamesWhatIsLeft) {
    const std::size_t change_count = changes_of_a_whole_run();
    const std::string converted = converted_target();
    const std::set<std::string> run_files{"tmp_tmp.tmp", "_work.kqv", "out.kq4.kqv3to4-new.tmp"};
    // Finds the number of the change that closes the new target's file. It is measured on a
    // successful run and stays valid for the failing ones as far as they get, since they make the
    // same changes in the same order.
    const std::size_t new_target_closed = [] {
        ScratchDir dir;
        ExistingTargetRun run;
        ChangeLog log;
        run_conversion("in.kqv", "out.kq4", log.pointer(), log.status());
        const std::vector<std::string> changes = log.changes();
        return static_cast<std::size_t>(
            std::find(changes.begin(), changes.end(), "close out.kq4.kqv3to4-new.tmp") -
            changes.begin());
    }();
    for (std::size_t k = 0; k < change_count; ++k) {
        ScratchDir dir;
        ExistingTargetRun run;
        ChangeLog log;
        // The undo fails as well from here on, so files may be left behind; what is checked is
        // that the message accounts for them.
        log.fail_from = k;
        const std::string message =
            message_of([&] { run_conversion("in.kqv", "out.kq4", log.pointer(), log.status()); });
        SCOPED_TRACE("failing from change " + std::to_string(k) + ": " + log.changes()[k]);
        const bool converted_first =
            message.find("the target 'out.kq4' holds the new conversion") != std::string::npos;
        EXPECT_EQ(read_bytes("out.kq4"), converted_first ? converted : run.old_target);
        std::set<std::string> left = left_behind();
        left.erase("in.kqv");
        left.erase("out.kq4");
        const std::string here = std::filesystem::current_path().string();
        for (const std::string& name : run_files) {
            const std::string named_as = "'" + name + "' in the folder '" + here + "' ";
            const bool named =
                message.find(named_as + "could not be removed") != std::string::npos ||
                message.find(named_as + "is kept") != std::string::npos;
            // Works in both directions: a file left behind must be named, and a file that is gone
            // must not be. Names accounted for are then taken out, so whatever remains in `left`
            // is a file nobody expected.
            EXPECT_EQ(left.count(name) == 1, named) << name << " in: " << message;
            left.erase(name);
        }
        // The new target's file is told as it is: unfinished, or complete once closed.
        if (message.find("'out.kq4.kqv3to4-new.tmp' in the folder") != std::string::npos) {
            // When k is greater, the close still succeeded and the file is complete. When k equals
            // the number of the close, the close itself failed and the file counts as unfinished.
            const std::string said = k > new_target_closed
                                         ? "it holds the new conversion, complete, but did not "
                                           "take the target's name"
                                         : "it holds an unfinished conversion";
            EXPECT_NE(message.find(said), std::string::npos) << message;
        }
        // The message after << is evaluated only when the check fails, so *left.begin() is not
        // read from an empty set.
        EXPECT_TRUE(left.empty()) << "unexpected file: " << *left.begin();
        EXPECT_TRUE(log.arrow_is_back());
    }
}

// An interrupt at each change in turn: the run is undone, or the target was already in
// place and the run stands, handing the interrupt to its caller.
TEST(RunChanges, AnInterruptAtAnyChangeUndoesTheRunOrComesAfterIt) {
    // A signal handler can't capture anything, so the flag is static, and volatile sig_atomic_t is
    // the type the language lets a handler write to. It reveals a signal that reaches the test's
    // handler instead of the run's.
    static volatile std::sig_atomic_t delivered = 0;
    void (*const note_delivery)(int) = [](int) { delivered = 1; };
    const auto previous = std::signal(SIGINT, note_delivery);
    const std::size_t change_count = changes_of_a_whole_run();
    const std::string converted = converted_target();
    for (std::size_t k = 0; k < change_count; ++k) {
        ScratchDir dir;
        ExistingTargetRun run;
        ChangeLog log;
        // raise() returns only after the handler has run, so the interrupt has been noted before
        // the change goes ahead. That ties each round to one exact point in the run.
        log.action = [k](std::size_t index, const std::string&) {
            if (index == k)
                std::raise(SIGINT);
        };
        delivered = 0;
        std::signal(SIGINT, note_delivery);  // Windows' C library resets a handler that ran
        SCOPED_TRACE("interrupt before change " + std::to_string(k));
        try {
            const RunSummary summary =
                run_conversion("in.kqv", "out.kq4", log.pointer(), log.status());
            // Returning normally means the replacement had already happened. The target must then
            // be the new one and the signal number must be in the summary, so that the caller can
            // still act on it. The catch below is the other permitted ending, with the old target.
            EXPECT_EQ(summary.interrupted_after, SIGINT);
            EXPECT_EQ(read_bytes("out.kq4"), converted);
        } catch (const RunInterrupted& interrupted) {
            EXPECT_EQ(interrupted.signal(), SIGINT);
            EXPECT_EQ(read_bytes("out.kq4"), run.old_target);
            EXPECT_TRUE(log.arrow_is_back());
        }
        EXPECT_EQ(delivered, 0) << "the run hands the interrupt on rather than delivering it";
        // Holds for both endings: whether the run was undone or stands, none of its working files,
        // the backup included, may remain.
        EXPECT_EQ(left_behind(), (std::set<std::string>{"in.kqv", "out.kq4"}));
    }
    std::signal(SIGINT, previous);
}

// The finished run is told to its caller while an interrupt is still held, so that one
// coming then cannot cut the caller's report short: it is handed on with the summary.
TEST(RunChanges, AnInterruptWhileTheFinishedRunIsToldIsHandedOn) {
    static volatile std::sig_atomic_t delivered = 0;
    void (*const note_delivery)(int) = [](int) { delivered = 1; };
    const auto previous = std::signal(SIGINT, note_delivery);
    const std::string converted = converted_target();
    ScratchDir dir;
    ExistingTargetRun run;
    std::vector<std::int64_t> told;  // records written, as told before and after the interrupt
    RunRules rules;
    // Raises the signal in the middle of the callback. The second push_back shows that the
    // callback ran on to its end, and the two equal numbers show that the summary it was given was
    // already final.
    rules.finished = [&](const RunSummary& done) {
        told.push_back(done.records_written);
        std::raise(SIGINT);
        told.push_back(done.records_written);
    };
    const RunSummary summary = run_conversion(
        "in.kqv", "out.kq4", [](int) {}, [](const std::string&) {}, rules);
    EXPECT_EQ(told, (std::vector<std::int64_t>{summary.records_written, summary.records_written}));
    EXPECT_EQ(summary.interrupted_after, SIGINT);
    EXPECT_EQ(delivered, 0) << "the run hands the interrupt on rather than delivering it";
    EXPECT_EQ(read_bytes("out.kq4"), converted);
    std::signal(SIGINT, previous);
}

// The new target is written under a name at which nothing stands: a file there (the
// user's, or one a run that was cut off left) is never the run's to remove.
TEST(RunChanges, WhateverStandsAtTheNewTargetsNameIsLeftAlone) {
    // Each name taken moves the run on to the next number: plain, then -2, then -3. In the last
    // case the source itself has the plain name, so writing there would destroy what is being
    // converted.
    const struct Case {
        std::string_view name;
        std::vector<std::string> taken;  // names at which a file of the user's stands
        std::string source;
        std::string written_as;  // where the new target is written
    } cases[] = {
        {"a file of the user's",
         {"out.kq4.kqv3to4-new.tmp"},
         "in.kqv",
         "out.kq4.kqv3to4-new-2.tmp"},
        {"two of them",
         {"out.kq4.kqv3to4-new.tmp", "out.kq4.kqv3to4-new-2.tmp"},
         "in.kqv",
         "out.kq4.kqv3to4-new-3.tmp"},
        {"the source itself", {}, "out.kq4.kqv3to4-new.tmp", "out.kq4.kqv3to4-new-2.tmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        ExistingTargetRun run;
        // In the first two cases the source keeps its name, and renaming a file to itself changes
        // nothing.
        std::filesystem::rename("in.kqv", c.source);
        std::set<std::string> expected_files{c.source, "out.kq4"};
        for (const std::string& name : c.taken) {
            write_bytes(name, "a file of the user's");
            expected_files.insert(name);
        }
        ChangeLog log;
        run_conversion(c.source, "out.kq4", log.pointer(), log.status());
        EXPECT_EQ(read_bytes("out.kq4").size(), 2 * Card4::size);
        // The result isn't used: index_of records a failure when the entry is missing, and that is
        // the check.
        log.index_of("rename out.kq4");
        log.index_of("create " + c.written_as);
        for (const std::string& name : c.taken)
            EXPECT_EQ(read_bytes(name), "a file of the user's");
        EXPECT_EQ(left_behind(), expected_files);
    }
}

std::string lower_case(std::string text) {
    // The detour through unsigned char is needed because tolower is undefined for a negative char,
    // which a byte above 0x7F may be.
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });
    return text;
}

// A lookup that fails at any name the run would write or remove is a failure that
// touches nothing: never taken for "nothing there".
TEST(RunChanges, ALookupThatFailsIsAFailureThatTouchesNothing) {
    class FailingLookUp : public test::ScopedFileObserver {
      public:
        // The name given must already be in lower case, since only the name looked up is lowered
        // before the comparison.
        explicit FailingLookUp(std::string path) : path_(std::move(path)) {}
        void before(FileChange, const std::string&) override { ++changes; }
        // By name alone, in any letter case: Windows compares places in one case.
        void before_look_up(const std::string& path) override {
            if (lower_case(file_name_of(path)) == path_)
                throw FileError(FailureKind::file_look_up, path,
                                std::make_error_code(std::errc::io_error));
        }
        // Counts every change reported to this observer, whatever its path. The test expects 0, so
        // all these look-ups must come before the run's first change.
        int changes = 0;

      private:
        std::string path_;
    };
    // The target, the backup, the working copy, the scratch file and the new target's name: a
    // failed look-up at one of them must not be read as a free place to write to, or a file there
    // could be lost.
    for (const std::string name :
         {"out.kq4", "tmp_tmp.tmp", "_work.kqv", "__temp.tmp", "out.kq4.kqv3to4-new.tmp"}) {
        SCOPED_TRACE(name);
        ScratchDir dir;
        ExistingTargetRun run;
        const std::set<std::string> before = files_here();
        FailingLookUp failing(name);
        const std::string message = message_of([&] {
            run_conversion(
                "in.kqv", "out.kq4", [](int) {}, [](const std::string&) {});
        });
        // The closing quote ends the name, so that "out.kq4" is not found within
        // "out.kq4.kqv3to4-new.tmp". The message is lowered because the path in it may be in
        // another letter case.
        EXPECT_NE(lower_case(message).find(name + "'"), std::string::npos) << message;
        EXPECT_NE(message.find(": cannot tell what is there: "), std::string::npos) << message;
        EXPECT_EQ(failing.changes, 0);
        EXPECT_EQ(read_bytes("out.kq4"), run.old_target);
        EXPECT_EQ(mode_of("out.kq4"), mode_text(0640));
        EXPECT_EQ(files_here(), before);
    }
}

#ifndef _WIN32
// As install(1) does: a replaced file stays its owner's, where the system lets the run
// give it away (as root).
TEST(RunChanges, AReplacedTargetKeepsItsOwnerAndGroup) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";
    ScratchDir dir;
    ExistingTargetRun run;
    // The owner and the group get different numbers, so that a run which swapped them, or kept
    // only one, would be noticed.
    ASSERT_EQ(::chown("out.kq4", 1000, 1001), 0);
    std::filesystem::permissions("out.kq4", std::filesystem::perms(0600));
    run_conversion(
        "in.kqv", "out.kq4", [](int) {}, [](const std::string&) {});
    struct stat info {};
    ASSERT_EQ(::stat("out.kq4", &info), 0);
    EXPECT_EQ(info.st_uid, 1000u);
    EXPECT_EQ(info.st_gid, 1001u);
    // The mask removes the file type from st_mode and keeps the permission bits together with
    // set-user-ID, set-group-ID and sticky, none of which may have appeared.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(read_bytes("out.kq4").size(), 2 * Card4::size);
}
#endif

TEST(RunChanges, ASecondRunInTheFolderWaitsForTheFirst) {
    ScratchDir dir;
    write_card_file("in.kqv", {outing("01", " 4", " 4")});
    // Held in an optional so that the lock can be given up in the middle of the test by reset(),
    // while the second run is waiting for it.
    std::optional<FolderLock> first(std::in_place, current_directory());
    ASSERT_TRUE(first->lock(std::chrono::milliseconds(0)));

    std::thread second([] {
        run_conversion(
            "in.kqv", "out.kq4", [](int) {}, [](const std::string&) {});
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(std::filesystem::exists("out.kq4")) << "ran while the folder was locked";
    // The lock must go before the join: the thread is waiting for it, and joining first would have
    // each side wait for the other.
    first.reset();
    second.join();
    EXPECT_EQ(read_bytes("out.kq4").size(), Card4::size);
}

TEST(RunChanges, AnInterruptEndsTheWaitForAnotherRunsLock) {
    ScratchDir dir;
    write_card_file("in.kqv", {outing("01", " 4", " 4")});
    FolderLock first(current_directory());
    ASSERT_TRUE(first.lock(std::chrono::milliseconds(0)));
    // With the default action an interrupt ends the process, so this test survives only if the
    // waiting run has its own handler in place when the signal comes; the pause below gives it the
    // time to get there.
    const auto previous = std::signal(SIGINT, SIG_DFL);

    // Written by the second thread and read only after join(), which orders the two, so no lock is
    // needed. It stays empty if the run ends in some way other than RunInterrupted.
    std::optional<int> signal;
    std::chrono::steady_clock::duration waited{};
    std::thread second([&] {
        const auto start = std::chrono::steady_clock::now();
        try {
            run_conversion(
                "in.kqv", "out.kq4", [](int) {}, [](const std::string&) {});
        } catch (const RunInterrupted& interrupted) {
            signal = interrupted.signal();
        }
        waited = std::chrono::steady_clock::now() - start;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Raised on this thread while the run waits on another, so the wait has to notice an interrupt
    // that was not delivered to its own thread.
    std::raise(SIGINT);
    second.join();
    std::signal(SIGINT, previous);
    EXPECT_EQ(signal, SIGINT);
    // The time includes the 200 ms before the signal, so the run has about 800 ms to notice it.
    // The first lock is held throughout, which rules out that the wait ended because the folder
    // became free.
    EXPECT_LT(waited, std::chrono::seconds(1));
    EXPECT_EQ(files_here(), (std::set<std::string>{"in.kqv"}));
}

}  // namespace
}  // namespace kqv
