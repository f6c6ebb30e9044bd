// --dump end to end: the real batch tool's arguments, output and exit codes, and the
// committed sample dumped before and after its conversion. What a dump shows is tested
// in-process (tests/inspection/dump_test.cpp), and so are the slips of its command line
// (command_line_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "inspection/dump_fixtures.h"
#include "support/scratch_dir.h"
#include "support/tool_runner.h"

namespace kqv {
namespace {

using namespace dump_fixtures;
using kqv::test::read_bytes;
using kqv::test::run_tool;
using kqv::test::ScratchDir;
using kqv::test::ToolResult;
using kqv::test::write_bytes;

// Dumps `file` in both formats through the tool, which must succeed without a word on
// standard error, and returns both read back.
Dumps dump_both(const std::string& file, int version) {
    const ToolResult jsonl = run_tool({"--dump", file});
    const ToolResult csv = run_tool({"--dump", file, "--format", "csv"});
    EXPECT_EQ(jsonl.exit_code, 0) << jsonl.err;
    EXPECT_EQ(csv.exit_code, 0) << csv.err;
    EXPECT_EQ(jsonl.err, "");
    EXPECT_EQ(csv.err, "");
    return checked_dumps(jsonl.out, csv.out, version);
}

TEST(DumpTool, AFailureAndAWarningGoToStandardErrorInOneLineEach) {
    ScratchDir scratch;
    write_bytes("partial.kqv", card_bytes({outing("1995", "4", "12")}).substr(0, 449));
    write_bytes("odd.kqv", card_bytes({outing("1995", "4", "13", "Green\x82")}));

    const ToolResult refused = run_tool({"--dump", "partial.kqv"});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_TRUE(refused.err.starts_with("kqv3to4-convert: error: 'partial.kqv'")) << refused.err;
    EXPECT_NE(refused.err.find("449 bytes"), std::string::npos) << refused.err;

    const ToolResult warned = run_tool({"--dump", "odd.kqv", "--format", "csv"});
    EXPECT_EQ(warned.exit_code, 0);
    EXPECT_EQ(warned.err,
              "kqv3to4-convert: warning: 'odd.kqv': record 1, field place: 'Green\\x82' holds "
              "bytes that are not Shift-JIS (CP932), shown as U+FFFD\n");
    EXPECT_EQ(checked_dumps(run_tool({"--dump", "odd.kqv"}).out, warned.out, 3).records.size(), 1u);
}

// ---------------------------------------------------------------------------------------
// The command line

TEST(DumpUsage, OptionsInAnyOrderGiveTheSameDump) {
    ScratchDir scratch;
    write_bytes("card.kqv", card_bytes({outing("1995", "4", "12")}));
    write_bytes("-card.kqv", read_bytes("card.kqv"));
    const ToolResult jsonl = run_tool({"--dump", "card.kqv"});
    const ToolResult csv = run_tool({"--dump", "card.kqv", "--format", "csv"});
    ASSERT_EQ(jsonl.exit_code, 0) << jsonl.err;
    ASSERT_EQ(csv.exit_code, 0) << csv.err;
    ASSERT_EQ(parse_jsonl(jsonl.out).size(), 1u);

    struct Case {
        std::string_view name;
        std::vector<std::string> arguments;
        bool is_csv;
    };
    const std::vector<Case> cases{
        {"format first", {"--format", "csv", "--dump", "card.kqv"}, true},
        {"format joined to its name", {"--dump", "card.kqv", "--format=csv"}, true},
        {"jsonl named", {"--format=jsonl", "--dump", "card.kqv"}, false},
        {"a FILE beginning with a dash, after --", {"--dump", "--", "-card.kqv"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolResult result = run_tool(c.arguments);
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(result.out, c.is_csv ? csv.out : jsonl.out);
    }
}

TEST(DumpUsage, HelpDescribesTheDump) {
    const ToolResult help = run_tool({"--help"});

    EXPECT_EQ(help.exit_code, 0);
    for (const std::string_view part :
         {"--dump FILE [--format jsonl|csv]", "--dump FILE ", "--format F"}) {
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    }
}

// ---------------------------------------------------------------------------------------
// The committed sample and its conversion

int number_in(const json& value) {
    if (value.is_number())
        return value.get<int>();
    const std::string text = value.get<std::string>();
    if (text.find_first_not_of(' ') == std::string::npos)
        return 0;
    return text == "*" ? -1 : std::stoi(text);
}

// What identifies a card's own outing: date, place and the scores of holes 1 to 18.
std::vector<json> outing_key(const json& record) {
    std::vector<json> key{number_in(record["year"]), number_in(record["month"]),
                          number_in(record["day"]), record["place"]};
    for (std::size_t hole = 0; hole < 18; ++hole) {
        key.push_back(number_in(record["score"][hole]));
    }
    return key;
}

// Holes `first`..`first + 8` (from 0) of the per-hole arrays, as numbers.
std::vector<int> nine_holes(const json& record, std::size_t first) {
    std::vector<int> holes;
    for (const char* name : {"score", "figure_b", "figure_c", "figure_d"}) {
        for (std::size_t hole = first; hole < first + 9; ++hole) {
            holes.push_back(number_in(record[name][hole]));
        }
    }
    return holes;
}

TEST(DumpSample, MergedHolesOfEachRecordAreItsContinuationsFirstNine) {
    ScratchDir scratch;
    ASSERT_EQ(run_tool({KQV_SAMPLE_FILE, "sample.KQ4"}).exit_code, 0);
    const std::vector<json> cards = dump_both(KQV_SAMPLE_FILE, 3).records;
    const std::vector<json> records = dump_both("sample.KQ4", 4).records;
    ASSERT_GT(cards.size(), records.size());

    // Every record's own outing comes from one card; the cards left over are the
    // continuations that were merged.
    std::multimap<std::vector<json>, std::size_t> unclaimed;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        unclaimed.emplace(outing_key(cards[i]), i);
    }
    for (const json& record : records) {
        const auto card = unclaimed.find(outing_key(record));
        ASSERT_NE(card, unclaimed.end()) << "no card for record " << record["record"];
        unclaimed.erase(card);
    }
    ASSERT_EQ(unclaimed.size(), cards.size() - records.size());

    // Each record holding holes 19..27 holds those of one continuation of its outing.
    std::size_t merged = 0;
    for (const json& record : records) {
        SCOPED_TRACE("record " + record["record"].dump() + " at " + record["place"].dump());
        if (record["score"][18] == 0)
            continue;
        ++merged;
        const auto continuation =
            std::find_if(unclaimed.begin(), unclaimed.end(), [&](const auto& entry) {
                const json& card = cards[entry.second];
                return number_in(card["year"]) == record["year"] &&
                       number_in(card["month"]) == record["month"] &&
                       number_in(card["day"]) == record["day"] &&
                       card["place"] == record["place"] &&
                       nine_holes(card, 0) == nine_holes(record, 18);
            });
        ASSERT_NE(continuation, unclaimed.end());
        EXPECT_EQ(record["nine_name3"], cards[continuation->second]["nine_name1"]);
        unclaimed.erase(continuation);
    }
    EXPECT_GT(merged, 0u);
    EXPECT_TRUE(unclaimed.empty()) << unclaimed.size() << " continuations not found merged";
}

}  // namespace
}  // namespace kqv
