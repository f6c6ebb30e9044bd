// The batch tool's failure path under real faults: a disk that fills up, a FAT file
// system, a link at the target written by two runs, interrupts while the run waits for
// another's lock, one folder under two paths, a new target left by a run cut off. After
// every run the target path holds exactly its old bytes (or nothing, if there were none)
// or the complete new conversion, nothing else is left behind, and the message says truly
// which.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "conversion/card_builders.h"
#include "conversion/run_conversion.h"
#include "records/card3.h"
#include "support/links.h"
#include "support/scratch_dir.h"
#include "support/tool_runner.h"

// Mounts, signals and folder locks are the POSIX cases.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "support/mounts.h"
#endif

namespace kqv {
namespace {

namespace fs = std::filesystem;
using kqv::test::Card3Builder;
using kqv::test::read_bytes;
using kqv::test::ScratchDir;
using kqv::test::StartedTool;
using kqv::test::ToolResult;
using kqv::test::write_bytes;

// ---------------------------------------------------------------------------------------
// Sources, conversions, folders

// A scored card; `tenth` blank makes a nine-hole card that continues the card before it
// on the same date and place.
Card3Builder outing(int year, int month, int day, std::string_view tenth = "4") {
    return Card3Builder()
        .date(std::to_string(year), std::to_string(month), std::to_string(day))
        .set(card3::place, "Green Hills")
        .set(card3::nine_name1, "Out")
        .set(card3::nine_name2, "In")
        .set(card3::score, 0, "5")
        .set(card3::score, 9, tenth)
        .set(card3::total1, "40")
        .set(card3::total2, "38")
        .set(card3::rate2, "71.5");
}

std::string bytes_of(const std::vector<Card3>& cards) {
    std::string bytes;
    for (const Card3& card : cards) {
        bytes.append(card.image().data(), card.image().size());
    }
    return bytes;
}

// `count` cards of outings on distinct dates from `first_year` on, stored out of date
// order, every third one a continuation of the card before it.
std::string many_outings(int count, int first_year) {
    std::vector<Card3> cards;
    cards.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const bool continuation = i % 3 == 2;
        const int outing_number = continuation ? i - 1 : i;
        const int scrambled = (outing_number * 7919) % count;  // out of order on purpose
        cards.push_back(outing(first_year + scrambled / 336, 1 + scrambled / 28 % 12,
                               1 + scrambled % 28, continuation ? "" : "4"));
    }
    return bytes_of(cards);
}

// The conversion of `source` made by the tool in a plain folder of the usual disk.
std::string conversion_of(const std::string& source) {
    ScratchDir plain;
    write_bytes("source.KQV", source);
    const ToolResult result = test::run_tool({"source.KQV", "target.KQ4"});
    if (result.exit_code != 0)
        throw std::runtime_error("the reference conversion failed: " + result.err);
    return read_bytes("target.KQ4");
}

// Every entry of `folder` with what it holds: a file's bytes, "<dir>" for a folder, "->"
// for a link.
using Listing = std::map<std::string, std::string>;

Listing listing(const fs::path& folder = ".") {
    Listing entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_symlink()) {
            entries[name] = "-> " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            entries[name] = "<dir>";
        } else {
            entries[name] = read_bytes(entry.path());
        }
    }
    return entries;
}

// What a failure message says became of the target, at its end.
enum class Outcome { unchanged, none_made, converted };

std::string outcome_text(Outcome outcome, const std::string& target) {
    switch (outcome) {
        case Outcome::unchanged:
            return "the target '" + target + "' was not changed";
        case Outcome::none_made:
            return "no file was made at the target '" + target + "'";
        case Outcome::converted:
            return "the target '" + target + "' holds the new conversion, complete";
    }
    return {};
}

// The message says `outcome` and no other.
void expect_outcome(const std::string& message, const std::string& target, Outcome outcome) {
    for (const Outcome said : {Outcome::unchanged, Outcome::none_made, Outcome::converted}) {
        const bool found = message.find(outcome_text(said, target)) != std::string::npos;
        EXPECT_EQ(found, said == outcome) << "'" << outcome_text(said, target) << "' in\n"
                                          << message;
    }
}

// `folder` holds exactly `expected`, and besides only files that `message` names, with
// their folder, as left behind.
void expect_folder(const fs::path& folder, const Listing& expected,
                   const std::string& message = "") {
    const std::string where = fs::canonical(folder).string();
    Listing found = listing(folder);
    for (auto entry = found.begin(); entry != found.end();) {
        const bool named = message.find("'" + entry->first + "'") != std::string::npos &&
                           message.find(where) != std::string::npos;
        entry = !expected.contains(entry->first) && named ? found.erase(entry) : std::next(entry);
    }
    for (const auto& [name, contents] : found) {
        EXPECT_TRUE(expected.contains(name)) << "left behind in " << where << ": " << name;
    }
    for (const auto& [name, contents] : expected) {
        ASSERT_TRUE(found.contains(name)) << "missing in " << where << ": " << name;
        EXPECT_TRUE(found[name] == contents)
            << name << " in " << where << " holds " << found[name].size() << " bytes, not the "
            << contents.size() << " expected";
    }
}

// ---------------------------------------------------------------------------------------
// Leftovers of runs cut off (all platforms)

// A run cut off while it wrote its new target leaves it under its temporary name in the
// target's folder. The next run cannot tell it from a file of the user's of that name: it
// leaves it as it is and writes its own beside it.
TEST(FailurePathLeftovers, ATemporaryTargetOfARunCutOffIsLeftAsItIs) {
    struct Case {
        std::string_view name;
        std::string target;
        bool target_exists;
    };
    const std::vector<Case> cases{
        {"existing target", "x.KQ4", true},
        {"no target", "x.KQ4", false},
        {"target in another folder", "out/x.KQ4", true},
    };
    const std::string source = many_outings(30, 1990);
    const std::string converted = conversion_of(source);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        fs::create_directory("out");
        write_bytes("source.KQV", source);
        if (c.target_exists)
            write_bytes(c.target, "the old target");
        const std::string leftover = c.target + ".kqv3to4-new.tmp";
        write_bytes(leftover, converted.substr(0, 1000));

        const ToolResult result = test::run_tool({"source.KQV", c.target});

        EXPECT_EQ(result.exit_code, 0) << result.err;
        const fs::path target(c.target);
        const Listing beside_target{
            {target.filename().string(), converted},
            {fs::path(leftover).filename().string(), converted.substr(0, 1000)}};
        if (target.has_parent_path()) {
            expect_folder(".", {{"source.KQV", source}, {"out", "<dir>"}});
            expect_folder(target.parent_path(), beside_target);
        } else {
            Listing here = beside_target;
            here.insert({{"source.KQV", source}, {"out", "<dir>"}});
            expect_folder(".", here);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Two runs into a target that is a link

// The second run starts while the first writes, from another folder, into the same link:
// it waits for the first (or is refused), and the link's entry ends up holding the last
// successful run's conversion; the file the link named is never written.
TEST(FailurePathTwoRuns, TwoRunsIntoALinkAtTheTargetNeverMeet) {
    if (!test::links_can_be_made())
        GTEST_SKIP() << "this system makes no links";
    const std::string first_source = many_outings(30000, 1900);
    const std::string second_source = many_outings(24000, 1950);
    const std::string first_converted = conversion_of(first_source);
    const std::string second_converted = conversion_of(second_source);
    const std::string named_file = "the file the link names";
    int overlapped = 0;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ScratchDir scratch;
        for (const char* folder : {"a", "b", "L", "T"}) {
            fs::create_directory(folder);
        }
        write_bytes("a/source.KQV", first_source);
        write_bytes("b/source.KQV", second_source);
        write_bytes("T/real.KQ4", named_file);
        ASSERT_TRUE(test::make_test_link("../T/real.KQ4", "L/x.KQ4"));

        StartedTool first({"source.KQV", "../L/x.KQ4"}, std::nullopt, "a");
        // The second starts once the first has begun writing.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!fs::exists("a/_work.kqv") && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        overlapped += fs::exists("a/_work.kqv") ? 1 : 0;
        StartedTool second({"source.KQV", "../L/x.KQ4"}, std::nullopt, "b");
        const ToolResult a = first.wait();
        const ToolResult b = second.wait();

        ASSERT_TRUE(a.exit_code == 0 || b.exit_code == 0) << a.err << b.err;
        for (const ToolResult* refused : {&a, &b}) {
            if (refused->exit_code != 0) {
                EXPECT_EQ(refused->exit_code, 1) << refused->err;
                expect_outcome(refused->err, "../L/x.KQ4", Outcome::unchanged);
            }
        }
        EXPECT_TRUE(read_bytes("L/x.KQ4") ==
                    (b.exit_code == 0 ? second_converted : first_converted))
            << "L/x.KQ4 holds " << fs::file_size("L/x.KQ4") << " bytes";
        EXPECT_EQ(read_bytes("T/real.KQ4"), named_file);
        expect_folder("a", {{"source.KQV", first_source}}, a.err);
        expect_folder("b", {{"source.KQV", second_source}}, b.err);
        EXPECT_EQ(listing("L").size(), 1u);
    }
    EXPECT_GT(overlapped, 0) << "the second run never started while the first wrote";
}

#ifndef _WIN32  // mounts, signals and folder locks are POSIX's

// A source whose second card holds a total that no version-4 field can store.
std::string source_that_fails() {
    return bytes_of({outing(1995, 4, 12), outing(1996, 5, 1).set(card3::total4, "99999")});
}

// ---------------------------------------------------------------------------------------
// A disk that fills up

// A run on a small tmpfs holding its source and its existing target, swept in steps from
// the least space that holds them to more than the run can use: whenever the disk fills,
// the run fails and the target is untouched; otherwise it is the whole conversion.
TEST(FailurePathFullDisk, EveryDiskSizeLeavesTheOldTargetOrTheWholeConversion) {
    ScratchDir scratch;
    const std::string source = many_outings(2700, 1950);  // about 1.2 MB
    const std::string old_target(600'000, 'o');
    const std::string converted = conversion_of(source);
    constexpr std::uint64_t page = 4096;
    constexpr std::uint64_t step = 64 * 1024;
    const auto pages = [&](std::uint64_t bytes) { return (bytes + page - 1) / page * page; };
    const std::uint64_t fixtures = pages(source.size()) + pages(old_target.size());
    // Beside them a run writes the target's backup, the working copy and the new target.
    const std::uint64_t everything =
        fixtures + pages(old_target.size()) + pages(source.size()) + pages(converted.size());
    int failures = 0;
    int successes = 0;
    for (std::uint64_t size = (fixtures + step - 1) / step * step; size <= everything + 2 * step;
         size += step) {
        SCOPED_TRACE("disk of " + std::to_string(size) + " bytes");
        std::string why_not;
        const auto disk = test::Mounted::tmpfs("disk", size, why_not);
        if (!disk)
            GTEST_SKIP() << why_not;
        write_bytes("disk/source.KQV", source);
        write_bytes("disk/target.KQ4", old_target);

        const ToolResult result = StartedTool({"source.KQV", "target.KQ4"}, {}, "disk").wait();

        if (result.exit_code == 0) {
            ++successes;
            EXPECT_TRUE(result.out.starts_with(completion_text)) << result.out;
            expect_folder("disk", {{"source.KQV", source}, {"target.KQ4", converted}});
        } else {
            ++failures;
            EXPECT_EQ(result.exit_code, 1) << result.err;
            EXPECT_NE(result.err.find("No space left on device"), std::string::npos) << result.err;
            expect_outcome(result.err, "target.KQ4", Outcome::unchanged);
            expect_folder("disk", {{"source.KQV", source}, {"target.KQ4", old_target}}, result.err);
        }
        if (HasFailure())
            break;  // one size's story is enough to read
    }
    EXPECT_GT(failures, 0) << "the disk never filled up";
    EXPECT_GT(successes, 0) << "no disk was large enough";
}

// ---------------------------------------------------------------------------------------
// A FAT file system: no owner, no permission bits

TEST(FailurePathFat, RunsOnAFatFileSystemConvertOrLeaveTheTargetAsItWas) {
    struct Case {
        std::string_view name;
        bool work_on_fat;    // the current directory, with the source
        bool target_on_fat;  // otherwise in a folder of the usual disk
        bool target_exists;
        bool fails;
    };
    const std::vector<Case> cases{
        {"working folder on FAT, new target elsewhere", true, false, false, false},
        {"new target on FAT, working folder elsewhere", false, true, false, false},
        {"existing target on FAT replaced", false, true, true, false},
        {"working folder and existing target on FAT", true, true, true, false},
        {"a failing conversion leaves the target on FAT as it was", true, true, true, true},
    };
    const std::string good = many_outings(300, 1990);
    const std::string converted = conversion_of(good);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        std::string why_not;
        const auto fat = test::Mounted::fat("fat.img", 16, "fat", why_not);
        if (!fat)
            GTEST_SKIP() << why_not;
        fs::create_directory("plain");
        const std::string work = c.work_on_fat ? "fat" : "plain";
        const std::string target_folder = c.target_on_fat ? "fat" : "plain";
        const std::string source = c.fails ? source_that_fails() : good;
        write_bytes(work + "/source.KQV", source);
        if (c.target_exists)
            write_bytes(target_folder + "/x.KQ4", "the old target");
        const std::string target =
            work == target_folder ? "x.KQ4" : "../" + target_folder + "/x.KQ4";
        const Listing work_before = listing(work);
        const Listing target_folder_before = listing(target_folder);

        const ToolResult result = StartedTool({"source.KQV", target}, {}, work).wait();

        if (c.fails) {
            EXPECT_EQ(result.exit_code, 1) << result.out;
            EXPECT_NE(result.err.find("total4"), std::string::npos) << result.err;
            expect_outcome(result.err, target, Outcome::unchanged);
            expect_folder(work, work_before);
            expect_folder(target_folder, target_folder_before);
        } else {
            EXPECT_EQ(result.exit_code, 0) << result.err;
            Listing in_target_folder = work == target_folder ? work_before : target_folder_before;
            in_target_folder["x.KQ4"] = converted;
            expect_folder(target_folder, in_target_folder);
            if (work != target_folder)
                expect_folder(work, work_before);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Waiting for another run's lock

using std::chrono::milliseconds;

struct TimedResult {
    ToolResult result;
    milliseconds took;
};

// Waits for `run` at most `limit`; a run still going then is ended (exit 128 + SIGKILL).
TimedResult wait_at_most(StartedTool& run, milliseconds limit) {
    const auto start = std::chrono::steady_clock::now();
    std::future<ToolResult> ended = std::async(std::launch::async, [&run] { return run.wait(); });
    if (ended.wait_for(limit) == std::future_status::timeout)
        run.send_signal(SIGKILL);
    ToolResult result = ended.get();
    return {result,
            std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start)};
}

// The lock a run takes on its folder, held by the test as another run would hold it.
class HeldFolderLock {
  public:
    explicit HeldFolderLock(const std::string& folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0)
            throw std::runtime_error("cannot lock " + folder);
    }
    ~HeldFolderLock() { ::close(fd_); }
    HeldFolderLock(const HeldFolderLock&) = delete;
    HeldFolderLock& operator=(const HeldFolderLock&) = delete;

  private:
    int fd_;
};

TEST(FailurePathLockWait, AnInterruptWhileWaitingForTheLockEndsTheRunAtOnce) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        ScratchDir scratch;
        write_bytes("source.KQV", bytes_of({outing(1995, 4, 12)}));
        write_bytes("target.KQ4", "the old target");
        const Listing before = listing();
        const HeldFolderLock other_run(".");

        StartedTool run({"source.KQV", "target.KQ4"});
        std::this_thread::sleep_for(milliseconds(300));
        run.send_signal(signal);
        const TimedResult ended = wait_at_most(run, milliseconds(3000));

        EXPECT_EQ(ended.result.exit_code, 128 + signal) << ended.result.err;
        EXPECT_LT(ended.took, milliseconds(500));
        expect_folder(".", before);
    }
}

// One folder under two paths is one folder to lock: the run does not wait for itself.
TEST(FailurePathLockWait, ATargetThroughABindMountOfTheWorkingFolderIsConvertedPromptly) {
    ScratchDir scratch;
    fs::create_directory("a");
    std::string why_not;
    const auto bound = test::Mounted::bind("a", "b", why_not);
    if (!bound)
        GTEST_SKIP() << why_not;
    const std::string source = many_outings(30, 1990);
    write_bytes("a/source.KQV", source);

    StartedTool run({"source.KQV", "../b/x.KQ4"}, {}, "a");
    const TimedResult ended = wait_at_most(run, milliseconds(5000));

    EXPECT_EQ(ended.result.exit_code, 0) << ended.result.err;
    EXPECT_LT(ended.took, milliseconds(5000));
    expect_folder("a", {{"source.KQV", source}, {"x.KQ4", conversion_of(source)}});
}
#endif

}  // namespace
}  // namespace kqv
