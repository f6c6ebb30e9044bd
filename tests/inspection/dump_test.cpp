// The dump in-process: small files are dumped as JSON Lines and CSV, which are parsed
// back and compared field by field, with each other and with the fixtures.
#include "inspection/dump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/run_conversion.h"
#include "failures/errors.h"
#include "inspection/dump_fixtures.h"
#include "messages/messages.h"
#include "support/scratch_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace kqv {
namespace {

namespace fs = std::filesystem;
using namespace dump_fixtures;
using kqv::test::read_bytes;
using kqv::test::ScratchDir;
using kqv::test::write_bytes;

// The text a dump wrote and the warnings it gave, one line each.
struct Written {
    std::string out;
    std::string warnings;
};

// Joins the warnings into one string with a line break after each, so a single comparison with the
// expected text checks their wording, their order and their number. A dump that warns of nothing
// leaves it empty.
Written dumped(const std::string& file, DumpFormat format) {
    Written written;
    std::ostringstream out;
    dump_file(file, format, out,
              [&](const std::string& warning) { written.warnings += warning + "\n"; });
    written.out = out.str();
    return written;
}

// Dumps `file` in both formats, checks the shape every dump must have and the warnings,
// and returns both read back.
Dumps dump_both(const std::string& file, int version, const std::string& expected_warnings = "") {
    // The file is read twice, once for each format, and both runs must give the same warnings, so
    // a case lists them once. The checks are EXPECT and not ASSERT because gtest's ASSERT macros
    // return without a value, which a function returning Dumps cannot do.
    const Written jsonl = dumped(file, DumpFormat::jsonl);
    const Written csv = dumped(file, DumpFormat::csv);
    EXPECT_EQ(jsonl.warnings, expected_warnings);
    EXPECT_EQ(csv.warnings, expected_warnings);
    return checked_dumps(jsonl.out, csv.out, version);
}

// Every entry of the current directory with its contents, to show a dump writes nothing.
std::map<std::string, std::string> directory_contents() {
    // The map sorts by name, so two snapshots compare equal whatever order the directory iterator
    // uses. Only the top level is listed: a folder gets the fixed marker, and a change inside it
    // would not show.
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

// One file and what its dump must show. The expected list is a selection of fields, not the whole
// record. Warnings default to none, and since they are compared in full, a case that leaves them
// out also demands that the dump gives none.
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
    // The type of an expected value matters as much as its content: a version-3 card shows its
    // numbers as the texts it stores (year "1995"), a version-4 record as JSON numbers (year
    // 1995). Element indexes in the names count from 1, while the fixtures' setters count from 0.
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
             // The later date is written first, so a dump that sorted by date would swap the
             // records and fail. Setting element 1 of entry_name is what appears as entry_name[2].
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
             // Two cards of the same date and place go in and one version-4 record is expected
             // out. The source has another name than "file", and since the first snapshot is taken
             // after this step, pair.kqv and whatever else the conversion leaves are part of the
             // state the dump must not change.
             write_bytes("pair.kqv",
                         card_bytes({outing("1995", "4", "12", sjis("箱根湖畔")),
                                     continuation("1995", "4", "12", sjis("箱根湖畔"))}));
             run_conversion(
                 "pair.kqv", "file", [](int) {}, [](const std::string&) {});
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
             // The integers sit at both ends of the 16-bit range, -32768 and 32767, and rate2 is
             // the finite 32-bit real of the largest magnitude below zero. The changed record
             // comes second, after a plain one, so the expected values also show that fields are
             // read from the right record.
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
             // JSON has no literal for an infinity, so the expected values here are strings, where
             // the other version-4 cases expect numbers for the same two fields.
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
             // In CP932 the byte 82 opens a two-byte character and has no valid partner here. The
             // literal for the other text is split after \x80 because a hex escape takes every hex
             // digit that follows: a, b and c would become part of the number. Element 2 is
             // reported as entry_name[3], in the field name and in the warning alike.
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
         {"'file': record 2, field place: 'Green\\x82' holds bytes "
          "that are not Shift-JIS (CP932), shown as U+FFFD",
          "'file': record 2, field entry_name[3]: '\\x80abc' holds "
          "bytes that are not Shift-JIS (CP932), shown as U+FFFD"}},
        {"a version-3 file whose length is also whole version-4 records",
         // 191 cards are 150 records of 573 bytes, none beginning with KQ4.
         [] {
             // The sizes agree exactly: 191 × 450 = 85950 = 150 × 573. The length alone therefore
             // cannot settle the version, and the case expects the cards to win because no record
             // start carries the mark.
             write_bytes("file", card_bytes(std::vector<Card3>(191, outing("1995", "4", "12"))));
         },
         3,
         191,
         {{191, "year", "1995"}}},
        {"an empty file: no records", [] { write_bytes("file", ""); }, 4, 0, {}},
        // A file cut off when it was copied: its whole cards, and where the rest begins.
        {"a version-3 file that ends within a card",
         [] {
             // Two cards take 2 × 450 = 900 bytes, so the 292 left over begin at byte 901, counted
             // from 1. The whole cards are still shown, and the rest is reported in a warning
             // instead of making the dump fail.
             write_bytes("file",
                         card_bytes({outing("1995", "4", "12"), outing("1996", "6", "30")}) +
                             std::string(292, ' '));
         },
         3,
         2,
         {{2, "year", "1996"}},
         {"'file' ends with 292 bytes that are not a whole card (from byte 901, after card 2), "
          "not shown; the file may have been cut off when it was copied"}},
        {"a version-4 file that ends within a record",
         [] {
             // The length is 2 × 573 + 4 = 1150 bytes, which is no whole number of cards either (2
             // × 450 + 250). The leftover begins at byte 1147 and is expected to be called part of
             // a record, not of a card.
             write_bytes("file", record_bytes({record4(), record4()}) + "KQ4\x01");
         },
         4,
         2,
         {{2, "magic", "KQ4"}},
         {"'file' ends with 4 bytes that are not a whole record (from byte 1147, after record "
          "2), not shown; the file may have been cut off when it was copied"}},
    };

    for (const DumpCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        c.make_file();
        // The snapshot must be taken after make_file and before the dump, or the fixture's own
        // files would count as changes. It is compared again once both formats have been written.
        const auto before = directory_contents();
        std::string warnings;
        for (const std::string& line : c.warnings) {
            // The same form as dumped() builds, with a line break after every warning, so the two
            // strings can be compared whole.
            warnings += line + "\n";
        }

        const Dumps dumps = dump_both("file", c.version, warnings);

        EXPECT_EQ(dumps.records.size(), c.records);
        for (const Expected& e : c.expected) {
            SCOPED_TRACE("record " + std::to_string(e.record) + ", " + e.name);
            // Guards the index on the next line, where record 1 is element 0. ASSERT leaves the
            // whole test at once, so the cases after a failing one do not run; the EXPECT above it
            // lets the fields be checked even when the count is wrong.
            ASSERT_LE(e.record, dumps.records.size());
            EXPECT_EQ(value_of(dumps.records[e.record - 1], e.name), e.value);
        }
        EXPECT_EQ(directory_contents(), before);
    }
}

// ---------------------------------------------------------------------------------------
// Refusals: nothing written, a failure naming the file and the reason

// A spreadsheet opening the CSV of someone else's file runs no formula from it: a text it
// would take for one is guarded by a leading apostrophe, while the numbers a version-3
// card holds as text stay as they are; JSON Lines gives every text as it is.
TEST(Dump, ACsvTextThatASpreadsheetWouldRunIsShownAsText) {
    // What decides is the first character and then whether the whole text is a number: "-2+3"
    // starts like one but is none, so it gets the apostrophe, while "-1E3" stays. A lone sign
    // stays too, and so does " =1", whose first character is a space.
    const struct {
        std::string_view name;
        std::string place;
        std::string cell;  // the CSV cell, unquoted
    } rows[] = {
        {"a formula", "=HYPERLINK(\"x\")", "'=HYPERLINK(\"x\")"},
        {"an at sign", "@SUM(A1)", "'@SUM(A1)"},
        {"a plus and a command", "+cmd|' /C calc'!A0", "'+cmd|' /C calc'!A0"},
        {"a minus and a sum", "-2+3", "'-2+3"},
        {"a tab and a formula", "\t=1", "'\t=1"},
        {"a carriage return and a formula", "\r=1", "'\r=1"},
        {"a signed number", "+5", "+5"},
        {"a negative real", "-1.5", "-1.5"},
        {"a tab and a number", "\t6", "\t6"},
        {"a number with an exponent", "-1E3", "-1E3"},
        {"a lone sign", "-", "-"},
        {"a formula after a space", " =1", " =1"},
        {"a name", "Green Hills", "Green Hills"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchDir dir;
        write_bytes("file", card_bytes({outing("1995", " 4", "12", row.place)}));
        const Dumps dumps = dump_both("file", 3);
        const std::vector<std::string>& names = dumps.csv.at(0);
        // The column is looked up by its name in the header row and the same index is used in the
        // record's row. When the name is absent, find gives the end, the index equals the number
        // of names, and the ASSERT below stops the test before it is used.
        const auto place = static_cast<std::size_t>(std::find(names.begin(), names.end(), "place") -
                                                    names.begin());
        ASSERT_LT(place, names.size());
        EXPECT_EQ(dumps.csv.at(1).at(place), row.cell);
        // The JSON value must be the stored text without any apostrophe, also in the rows where
        // the CSV cell has one.
        EXPECT_EQ(dumps.records.at(0).at("place"), row.place);
    }
}

TEST(Dump, RefusesWhatIsNoFileOfRecordsBeforeWritingAnything) {
    struct Case {
        std::string_view name;
        std::function<void()> prepare;
        std::string file;
        std::vector<std::string> message_parts;
    };
    const Card3 card = outing("1995", "4", "12");
    // Each case pairs a way to make the file with fragments its English message must contain. The
    // lambdas that capture by reference use the card above, which lives as long as the list. The
    // limit is met from just outside: 32768 is one more than the 32767 allowed, and 32768 × 573
    // gives the 18776064 bytes the message names.
    const std::vector<Case> cases{
        {"less than a card",
         [&] { write_bytes("file", card_bytes({card}).substr(0, 449)); },
         "file",
         {"'file'", "449 bytes", "450-byte version-3 cards", "573-byte version-4 records"}},
        {"a version-4 record without KQ4",
         [] {
             Card4 unmarked = record4();
             unmarked.set_text(card4::magic, "KQ3");
             // The first record carries the mark and the second does not, so a check of the first
             // record alone would let this file through. Its 1146 bytes are two whole records but
             // no whole number of 450-byte cards.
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
        // The file is prepared once and refused twice, since a refusal has to come before the
        // format matters. Each round has its own stream, so output from one cannot hide in the
        // other.
        for (const DumpFormat format : {DumpFormat::jsonl, DumpFormat::csv}) {
            SCOPED_TRACE(format == DumpFormat::csv ? "csv" : "jsonl");
            std::ostringstream out;
            try {
                // A refused file must give no warning either, so the callback itself reports a
                // failure if it is ever called.
                dump_file(c.file, format, out, [](const std::string& warning) {
                    ADD_FAILURE() << "warning: " << warning;
                });
                ADD_FAILURE() << "no failure";
            } catch (const FileError& error) {
                // Only FileError is caught; an exception of another type leaves the test body and
                // gtest reports it as a failure. The message is rendered in English because the
                // expected fragments are English.
                const std::string message = render(error.failure(), Language::english);
                for (const std::string& part : c.message_parts) {
                    EXPECT_NE(message.find(part), std::string::npos)
                        << "missing '" << part << "' in\n"
                        << message;
                }
            }
            // Checked after the exception as well: a header or a first record written before the
            // refusal would remain in the stream and be found here.
            EXPECT_EQ(out.str(), "");
        }
    }
}

}  // namespace
}  // namespace kqv
