#include "conversion/run_conversion.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "conversion/card_builders.h"
#include "records/card4.h"
#include "records/errors.h"
#include "support/scratch_dir.h"

namespace kqv {
namespace {

using test::Card3Builder;
using test::read_bytes;
using test::ScratchDir;
using test::write_bytes;
using test::write_card_file;

// Records what the run does to the window, in order.
struct FakeWindow {
    std::vector<std::string> calls;
    SetScreenPointer pointer() {
        return [this](int code) { calls.push_back("pointer " + std::to_string(code)); };
    }
    SetStatusText status() {
        return [this](const std::string& text) { calls.push_back("status " + text); };
    }
};

std::set<std::string> files_here() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

Card3Builder outing(std::string_view day, std::string_view first_score, std::string_view tenth) {
    return Card3Builder()
        .date("2001", "05", day)
        .set(card3::place, "Pine Hill")
        .set(card3::score, 0, first_score)
        .set(card3::score, 9, tenth);
}

std::string message_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& error) {
        return error.what();
    }
    ADD_FAILURE() << "no kqv::Error was thrown";
    return {};
}

TEST(RunConversion, ConvertsInDateOrderAndReportsToTheWindowInOrder) {
    ScratchDir dir;
    // Stored out of date order; the second and third make one outing.
    write_card_file("in.kqv", {outing("20", " 4", " 5"), outing("03", " 5", " 4"),
                               outing("03", " 3", "  "), outing("09", " 4", " 4")});
    write_bytes("out.kq4", std::string(5000, 'x'));  // older and longer than the result
    FakeWindow window;

    const RunSummary summary =
        run_conversion("in.kqv", "out.kq4", window.pointer(), window.status());

    EXPECT_EQ(window.calls, (std::vector<std::string>{
                                "pointer 11", "status Data Exchange Complete!", "pointer 1"}));
    EXPECT_EQ(summary.cards_read, 4);
    EXPECT_EQ(summary.continuations_merged, 1);
    EXPECT_EQ(summary.records_written, 3);
    EXPECT_EQ(files_here(), (std::set<std::string>{"in.kqv", "out.kq4"}));

    const std::string target = read_bytes("out.kq4");
    ASSERT_EQ(target.size(), 3u * Card4::size);
    const std::string days[] = {"03", "09", "20"};
    for (std::size_t r = 0; r < 3; ++r) {
        SCOPED_TRACE("record " + std::to_string(r + 1));
        EXPECT_EQ(target.substr(r * Card4::size, 3), "KQ4");
        const auto day_low =
            static_cast<unsigned char>(target[r * Card4::size + card4::day.offset]);
        EXPECT_EQ(day_low, std::stoi(days[r]));
    }
}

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

TEST(RunConversion, RefusalsTouchNothingAndTellTheWindowNothing) {
    struct Case {
        std::string_view name;
        std::string source;
        std::string target;
        std::string_view says;
    };
    const Case cases[] = {
        {"same path", "in.kqv", "in.kqv", "are the same file"},
        {"same file by another path", "in.kqv", "./sub/../in.kqv", "are the same file"},
        {"directory target", "in.kqv", "sub", "is a directory"},
        {"partial card", "partial.kqv", "out.kq4",
         "451 bytes, is not a whole number of 450-byte cards"},
        {"source is the working copy", "_work.kqv", "out.kq4", "is the working file"},
        {"missing source", "missing.kqv", "out.kq4",
         "'missing.kqv': cannot open to read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        write_card_file("in.kqv", {outing("01", " 4", " 4")});
        write_bytes("partial.kqv", std::string(451, ' '));
        write_bytes("_work.kqv", std::string(450, ' '));
        std::filesystem::create_directory("sub");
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

TEST(RunConversion, ABadCardUndoesTheRunAndIsNamedByItsSourceRecord) {
    ScratchDir dir;
    // Record 2 of the source is the one at fault, though ordering moves it first.
    write_card_file("in.kqv",
                    {outing("20", " 4", " 4"), outing("01", " 4", " 4").set(card3::total4, "99999"),
                     outing("25", " 4", " 4")});
    const std::string old_target = "old records \x82\xA0 kept byte for byte";
    write_bytes("out.kq4", old_target);
    FakeWindow window;

    const std::string message =
        message_of([&] { run_conversion("in.kqv", "out.kq4", window.pointer(), window.status()); });

    for (std::string_view part : {"'in.kqv'", "card 2", "total4", "99999"}) {
        EXPECT_NE(message.find(part), std::string::npos) << "'" << part << "' in: " << message;
    }
    EXPECT_EQ(window.calls, (std::vector<std::string>{"pointer 11", "pointer 1"}));
    EXPECT_EQ(read_bytes("out.kq4"), old_target);
    EXPECT_EQ(files_here(), (std::set<std::string>{"in.kqv", "out.kq4"}));
}

TEST(RunConversion, AFailureWithNoTargetBeforeLeavesNoTarget) {
    ScratchDir dir;
    write_card_file("in.kqv", {Card3Builder().date("2001", "05", "01").set(card3::rate1, "1E99")});
    FakeWindow window;
    const std::string message =
        message_of([&] { run_conversion("in.kqv", "out.kq4", window.pointer(), window.status()); });
    EXPECT_NE(message.find("rate1"), std::string::npos) << message;
    EXPECT_EQ(files_here(), (std::set<std::string>{"in.kqv"}));
}

// Makes every write past `bytes` in any file fail as on a full disk (EFBIG), for as
// long as it lives.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{bytes, previous_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previous_handler_);
    }

  private:
    rlimit previous_{};
    void (*previous_handler_)(int) = nullptr;
};

TEST(RunConversion, AWriteFailureRestoresTheTargetAndRemovesTheWorkingFiles) {
    ScratchDir dir;
    write_card_file("in.kqv", {outing("01", " 4", " 4"), outing("02", " 4", " 4"),
                               outing("03", " 4", " 4"), outing("04", " 4", " 4")});
    write_bytes("out.kq4", "previous");
    FakeWindow window;
    std::string message;
    {
        // Room for the source's copies (1800 bytes) but not for the target (2292).
        FileSizeLimit limit(2000);
        message = message_of(
            [&] { run_conversion("in.kqv", "out.kq4", window.pointer(), window.status()); });
    }
    EXPECT_NE(message.find("'out.kq4'"), std::string::npos) << message;
    EXPECT_NE(message.find("File too large"), std::string::npos) << message;
    EXPECT_EQ(read_bytes("out.kq4"), "previous");
    EXPECT_EQ(files_here(), (std::set<std::string>{"in.kqv", "out.kq4"}));
    EXPECT_EQ(window.calls.back(), "pointer 1");
}

TEST(RunConversion, ALinkAtTheTargetIsPutBackWhenTheRunFails) {
    ScratchDir dir;
    write_card_file("in.kqv", {outing("01", " 4", " 4").set(card3::total1, "1E9")});
    write_bytes("real.kq4", "linked file");
    std::filesystem::create_symlink("real.kq4", "link.kq4");
    FakeWindow window;
    message_of([&] { run_conversion("in.kqv", "link.kq4", window.pointer(), window.status()); });
    ASSERT_TRUE(std::filesystem::is_symlink("link.kq4"));
    EXPECT_EQ(std::filesystem::read_symlink("link.kq4"), "real.kq4");
    EXPECT_EQ(read_bytes("real.kq4"), "linked file");
    EXPECT_EQ(files_here(), (std::set<std::string>{"in.kqv", "link.kq4", "real.kq4"}));
}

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

}  // namespace
}  // namespace kqv
