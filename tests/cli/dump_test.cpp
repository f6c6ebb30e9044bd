// --dump end to end: the real batch tool dumps small files, and its JSON Lines and CSV
// are parsed back and compared field by field, with each other and with the fixtures.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/card_builders.h"
#include "records/card3.h"
#include "records/card4.h"
#include "support/scratch_dir.h"
#include "support/tool_runner.h"

// CP932 fixtures through the platform's converter; FIFOs, /dev and /proc on POSIX only.
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <iconv.h>
#include <sys/stat.h>
#endif

namespace kqv {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using kqv::test::Card3Builder;
using kqv::test::read_bytes;
using kqv::test::run_tool;
using kqv::test::ScratchDir;
using kqv::test::ToolResult;
using kqv::test::write_bytes;

// ---------------------------------------------------------------------------------------
// Fixtures

// The CP932 bytes of a UTF-8 text, as a version-3 or version-4 file holds them.
std::string sjis(std::string_view utf8) {
#ifdef _WIN32
    const int length = static_cast<int>(utf8.size());
    std::wstring wide(utf8.size(), L'\0');
    wide.resize(static_cast<std::size_t>(::MultiByteToWideChar(
        CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, wide.data(), length)));
    std::string out(2 * utf8.size() + 1, '\0');
    BOOL lossy = FALSE;
    out.resize(static_cast<std::size_t>(
        ::WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                              out.data(), static_cast<int>(out.size()), nullptr, &lossy)));
    if (lossy || (out.empty() && !utf8.empty()))
        throw std::runtime_error("fixture: not encodable in CP932: " + std::string(utf8));
    return out;
#else
    const iconv_t to_cp932 = ::iconv_open("CP932", "UTF-8");
    if (to_cp932 == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("fixture: no UTF-8 to CP932 converter");
    std::string out(2 * utf8.size(), '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t in_left = utf8.size();
    char* to = out.data();
    std::size_t to_left = out.size();
    const std::size_t done = ::iconv(to_cp932, &in, &in_left, &to, &to_left);
    ::iconv_close(to_cp932);
    if (done == static_cast<std::size_t>(-1))
        throw std::runtime_error("fixture: not encodable in CP932: " + std::string(utf8));
    out.resize(out.size() - to_left);
    return out;
#endif
}

std::string card_bytes(const std::vector<Card3>& cards) {
    std::string bytes;
    for (const Card3& card : cards) {
        bytes.append(card.image().data(), card.image().size());
    }
    return bytes;
}

std::string record_bytes(const std::vector<Card4>& records) {
    std::string bytes;
    for (const Card4& record : records) {
        bytes.append(record.image().data(), record.image().size());
    }
    return bytes;
}

Card3Builder outing(std::string_view year, std::string_view month, std::string_view day,
                    std::string_view place = "Green Hills") {
    return Card3Builder()
        .date(year, month, day)
        .set(card3::place, place)
        .set(card3::nine_name1, "Out")
        .set(card3::nine_name2, "In")
        .set_each(card3::score, {"5", "4", "3"})
        .set(card3::score, 9, "6")
        .set(card3::total1, "40")
        .set(card3::total2, "38")
        .set(card3::rate1, "*")
        .set(card3::rate2, "71.5");
}

// A nine-hole card continuing the outing of the same date and place.
Card3Builder continuation(std::string_view year, std::string_view month, std::string_view day,
                          std::string_view place = "Green Hills") {
    return Card3Builder()
        .date(year, month, day)
        .set(card3::place, place)
        .set(card3::nine_name1, "Lake")
        .set_each(card3::score, {"7", "2", "9"})
        .set_each(card3::figure_b, {"*", "1", "2"})
        .set(card3::total1, "41")
        .set(card3::total2, "0");
}

// A version-4 record as a file holds it: marked, numbers as given, texts filled.
Card4 record4() {
    Card4 record;
    record.set_text(card4::magic, card4::magic_text);
    for (const Field& field : card4::fields) {
        if (field.type == FieldType::text && field.name != card4::magic.name) {
            for (std::size_t element = 0; element < field.count; ++element) {
                record.set_text(field, element, "");
            }
        }
    }
    return record;
}

// ---------------------------------------------------------------------------------------
// Reading a dump back

// Splits RFC 4180 text with CRLF line ends into rows of fields; fails the test on a
// bare CR or LF, or a quote inside an unquoted field.
std::vector<std::vector<std::string>> parse_csv(std::string_view text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == '"') {
            for (++at;; ++at) {
                if (at >= text.size())
                    throw std::runtime_error("CSV: quoted field never closed");
                if (text[at] == '"' && at + 1 < text.size() && text[at + 1] == '"') {
                    field += '"';
                    ++at;
                } else if (text[at] == '"') {
                    ++at;
                    break;
                } else {
                    field += text[at];
                }
            }
        }
        while (at < text.size() && text[at] != ',' && text[at] != '\r' && text[at] != '\n') {
            if (text[at] == '"')
                throw std::runtime_error("CSV: quote inside an unquoted field");
            field += text[at++];
        }
        if (at == text.size())
            throw std::runtime_error("CSV: last line has no CRLF");
        row.push_back(std::move(field));
        field.clear();
        if (text[at] == ',') {
            ++at;
        } else if (text.substr(at, 2) == "\r\n") {
            rows.push_back(std::move(row));
            row.clear();
            at += 2;
        } else {
            throw std::runtime_error("CSV: line end other than CRLF at byte " + std::to_string(at));
        }
    }
    return rows;
}

std::vector<json> parse_jsonl(std::string_view text) {
    std::vector<json> records;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos)
            throw std::runtime_error("JSON Lines: last line has no line end");
        records.push_back(json::parse(text.substr(0, end)));
        text.remove_prefix(end + 1);
    }
    return records;
}

// One record's values under the CSV names (name, or name[1], name[2], ... for arrays),
// in the order the JSON object has them.
using Flat = std::vector<std::pair<std::string, json>>;

Flat flattened(const json& record) {
    Flat flat;
    for (const auto& [key, value] : record.items()) {
        if (!value.is_array()) {
            flat.emplace_back(key, value);
            continue;
        }
        for (std::size_t i = 0; i < value.size(); ++i) {
            flat.emplace_back(key + "[" + std::to_string(i + 1) + "]", value[i]);
        }
    }
    return flat;
}

// The names a dump must show for a layout, in table order.
template <std::size_t N>
std::vector<std::string> flat_names(const std::array<Field, N>& fields) {
    std::vector<std::string> names{"record", "format"};
    for (const Field& field : fields) {
        for (std::size_t element = 0; element < field.count; ++element) {
            names.push_back(field.count == 1 ? std::string(field.name)
                                             : std::string(field.name) + "[" +
                                                   std::to_string(element + 1) + "]");
        }
    }
    return names;
}

std::vector<std::string> flat_names(int version) {
    return version == 3 ? flat_names(card3::fields) : flat_names(card4::fields);
}

// A CSV cell shows a JSON value: a text as it is, a number as digits of the same value.
bool cell_shows(const std::string& cell, const json& value) {
    if (value.is_string())
        return cell == value.get<std::string>();
    if (!value.is_number())
        return false;
    std::size_t used = 0;
    const double number = std::stod(cell, &used);
    return used == cell.size() && number == value.get<double>();
}

std::vector<std::string> names_in(const Flat& flat) {
    std::vector<std::string> names;
    for (const auto& [name, value] : flat) {
        names.push_back(name);
    }
    return names;
}

struct Dumps {
    std::vector<json> records;                  // from JSON Lines
    std::vector<std::vector<std::string>> csv;  // header row, then one row per record
};

// Dumps `file` in both formats, checks the shape every dump must have (names in
// layout order, numbering, both formats agreeing cell for cell) and returns both.
Dumps dump_both(const std::string& file, int version, const std::string& expected_err = "") {
    Dumps dumps;
    const ToolResult jsonl = run_tool({"--dump", file});
    const ToolResult csv = run_tool({"--dump", file, "--format", "csv"});
    EXPECT_EQ(jsonl.exit_code, 0) << jsonl.err;
    EXPECT_EQ(csv.exit_code, 0) << csv.err;
    EXPECT_EQ(jsonl.err, expected_err);
    EXPECT_EQ(csv.err, expected_err);

    dumps.records = parse_jsonl(jsonl.out);
    const std::string_view byte_order_mark = "\xEF\xBB\xBF";
    EXPECT_TRUE(csv.out.starts_with(byte_order_mark));
    dumps.csv = parse_csv(std::string_view(csv.out).substr(byte_order_mark.size()));

    const std::vector<std::string> names = flat_names(version);
    EXPECT_EQ(dumps.csv.at(0), names);
    EXPECT_EQ(dumps.csv.size(), dumps.records.size() + 1);
    for (std::size_t i = 0; i < dumps.records.size() && i + 1 < dumps.csv.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i + 1));
        const Flat flat = flattened(dumps.records[i]);
        EXPECT_EQ(names_in(flat), names);
        EXPECT_EQ(flat.at(0).second, json(i + 1));
        EXPECT_EQ(flat.at(1).second, json(version));
        const std::vector<std::string>& row = dumps.csv[i + 1];
        if (row.size() != flat.size()) {
            ADD_FAILURE() << "CSV row of " << row.size() << " cells, JSON of " << flat.size();
            continue;
        }
        for (std::size_t k = 0; k < row.size(); ++k) {
            EXPECT_TRUE(cell_shows(row[k], flat[k].second))
                << flat[k].first << ": CSV '" << row[k] << "', JSON " << flat[k].second.dump();
        }
    }
    return dumps;
}

// The value under a CSV name (such as "score[19]") in a JSON record.
json value_of(const json& record, const std::string& name) {
    for (const auto& [key, value] : flattened(record)) {
        if (key == name)
            return value;
    }
    throw std::runtime_error("no " + name + " in the dump");
}

// Every entry of the current directory with its contents, to show a dump writes nothing.
std::map<std::string, std::string> directory_contents() {
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
        entries[entry.path().filename().string()] =
            entry.is_regular_file() ? read_bytes(entry.path()) : "<not a regular file>";
    }
    return entries;
}

// ---------------------------------------------------------------------------------------
// What a dump shows

struct Expected {
    std::size_t record;  // from 1
    std::string name;    // as in the CSV header
    json value;
};

struct DumpCase {
    std::string_view name;
    std::function<void()> make_file;  // writes "file" in the current directory
    int version;
    std::size_t records;
    std::vector<Expected> expected;
    std::vector<std::string> warnings = {};  // each line expected on stderr
};

TEST(Dump, ShowsEveryFieldOfEachRecordInFileOrder) {
    const float infinity = std::numeric_limits<float>::infinity();
    const std::vector<DumpCase> cases{
        {"one card: texts as stored, trailing spaces gone",
         [] {
             write_bytes("file", card_bytes({outing("1995", " 4", "12")
                                                 .set(card3::allowance, " 9")
                                                 .set(card3::remarks, "Rain, then \"sun\"")}));
         },
         3,
         1,
         {{1, "year", "1995"},
          {1, "month", " 4"},
          {1, "allowance", " 9"},
          {1, "place", "Green Hills"},
          {1, "remarks", "Rain, then \"sun\""},
          {1, "score[1]", "5"},
          {1, "score[10]", "6"},
          {1, "score[19]", ""},  // never read by the conversion, shown all the same
          {1, "rate1", "*"},
          {1, "rate2", "71.5"},
          {1, "trailer", ""}}},
        {"cards in file order, not date order, Japanese texts",
         [] {
             write_bytes("file",
                         card_bytes({outing("1996", "6", "30", sjis("琵琶湖レイクサイド"))
                                         .set(card3::nine_name1, sjis("ＯＵＴ"))
                                         .set(card3::entry_name, 1, sjis("ﾊﾟｯﾄ")),
                                     outing("1994", "11", "3", sjis("武蔵野カントリー倶楽部①"))}));
         },
         3,
         2,
         {{1, "year", "1996"},
          {1, "place", "琵琶湖レイクサイド"},
          {1, "nine_name1", "ＯＵＴ"},
          {1, "entry_name[2]", "ﾊﾟｯﾄ"},
          {2, "year", "1994"},
          {2, "place", "武蔵野カントリー倶楽部①"}}},
        {"a merged pair converted by the real conversion",
         [] {
             write_bytes("pair.kqv",
                         card_bytes({outing("1995", "4", "12", sjis("箱根湖畔")),
                                     continuation("1995", "4", "12", sjis("箱根湖畔"))}));
             ASSERT_EQ(run_tool({"pair.kqv", "file"}).exit_code, 0);
         },
         4,
         1,
         {{1, "magic", "KQ4"},
          {1, "year", 1995},
          {1, "month", 4},
          {1, "place", "箱根湖畔"},
          {1, "nine_name3", "Lake"},
          {1, "score[1]", 5},
          {1, "score[10]", 6},
          {1, "score[19]", 7},
          {1, "score[21]", 9},
          {1, "figure_b[19]", -1},
          {1, "figure_b[20]", 1},
          {1, "total1", 81},
          {1, "rate1", -1},
          {1, "rate2", 71.5},
          {1, "holes_played", 7}}},
        {"a version-4 record with negative and real values",
         [] {
             Card4 record = record4();
             record.set_int16(card4::score, 0, -1);
             record.set_int16(card4::total5, -32768);
             record.set_int16(card4::entry_value, 3, 32767);
             record.set_real32(card4::rate1,
                               0.1F);  // shown as 0.1, not as the double 0.10000000149…
             record.set_real32(card4::rate2, -3.4028235e38F);
             record.set_text(card4::remarks, "  left-padded");
             write_bytes("file", record_bytes({record4(), record}));
         },
         4,
         2,
         {{2, "score[1]", -1},
          {2, "score[2]", 0},
          {2, "total5", -32768},
          {2, "entry_value[4]", 32767},
          {2, "rate1", 0.1},
          {2, "rate2", -3.4028235e38},
          {2, "remarks", "  left-padded"},
          {2, "place", ""}}},
        {"a real that is no finite number is shown as a text",
         [&] {
             Card4 record = record4();
             record.set_real32(card4::rate1, infinity);
             record.set_real32(card4::rate2, -infinity);
             write_bytes("file", record_bytes({record}));
         },
         4,
         1,
         {{1, "rate1", "inf"}, {1, "rate2", "-inf"}}},
        {"bytes that are not CP932 become U+FFFD with a warning",
         [] {
             Card4 record = record4();
             record.set_text(card4::remarks, "ok\xFF");
             write_bytes("v4", record_bytes({record}));
             write_bytes("file", card_bytes({outing("1995", "4", "12"),
                                             outing("1995", "4", "13", "Green\x82")
                                                 .set(card3::entry_name, 2,
                                                      "\x80"
                                                      "abc")}));
         },
         3,
         2,
         {{1, "place", "Green Hills"},
          {2, "place", "Green\uFFFD"},
          {2, "entry_name[3]", "\uFFFDabc"}},
         {"kqv3to4-convert: warning: 'file': record 2, field place: 'Green\\x82' holds bytes "
          "that are not Shift-JIS (CP932), shown as U+FFFD",
          "kqv3to4-convert: warning: 'file': record 2, field entry_name[3]: '\\x80abc' holds "
          "bytes that are not Shift-JIS (CP932), shown as U+FFFD"}},
        {"a version-3 file whose length is also whole version-4 records",
         // 191 cards are 150 records of 573 bytes, none beginning with KQ4.
         [] {
             write_bytes("file", card_bytes(std::vector<Card3>(191, outing("1995", "4", "12"))));
         },
         3,
         191,
         {{191, "year", "1995"}}},
        {"an empty file: no records", [] { write_bytes("file", ""); }, 4, 0, {}},
    };

    for (const DumpCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        c.make_file();
        const auto before = directory_contents();
        std::string warnings;
        for (const std::string& line : c.warnings) {
            warnings += line + "\n";
        }

        const Dumps dumps = dump_both("file", c.version, warnings);

        EXPECT_EQ(dumps.records.size(), c.records);
        for (const Expected& e : c.expected) {
            SCOPED_TRACE("record " + std::to_string(e.record) + ", " + e.name);
            ASSERT_LE(e.record, dumps.records.size());
            EXPECT_EQ(value_of(dumps.records[e.record - 1], e.name), e.value);
        }
        EXPECT_EQ(directory_contents(), before);
    }
}

// ---------------------------------------------------------------------------------------
// Refusals: exit 1, nothing on standard output, a message naming the file and the reason

TEST(Dump, RefusesWhatIsNoFileOfRecordsBeforeWritingAnything) {
    struct Case {
        std::string_view name;
        std::function<void()> prepare;
        std::string file;
        std::vector<std::string> message_parts;
    };
    const Card3 card = outing("1995", "4", "12");
    const std::vector<Case> cases{
        {"a partial card",
         [&] { write_bytes("file", card_bytes({card}) + "x"); },
         "file",
         {"'file'", "451 bytes", "450-byte version-3 cards", "573-byte version-4 records"}},
        {"a version-4 record without KQ4",
         [] {
             Card4 unmarked = record4();
             unmarked.set_text(card4::magic, "KQ3");
             write_bytes("file", record_bytes({record4(), unmarked}));
         },
         "file",
         {"'file'", "record 2", "does not begin with KQ4", "'KQ3'", "1146 bytes"}},
        {"32768 cards",
         [&] { write_bytes("file", card_bytes(std::vector<Card3>(32768, card))); },
         "file",
         {"'file'", "32768 version-3 cards", "32767"}},
        {"32768 records",
         [] { write_bytes("file", record_bytes(std::vector<Card4>(32768, record4()))); },
         "file",
         {"'file'", "18776064 bytes", "more than 32767 records"}},
        {"nothing there", [] {}, "missing", {"'missing'", "No such file or directory"}},
        {"a directory",
         [] { fs::create_directory("folder"); },
         "folder",
         {"'folder'", "it is a folder"}},
#ifndef _WIN32  // no FIFOs, /dev or /proc on Windows
        // Opened without care, a FIFO with no writer would block the tool for ever.
        {"a FIFO", [] { ::mkfifo("fifo", 0644); }, "fifo", {"'fifo'", "a pipe (FIFO)"}},
        {"a device", [] {}, "/dev/null", {"'/dev/null'", "it is a device"}},
        // A regular file whose length (0) says nothing of what it holds.
        {"an entry under /proc",
         [] {},
         "/proc/self/status",
         {"'/proc/self/status'", "holds more than the 0 bytes"}},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        c.prepare();
        for (const std::string_view format : {"jsonl", "csv"}) {
            SCOPED_TRACE(format);
            const ToolResult result = run_tool({"--dump", c.file, "--format", std::string(format)});

            EXPECT_EQ(result.exit_code, 1);
            EXPECT_EQ(result.out, "");
            EXPECT_TRUE(result.err.starts_with("kqv3to4-convert: error: ")) << result.err;
            EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
            for (const std::string& part : c.message_parts) {
                EXPECT_NE(result.err.find(part), std::string::npos)
                    << "missing '" << part << "' in\n"
                    << result.err;
            }
        }
    }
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

TEST(DumpUsage, WrongArgumentsExitWithUsage) {
    struct Case {
        std::string_view name;
        std::vector<std::string> arguments;
        std::string why;
    };
    const std::vector<Case> cases{
        {"no FILE", {"--dump"}, "--dump needs a FILE"},
        {"two FILEs", {"--dump", "card.kqv", "card.kqv"}, "exactly one FILE"},
        {"unknown format", {"--dump", "card.kqv", "--format", "xml"}, "'xml'"},
        {"format without a name", {"--dump", "card.kqv", "--format"}, "--format needs"},
        {"format twice",
         {"--dump", "card.kqv", "--format", "csv", "--format=jsonl"},
         "--format is given twice"},
        {"dump twice", {"--dump", "card.kqv", "--dump"}, "--dump is given twice"},
        {"with --check", {"--dump", "card.kqv", "--check"}, "'--check'"},
        {"format without --dump", {"--format", "csv", "card.kqv"}, "'--format'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        write_bytes("card.kqv", card_bytes({outing("1995", "4", "12")}));

        const ToolResult result = run_tool(c.arguments);

        EXPECT_EQ(result.exit_code, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find(c.why), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("kqv3to4-convert --dump FILE [--format jsonl|csv]"),
                  std::string::npos)
            << result.err;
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
