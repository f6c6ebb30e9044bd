/*
 * Runs RecordFile against real files and then checks the bytes left behind, through read_bytes and
 * file_length or by reading the records back. The tests make a ScratchDir before anything else and
 * name their files by relative paths. Records are counted from 1, so record n of length L starts
 * at byte (n - 1) * L. Failing calls must throw FileError, whose failure() holds the file and the
 * system's code and can be rendered as a message.
 */
#include "records/record_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "failures/errors.h"
#include "messages/messages.h"
#include "support/scratch_dir.h"
#include "system/file_ops.h"

namespace kqv {
namespace {

using test::read_bytes;
using test::ScratchDir;
using test::write_bytes;

std::string record_of(char fill, std::size_t length = 450) {
    return std::string(length, fill);
}

TEST(RecordFile, OpeningAMissingFileCreatesItEmpty) {
    ScratchDir dir;
    RecordFile file("new.kqv", 450);
    file.close();
    EXPECT_TRUE(regular_file_exists("new.kqv"));
    EXPECT_EQ(file_length("new.kqv"), 0u);
    EXPECT_EQ(record_count("new.kqv", 450), 0.0);
}

TEST(RecordFile, RecordCountIsARealQuotient) {
    ScratchDir dir;
    write_bytes("two.kqv", std::string(900, 'x'));
    // 1000 bytes are two records of 450 and 100 bytes more, so the count is 2.22..., not cut to 2.
    write_bytes("partial.kqv", std::string(1000, 'x'));
    EXPECT_EQ(record_count("two.kqv", 450), 2.0);
    EXPECT_DOUBLE_EQ(record_count("partial.kqv", 450), 1000.0 / 450.0);
}

TEST(RecordFile, WritingARecordReplacesOnlyItsBytes) {
    ScratchDir dir;
    write_bytes("three.kqv", record_of('a') + record_of('b') + record_of('c'));
    RecordFile file("three.kqv", 450);  // opening does not truncate
    // Record 1 covers bytes 0 to 449; the 900 bytes after it must come through unchanged.
    file.write(1, record_of('z'));
    file.close();
    EXPECT_EQ(read_bytes("three.kqv"), record_of('z') + record_of('b') + record_of('c'));
}

TEST(RecordFile, ReadsRecordsNumberedFromOneAndExtendsByAppending) {
    ScratchDir dir;
    RecordFile file("cards.kq4", 573);
    for (char fill : {'1', '2', '3'}) {
        // '2' - '0' is 2, so record n is filled with the digit n and a read from the wrong place
        // shows.
        file.write(fill - '0', record_of(fill, 573));
    }
    std::string image(573, '\0');
    file.read(2, image);  // a read after writes sees them
    EXPECT_EQ(image, record_of('2', 573));
    // Record 4 starts at byte 1719, exactly where the three written so far end, so this write
    // lengthens the file.
    file.write(4, record_of('4', 573));
    file.read(4, image);
    EXPECT_EQ(image, record_of('4', 573));
    file.close();
    EXPECT_EQ(file_length("cards.kq4"), 4u * 573u);
}

TEST(RecordFile, ReadsOfManyRecordsAcrossBlocksAreExact) {
    ScratchDir dir;
    std::string bytes;
    for (int n = 0; n < 400; ++n) {
        bytes += record_of(static_cast<char>('A' + n % 26));
    }
    write_bytes("many.kqv", bytes);
    RecordFile file("many.kqv", 450);
    std::string image(450, '\0');
    // The numbers jump between the ends and the middle, so leftovers of one read would show in the
    // next. Record 151 holds 'U', since 150 % 26 is 20.
    for (int n : {1, 400, 150, 151, 2, 399}) {
        file.read(n, image);
        EXPECT_EQ(image, record_of(static_cast<char>('A' + (n - 1) % 26))) << "record " << n;
    }
}

TEST(RecordFile, FailuresNameTheFileTheRecordAndWhy) {
    ScratchDir dir;
    // 550 bytes: record 1 is whole, record 2 has 100 of its 450 bytes, and record 3 would start at
    // byte 900, beyond the end.
    write_bytes("short.kqv", record_of('a') + std::string(100, 'b'));
    RecordFile file("short.kqv", 450);
    std::string image(450, '\0');
    struct Case {
        std::string_view name;
        std::int64_t record;
        std::string_view why;
    };
    const Case cases[] = {
        {"record zero", 0, "bad record number"},
        {"partly past the end", 2, "cut short by the end of the file (100 of 450 bytes)"},
        {"wholly past the end", 3, "past the end of the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            file.read(c.record, image);
            // ADD_FAILURE notes the failure without throwing, so the remaining cases still run.
            ADD_FAILURE() << "read did not fail";
        } catch (const FileError& e) {
            const std::string message = render(e.failure(), Language::english);
            EXPECT_NE(message.find("'short.kqv'"), std::string::npos) << message;
            EXPECT_NE(message.find("record " + std::to_string(c.record)), std::string::npos)
                << message;
            EXPECT_NE(message.find(c.why), std::string::npos) << message;
        }
    }
    EXPECT_THROW(file.write(0, image), FileError);
}

TEST(RecordFile, OpenFailsWithTheSystemsReason) {
    ScratchDir dir;
    try {
        RecordFile file("no/such/folder/x.kqv", 450);
        ADD_FAILURE() << "open did not fail";
    } catch (const FileError& e) {
        // The system's own code for a folder on the way that is not there.
#ifdef _WIN32
        const std::error_code not_there(3, std::system_category());  // ERROR_PATH_NOT_FOUND
#else
        // Comparing two std::error_code objects compares the category as well as the value: a
        // system_category code with the same number would not match.
        const std::error_code not_there =
            std::make_error_code(std::errc::no_such_file_or_directory);
#endif
        EXPECT_EQ(e.failure().system, not_there) << e.what();
        EXPECT_EQ(e.failure().file, "no/such/folder/x.kqv");
    }
    std::filesystem::create_directory("folder");
    EXPECT_THROW(RecordFile("folder", 450), FileError);
    EXPECT_THROW(file_length("missing.kqv"), FileError);
}

}  // namespace
}  // namespace kqv
