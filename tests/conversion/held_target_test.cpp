// Windows: a run whose target another program holds (a virus scanner reading the old
// target, an editor with it open). A hold that lets the file be replaced, or that ends
// within a moment, does not stop the run; a longer one fails it with the target as it
// was and a message that says the file is in use.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "conversion/card_builders.h"
#include "conversion/run_conversion.h"
#include "failures/errors.h"
#include "messages/messages.h"
#include "records/card4.h"
#include "support/scratch_dir.h"
#include "windows/held_file.h"

namespace kqv {
namespace {

using namespace std::chrono_literals;
using test::Card3Builder;
using test::HeldFile;
using test::read_bytes;
using test::ScratchDir;
using test::Sharing;
using test::write_bytes;
using test::write_card_file;

std::set<std::string> files_here() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

Card3Builder outing(std::string_view day, std::string_view first_score) {
    return Card3Builder()
        .date("2001", "05", day)
        .set(card3::place, "Pine Hill")
        .set(card3::score, 0, first_score);
}

// The bytes at `path`, or a note that there are none (so that the other cases still run).
std::string contents_of(const std::string& path) {
    try {
        return read_bytes(path);
    } catch (const std::runtime_error&) {
        return "(no file at " + path + ")";
    }
}

// What the conversion of `source` holds, made in memory.
std::string converted(const std::string& source) {
    std::string bytes;
    convert_in_memory(read_bytes(source), source, [&](const Card4& record) {
        bytes.append(record.image().data(), record.image().size());
    });
    return bytes;
}

TEST(HeldTarget, AShortOrSharingHoldIsWaitedForAndALongOneFailsTheRunWithTheTargetAsItWas) {
    struct Case {
        std::string_view name;
        Sharing sharing;
        std::chrono::milliseconds hold;
        bool succeeds;
    };
    // Where the system renames with POSIX semantics (NTFS from Windows 10 1809), a file
    // held with delete sharing is replaced at once; elsewhere (older systems, wine) only
    // once the holder lets go.
    const bool posix_rename = test::renames_with_posix_semantics();
    const std::vector<Case> cases{
        {"held with delete sharing for a moment", Sharing::read_delete, 300ms, true},
        {"held with delete sharing for long", Sharing::read_delete, 10s, posix_rename},
        {"held without sharing for a moment", Sharing::read, 300ms, true},
        {"held without sharing for long", Sharing::read, 10s, false},
    };
    const std::string old_target = "an older target, longer than no conversion";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        write_card_file("in.kqv", {outing("20", " 4"), outing("03", " 5"), outing("09", " 6")});
        write_bytes("out.kq4", old_target);
        const std::string expected = converted("in.kqv");
        ASSERT_EQ(expected.size(), 3 * Card4::size);

        std::optional<HeldFile> held;
        held.emplace("out.kq4", c.sharing, c.hold);
        std::optional<RunError> failure;
        try {
            run_conversion(
                "in.kqv", "out.kq4", [](int) {}, [](const std::string&) {});
        } catch (const RunError& error) {
            failure = error;
        }
        held.reset();

        EXPECT_EQ(files_here(), (std::set<std::string>{"in.kqv", "out.kq4"}));
        if (c.succeeds) {
            EXPECT_FALSE(failure) << failure->what();
            EXPECT_TRUE(contents_of("out.kq4") == expected) << "the target is not the conversion";
            continue;
        }
        ASSERT_TRUE(failure) << "the run succeeded";
        EXPECT_EQ(failure->target_state(), TargetState::unchanged);
        EXPECT_EQ(contents_of("out.kq4"), old_target);
        const std::string what = render(failure->failure(), Language::english);
        EXPECT_NE(what.find("out.kq4"), std::string::npos) << what;
        EXPECT_NE(what.find("another program has the file open"), std::string::npos) << what;
        const std::string japanese = render(failure->failure(), Language::japanese);
        EXPECT_NE(japanese.find("ほかのプログラムがファイルを開いています"), std::string::npos)
            << japanese;
    }
}

}  // namespace
}  // namespace kqv
