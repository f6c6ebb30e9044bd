// Topics of the help file, and the help file that ships with the program.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "help_file.h"
#include "workflow.h"

namespace kqv::ui {
namespace {

// One text serves the cases, mixing LF and CRLF line ends. The carriage returns must vanish from
// title and body, while the blank line and the numberless "@topic" line stay part of the body.
TEST(FindHelpTopic, TakesTheTopicOfItsContextUpToTheNextTopic) {
    const std::string text =
        "remarks before any topic\n"
        "@topic 10000 Other\n"
        "not this one\n"
        "@topic 1000 使い方\r\n"
        "line one\r\n"
        "\r\n"
        "@topic is not a heading without a number\n"
        "@topic 1001 Next\n"
        "after\n";
    struct Case {
        std::string_view name;
        std::uintptr_t context;
        std::optional<std::string> title;
        std::string body;
    };
    // Topic 10000 stands before 1000 in the text, so a search that compared only the leading
    // digits would answer "Other" for 1000. Asking for 0 checks that neither the remarks nor the
    // heading without a number passes for a topic numbered 0.
    const Case cases[] = {
        {"middle topic, CRLF lines", 1000, "使い方",
         "line one\n\n@topic is not a heading without a number\n"},
        {"number with the same prefix", 10000, "Other", "not this one\n"},
        {"last topic", 1001, "Next", "after\n"},
        {"missing topic", 2000, std::nullopt, ""},
        {"remarks are no topic", 0, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<HelpTopic> topic = find_help_topic(text, c.context);
        // Stops the test on a mismatch, which also guarantees that the expected title is present
        // when it is dereferenced below.
        ASSERT_EQ(topic.has_value(), c.title.has_value());
        if (topic) {
            EXPECT_EQ(topic->context, c.context);
            EXPECT_EQ(topic->title, *c.title);
            EXPECT_EQ(topic->body, c.body);
        }
    }
}

// The first topic is chosen by its position: a lower or higher number later in the text makes no
// difference.
TEST(FirstHelpTopic, IsTheContentsWhateverItsNumber) {
    struct Case {
        std::string_view name;
        std::string text;
        std::optional<std::uintptr_t> context;
    };
    const Case cases[] = {
        {"after remarks", "remarks\n@topic 20 First\nbody\n@topic 1000 Second\n", 20},
        {"no topic at all", "remarks only\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<HelpTopic> topic = first_help_topic(c.text);
        ASSERT_EQ(topic.has_value(), c.context.has_value());
        if (topic) {
            EXPECT_EQ(topic->context, *c.context);
            // A fixed text is enough, as just one case has a topic; it shows that the body ends
            // before the second heading.
            EXPECT_EQ(topic->body, "body\n");
        }
    }
}

TEST(ShippedHelpFile, ExplainsStepsLimitsWorkingFilesAndFailures) {
    // Opened as binary so that the line ends reach the topic search as they are in the shipped
    // file.
    std::ifstream file(KQV_HELP_FILE, std::ios::binary);
    ASSERT_TRUE(file) << KQV_HELP_FILE;
    std::ostringstream contents;
    contents << file.rdbuf();
    const std::optional<HelpTopic> topic = find_help_topic(contents.str(), converter_help_context);
    ASSERT_TRUE(topic.has_value());
    for (const std::string_view needed :
         {"Ver3.xx", "Ver4.xx", "Ver2.xx", "_work.kqv", "__temp.tmp", "tmp_tmp.tmp",
          "最後にファイルを選んで [開く] を押したフォルダー", "[キャンセル]", "同じファイル",
          "ﾃﾞｰﾀﾌｧｲﾙ変換", "変換に失敗したとき", "F1", "Esc"}) {
        // The phrases are compared byte for byte within this one topic, so half-width and
        // full-width kana are different text. A failed expectation does not stop the loop, and one
        // run names each phrase that is absent.
        EXPECT_NE(topic->body.find(needed), std::string::npos) << needed;
    }
}

}  // namespace
}  // namespace kqv::ui
