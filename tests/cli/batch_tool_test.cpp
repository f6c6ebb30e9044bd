// The batch tool end to end: the real program is started inside a scratch directory,
// and each test checks its exit status, what it printed, and every file left behind.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "conversion/card_builders.h"
#include "conversion/run_conversion.h"
#include "failures/errors.h"
#include "messages/messages.h"
#include "records/card4.h"
#include "support/links.h"
#include "support/scratch_dir.h"
#include "support/tool_runner.h"
#include "system/file_ops.h"

// Cases of one platform: hidden and read-only attributes and 8.3 short names on Windows;
// FIFOs, a folder's permission bits and a file size limit on POSIX.
#ifdef _WIN32
#include "system/win32_support.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kqv {
namespace {

namespace fs = std::filesystem;
using kqv::test::Card3Builder;
using kqv::test::read_bytes;
using kqv::test::run_tool;
using kqv::test::ScratchDir;
using kqv::test::StartedTool;
using kqv::test::ToolResult;
using kqv::test::write_bytes;

// Every entry of the current directory with what it holds: a file's bytes, "<dir>" for
// a directory, "-> name" for a link, "<other>" for anything else.
using Listing = std::map<std::string, std::string>;

// Takes a snapshot of the current directory that two runs can be compared by. It reads one level
// only: a subfolder shows as "<dir>" whatever it holds, so a test that cares about a file inside a
// folder has to read that file itself.
Listing listing() {
    Listing entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        // Links are looked for first because is_directory and is_regular_file follow a link: a
        // link to a file would be listed with that file's bytes and could not be told from a copy.
        // Taken first, a link is recorded by its own text, even when it leads nowhere.
        if (entry_kind(name) == EntryKind::link) {
            entries[name] = "-> " + link_text(name);
        } else if (entry.is_directory()) {
            entries[name] = "<dir>";
        } else if (entry.is_regular_file()) {
            entries[name] = read_bytes(entry.path());
        } else {
            // A FIFO ends here and is not opened; reading one that has no writer would hold the
            // test up for good.
            entries[name] = "<other>";
        }
    }
    return entries;
}

// The names come out in the map's sorted order, so a list written out in a test has to be sorted
// too. The tests compare names before whole listings, so that a stray file is reported by name and
// not lost among the bytes of the files.
std::vector<std::string> names_of(const Listing& entries) {
    std::vector<std::string> names;
    for (const auto& [name, contents] : entries) {
        names.push_back(name);
    }
    return names;
}

// Puts the cards one after another in the order given, with nothing between them, as a version-3
// file holds them. An empty list gives an empty string, which is how the "empty source" case gets
// its file of 0 bytes.
std::string card_bytes(const std::vector<Card3>& cards) {
    std::string bytes;
    for (const Card3& card : cards) {
        bytes.append(card.image().data(), card.image().size());
    }
    return bytes;
}

// A scored card of one outing. `tenth` blank with `first` set makes a card that
// continues the card before it on the same date and place.
Card3Builder outing(std::string_view year, std::string_view month, std::string_view day,
                    std::string_view first = "5", std::string_view tenth = "4",
                    std::string_view place = "Green Hills") {
    // Scores are indexed from 0, so index 0 is the first hole and index 9 the tenth. The defaults
    // fill both, which makes a full card; the tests that need a failing card set one more field on
    // the builder that is returned.
    return Card3Builder()
        .date(year, month, day)
        .set(card3::place, place)
        .set(card3::nine_name1, "Out")
        .set(card3::nine_name2, "In")
        .set(card3::score, 0, first)
        .set(card3::score, 9, tenth)
        .set(card3::total1, "40")
        .set(card3::total2, "38")
        .set(card3::rate1, "*")
        .set(card3::rate2, "71.5");
}

Card3Builder nine_hole_continuation(std::string_view year, std::string_view month,
                                    std::string_view day) {
    // The blank tenth score and the filled first one mark the card as a continuation, and the
    // place is the default of outing. It is merged only into a card of the same date stored before
    // it: stored first, it stays a record of its own.
    return outing(year, month, day, "4", "");
}

// What the target must hold: the library's own conversion of the same bytes.
std::string expected_target(const std::string& source_bytes, RunSummary* summary = nullptr) {
    // The conversion runs inside the test process, and its callback collects the records in the
    // order they are handed over. A comparison with this result shows that the program writes what
    // the library makes; what the records should hold is checked by the tests that look at sizes,
    // dates and marks.
    std::string records;
    const RunSummary done = convert_in_memory(source_bytes, "source", [&](const Card4& card) {
        records.append(card.image().data(), card.image().size());
    });
    // A null pointer means that the caller wants the records alone.
    if (summary != nullptr)
        *summary = done;
    return records;
}

// The words do not change with the number, so one card reads "1 cards read". The line ends with
// its newline, and tests join several of them without adding one.
std::string summary_line(std::int64_t cards, std::int64_t merged, std::int64_t records) {
    return std::to_string(cards) + " cards read, " + std::to_string(merged) +
           " continuations merged, " + std::to_string(records) + " records written\n";
}

// This is the whole standard output of a successful run, so tests compare it for equality: a stray
// word before or after it fails them.
std::string completion_output(std::int64_t cards, std::int64_t merged, std::int64_t records) {
    return std::string(completion_text) + "\n" + summary_line(cards, merged, records);
}

// ---------------------------------------------------------------------------------------
// Successful runs

struct SuccessCase {
    std::string_view name;
    std::vector<Card3> cards;
    // The number of cards that go into the card before them. The records expected are the cards
    // less this number: three cards of one date with 1 merged give 2 records.
    std::int64_t merged;
    Listing before;  // files in the directory besides the source before the run
    Listing kept;    // of those, the ones that must stay exactly as they were
};

// Each case runs in a scratch directory of its own and then compares the complete listing, not
// just the target. A working file left behind fails the case as surely as a wrong target does,
// because `expected` holds only the source, the target and the files in `kept`.
TEST(BatchToolRun, LeavesOnlyTheSourceTheNewTargetAndUnrelatedFiles) {
    // Longer than the three new records together (3 * 573 = 1719 bytes), so a run that wrote over
    // the old target without cutting it short would leave some of the x's at the end.
    const std::string old_target(5000, 'x');
    const std::vector<Card3> three{outing("1996", "7", "1"), outing("1995", "4", "12"),
                                   outing("1995", "4", "13")};
    const std::vector<SuccessCase> cases{
        {"empty source", {}, 0, {}, {}},
        {"one card", {outing("1995", "4", "12")}, 0, {}, {}},
        {"two cards that merge",
         {outing("1995", "4", "12"), nine_hole_continuation("1995", "4", "12")},
         1,
         {},
         {}},
        {"three of one date: the third is not merged",
         {outing("1995", "4", "12"), nine_hole_continuation("1995", "4", "12"),
          nine_hole_continuation("1995", "4", "12")},
         1,
         {},
         {}},
        {"a nine-hole card stored before its card stays a card of its own",
         {nine_hole_continuation("1995", "4", "12"), outing("1994", "1", "1"),
          outing("1995", "4", "12")},
         0,
         {},
         {}},
        {"existing longer target holds only the new records",
         three,
         0,
         {{"target.KQ4", old_target}},
         {}},
        {"existing dot-file target counts as existing",
         three,
         0,
         {{".target.KQ4", old_target}},
         {}},
        {"leftover __temp.tmp longer than the source changes nothing",
         three,
         0,
         {{"__temp.tmp",
           card_bytes({outing("2001", "1", "1"), outing("2001", "1", "2"), outing("2001", "1", "3"),
                       outing("2001", "1", "4"), outing("2001", "1", "5")})}},
         {}},
        {"unrelated files stay", three, 0, {{"notes.txt", "keep me"}}, {{"notes.txt", "keep me"}}},
    };

    for (const SuccessCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Made inside the loop, so no case finds the files of the one before it. It has to come
        // before the first write_bytes, as the names used from here on are relative to the current
        // directory.
        ScratchDir scratch;
        const std::string source = card_bytes(c.cards);
        write_bytes("source.KQV", source);
        for (const auto& [name, contents] : c.before) {
            write_bytes(name, contents);
        }
        // The name to convert into follows from the files of the case: the dot-file is the target
        // only where the case has put one there, and every other case uses target.KQ4.
        const std::string target = c.before.contains(".target.KQ4") ? ".target.KQ4" : "target.KQ4";

        const ToolResult result = run_tool({"source.KQV", target});

        ASSERT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(result.err, "");
        const auto cards = static_cast<std::int64_t>(c.cards.size());
        EXPECT_EQ(result.out, completion_output(cards, c.merged, cards - c.merged));

        // Starts from the files that must stay, then adds the two that a run leaves. What was in
        // `before` but not in `kept`, such as the leftover __temp.tmp, is thereby expected to be
        // gone or replaced.
        Listing expected = c.kept;
        expected["source.KQV"] = source;
        expected[target] = expected_target(source);
        EXPECT_EQ(names_of(listing()), names_of(expected));
        EXPECT_EQ(listing(), expected);
        // Ties the length to the case's own numbers and not to the library's answer: two cards
        // that merge must give one record of 573 bytes. For the empty source the length is 0, and
        // the listing compared above still requires the target file to exist.
        EXPECT_EQ(expected[target].size(),
                  static_cast<std::size_t>(cards - c.merged) * Card4::size);
    }
}

// Reads the target's bytes directly, without the library's conversion, so the order of the records
// is checked on its own. The dates are chosen so that comparing them as text would fail: "12"
// sorts before "4" as text, but December must come after April.
TEST(BatchToolRun, PutsRecordsInDateOrderWithEveryRecordMarked) {
    ScratchDir scratch;
    write_bytes("source.KQV", card_bytes({outing("1996", "7", "1"), outing("1995", "4", "12"),
                                          outing("1995", "12", "3")}));

    ASSERT_EQ(run_tool({"source.KQV", "target.KQ4"}).exit_code, 0);

    const std::string target = read_bytes("target.KQ4");
    ASSERT_EQ(target.size(), 3 * Card4::size);
    std::vector<std::pair<int, int>> dates;
    // Steps by whole records. The size was asserted to be exactly three records, so neither the
    // three-byte mark nor the integers read below can run past the end.
    for (std::size_t at = 0; at < target.size(); at += Card4::size) {
        EXPECT_EQ(target.substr(at, 3), "KQ4");
        // Reads a signed 16-bit integer stored low byte first. The year 1995 is 0x07CB, stored as
        // CB 07, and comes back as 203 + 7 * 256 = 1995.
        auto integer_at = [&](std::size_t offset) {
            // The cast to unsigned char matters where char is signed: 0xCB would otherwise widen
            // to -53, and its sign bits would swamp the high byte.
            const auto low = static_cast<unsigned char>(target[at + offset]);
            const auto high = static_cast<unsigned char>(target[at + offset + 1]);
            return static_cast<int>(static_cast<std::int16_t>(low | high << 8));
        };
        dates.emplace_back(integer_at(5), integer_at(7));  // year, month
    }
    EXPECT_EQ(dates, (std::vector<std::pair<int, int>>{{1995, 4}, {1995, 12}, {1996, 7}}));
}

// The second run finds a target already there, so it goes through the replacing of a file while
// the first makes a new one. Both have to print the same words and leave the same bytes.
TEST(BatchToolRun, SecondRunGivesTheSameOutput) {
    ScratchDir scratch;
    write_bytes("source.KQV",
                card_bytes({outing("1995", "4", "12"), nine_hole_continuation("1995", "4", "12"),
                            outing("1994", "2", "2")}));

    const ToolResult first = run_tool({"source.KQV", "target.KQ4"});
    // Taken between the two runs, because the second one writes to the same name and the first
    // result could not be looked at afterwards.
    const Listing after_first = listing();
    const ToolResult second = run_tool({"source.KQV", "target.KQ4"});

    ASSERT_EQ(first.exit_code, 0) << first.err;
    ASSERT_EQ(second.exit_code, 0) << second.err;
    EXPECT_EQ(second.out, first.out);
    EXPECT_EQ(listing(), after_first);
}

// The target's name is a link to a file that exists. After the run the name must give the new
// records, while the file behind the link keeps its bytes.
TEST(BatchToolRun, TargetGivenAsLinkToAFileEndsUpHoldingTheNewRecords) {
    ScratchDir scratch;
    const std::string source = card_bytes({outing("1995", "4", "12")});
    write_bytes("source.KQV", source);
    // At 2000 bytes of one letter this differs from the single 573-byte record both in length and
    // in content, so any write through the link would show.
    write_bytes("old.KQ4", std::string(2000, 'o'));
    if (!test::make_test_link("old.KQ4", "target.KQ4"))
        GTEST_SKIP() << "this system makes no links";

    const ToolResult result = run_tool({"source.KQV", "target.KQ4"});

    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(read_bytes("target.KQ4"), expected_target(source));
    // Only the name given is replaced; the file the link named is never written.
    EXPECT_EQ(read_bytes("old.KQ4"), std::string(2000, 'o'));
    // The backup of the old target must be gone once the run has succeeded. A later run refuses to
    // start while an entry stands at that name.
    EXPECT_FALSE(fs::exists("tmp_tmp.tmp"));
}

// ---------------------------------------------------------------------------------------
// Failures: the directory must be exactly as it was before the run.

struct FailureCase {
    std::string_view name;
    // A function and not a list of files, because it has to run after the scratch directory is
    // made; the table itself is built before that. It also lets a case make folders and links or
    // set attributes.
    std::function<void()> prepare;  // makes the files in the current directory
    std::vector<std::string> arguments;
    // Pieces of the error text, looked for one by one and in no set order. They pin down the facts
    // a user needs, such as the file's name and the card's number, and leave the rest of the
    // wording free.
    std::vector<std::string> message_parts;
    // In bytes, handed to run_tool for the started program; without a value no limit is asked for.
    std::optional<std::uint64_t> file_size_limit = std::nullopt;
};

void write_cards(const std::string& path, const std::vector<Card3>& cards) {
    write_bytes(path, card_bytes(cards));
}

// Runs one failing case and holds it to the rules for a failed run: exit status 1 (2 is for wrong
// arguments), nothing on standard output, an error that begins with the tool's name, and a
// directory that is the same before and after in names and bytes.
void check_failure_leaves_everything(const FailureCase& c) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    c.prepare();
    // Taken after prepare and before the run, so that it holds exactly what the program found.
    const Listing before = listing();

    const ToolResult result = run_tool(c.arguments, c.file_size_limit);

    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("kqv3to4-convert: error: ")) << result.err;
    for (const std::string& part : c.message_parts) {
        EXPECT_NE(result.err.find(part), std::string::npos) << "missing '" << part << "' in\n"
                                                            << result.err;
    }
    EXPECT_EQ(names_of(listing()), names_of(before));
    EXPECT_EQ(listing(), before);
}

// The cases fail at different stages: some are refused before anything is written, others while
// cards are converted or while the target is being written. The directory must look the same after
// each, so a new case needs only its files, its arguments and the words of its message.
TEST(BatchToolFailure, RefusedOrUndoneLeavesTheDirectoryAsItWas) {
    const std::vector<Card3> good{outing("1995", "4", "12"), outing("1994", "3", "3")};
    const std::string old_target = "the only copy of last year's cards";
    // Returns a function that is called long after this one has ended, so it captures by value:
    // with a reference, `cards` would be gone by then. The lambdas in the table may capture by
    // reference, as `good` and `old_target` live until the end of the test.
    auto with_target = [=](std::vector<Card3> cards) {
        return [=] {
            write_cards("source.KQV", cards);
            write_bytes("target.KQ4", old_target);
        };
    };
    std::vector<FailureCase> cases{
        {"same path",
         [&] { write_cards("source.KQV", good); },
         {"source.KQV", "source.KQV"},
         {"same file"}},
        {"same file by another path",
         [&] {
             write_cards("source.KQV", good);
             // The folder must exist for "sub/../source.KQV" to lead anywhere on a POSIX system,
             // where each part of a path is looked up in turn.
             fs::create_directory("sub");
         },
         {"source.KQV", "sub/../source.KQV"},
         {"same file"}},
        {"directory at the target",
         [&] {
             write_cards("source.KQV", good);
             fs::create_directory("target.KQ4");
         },
         {"source.KQV", "target.KQ4"},
         {"target.KQ4", "is a folder"}},
        {"source of 451 bytes",
         [&] {
             // One whole card of 450 bytes and one byte more, the smallest leftover there can be.
             // The message is expected to count both parts: 1 byte over, 1 whole card.
             write_bytes("source.KQV", card_bytes({outing("1995", "4", "12")}) + "x");
             write_bytes("target.KQ4", old_target);
         },
         {"source.KQV", "target.KQ4"},
         {"source.KQV", "ends with 1 bytes that are not a whole card", "its 1 whole cards",
          "--whole-cards"}},
        {"missing source",
         [&] { write_bytes("target.KQ4", old_target); },
         {"missing.KQV", "target.KQ4"},
         {"missing.KQV"}},
        {"unreadable source: a directory",
         [&] {
             fs::create_directory("source.KQV");
             write_bytes("target.KQ4", old_target);
         },
         {"source.KQV", "target.KQ4"},
         {"source.KQV"}},
        {"date key beyond 32 bits leaves the target as it was",
         with_target({outing("1995", "4", "12"), outing("1E10", "4", "12")}),
         {"source.KQV", "target.KQ4"},
         {"source.KQV", "card 2", "1E10"}},
#ifndef _WIN32  // no file size limit on Windows
        {"a file size limit met while writing the target ends in exit status 1",
         with_target({outing("1995", "1", "1"), outing("1995", "2", "1"), outing("1995", "3", "1"),
                      outing("1995", "4", "1")}),
         {"source.KQV", "target.KQ4"},
         {"target.KQ4", "write"},
         // By default the limit's signal ends a process: here it is a failure like any other.
         // Room for the copies of the source (1800 bytes), not for the 2292-byte target.
         std::uint64_t{2000}},
#endif
    };
    // Added only where links can be made; elsewhere the target would not exist and the run would
    // succeed instead of being refused.
    if (test::links_can_be_made()) {
        cases.push_back({"same file through a link",
                         [&] {
                             write_cards("source.KQV", good);
                             test::make_test_link("source.KQV", "target.KQ4");
                         },
                         {"source.KQV", "target.KQ4"},
                         {"same file"}});
    }
    for (const FailureCase& c : cases) {
        check_failure_leaves_everything(c);
    }
    // GTEST_SKIP leaves the test at once, so it stands after the loop: the other cases have been
    // run by then, and the report still says which one was not.
    if (!test::links_can_be_made())
        GTEST_SKIP() << "the same file through a link was not tried: this system makes no links";
}

// Tries the first count above the limit: 32767 is the most cards a run takes, so 32768 must be
// refused with both numbers in the message.
TEST(BatchToolFailure, MoreThan32767CardsIsRefused) {
    check_failure_leaves_everything({"32768 cards",
                                     [] {
                                         // One card is built and its image appended over and over,
                                         // which avoids holding 32768 card objects just to make
                                         // the file. Identical cards do here, since only their
                                         // number counts.
                                         const Card3 card = outing("1995", "4", "12");
                                         std::string bytes;
                                         for (int i = 0; i < 32768; ++i) {
                                             bytes.append(card.image().data(), card.image().size());
                                         }
                                         write_bytes("source.KQV", bytes);
                                         write_bytes("target.KQ4", "old");
                                     },
                                     {"source.KQV", "target.KQ4"},
                                     {"source.KQV", "32768 cards", "32767"}});
}

// Starts the tool with less address space than its source needs and expects an ordinary failure:
// exit status 1, a message that names the source, and the old target untouched.
TEST(BatchToolFailure, RunningOutOfMemoryIsAClearFailureThatTouchesNothing) {
#if defined(_WIN32)
    GTEST_SKIP() << "the memory limit is set with ulimit -v, which Windows does not have";
#elif defined(KQV_SANITIZED)
    GTEST_SKIP() << "a sanitizer's own memory takes more than the limit the tool is given";
#else
    ScratchDir scratch;
    const Card3 card = outing("1995", "4", "12");
    std::string bytes;
    // 32767 is the largest count that is accepted, so the run cannot be refused for its number of
    // cards and has to fail for lack of memory.
    for (int i = 0; i < 32767; ++i)
        bytes.append(card.image().data(), card.image().size());
    write_bytes("source.KQV", bytes);  // 14.7 MB, more than the tool may have
    write_bytes("target.KQ4", "old");
    const Listing before = listing();

    // The limit is in units of 1024 bytes: 12000 of them are 12,288,000 bytes, less than the
    // source's 32767 * 450 = 14,745,150. The tool's path is passed as the shell's $0, so it needs
    // no quoting inside the command, and exec puts the tool in the shell's place, so the exit
    // status is the tool's own.
    const ToolResult result = test::run_process(
        "/bin/sh", {"-c", "ulimit -v 12000; exec \"$0\" source.KQV target.KQ4", KQV_CONVERT_TOOL});

    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_NE(result.err.find("not enough memory to convert 'source.KQV'"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("the target 'target.KQ4' was not changed"), std::string::npos)
        << result.err;
    EXPECT_EQ(listing(), before);
#endif
}

// A folder that refuses new files refuses the run before the target is touched. Permission
// bits stop neither root nor anyone on Windows.
TEST(BatchToolFailure, AReadOnlyCurrentDirectoryRefusesTheRunAndKeepsEverything) {
#ifdef _WIN32
    GTEST_SKIP() << "a folder's permission bits stop no one on Windows";
#else
    if (::geteuid() == 0)
        GTEST_SKIP() << "permission bits do not stop root";
    ScratchDir scratch;
    write_cards("source.KQV", {outing("1995", "4", "12")});
    write_bytes("target.KQ4", "old target");
    // The snapshot is compared by names and bytes; permission bits are not part of a listing, so
    // changing them below does not disturb the comparison.
    const Listing before = listing();
    // Read and enter for everyone, write for no one. The files in the folder can still be opened,
    // so the run gets as far as making its first new file.
    fs::permissions(".", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec);
    const ToolResult result = run_tool({"source.KQV", "target.KQ4"});
    // Write permission is given back straight after the run, before any check, so that the folder
    // can be cleared away whatever the checks find.
    fs::permissions(".", fs::perms::owner_all, fs::perm_options::add);

    EXPECT_EQ(result.exit_code, 1);
    // The error is expected to name the backup file, which shows that the run stopped where it
    // wanted to put the old target aside and not at some later step.
    EXPECT_NE(result.err.find("tmp_tmp.tmp"), std::string::npos) << result.err;
    EXPECT_EQ(listing(), before);
#endif
}

// ---------------------------------------------------------------------------------------
// Hazards: entries planted where the run works, special files, runs side by side,
// interrupts. Every case ends with the files as they were, or exactly converted.

// What a planted entry is.
enum class Planted { symlink, dangling_symlink, hard_link, fifo, directory };

// Words for the trace of a failing case. The switch has no default, so a compiler that warns about
// unhandled enumerators points here when a kind is added.
std::string_view name_of(Planted kind) {
    switch (kind) {
        case Planted::symlink:
            return "a link to a file elsewhere";
        case Planted::dangling_symlink:
            return "a dangling link";
        case Planted::hard_link:
            return "a hard link to a file elsewhere";
        case Planted::fifo:
            return "a FIFO";
        case Planted::directory:
            return "a directory";
    }
    // Reached only by a value that is none of the enumerators; a function that returns a value
    // needs a return here.
    return "?";
}

// Makes one entry in the current directory, which must be a folder beside "elsewhere", as the
// paths go up one level first. It returns void because the ASSERT macros need that; a failed one
// leaves this function, and the caller goes on.
void plant(Planted kind, const std::string& name) {
    switch (kind) {
        case Planted::symlink:
            // The link's text is taken from the folder that holds the link, so
            // "../elsewhere/victim" leads to the victim from inside "work".
            ASSERT_TRUE(test::make_test_link("../elsewhere/victim", name));
            break;
        case Planted::dangling_symlink:
            // Nothing is ever made at "ghost" by the test. If that file exists after a run, the
            // program has written through the dangling link.
            ASSERT_TRUE(test::make_test_link("../elsewhere/ghost", name));
            break;
        case Planted::hard_link:
            // A hard link has no text that could give it away: it is the victim under a second
            // name. Opening it for writing would change the victim's bytes, so only replacing the
            // name keeps them.
            fs::create_hard_link("../elsewhere/victim", name);
            break;
        case Planted::fifo:
#ifndef _WIN32  // Windows has no FIFOs
            ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
#endif
            break;
        case Planted::directory:
            fs::create_directory(name);
            break;
    }
}

// Tries every kind of entry at each of the three names the run works with, once with an old target
// and once without. On a POSIX system with links that makes 3 * 5 * 2 = 30 runs. The file
// elsewhere must keep its bytes in all of them, whether the run is refused or succeeds.
TEST(BatchToolHazards, EntriesPlantedAtTheWorkingFilesAreReplacedNeverWrittenThrough) {
    const std::string source = card_bytes({outing("1996", "7", "1"), outing("1995", "4", "12"),
                                           nine_hole_continuation("1995", "4", "12")});
    const std::string victim = "someone else's file";
    std::vector<Planted> kinds{Planted::hard_link, Planted::directory};
#ifndef _WIN32  // Windows has no FIFOs
    kinds.push_back(Planted::fifo);
#endif
    if (test::links_can_be_made()) {
        kinds.push_back(Planted::symlink);
        kinds.push_back(Planted::dangling_symlink);
    }
    for (const std::string name : {"_work.kqv", "__temp.tmp", "tmp_tmp.tmp"}) {
        for (const Planted kind : kinds) {
            for (const bool target_exists : {false, true}) {
                SCOPED_TRACE(std::string(name_of(kind)) + " at " + name +
                             (target_exists ? ", target exists" : ", no target"));
                ScratchDir scratch;
                fs::create_directory("elsewhere");
                write_bytes("elsewhere/victim", victim);
                // The run takes place one level down, which keeps "elsewhere" out of listing() and
                // lets the planted links point to a neighbouring folder.
                fs::create_directory("work");
                fs::current_path("work");
                write_bytes("source.KQV", source);
                if (target_exists)
                    write_bytes("target.KQ4", "the old target");
                plant(kind, name);
                // Taken after planting, so the planted entry is part of it: a refused run has to
                // leave that entry as well.
                const Listing before = listing();

                const ToolResult result = run_tool({"source.KQV", "target.KQ4"});

                // A folder where a working file goes, or any entry at the backup's name
                // (perhaps the only copy of an earlier target), is refused; everything
                // else is replaced.
                const bool refused = kind == Planted::directory || name == "tmp_tmp.tmp";
                if (refused) {
                    EXPECT_EQ(result.exit_code, 1) << result.out;
                    // The quoted name of the planted entry must be in the message, as the user has
                    // to know which entry to move out of the way.
                    EXPECT_NE(result.err.find("'" + name + "'"), std::string::npos) << result.err;
                    EXPECT_EQ(listing(), before);
                } else {
                    EXPECT_EQ(result.exit_code, 0) << result.err;
                    // A run that goes ahead changes two things: the target holds the new records,
                    // and the entry at the working file's name is gone. Everything else must be as
                    // it was.
                    Listing expected = before;
                    expected["target.KQ4"] = expected_target(source);
                    if (name != "tmp_tmp.tmp")
                        expected.erase(name);
                    EXPECT_EQ(listing(), expected);
                }
                EXPECT_EQ(read_bytes("../elsewhere/victim"), victim);
                EXPECT_FALSE(fs::exists("../elsewhere/ghost"));
                // Undoes the move into "work" before the scratch directory ends with this pass.
                // The checks above are EXPECTs, which do not leave the loop, so this line is
                // reached even when one of them fails.
                fs::current_path("..");
            }
        }
    }
    if (!test::links_can_be_made())
        GTEST_SKIP() << "links were not planted: this system makes no links";
}

// Unlike a link to a file that exists, whose name is replaced, a link to nothing yet stays a link,
// and the new file is made at the place it leads to. A failing run must leave the link and still
// make no file there.
TEST(BatchToolHazards, ADanglingLinkAsTheTargetGetsItsFileOrKeepsNothing) {
    const std::string good = card_bytes({outing("1995", "4", "12")});
    // 99999 lies outside -32768 to 32767, the range of the field total4, so the run fails over the
    // card's content and not over the link.
    const std::string bad = card_bytes({outing("1995", "4", "12").set(card3::total4, "99999")});
    if (!test::links_can_be_made())
        GTEST_SKIP() << "this system makes no links";
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failing run" : "successful run");
        ScratchDir scratch;
        fs::create_directory("out");
        write_bytes("source.KQV", fails ? bad : good);
        ASSERT_TRUE(test::make_test_link("out/new.KQ4", "target.KQ4"));

        const ToolResult result = run_tool({"source.KQV", "target.KQ4"});

        EXPECT_EQ(result.exit_code, fails ? 1 : 0) << result.err;
        // An ASSERT, because the text of a link can be read on the next line only if the entry
        // still is one.
        ASSERT_EQ(entry_kind("target.KQ4"), EntryKind::link);
        EXPECT_EQ(link_text("target.KQ4"), "out/new.KQ4");
        if (fails) {
            EXPECT_FALSE(fs::exists("out/new.KQ4"));
            EXPECT_NE(result.err.find("no file was made at the target"), std::string::npos)
                << result.err;
        } else {
            EXPECT_EQ(read_bytes("out/new.KQ4"), expected_target(good));
        }
    }
}

// Each of these sources could hold a careless reader up: opening a FIFO waits for a writer,
// /dev/zero does not end, and the large file takes long to read. The test therefore checks the
// time as well as the refusal, with and without --check.
TEST(BatchToolHazards, SpecialFilesAreRefusedAtOnceWithoutBeingRead) {
    ScratchDir scratch;
#ifndef _WIN32  // Windows has no FIFOs
    ASSERT_EQ(::mkfifo("pipe.KQV", 0600), 0);
#endif
    fs::create_directory("folder.KQV");
    {
        // A sparse file of 2 GB in whole cards, refused by its length before any reading
        // (in a folder of its own, which the listing does not read).
        fs::create_directory("big");
        std::ofstream huge("big/huge.KQV", std::ios::binary);
        // Writing one byte at the last position gives the file its full length: 450 * 4,772,186 =
        // 2,147,483,700 bytes, the first multiple of a card beyond 2^31. The cast comes before the
        // multiplication so that it is done in the stream's offset type.
        huge.seekp(static_cast<std::streamoff>(Card3::size) * 4'772'186 - 1);
        huge.put(' ');
    }
    write_bytes("target.KQ4", "the old target");
    const Listing before = listing();
#ifdef _WIN32  // devices by their Windows names; no FIFOs, no /proc
    const std::vector<std::string> sources{"folder.KQV", "NUL", "CON", "big/huge.KQV"};
#else
    const std::vector<std::string> sources{"pipe.KQV",  "folder.KQV",        "/dev/null",
                                           "/dev/zero", "/proc/self/status", "big/huge.KQV"};
#endif
    for (const std::string& source : sources) {
        for (const bool check : {false, true}) {
            SCOPED_TRACE(source + (check ? " with --check" : ""));
            // The steady clock is used because it cannot be set back or forward while the tool
            // runs.
            const auto start = std::chrono::steady_clock::now();
            const ToolResult result =
                check ? run_tool({"--check", source}) : run_tool({source, "target.KQ4"});
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
            EXPECT_EQ(result.exit_code, 1);
            EXPECT_EQ(result.out, "");
            // The source is looked for in quotes, as it was given, so that a message about some
            // other file does not pass.
            EXPECT_NE(result.err.find("'" + source + "'"), std::string::npos) << result.err;
            EXPECT_EQ(listing(), before);
        }
    }
}

// Two runs started together in one folder, many times over: each that succeeds wrote
// exactly its own conversion, each that fails left its target as it was, and the good
// run always succeeds.
TEST(BatchToolHazards, TwoRunsInOneFolderNeverMeet) {
    // Two cards against one, with different dates, so the two targets differ in length (1146 and
    // 573 bytes) and a record that strayed from one run into the other could not go unnoticed.
    const std::string first = card_bytes({outing("1995", "4", "12"), outing("1994", "3", "3")});
    const std::string second = card_bytes({outing("2001", "1", "1")});
    // Its first card converts and its second does not: 1E9 is far outside the field's 16 bits.
    // Both runs are in the same folder at the time, so undoing the one must not disturb the
    // other's files.
    const std::string failing =
        card_bytes({outing("1995", "4", "12"), outing("1994", "3", "3").set(card3::total4, "1E9")});
    for (const bool one_fails : {false, true}) {
        for (int round = 0; round < 15; ++round) {
            SCOPED_TRACE(std::string(one_fails ? "one failing" : "both good") + ", round " +
                         std::to_string(round));
            ScratchDir scratch;
            write_bytes("a.KQV", one_fails ? failing : first);
            write_bytes("b.KQV", second);
            write_bytes("ta.KQ4", "OLD-A");
            write_bytes("tb.KQ4", "OLD-B");

            // Both programs are started before either is waited for, so that they overlap. How far
            // they do is up to the system, hence the many rounds.
            StartedTool run_a({"a.KQV", "ta.KQ4"});
            StartedTool run_b({"b.KQV", "tb.KQ4"});
            const ToolResult a = run_a.wait();
            const ToolResult b = run_b.wait();

            EXPECT_EQ(a.exit_code, one_fails ? 1 : 0) << a.err;
            EXPECT_EQ(b.exit_code, 0) << b.err;
            EXPECT_EQ(read_bytes("ta.KQ4"), one_fails ? "OLD-A" : expected_target(first));
            EXPECT_EQ(read_bytes("tb.KQ4"), expected_target(second));
            // Only the sources and the targets may be left, in the sorted order that names_of
            // gives. A working file of either run would show here.
            EXPECT_EQ(names_of(listing()),
                      (std::vector<std::string>{"a.KQV", "b.KQV", "ta.KQ4", "tb.KQ4"}));
        }
    }
}

// Two runs from different folders into one target, one of them failing: the failing
// run never writes over the target that the other has made.
TEST(BatchToolHazards, TwoRunsFromTwoFoldersIntoOneTargetNeverMeet) {
    std::string good;
    // 3000 cards make the good run long enough for the short failing one to fall somewhere within
    // it. The days go round from 1 to 28, which every month has.
    for (int i = 0; i < 3000; ++i) {
        const Card3 card = outing("1995", "4", std::to_string(1 + i % 28));
        good.append(card.image().data(), card.image().size());
    }
    const std::string failing = card_bytes({outing("1995", "4", "12").set(card3::total4, "1E9")});
    // Worked out once, before the rounds, since the source is the same in each.
    const std::string converted = expected_target(good);
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ScratchDir scratch;
        for (const char* folder : {"a", "b", "shared"})
            fs::create_directory(folder);
        write_bytes("a/good.KQV", good);
        write_bytes("b/failing.KQV", failing);
        write_bytes("shared/target.KQ4", "OLD");

        // The last argument is the folder the program is started in, and its relative paths are
        // taken from there: both "../shared/target.KQ4" lead to one file from two working folders.
        StartedTool run_a({"good.KQV", "../shared/target.KQ4"}, std::nullopt, "a");
        StartedTool run_b({"failing.KQV", "../shared/target.KQ4"}, std::nullopt, "b");
        const ToolResult a = run_a.wait();
        const ToolResult b = run_b.wait();

        EXPECT_EQ(a.exit_code, 0) << a.err;
        EXPECT_EQ(b.exit_code, 1) << b.err;
        // The result is the same whichever run comes first: if the failing one ends first, "OLD"
        // is still there to be replaced, and if it ends last, it must leave the new records alone.
        EXPECT_EQ(read_bytes("shared/target.KQ4"), converted);
    }
}

// A target whose folder cannot be looked into (here a link that leads round in a loop) is
// that file's failure: the others are converted, and the tool does not abort.
TEST(BatchToolEach, ATargetThatCannotBeLookedUpFailsThatFileAlone) {
    if (!test::links_can_be_made())
        GTEST_SKIP() << "links cannot be made here";
    ScratchDir scratch;
    const std::string good = card_bytes({outing("2019", "4", "12")});
    write_bytes("2019.KQV", good);
    // A link that names itself: looking up anything below it goes round until the system gives up
    // with an error. That is neither "exists" nor "does not exist", and the tool has to report it
    // as such.
    ASSERT_TRUE(test::make_test_link("loop", "loop"));

    const ToolResult result = run_tool({"--each", "loop/x.KQV", "2019.KQV"});

    EXPECT_EQ(result.exit_code, 1) << result.err;
    // The file that fails is given first, so the line for 2019.KQV also shows that the tool went
    // on after it. The closing count takes in both files, and one failure is enough for exit
    // status 1.
    EXPECT_EQ(result.out,
              "'2019.KQV' -> '2019.KQ4': " + summary_line(1, 0, 1) + "1 of 2 files converted\n");
    EXPECT_NE(result.err.find("'loop/x.KQV': error: 'loop/x.KQ4': cannot tell what is there"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(read_bytes("2019.KQ4"), expected_target(good));
}

// Interrupts at random moments of a run over 32767 cards: the run is undone, or it had
// finished (the completion was printed and the target is the conversion). One that comes
// at once, before the run has touched anything, ends the tool with nothing changed. On
// Windows the interrupt is Ctrl+C, pressed in the tool's console (Ctrl+Break takes the
// same way through the tool, but wine's GenerateConsoleCtrlEvent does not deliver it).
TEST(BatchToolHazards, AnInterruptAtAnyMomentUndoesTheRun) {
#ifdef _WIN32
    constexpr std::array interrupts{SIGINT};
    constexpr bool own_console = true;
#else
    constexpr std::array interrupts{SIGINT, SIGTERM, SIGQUIT};
    constexpr bool own_console = false;
#endif
    ScratchDir scratch;
    std::string source;
    for (int i = 0; i < 32767; ++i) {
        // 7919 leaves 23 when divided by 28, and 23 and 28 have no common factor, so the days jump
        // about and still take every value from 1 to 28: 1, 24, 19 and so on. The source is thus
        // far from sorted, and the run has real ordering to do.
        const std::string day = std::to_string(1 + (i * 7919) % 28);
        const Card3 card =
            i % 3 == 2 ? nine_hole_continuation("1995", "4", day) : outing("1995", "4", day);
        source.append(card.image().data(), card.image().size());
    }
    write_bytes("source.KQV", source);
    const std::string converted = expected_target(source);
    // A fixed seed, so the same delays are drawn each time the test is run. Where in its work an
    // interrupt finds the tool still depends on the machine.
    std::mt19937 random(7);
    // Up to a quarter of a second, in microseconds.
    std::uniform_int_distribution<int> delay_us(0, 250'000);
    int undone = 0;
#ifdef _WIN32
    int wine_crashes = 0;
#endif
    for (int round = 0; round < 2 + 18; ++round) {
        // Takes the signals in turn: on POSIX round 0 sends SIGINT, round 1 SIGTERM, round 2
        // SIGQUIT, round 3 SIGINT again. The round is cast because the array's size is unsigned.
        const int signal = interrupts[static_cast<std::size_t>(round) % interrupts.size()];
        // The first two rounds send the signal without any wait after the start; the other 18 wait
        // for a random time first.
        const bool at_once = round < 2;
        SCOPED_TRACE("round " + std::to_string(round) + (at_once ? ", at once" : ""));
        // Written anew in each round, because a round that was completed has left the converted
        // records there.
        write_bytes("target.KQ4", "the old target");
        StartedTool run({"source.KQV", "target.KQ4"}, std::nullopt, ".", own_console);
        if (!at_once)
            std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        run.send_signal(signal);
        const ToolResult result = run.wait();
#ifdef _WIN32
        // Wine's own code, outside the program, now and then aborts on a corrupted heap of
        // its own as it delivers the console's Ctrl+C ("Fatal glibc error: malloc
        // assertion failure"): the program then ends with status 1 having written nothing,
        // which it never does of itself. Such a round is told and taken again, a few times
        // at most, in a folder holding the source alone.
        if (result.exit_code == 1 && result.out.empty() && result.err.empty() && wine_crashes < 3) {
            ++wine_crashes;
            std::cout << "round " << round << ": wine ended the program without a word; again\n";
            // The names are gathered in full before the first file is removed, so nothing is
            // deleted while the directory is being read.
            for (const std::string& name : names_of(listing())) {
                if (name != "source.KQV")
                    fs::remove_all(name);
            }
            // Together with the loop's ++round this takes the same round again, with the same
            // signal. In a round that waits, a new delay is drawn.
            --round;
            continue;
        }
#endif

        // The completion text on standard output decides which outcome is checked: once it is
        // printed the target must be the new one, and without it the old one must be there.
        const bool completed = result.out.starts_with(completion_text);
        EXPECT_FALSE(at_once && completed) << "the interrupt was lost";
        if (completed) {
            EXPECT_EQ(read_bytes("target.KQ4"), converted);
        } else {
            // The usual status for an end by signal: 130 for SIGINT (2), 131 for SIGQUIT (3), 143
            // for SIGTERM (15).
            EXPECT_EQ(result.exit_code, 128 + signal) << result.err;
            EXPECT_EQ(read_bytes("target.KQ4"), "the old target");
            ++undone;
        }
        // Holds for both outcomes: neither a finished run nor an undone one may leave a working
        // file.
        EXPECT_EQ(names_of(listing()), (std::vector<std::string>{"source.KQV", "target.KQ4"}));
    }
    // Without this the test would also pass if every run had been completed and the undoing had
    // not been tried once.
    EXPECT_GT(undone, 0) << "no interrupt came during a run";
}

// ---------------------------------------------------------------------------------------
// --check, usage, --help, --version

// ---------------------------------------------------------------------------------------
// The wrong file in the wrong box

// `count` version-4 records, each beginning with "KQ4": 150 of them are also exactly 191
// version-3 cards long.
std::string version4_file(int count) {
    // Each record is 573 blanks with the mark put over the first bytes. 150 records are 85,950
    // bytes, the same as 191 * 450, so the length alone cannot tell such a file from version-3
    // cards: the mark has to be looked at.
    std::string records;
    for (int i = 0; i < count; ++i) {
        std::string record(Card4::size, ' ');
        record.replace(0, card4::magic_text.size(), card4::magic_text);
        records += record;
    }
    return records;
}

TEST(BatchToolWrongFile, AVersion3TargetAndAVersion4SourceAreRefusedOtherTargetsReplaced) {
    const std::string cards_2019 =
        card_bytes({outing("2019", "4", "12"), outing("2019", "5", "1")});
    const std::string cards_2020 = card_bytes({outing("2020", "6", "7")});
    struct Case {
        std::string_view name;
        std::vector<std::string> arguments;
        // Name and bytes of each file made before the run; a map, so one name cannot be given
        // twice.
        std::map<std::string, std::string> files;
        std::vector<std::string> says;  // empty: the run converts 2019.KQV into the target
    };
    const Case cases[] = {
        {"the *.KQV slip: a version-3 file as the target",
         {"2019.KQV", "2020.KQV"},
         {{"2019.KQV", cards_2019}, {"2020.KQV", cards_2020}},
         {"the target '2020.KQV' holds 1 version-3 cards", "'2019.KQ4'",
          "the target '2020.KQV' was not changed"}},
        // The name offered instead is neither the refused target nor a file that exists.
        {"a version-3 file at the name the source suggests",
         {"2019.KQV", "2019.KQ4"},
         {{"2019.KQV", cards_2019}, {"2019.KQ4", cards_2020}, {"2019-2.KQ4", "taken"}},
         {"the target '2019.KQ4' holds 1 version-3 cards", "such as '2019-3.KQ4'"}},
        {"a version-4 file as the source",
         {"X.KQ4", "Y.KQ4"},
         {{"X.KQ4", version4_file(150)}},
         {"'X.KQ4' is already a version-4 file (150 records)"}},
        {"--check of a version-4 file",
         {"--check", "X.KQ4"},
         {{"X.KQ4", version4_file(150)}},
         {"'X.KQ4' is already a version-4 file"}},
        {"a version-4 target as long as version-3 cards is replaced",
         {"2019.KQV", "old.KQ4"},
         {{"2019.KQV", cards_2019}, {"old.KQ4", version4_file(150)}},
         {}},
        {"an empty target is replaced",
         {"2019.KQV", "empty.KQ4"},
         {{"2019.KQV", cards_2019}, {"empty.KQ4", ""}},
         {}},
        {"a target of another length is replaced",
         {"2019.KQV", "notes.KQ4"},
         {{"2019.KQV", cards_2019}, {"notes.KQ4", "not cards"}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        for (const auto& [name, bytes] : c.files)
            write_bytes(name, bytes);
        const Listing before = listing();

        const ToolResult result = run_tool(c.arguments);

        if (c.says.empty()) {
            EXPECT_EQ(result.exit_code, 0) << result.err;
            Listing expected = before;
            // The second argument is the target in every case that succeeds. A successful case
            // with an option in front of the source would need another index here.
            expected[c.arguments[1]] = expected_target(cards_2019);
            EXPECT_EQ(listing(), expected);
            continue;
        }
        EXPECT_EQ(result.exit_code, 1);
        for (const std::string& part : c.says)
            EXPECT_NE(result.err.find(part), std::string::npos) << part << " in: " << result.err;
        EXPECT_EQ(listing(), before);
    }
}

// Three calls on one set of files: the first shows that one failure stops neither the files before
// it nor those after it, the second that --replace lets an existing target go, and the third that
// exit status 0 is kept for a call in which every file was converted.
TEST(BatchToolEach, ConvertsEveryFileBesideItselfGoesOnAfterAFailureAndReplacesOnlyWhenAsked) {
    ScratchDir scratch;
    const std::string good = card_bytes({outing("2019", "4", "12"), outing("2019", "5", "1")});
    const std::string other = card_bytes({outing("2018", "7", "7")});
    write_bytes("2018.KQV", other);
    write_bytes("2019.KQV", good);
    // Fails in its first and only card, as 99999 does not fit the field. It stands in the middle
    // of the list so that files follow it.
    write_bytes("2020.KQV", card_bytes({outing("2020", "1", "1").set(card3::total4, "99999")}));
    write_bytes("old", other);  // no dot: its target is old.KQ4
    write_bytes("kept.KQV", good);
    write_bytes("kept.KQ4", "an existing target");
    const std::vector<std::string> sources{"2018.KQV", "2019.KQV", "2020.KQV", "old", "kept.KQV"};

    // A lambda called on the spot builds the arguments, "--each" and then the five sources, so
    // that `first` can be const.
    const ToolResult first = run_tool([&] {
        std::vector<std::string> arguments{"--each"};
        arguments.insert(arguments.end(), sources.begin(), sources.end());
        return arguments;
    }());

    EXPECT_EQ(first.exit_code, 1);
    // Successes go to standard output in the order the sources were given, failures to standard
    // error. Of the five files 2020.KQV and kept.KQV fail, which leaves 3.
    EXPECT_EQ(first.out, "'2018.KQV' -> '2018.KQ4': " + summary_line(1, 0, 1) +
                             "'2019.KQV' -> '2019.KQ4': " + summary_line(2, 0, 2) +
                             "'old' -> 'old.KQ4': " + summary_line(1, 0, 1) +
                             "3 of 5 files converted\n");
    EXPECT_NE(first.err.find("'2020.KQV': error: '2020.KQV', card 1 (2020/1/1, 'Green Hills'), "
                             "field total4"),
              std::string::npos)
        << first.err;
    EXPECT_NE(first.err.find("'kept.KQV': error: the target 'kept.KQ4' already exists"),
              std::string::npos)
        << first.err;
    EXPECT_EQ(read_bytes("2018.KQ4"), expected_target(other));
    EXPECT_EQ(read_bytes("2019.KQ4"), expected_target(good));
    EXPECT_EQ(read_bytes("old.KQ4"), expected_target(other));
    EXPECT_EQ(read_bytes("kept.KQ4"), "an existing target");
    // No target existed for this source before, so its failure must not leave even an empty one.
    EXPECT_FALSE(fs::exists("2020.KQ4"));

    // The failing file now comes last, and kept.KQV, refused above because its target existed,
    // goes through.
    const ToolResult replacing = run_tool({"--each", "--replace", "kept.KQV", "2020.KQV"});
    EXPECT_EQ(replacing.exit_code, 1);
    EXPECT_EQ(replacing.out,
              "'kept.KQV' -> 'kept.KQ4': " + summary_line(2, 0, 2) + "1 of 2 files converted\n");
    EXPECT_EQ(read_bytes("kept.KQ4"), expected_target(good));

    const ToolResult all = run_tool({"--each", "--replace", "2018.KQV", "2019.KQV"});
    EXPECT_EQ(all.exit_code, 0) << all.err;
    EXPECT_TRUE(all.out.ends_with("2 of 2 files converted\n")) << all.out;
    EXPECT_EQ(read_bytes("2019.KQ4"), expected_target(good));
}

// Neither source is favoured: converting the first would make the result depend on the order of
// the arguments, and converting both would lose one. The third file has a target of its own and is
// not held up by the quarrel.
TEST(BatchToolEach, TwoSourcesThatWouldGiveOneTargetAreNeitherConverted) {
    ScratchDir scratch;
    const std::string good = card_bytes({outing("2019", "4", "12")});
    write_bytes("2019.KQV", good);
    write_bytes("2019.old.KQV", good);  // its name up to the first dot is "2019." too
    write_bytes("2020.KQV", good);

    const ToolResult result = run_tool({"--each", "2019.KQV", "2019.old.KQV", "2020.KQV"});

    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out,
              "'2020.KQV' -> '2020.KQ4': " + summary_line(1, 0, 1) + "1 of 3 files converted\n");
    // Both sources must be named in the errors, each with the target they share.
    for (const std::string source : {"2019.KQV", "2019.old.KQV"}) {
        EXPECT_NE(result.err.find("'" + source + "' would give the target '2019.KQ4', as another"),
                  std::string::npos)
            << result.err;
    }
    EXPECT_FALSE(fs::exists("2019.KQ4"));
}

// A source cut off within its last card: refused unless the whole cards alone are asked
// for, and then what was left out is said.
TEST(BatchToolRun, WholeCardsConvertsACutOffSourceAndSaysWhatWasLeftOut) {
    ScratchDir scratch;
    const std::string cards = card_bytes({outing("1995", "4", "12"), outing("1996", "6", "30")});
    // 2 * 450 + 292 = 1192 bytes: two whole cards and part of a third.
    write_bytes("source.KQV", cards + std::string(292, ' '));
    // The part of the sentence that the three forms share. The ending differs: "were left out"
    // after a conversion, "would be left out" after a check.
    const std::string left_out = "; the last 292 bytes, not a whole card, ";
    const struct Case {
        std::vector<std::string> arguments;
        std::string out;
    } cases[] = {
        {{"--whole-cards", "source.KQV", "target.KQ4"},
         std::string(completion_text) +
             "\n2 cards read, 0 continuations merged, 2 records written" + left_out +
             "were left out\n"},
        {{"--check", "--whole-cards", "source.KQV"},
         "2 cards read, 0 continuations would be merged, 2 records would be written" + left_out +
             "would be left out\n"},
        {{"--each", "--whole-cards", "source.KQV"},
         "'source.KQV' -> 'source.KQ4': 2 cards read, 0 continuations merged, 2 records "
         "written" +
             left_out + "were left out\n1 of 1 files converted\n"},
    };
    // The cases share one directory, in this order: the first writes target.KQ4, the check writes
    // nothing, and --each writes source.KQ4, which must not exist before as --replace is not
    // given.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        const ToolResult result = run_tool(c.arguments);
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(result.out, c.out);
    }
    // Both targets are compared with the conversion of the two whole cards alone, so the 292
    // leftover bytes must not have become a record.
    EXPECT_EQ(read_bytes("target.KQ4"), expected_target(cards));
    EXPECT_EQ(read_bytes("source.KQ4"), expected_target(cards));
}

#ifndef _WIN32  // a terminal of its own for the tool: script(1)
// How far the run has come shows on a terminal, rewritten in place and wiped at the end;
// in a file or a pipe (every other test here) nothing of it is written.
TEST(BatchToolRun, ProgressShowsOnATerminalOnly) {
    ScratchDir scratch;
    std::string source;
    // 20000 cards are 9,000,000 bytes, enough work for the progress line to come up.
    for (int i = 0; i < 20000; ++i)
        source += card_bytes({outing("1995", "4", std::to_string(1 + i % 28))});
    write_bytes("source.KQV", source);
    // The path is put in single quotes because script hands the command to a shell, which would
    // split it at a blank.
    const std::string command = "'" + std::string(KQV_CONVERT_TOOL) + "' source.KQV target.KQ4";
    // The run without a terminal comes first: it must write nothing to standard error, and its
    // target is what the other run's is compared with at the end.
    const ToolResult piped = run_tool({"source.KQV", "piped.KQ4"});
    EXPECT_EQ(piped.err, "");
    // script gives the tool a pseudo-terminal. -q leaves out its own messages, -e passes on the
    // tool's exit status, -f flushes as it goes, -c takes the command, and the record goes to
    // /dev/null. On a terminal the tool's two outputs arrive in one stream, so its error output is
    // found in `out` too.
    const ToolResult shown = test::run_process("/usr/bin/script", {"-qefc", command, "/dev/null"});
    EXPECT_EQ(shown.exit_code, 0) << shown.out;
    const std::string line = progress_status(0, 1, 1, Language::english);
    const std::size_t first = shown.out.find("\r" + line);
    // Wiping means going back to the start of the line and writing as many blanks as the line is
    // long, so no letter of it is left on the screen.
    const std::size_t wiped = shown.out.find("\r" + std::string(line.size(), ' '));
    EXPECT_NE(first, std::string::npos) << shown.out;
    EXPECT_NE(wiped, std::string::npos) << shown.out;
    EXPECT_LT(first, wiped);
    // The run's words after the line is gone.
    EXPECT_GT(shown.out.find(std::string(completion_text)), wiped) << shown.out;
    EXPECT_EQ(read_bytes("target.KQ4"), read_bytes("piped.KQ4"));
}
#endif

// A check counts as a conversion does (3 cards, 1 of them merged, so 2 records) but says "would
// be", and the directory must hold nothing but the source afterwards.
TEST(BatchToolCheck, ReportsTheSummaryAndWritesNoFile) {
    ScratchDir scratch;
    const std::string source =
        card_bytes({outing("1995", "4", "12"), nine_hole_continuation("1995", "4", "12"),
                    outing("1990", "1", "1")});
    write_bytes("source.KQV", source);
    const Listing before = listing();

    const ToolResult result = run_tool({"--check", "source.KQV"});

    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out,
              "3 cards read, 1 continuations would be merged, 2 records would be "
              "written\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(listing(), before);
}

// A conversion ends at a failure; a check goes on and reports the failing cards together. They are
// expected in date order, not file order: card 2 of 1990 comes before card 1 of 1995. With cards
// 1, 2 and 3 failing, and card 4 a continuation of card 3, the count is 3 of 5.
TEST(BatchToolCheck, NamesEveryFailingCardAndFieldAndWritesNoFile) {
    struct Case {
        std::string_view name;
        std::string source;
        std::vector<std::string> message_parts;
    };
    const std::vector<Case> cases{
        {"overflowing field",
         card_bytes(
             {outing("1995", "4", "12"), outing("1990", "1", "1").set(card3::figure_b, 0, "9E9")}),
         {"source.KQV", "card 2", "figure_b", "9E9", "1 of 2 cards cannot be converted"}},
        // Each card that fails is named, in date order, the one before a continuation
        // that it would have taken (card 4) counted once.
        {"three failing cards",
         card_bytes({outing("1995", "4", "12").set(card3::total4, "99999"),
                     outing("1990", "1", "1").set(card3::figure_b, 0, "9E9"),
                     outing("1996", "6", "30").set(card3::rate1, "1E39"),
                     nine_hole_continuation("1996", "6", "30"), outing("1997", "1", "1")}),
         {"card 2 (1990/1/1", "card 1 (1995/4/12", "card 3 (1996/6/30",
          "3 of 5 cards cannot be converted"}},
        {"partial card",
         std::string(900, ' ') + "x",
         {"source.KQV", "ends with 1 bytes that are not a whole card", "its 2 whole cards"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        write_bytes("source.KQV", c.source);
        const Listing before = listing();

        const ToolResult result = run_tool({"--check", "source.KQV"});

        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(result.out, "");
        std::size_t after = 0;  // the parts come in their order
        for (const std::string& part : c.message_parts) {
            // The search starts where the previous part was found, so parts that are all present
            // but in the wrong order fail.
            const std::size_t at = result.err.find(part, after);
            EXPECT_NE(at, std::string::npos) << "missing '" << part << "' in\n" << result.err;
            // When a part is not found the starting place stays as it was; npos here would make
            // each later part fail as well and hide which one was at fault.
            after = at == std::string::npos ? after : at;
        }
        EXPECT_EQ(listing(), before);
    }
}

// Wrong arguments have an exit status of their own, 2, so that a script can tell a mistyped
// command from a conversion that failed with 1. Nothing may be printed to standard output, where a
// script might take it for a result.
TEST(BatchToolUsage, WrongArgumentsExitWithUsageAndTouchNothing) {
    struct Case {
        std::string_view name;
        std::vector<std::string> arguments;
        // Every text starts with the empty string, so a case that leaves this out checks nothing
        // about the first line.
        std::string_view first_says = "";  // the error's first line, where it matters
    };
    const std::vector<Case> cases{
        {"no arguments", {}},
        {"source only", {"source.KQV"}},
        // Several files given as a shell's *.KQV gives them: the way to convert each first.
        {"three paths",
         {"source.KQV", "a.KQ4", "b.KQ4"},
         "kqv3to4-convert: to convert each file to its own .KQ4, use --each"},
        {"unknown option", {"--force", "source.KQV", "target.KQ4"}},
        {"--check without a source", {"--check"}},
        {"--check with two paths", {"--check", "source.KQV", "target.KQ4"}},
        {"--help with a path", {"--help", "source.KQV"}},
        {"--each without a source", {"--each"}},
        {"--replace without --each", {"--replace", "source.KQV", "target.KQ4"}},
        {"--each with --check", {"--each", "--check", "source.KQV"}},
        {"--dump with two FILEs", {"--dump", "source.KQV", "source.KQV"}},
        {"--format without --dump", {"--format", "csv", "source.KQV"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        // A source that would convert is there in every case, so the refusal can only come from
        // the arguments.
        write_cards("source.KQV", {outing("1995", "4", "12")});
        const Listing before = listing();

        const ToolResult result = run_tool(c.arguments);

        EXPECT_EQ(result.exit_code, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(result.err.starts_with(c.first_says)) << result.err;
        // The forms the command takes, short: the whole text is --help's.
        EXPECT_NE(result.err.find("Usage: kqv3to4-convert [--whole-cards] SOURCE TARGET"),
                  std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find("kqv3to4-convert --dump FILE [--format jsonl|csv]"),
                  std::string::npos)
            << result.err;
        EXPECT_TRUE(result.err.ends_with("Try 'kqv3to4-convert --help' for more.\n")) << result.err;
        // These words belong to the long help. Their absence shows that an error prints the short
        // forms only, which keeps the first line, the one that says what was wrong, in view.
        EXPECT_EQ(result.err.find("Converts a version-3"), std::string::npos) << result.err;
        EXPECT_EQ(listing(), before);
    }
}

// Text that was asked for goes to standard output with exit status 0, so it can be piped; the same
// forms after a wrong command go to standard error with 2.
TEST(BatchToolUsage, HelpAndVersionGoToStandardOutput) {
    ScratchDir scratch;

    const ToolResult help = run_tool({"--help"});
    const ToolResult short_help = run_tool({"-h"});
    const ToolResult version = run_tool({"--version"});

    EXPECT_EQ(help.exit_code, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: kqv3to4-convert [--whole-cards] SOURCE TARGET"))
        << help.out;
    EXPECT_NE(help.out.find("--check SOURCE"), std::string::npos);
    EXPECT_NE(help.out.find("kqv3to4-convert --each *.KQV"), std::string::npos);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(short_help.exit_code, 0);
    // -h is held to the very bytes of --help, so the two cannot drift apart.
    EXPECT_EQ(short_help.out, help.out);
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, std::string("kqv3to4-convert ") + KQV_PROJECT_VERSION +
                               "\nLicence: MIT (see LICENSE)\n");
    EXPECT_EQ(version.err, "");
    // The scratch directory began empty and must still be so.
    EXPECT_TRUE(listing().empty());
}

// ---------------------------------------------------------------------------------------
// The locale's language

#ifndef _WIN32  // the locale's variables are how a POSIX system asks for a language
// The locale variables of the tools started while it lives: LANG=`lang` alone.
class ToolLocale {
  public:
    // Changes this process's own environment, which the programs it starts inherit. LC_ALL and
    // LC_MESSAGES come before LANG when a system looks for the language of messages, so both have
    // to be removed for `lang` to have its effect.
    explicit ToolLocale(const char* lang) {
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* value = std::getenv(name);
            // The value is copied into a string before the variable is changed, since what getenv
            // points to may not outlive that. A variable that was not set is kept as nullopt,
            // which is different from one set to an empty text.
            saved_.emplace_back(
                name, value == nullptr ? std::nullopt : std::optional<std::string>(value));
            ::unsetenv(name);
        }
        ::setenv("LANG", lang, 1);
    }
    ~ToolLocale() {
        // Puts each variable back as it was found, and removes those that had not been set, so
        // that the tests that follow run under the language the test program was started with.
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }
    // Not to be copied: a second object would restore the variables a second time, perhaps after
    // another locale had been set.
    ToolLocale(const ToolLocale&) = delete;
    ToolLocale& operator=(const ToolLocale&) = delete;

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The same failure is run under a Japanese and a German locale. The language of the words changes,
// with English for German, but the facts in them (file, card, date, field, value) and the exit
// status do not.
TEST(BatchToolLanguage, AJapaneseLocaleGetsJapaneseFailuresAndSummary) {
    struct Case {
        std::string_view name;
        const char* lang;
        bool good_source;
        std::vector<std::string> stderr_parts;
        std::string stdout_part;
    };
    const Case cases[] = {
        {"Japanese failure",
         "ja_JP.UTF-8",
         false,
         {"kqv3to4-convert: エラー: ",
          "「source.KQV」の 1 枚目のカード (1995/4/12、「Green Hills」)の total4 欄「99999」は",
          "変換先のファイル「target.KQ4」は変更していません。\nバージョン 3 のプログラムでこの値を"
          "直してから (カードは --dump で確かめられます)、もう一度変換して下さい。\n"},
         ""},
        {"Japanese summary", "ja_JP.UTF-8", true, {}, "1 枚のカードを読み、"},
        {"English elsewhere",
         "de_DE.UTF-8",
         false,
         {"kqv3to4-convert: error: 'source.KQV', card 1 (1995/4/12, 'Green Hills'), field "
          "total4: the text '99999' is outside -32768 to 32767",
          "; the target 'target.KQ4' was not changed; correct the value"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        Card3Builder card = outing("1995", "4", "12");
        // The failing cases differ from the good one by this single field: 99999 is outside the
        // range that the English message gives.
        if (!c.good_source)
            card.set(card3::total4, "99999");
        write_cards("source.KQV", {card});
        write_bytes("target.KQ4", "old target");

        // Set just before the tool is started, and undone at the end of each pass, so that the
        // next case begins from the original environment.
        const ToolLocale locale(c.lang);
        const ToolResult result = run_tool({"source.KQV", "target.KQ4"});

        EXPECT_EQ(result.exit_code, c.good_source ? 0 : 1) << result.err;
        for (const std::string& part : c.stderr_parts) {
            EXPECT_NE(result.err.find(part), std::string::npos) << part << " in: " << result.err;
        }
        // A case without a text to look for passes here, as the empty string is found at position
        // 0 of any output.
        EXPECT_NE(result.out.find(c.stdout_part), std::string::npos) << result.out;
        if (!c.good_source) {
            EXPECT_EQ(read_bytes("target.KQ4"), "old target");
        }
    }
}
// A usage error in the user's language, named by the tool, with its facts as given.
TEST(BatchToolLanguage, AUsageErrorSpeaksTheLocalesLanguage) {
    struct Case {
        std::string_view name;
        const char* lang;
        Language language;
        std::vector<std::string> arguments;
        // The facts of the mistake, from which the expected text is made. They have to match what
        // the tool finds in `arguments`: with "--format xml" the option, the value refused and the
        // choices there are.
        UsageFailure failure;
        std::string_view says;  // a part of the text that only this language has
    };
    const Case cases[] = {
        {"Japanese",
         "ja_JP.UTF-8",
         Language::japanese,
         {"--dump", "source.KQV", "--format", "xml"},
         {.slip = UsageSlip::value_unknown,
          .option = "--format",
          .value = "xml",
          .choices = {"jsonl", "csv"}},
         "使い方: kqv3to4-convert"},
        {"English elsewhere",
         "de_DE.UTF-8",
         Language::english,
         {"--each", "--check", "source.KQV"},
         {.slip = UsageSlip::not_together, .option = "--check", .other_option = "--each"},
         "Usage: kqv3to4-convert"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        write_cards("source.KQV", {outing("1995", "4", "12")});
        const Listing before = listing();

        const ToolLocale locale(c.lang);
        const ToolResult result = run_tool(c.arguments);

        EXPECT_EQ(result.exit_code, 2);
        EXPECT_EQ(result.out, "");
        // The whole error output is compared with the library's own text for the same facts, so
        // nothing may be added except the tool's name in front.
        EXPECT_EQ(result.err, "kqv3to4-convert: " + usage_error_text(c.failure, c.language));
        // A check against fixed words. The comparison above takes the language from the table, and
        // this makes sure that the text really is in that language.
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_EQ(listing(), before);
    }
}

// --help in the user's language too: the synopsis and every option described.
TEST(BatchToolLanguage, HelpSpeaksTheLocalesLanguage) {
    const struct {
        std::string_view name;
        const char* lang;
        std::string_view says;
    } cases[] = {
        {"Japanese", "ja_JP.UTF-8", "変換元は断ります。"},
        {"English elsewhere", "de_DE.UTF-8", "are refused."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        const ToolLocale locale(c.lang);
        const ToolResult help = run_tool({"--help"});
        EXPECT_EQ(help.exit_code, 0);
        EXPECT_NE(help.out.find(c.says), std::string::npos) << help.out;
        // Option names are the same in both languages; only their descriptions are translated.
        for (const char* option : {"--each", "--replace", "--whole-cards", "--check SOURCE",
                                   "--dump FILE", "--format F", "-h, --help", "--version"}) {
            // Looks for the option at the start of a line, after two blanks. This finds its own
            // entry in the list and not a mention of it inside a sentence.
            EXPECT_NE(help.out.find(std::string("\n  ") + option), std::string::npos) << option;
        }
    }
}
#endif

// ---------------------------------------------------------------------------------------
// The committed sample file

TEST(BatchToolSample, ConvertsTheSampleFile) {
    ScratchDir scratch;
    // Read after the scratch directory was made, and the tool is started from there too, so
    // KQV_SAMPLE_FILE has to be a path that does not depend on the current directory.
    const std::string sample = read_bytes(KQV_SAMPLE_FILE);
    ASSERT_EQ(sample.size() % Card3::size, 0u);
    // make_sample writes 16 cards, four of them continuations of the card before.
    constexpr std::int64_t cards = 16;
    // A fixed number, independent of the library: 16 cards less 4 give 12 records, so 7200 bytes
    // of source become 6876 bytes of target. If the sample file is made anew with other cards,
    // both constants have to follow.
    constexpr std::int64_t merged = 4;
    ASSERT_EQ(sample.size(), cards * Card3::size);

    const ToolResult result = run_tool({KQV_SAMPLE_FILE, "sample.KQ4"});

    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, completion_output(cards, merged, cards - merged));
    const std::string target = read_bytes("sample.KQ4");
    EXPECT_EQ(target.size(), (cards - merged) * Card4::size);
    EXPECT_EQ(target, expected_target(sample));
    // The sample lies outside the scratch directory, so the target is the only entry expected
    // there.
    EXPECT_EQ(names_of(listing()), std::vector<std::string>{"sample.KQ4"});
}

// ---------------------------------------------------------------------------------------
// Names and entries

// A path given as UTF-8 text, whatever the platform's code page.
fs::path utf8_path(const std::string& text) {
    // A path made from char8_t text is read as UTF-8. Made from a plain std::string it would be
    // read in the code page on Windows, and a Japanese name could turn into another one. The bytes
    // are copied as they are, not checked.
    return fs::path(std::u8string(text.begin(), text.end()));
}

// One run shows that Japanese names reach the file system unharmed, the other that they come back
// unharmed in a message. The names are given to run_tool as UTF-8 text, while the files are made
// and read through utf8_path.
TEST(BatchToolNames, JapaneseFolderAndFileNamesArriveAndShowAsGiven) {
    ScratchDir scratch;
    const std::string folder = "スコア";
    const std::string source = folder + "/記録.KQV";
    const std::string target = folder + "/記録.KQ4";
    fs::create_directory(utf8_path(folder));
    const std::string cards = card_bytes({outing("1995", "4", "12"), outing("1994", "1", "1")});
    write_bytes(utf8_path(source), cards);

    const ToolResult converted = run_tool({source, target});
    // Source and target are the same here on purpose: the run is refused, and the refusal repeats
    // the name.
    const ToolResult refused = run_tool({source, source});

    ASSERT_EQ(converted.exit_code, 0) << converted.err;
    EXPECT_EQ(read_bytes(utf8_path(target)), expected_target(cards));
    EXPECT_EQ(refused.exit_code, 1);
    // Written to a file, the message holds the name's UTF-8 bytes.
    EXPECT_NE(refused.err.find("'" + source + "'"), std::string::npos) << refused.err;
}

#ifdef _WIN32  // hidden files, read-only attributes and 8.3 short names are Windows' own

// For the Windows functions whose names end in W: goes through utf8_path, so the text is taken as
// UTF-8 here as well.
std::wstring wide(const std::string& text) {
    return utf8_path(text).wstring();
}

// The new target keeps the replaced one's hidden, system and archive attributes.
TEST(BatchToolWindows, AHiddenTargetCountsAsExistingAndIsReplaced) {
    // The attributes that are to pass from the old target to the new one. Read-only is not among
    // them.
    constexpr DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
    const struct {
        std::string_view name;
        DWORD attributes;
    } cases[] = {
        {"hidden", FILE_ATTRIBUTE_HIDDEN},
        {"hidden and system", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
        {"hidden, system and archived", kept},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        const std::string source = card_bytes({outing("1995", "4", "12")});
        write_bytes("source.KQV", source);
        write_bytes("target.KQ4", std::string(3000, 'h'));
        ASSERT_TRUE(::SetFileAttributesW(L"target.KQ4", c.attributes));

        const ToolResult result = run_tool({"source.KQV", "target.KQ4"});

        ASSERT_EQ(result.exit_code, 0) << result.err;
        // Writing a file archives it anew (and wine shows every file archived): the archive
        // attribute is looked at only where it was set.
        const DWORD now = ::GetFileAttributesW(L"target.KQ4");
        // Compares hidden, system and read-only and leaves archive out on both sides. For the
        // hidden and system target the two sides are 2 | 4 = 6; read-only (1) is in the mask so
        // that a new target that had gained it would fail. DWORD is spelled out so that ~ works on
        // an unsigned value.
        EXPECT_EQ(now & (kept | FILE_ATTRIBUTE_READONLY) & ~DWORD{FILE_ATTRIBUTE_ARCHIVE},
                  c.attributes & ~DWORD{FILE_ATTRIBUTE_ARCHIVE});
        if ((c.attributes & FILE_ATTRIBUTE_ARCHIVE) != 0) {
            EXPECT_NE(now & FILE_ATTRIBUTE_ARCHIVE, 0u);
        }
        ::SetFileAttributesW(L"target.KQ4", FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(listing(),
                  (Listing{{"source.KQV", source}, {"target.KQ4", expected_target(source)}}));
    }
}

// Windows refuses to delete a read-only file: the run fails and is undone, and its own
// backup of the target goes all the same.
TEST(BatchToolWindows, AReadOnlyTargetIsReportedAndLeftAsItWas) {
    check_failure_leaves_everything(
        {"read-only target",
         [] {
             write_cards("source.KQV", {outing("1995", "4", "12")});
             write_bytes("target.KQ4", "kept");
             // Set after the file is written, because a read-only file can no longer be opened for
             // writing.
             ASSERT_TRUE(::SetFileAttributesW(L"target.KQ4", FILE_ATTRIBUTE_READONLY));
         },
         {"source.KQV", "target.KQ4"},
         {"'target.KQ4'", "cannot replace", "the target 'target.KQ4' was not changed"}});
    EXPECT_FALSE(fs::exists("tmp_tmp.tmp"));
}

// cmd and PowerShell hand "*.KQV" to the program as it is: it matches names as written,
// in either letter case, never by their 8.3 short names ("2021.KQVX" is "2021~1.KQV").
TEST(BatchToolWindows, EachTakesTheFilesAPatternMatches) {
    struct Case {
        std::string_view name;
        std::vector<std::string> patterns;
        // The names are in the order in which the tool is expected to report them, since the
        // output is compared as a whole.
        std::vector<std::string> converted;  // in golf/, in order
        std::string failed;                  // a pattern reported as matching nothing
    };
    const std::vector<Case> cases{
        {"an ending", {"golf\\*.KQV"}, {"2019.KQV", "2020.KQV"}, ""},
        {"an ending in small letters", {"golf\\*.kqv"}, {"2019.KQV", "2020.KQV"}, ""},
        {"one character", {"golf\\20?9.KQV"}, {"2019.KQV"}, ""},
        {"a beginning", {"golf\\2021*"}, {"2021.KQVX"}, ""},
        {"nothing matched", {"golf\\*.NONE", "golf\\2019.KQV"}, {"2019.KQV"}, "golf\\*.NONE"},
        {"nothing matched in a folder that is not there", {"none\\*.KQV"}, {}, "none\\*.KQV"},
    };
    const std::string good = card_bytes({outing("2019", "4", "12")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        fs::create_directory("golf");
        // 2021.KQVX is the trap: a search that also looks at short names would let *.KQV match it.
        for (const std::string name : {"2019.KQV", "2020.KQV", "2021.KQVX"})
            write_bytes("golf/" + name, good);
        write_bytes("golf/notes.txt", "not matched");
        std::vector<std::string> arguments{"--each"};
        arguments.insert(arguments.end(), c.patterns.begin(), c.patterns.end());

        const ToolResult result = run_tool(arguments);

        std::string out;
        for (const std::string& name : c.converted) {
            // The target's name is the source's up to its first dot with .KQ4 added, so 2021.KQVX
            // gives 2021.KQ4.
            const std::string target = name.substr(0, name.find('.')) + ".KQ4";
            out += "'golf\\" + name + "' -> 'golf\\" + target + "': " + summary_line(1, 0, 1);
            EXPECT_EQ(read_bytes("golf/" + target), expected_target(good));
        }
        // A pattern that matches nothing counts as one file that failed: with one file converted
        // beside it the last line reads "1 of 2 files converted", and alone it reads "0 of 1".
        const std::size_t given = c.converted.size() + (c.failed.empty() ? 0 : 1);
        out += std::to_string(c.converted.size()) + " of " + std::to_string(given) +
               " files converted\n";
        EXPECT_EQ(result.out, out);
        EXPECT_EQ(result.exit_code, c.failed.empty() ? 0 : 1) << result.err;
        if (!c.failed.empty()) {
            EXPECT_NE(result.err.find("'" + c.failed + "': error: no file matches '" + c.failed +
                                      "'; check the pattern and the folder"),
                      std::string::npos)
                << result.err;
        }
        // Four files were put into golf, and each conversion adds one. Any other number means that
        // a file was left over or that a name which should not match was converted.
        EXPECT_EQ(std::distance(fs::directory_iterator("golf"), fs::directory_iterator()),
                  static_cast<std::ptrdiff_t>(4 + c.converted.size()));
    }
}

// Windows has several ways to write one file's name, and comparing the two texts would miss them.
// If such a pair were not recognised, the source would be replaced by its own conversion.
TEST(BatchToolWindows, AnotherSpellingOfTheSourceIsTheSameFile) {
    const std::string long_name = "LongSourceName.KQV";
    struct Case {
        std::string_view name;
        // A function, because the short name is given by the file system and can be asked for only
        // when the file is there.
        std::function<std::string()> spelling;  // asked once the source exists
    };
    const std::vector<Case> cases{
        {"its short 8.3 name",
         [&] {
             wchar_t buffer[MAX_PATH] = {};
             // Returns the number of characters without the closing zero, which is why the string
             // below is built from buffer and n. On failure it returns 0, and the spelling comes
             // out empty.
             const DWORD n = ::GetShortPathNameW(wide(long_name).c_str(), buffer, MAX_PATH);
             return fs::path(std::wstring(buffer, n)).string();
         }},
        {"another letter case", [] { return std::string("longsourcename.kqv"); }},
        {"capitals through a folder", [] { return std::string(".\\SUB\\..\\LONGSOURCENAME.KQV"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        write_cards(long_name, {outing("1995", "4", "12")});
        fs::create_directory("sub");
        const Listing before = listing();
        const std::string spelling = c.spelling();
        // Stops the test if the short name could not be had; with an empty target the run would be
        // refused for another reason.
        ASSERT_FALSE(spelling.empty());
        // A volume that keeps no short names gives the long one back. The case would then only
        // repeat the plain "same path" test, so it ends here.
        ASSERT_NE(spelling, long_name);

        const ToolResult result = run_tool({long_name, spelling});

        EXPECT_EQ(result.exit_code, 1);
        EXPECT_NE(result.err.find("are the same file"), std::string::npos) << result.err;
        EXPECT_EQ(listing(), before);
    }
}

#endif

}  // namespace
}  // namespace kqv
