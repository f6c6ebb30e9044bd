// The message catalogue: every failure kind in both languages, the templates' sections,
// the system errors' words.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <regex>
#include <string>
#include <vector>

#include "failures/errors.h"
#include "messages/messages.h"
#include "system/system_words.h"

namespace kqv {
namespace {

using Kind = FailureKind;

// The numbers are errno values, so they belong to the generic category. With the system category
// the same number could mean another error on Windows.
std::error_code system_error(int number) {
    return {number, std::generic_category()};
}

// Both paths hold Japanese characters, so every message built from them also shows that names
// outside ASCII pass through unchanged.
const std::string source = "/ゴルフ/1998年.KQV";
const std::string target = "/ゴルフ/1998年.KQ4";

// The base for failures of a file operation: the path and a reason. Callers add or replace the
// facts their kind needs, as the "write at" row does with an offset and EFBIG.
Failure file_failure(Kind kind) {
    return {.kind = kind, .file = source, .system = system_error(EACCES)};
}

// The date and place as a card holds them: fixed-width texts, the place in Shift-JIS
// ("グリーン" after its decoding).
const CardDatePlace card_of_1995{
    .year = "1995",
    .month = " 4",
    .day = "12",
    .place = "\x83\x4F\x83\x8A\x81\x5B\x83\x93" + std::string(22, ' ')};
// What a message must show for the place above. The stored text is 8 bytes of Shift-JIS and 22
// spaces; the shown one is UTF-8 without the padding. shown_facts looks for this constant, since
// the raw bytes must not appear in a message.
const std::string place_shown = "グリーン";

// The kind is whatever the caller passes; nothing here derives it from the text. "99999" suits the
// integer case, being above 32767, and serves the other card kinds as a recognisable fact to look
// for.
Failure card_failure(Kind kind) {
    return {.kind = kind,
            .file = source,
            .card = 12,
            .card_date_place = card_of_1995,
            .field = "total4",
            .text = "99999"};
}

// A value of one hole: the layout's element `element`.
Failure hole_failure(std::size_t element) {
    // The element counts from 0 and the hole from 1, so element 17 is hole 18. Both are set,
    // because a field with a hole is worded by its hole, while one with an element alone is worded
    // as name[n].
    Failure failure = card_failure(Kind::card_beyond_int16);
    failure.field = "figure_b";
    failure.element = element;
    failure.hole = static_cast<std::int64_t>(element) + 1;
    failure.text = "9E9";
    return failure;
}

Failure merged_failure(Kind kind) {
    // A merged value comes from two cards, so a second card number and the second card's text join
    // the facts of card_failure. The third text is filled in only for the adjusted total; for the
    // sum it stays empty, and shown_facts then asks for no third text.
    Failure failure = card_failure(kind);
    failure.field = kind == Kind::merged_sum_beyond_int16 ? "total1" : "adjusted_total";
    failure.other_card = 13;
    failure.other_text = "9E4";
    failure.third_text = kind == Kind::merged_sum_beyond_int16 ? "" : "15";
    failure.value = 90300;
    return failure;
}

// Takes the failure by value and returns the changed copy, so calls can be nested around one
// another. With existed false there was no target before the run, which calls for other words than
// a target left unchanged.
Failure with_outcome(Failure failure, TargetState state, bool existed = true) {
    failure.outcome = TargetOutcome{.state = state, .existed = existed, .target = target};
    return failure;
}

// A failed run whose undo could not remove one of its files (or kept one).
Failure with_file_left(Failure failure, LeftFileKind kind, const std::string& name) {
    // The list of files left lives inside the outcome, so one must exist before anything is added
    // to it. An outcome the caller has already set is kept: "the backup kept" passes
    // converted_not_on_disk, and overwriting it with unchanged would alter the sentence.
    if (!failure.outcome)
        failure = with_outcome(std::move(failure), TargetState::unchanged);
    LeftFile left{.kind = kind, .name = name, .folder = "/ホーム/golf"};
    // A file kept on purpose has no failure to tell.
    if (kind != LeftFileKind::backup_kept) {
        // The reason is a failure of its own, rendered inside the outer message. It is held by
        // pointer because a Failure cannot contain another by value. EIO differs from the EACCES
        // of file_failure, so a message that mixed up the two reasons would show it.
        left.why = std::make_shared<const Failure>(
            Failure{.kind = Kind::file_delete, .file = name, .system = system_error(EIO)});
    }
    failure.outcome->left.push_back(left);
    return failure;
}

// The name is only a view, so it must refer to text that outlives the row. The string literals
// used below do, also when a row is copied out of the list.
struct Row {
    std::string_view name;
    Failure failure;
};

// A row for every failure kind, each with the facts that kind is given.
std::vector<Row> every_kind() {
    // The list serves several tests: one checks that every kind has a row, others check each row's
    // facts, its closing request and its element numbers. A new failure kind needs a row with all
    // the facts its sentences name. Some kinds have several rows, because the outcome, the hole or
    // the files left change the wording.
    std::vector<Row> rows{
        {"unworded", {.kind = Kind::unworded, .text = "something failed"}},
        {"operation in words only",
         {.kind = Kind::file_operation,
          .file = source,
          .text = "cannot rename",
          .system = system_error(EBUSY)}},
        {"read at",
         [] {
             // A lambda called on the spot lets a row start from a helper's failure and add to it
             // within the list, which a designated initialiser cannot do.
             Failure failure = file_failure(Kind::file_read_at);
             failure.offset = 4096;
             return failure;
         }()},
        {"write at",
         [] {
             // The reason is replaced as well as the offset added, so this row does not share the
             // EACCES of most file operations.
             Failure failure = file_failure(Kind::file_write_at);
             failure.offset = 2292;
             failure.system = system_error(EFBIG);
             return failure;
         }()},
        {"copy into",
         [] {
             Failure failure = file_failure(Kind::file_copy_into);
             failure.other_file = target;
             return failure;
         }()},
        {"replace",
         [] {
             // Here the other file is a bare name without a folder, while the copy row above gives
             // a full path. The message must show either as it was given.
             Failure failure = file_failure(Kind::file_replace);
             failure.other_file = "1998年.KQ4.kqv3to4-new.tmp";
             return failure;
         }()},
        {"working file in its folder",
         {.kind = Kind::file_create,
          .file = "_work.kqv",
          .folder = "/ホーム/golf",
          .system = system_error(EROFS)}},
        {"no current folder", {.kind = Kind::folder_tell_current, .system = system_error(ENOENT)}},
        {"what stands there",
         {.kind = Kind::file_open_to_read, .file = source, .problem = FileProblem::is_pipe}},
        {"record file already open",
         {.kind = Kind::record_file_already_open, .file = source, .other_file = target}},
        {"record length zero", {.kind = Kind::record_length_zero, .file = source}},
        {"record file not open", {.kind = Kind::record_file_not_open, .file = source}},
        {"bad record number", {.kind = Kind::record_number_bad, .file = source, .card = -1}},
        {"image size", {.kind = Kind::record_image_size, .file = source, .card = 3}},
        {"past the end", {.kind = Kind::record_past_end, .file = source, .card = 3}},
        {"cut short",
         {.kind = Kind::record_cut_short, .file = source, .card = 2, .count = 100, .limit = 450}},
        {"radix number", {.kind = Kind::number_radix_beyond_32_bits, .text = "&H1FFFFFFFF"}},
        {"decimal number", {.kind = Kind::number_beyond_real64, .text = "1E999"}},
        {"16-bit value", {.kind = Kind::value_beyond_int16, .value = 40000}},
        {"32-bit value", {.kind = Kind::value_beyond_int32, .value = 3e9}},
        {"real value", {.kind = Kind::value_beyond_real32, .value = 1e39}},
        {"card radix", card_failure(Kind::card_radix_beyond_32_bits)},
        {"card decimal", card_failure(Kind::card_number_beyond_real64)},
        {"card integer", card_failure(Kind::card_beyond_int16)},
        {"the first hole", hole_failure(0)},
        {"the last hole", hole_failure(17)},
        {"the first entry",
         [] {
             // The element is set but no hole, unlike in hole_failure. This is the row that must
             // read entry_value[1] and not speak of a hole.
             Failure failure = card_failure(Kind::card_beyond_int16);
             failure.field = "entry_value";
             failure.element = 0;
             return failure;
         }()},
        {"card real", card_failure(Kind::card_beyond_real32)},
        {"merged sum", merged_failure(Kind::merged_sum_beyond_int16)},
        {"merged adjusted total", merged_failure(Kind::merged_adjusted_total_beyond_int16)},
        {"date key",
         {.kind = Kind::date_key_beyond_32_bits,
          .file = source,
          .card = 2,
          .card_date_place =
              CardDatePlace{.year = "1E9 ", .month = "01", .day = "01", .place = "Pine"},
          .text = "1E9 ",
          .other_text = "01",
          .third_text = "01",
          .cause = std::make_shared<const Failure>(
              Failure{.kind = Kind::value_beyond_int32, .value = 1e13})}},
        {"too many to order",
         {.kind = Kind::too_many_cards_to_order, .file = source, .count = 32768, .limit = 32767}},
        {"no source", {.kind = Kind::no_source_chosen}},
        {"no target", {.kind = Kind::no_target_chosen}},
        {"not whole cards",
         {.kind = Kind::not_whole_cards, .file = source, .count = 451, .limit = 450}},
        {"too many cards",
         {.kind = Kind::too_many_cards, .file = source, .count = 40000, .limit = 32767}},
        {"cut-off card", {.kind = Kind::cut_off_card, .file = source, .count = 25, .limit = 292}},
        {"changed while read",
         {.kind = Kind::source_changed_while_read, .file = source, .count = 900}},
        {"same file", {.kind = Kind::same_file, .file = source, .other_file = target}},
        {"working file chosen",
         {.kind = Kind::is_working_file,
          .file = target,
          .other_file = "_work.kqv",
          .folder = "/ホーム/golf"}},
        {"folder at a working name",
         {.kind = Kind::folder_at_working_name, .file = "_work.kqv", .folder = "/ホーム/golf"}},
        {"target is a folder", {.kind = Kind::target_is_folder, .file = target}},
        {"target not regular", {.kind = Kind::target_not_regular, .file = target}},
        {"target not a file name", {.kind = Kind::target_not_file_name, .file = "NUL.KQ4"}},
        {"no folder for the target",
         {.kind = Kind::target_folder_missing, .file = target, .folder = "/ゴルフ"}},
        {"backup left behind",
         {.kind = Kind::backup_left_behind,
          .file = "tmp_tmp.tmp",
          .folder = "/ホーム/golf",
          .count = 12}},
        {"empty backup left behind",
         {.kind = Kind::backup_left_empty, .file = "tmp_tmp.tmp", .folder = "/ホーム/golf"}},
        {"other file at the backup's name",
         {.kind = Kind::backup_left_other,
          .file = "tmp_tmp.tmp",
          .folder = "/ホーム/golf",
          .count = 34}},
        {"folder busy", {.kind = Kind::folder_busy, .folder = "/ホーム/golf"}},
        {"interrupted",
         with_outcome({.kind = Kind::interrupted, .signal = 15}, TargetState::unchanged)},
        {"stopped", with_outcome({.kind = Kind::stopped}, TargetState::unchanged)},
        {"target unchanged",
         with_outcome(card_failure(Kind::card_beyond_int16), TargetState::unchanged)},
        {"no target made",
         with_outcome(card_failure(Kind::card_beyond_int16), TargetState::unchanged, false)},
        {"target converted, then a failure",
         with_outcome(file_failure(Kind::folder_sync), TargetState::converted)},
        {"target converted, its name perhaps not on the disk",
         with_outcome(file_failure(Kind::folder_sync), TargetState::converted_not_on_disk)},
        {"no target before, converted, its name perhaps not on the disk",
         with_outcome(file_failure(Kind::folder_sync), TargetState::converted_not_on_disk, false)},
        {"the backup left",
         with_file_left(file_failure(Kind::file_write_at), LeftFileKind::backup, "tmp_tmp.tmp")},
        {"the working copy left", with_file_left(file_failure(Kind::file_write_at),
                                                 LeftFileKind::working_copy, "_work.kqv")},
        {"the new target's file left",
         with_file_left(file_failure(Kind::file_write_at), LeftFileKind::new_target,
                        "1998年.KQ4.kqv3to4-new.tmp")},
        {"the new target's file left complete",
         with_file_left(file_failure(Kind::file_delete), LeftFileKind::complete_new_target,
                        "1998年.KQ4.kqv3to4-new.tmp")},
        {"the backup kept", with_file_left(with_outcome(file_failure(Kind::folder_sync),
                                                        TargetState::converted_not_on_disk),
                                           LeftFileKind::backup_kept, "tmp_tmp.tmp")},
        {"replace",
         [] {
             Failure failure = file_failure(Kind::file_replace);
             failure.other_file = "1998年.KQ4.kqv3to4-new.tmp";
             return failure;
         }()},
        {"target names a folder", {.kind = Kind::target_names_folder, .file = target + "/"}},
        {"out of memory", {.kind = Kind::out_of_memory, .file = source}},
        {"version-3 cards at the target",
         {.kind = Kind::target_holds_version3,
          .file = target,
          .other_file = "/ゴルフ/1999年.KQ4",
          .count = 191}},
        {"two sources, one target",
         {.kind = Kind::shared_target, .file = source, .other_file = target}},
        {"a pattern that matches nothing", {.kind = Kind::no_match, .file = "/ゴルフ/*.NONE"}},
        {"a version-4 source", {.kind = Kind::source_is_version4, .file = source, .count = 150}},
        {"an existing target not to be replaced",
         {.kind = Kind::target_exists, .file = target, .text = "--replace"}},
    };
    // These kinds need nothing beyond a path and a system error, so one loop makes their rows. A
    // new kind of this sort only has to be added to the list.
    for (const Kind kind :
         {Kind::file_open_to_read, Kind::file_create, Kind::file_open_or_create,
          Kind::file_read_length, Kind::file_read_permissions, Kind::file_set_permissions,
          Kind::file_set_new_permissions, Kind::file_set_length, Kind::file_sync, Kind::file_close,
          Kind::file_delete, Kind::file_look_up, Kind::file_read_link, Kind::file_make_link,
          Kind::folder_open_to_sync, Kind::folder_sync, Kind::folder_open_to_lock,
          Kind::folder_lock}) {
        // All these rows share one name, so row_named cannot tell them apart. The tests add the
        // kind's number to their trace for that reason.
        rows.push_back({"file operation", file_failure(kind)});
    }
    return rows;
}

Row row_named(std::string_view name) {
    // The list is built anew for each call and lives until the loop ends, so the row has to be
    // returned by value; a reference would dangle. Where a name occurs more than once, the first
    // row is taken.
    for (Row& row : every_kind()) {
        if (row.name == name)
            return row;
    }
    // A misspelt name ends the calling test with an exception that gtest reports, instead of
    // letting it go on with an empty failure.
    throw std::logic_error("no row " + std::string(name));
}

// The facts of a failure as a message must show them.
std::vector<std::string> shown_facts(const Failure& failure) {
    // Collects the strings a message must contain in either language. Facts that are empty or not
    // set are left out. The date is not collected, because a message shows it in another form than
    // the card stores it: " 4" becomes the 4 in 1995/4/12.
    std::vector<std::string> facts;
    for (const std::string* text : {&failure.file, &failure.other_file, &failure.folder}) {
        if (!text->empty())
            facts.push_back(*text);
    }
    // A card number of 0 means that no card is known and nothing is to be shown. The one exception
    // is record_number_bad, whose fact is the wrong number itself: its row uses -1, which the test
    // for a positive number would drop.
    if (failure.card > 0 || failure.kind == Kind::record_number_bad)
        facts.push_back(std::to_string(failure.card));
    if (failure.other_card > 0)
        facts.push_back(std::to_string(failure.other_card));
    // The place is stored in Shift-JIS, so its bytes cannot be searched for in a UTF-8 message.
    // The fixtures use just two places, "Pine" and the Japanese one, and the decoded form is
    // chosen between them. A third place in a fixture would need a branch here.
    if (failure.card_date_place) {
        const CardDatePlace& card = *failure.card_date_place;
        facts.push_back(card.place.starts_with("Pine") ? "Pine" : place_shown);
    }
    // The hole is a fact but the element is not: an element counts from 0 and is never to appear
    // as such. ElementsCountFromOne checks how both are worded.
    if (failure.hole)
        facts.push_back(std::to_string(*failure.hole));
    if (!failure.field.empty())
        facts.push_back(failure.field);
    for (const std::string* text : {&failure.text, &failure.other_text, &failure.third_text}) {
        if (!text->empty())
            facts.push_back(*text);
    }
    // The number is written by shown_number, so the search uses the form a message gives, such as
    // 1e+13, and not that of std::to_string, which would give 10000000000000.000000.
    if (failure.value)
        facts.push_back(shown_number(*failure.value));
    for (const auto& number : {failure.count, failure.limit}) {
        if (number)
            facts.push_back(std::to_string(*number));
    }
    if (failure.offset)
        facts.push_back(std::to_string(*failure.offset));
    // Reads the cause's value without testing for it, so every fixture with a cause must give that
    // cause a value. The date key row does, with 1e13.
    if (failure.cause)
        facts.push_back(shown_number(*failure.cause->value));
    // An outcome brings in the target and, for each file left, its name and folder. Rows with an
    // outcome get their target from with_outcome, so no empty string enters the list; erase_all
    // relies on that.
    if (failure.outcome) {
        facts.push_back(failure.outcome->target);
        for (const LeftFile& left : failure.outcome->left) {
            facts.push_back(left.name);
            facts.push_back(left.folder);
        }
    }
    return facts;
}

// The part must not be empty: an empty one is found at 0 every time, nothing is erased and the
// loop never ends. Each search starts again from the front, so a match formed by joining the two
// sides of an erased part goes too: erasing "ab" from "aabb" leaves "ab", and then nothing.
void erase_all(std::string& text, const std::string& part) {
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part)) {
        text.erase(at, part.size());
    }
}

TEST(MessageCatalogue, EveryKindSpeaksBothLanguagesAndShowsAllItsFacts) {
    const std::vector<Row> rows = every_kind();
    // The loop relies on the kinds being numbered from 0 without gaps and on stopped being the
    // last. A kind added after it would not be asked for until this bound is moved.
    for (int kind = 0; kind <= static_cast<int>(Kind::stopped); ++kind) {
        const bool has_row = std::any_of(rows.begin(), rows.end(), [&](const Row& row) {
            return static_cast<int>(row.failure.kind) == kind;
        });
        EXPECT_TRUE(has_row) << "no row for failure kind " << kind;
    }
    // Field names a sentence names itself, as the card's layout calls them, and the names
    // the user meets elsewhere: the batch tool's option, the files' endings.
    const std::vector<std::string> field_names{"adjusted_total", "total2", "allowance", "--dump",
                                               "--whole-cards",  ".KQV",   ".KQ4"};
    // Two or more letters in a row count as an English word, so a single letter in a Japanese
    // message is let through.
    const std::regex english_word("[A-Za-z]{2,}");
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " (kind " +
                     std::to_string(static_cast<int>(row.failure.kind)) + ")");
        const std::string english = render(row.failure, Language::english);
        const std::string japanese = render(row.failure, Language::japanese);
        // The same facts are looked for in both renderings, so a placeholder forgotten in one
        // language's template is found even if the other has it.
        for (const std::string& fact : shown_facts(row.failure)) {
            EXPECT_NE(english.find(fact), std::string::npos) << fact << " in: " << english;
            EXPECT_NE(japanese.find(fact), std::string::npos) << fact << " in: " << japanese;
        }
        // An interrupt is named in each language's words.
        if (const int signal = row.failure.signal; signal != 0) {
            EXPECT_NE(english.find(interrupt_name(signal, Language::english)), std::string::npos)
                << english;
            EXPECT_NE(japanese.find(interrupt_name(signal, Language::japanese)), std::string::npos)
                << japanese;
        }
        for (const std::string& text : {english, japanese}) {
            // A brace left in the text means that a placeholder or part of a template was not
            // filled. No fixture value contains a brace, so none can come from a fact.
            EXPECT_EQ(text.find_first_of("{}"), std::string::npos) << text;
        }
        if (row.failure.kind == Kind::unworded || row.failure.kind == Kind::file_operation)
            continue;  // words given as text are shown as given
        EXPECT_NE(english, japanese);
        // The Japanese text is stripped of everything that may hold Latin letters, and a word
        // still found is one that was not translated. The facts go before the general names:
        // erasing ".KQ4" first would break "1998年.KQ4.kqv3to4-new.tmp", which would no longer
        // match as a fact and would leave "kqv" and "new" behind.
        std::string rest = japanese;
        for (const std::string& fact : shown_facts(row.failure)) {
            erase_all(rest, fact);
        }
        for (const std::string& name : field_names) {
            erase_all(rest, name);
        }
        std::smatch word;
        EXPECT_FALSE(std::regex_search(rest, word, english_word))
            << "'" << word.str() << "' in: " << japanese;
    }
}

TEST(MessageCatalogue, WholeSentencesInEachLanguage) {
    struct Case {
        std::string_view name;
        Failure failure;
        Language language;
        std::string text;
    };
    // Without a file and with card number 0 the sentence has to begin with the words for a card of
    // unknown number. Element 6 appears in it as hole 7.
    Failure unknown_card = hole_failure(6);
    unknown_card.file.clear();
    unknown_card.card = 0;
    // The date fields are blank but not empty, as a card with fixed-width texts holds them, and
    // the place is empty. The whole bracket after the card number must vanish, not remain with
    // bare slashes. The trailing space of the text is kept between the quotation marks.
    Failure no_date = card_failure(Kind::card_beyond_real32);
    no_date.card_date_place = CardDatePlace{.year = "    ", .month = "  ", .day = "  "};
    no_date.field = "rate1";
    no_date.text = "1E39 ";
    // These texts are compared whole, so they fix what the searches elsewhere leave open: the
    // order of the clauses, the punctuation and the spaces. A change to a template's wording has
    // to be made here too. The cases cover a card, a hole, a file left behind, a nested reason and
    // the different outcomes.
    const Case cases[] = {
        {"a card, in English", card_failure(Kind::card_beyond_int16), Language::english,
         "'/ゴルフ/1998年.KQV', card 12 (1995/4/12, 'グリーン'), field total4: the text '99999' is "
         "outside -32768 to 32767, so it cannot be written to the version-4 file; correct the "
         "value in the version-3 program (or look at the card with --dump), then convert again"},
        {"a card, in Japanese", card_failure(Kind::card_beyond_int16), Language::japanese,
         "「/ゴルフ/1998年.KQV」の 12 枚目のカード (1995/4/12、「グリーン」)の total4 "
         "欄「99999」は、"
         "-32768～32767 の範囲の外にあり、バージョン 4 のファイルに書けません。バージョン 3 の"
         "プログラムでこの値を直してから (カードは --dump で確かめられます)、もう一度変換して"
         "下さい。"},
        {"a hole of a card of no known file or number", unknown_card, Language::japanese,
         "番号の分からないカード (1995/4/12、「グリーン」)の 7 番ホールの figure_b 欄「9E9」は、"
         "-32768～32767 の範囲の外にあり、バージョン 4 のファイルに書けません。バージョン 3 の"
         "プログラムでこの値を直してから (カードは --dump で確かめられます)、もう一度変換して"
         "下さい。"},
        {"a hole, in English", hole_failure(6), Language::english,
         "'/ゴルフ/1998年.KQV', card 12 (1995/4/12, 'グリーン'), hole 7, field figure_b: the text "
         "'9E9' is outside -32768 to 32767, so it cannot be written to the version-4 file; "
         "correct the value in the version-3 program (or look at the card with --dump), then "
         "convert again"},
        {"a card with neither date nor place", no_date, Language::english,
         "'/ゴルフ/1998年.KQV', card 12, field rate1: the text '1E39 ' is too large to be written "
         "to the version-4 file; correct the value in the version-3 program (or look at the card "
         "with --dump), then convert again"},
        {"a file the undo could not remove",
         with_file_left(file_failure(Kind::file_sync), LeftFileKind::backup, "tmp_tmp.tmp"),
         Language::japanese,
         "「/ゴルフ/1998年.KQV」の内容をディスクに書き出せません。理由: アクセスが許可されていま"
         "せん。\n変換先のファイル「/ゴルフ/1998年.KQ4」は変更していません。\nフォルダー「/ホーム/"
         "golf」の「tmp_tmp.tmp」を削除できませんでした (理由: 「tmp_tmp.tmp」を削除できません。"
         "理由: ディスクの読み書きでエラーが起きました)。これは変換前の変換先の控えで、変換先を"
         "確かめた後なら削除してかまいません。\nディスクの空き、書き込みが許可されていること、"
         "ほかのプログラムがファイルを使っていないことを確かめてから、もう一度変換して下さい。"},
        {"a working file that cannot be made where the conversion runs",
         row_named("working file in its folder").failure, Language::english,
         "'_work.kqv' in the folder '/ホーム/golf': cannot create: Read-only file system; run the "
         "conversion from a folder you can write to (for example the source's) rather than "
         "'/ホーム/golf'"},
        {"a target in place before the failure",
         with_outcome(file_failure(Kind::folder_sync), TargetState::converted), Language::english,
         "'/ゴルフ/1998年.KQV': cannot put the folder's entries on the disk (sync): Permission "
         "denied; the target '/ゴルフ/1998年.KQ4' holds the new conversion, complete; make sure "
         "there is room on the disk, that you may write there and that no other program holds "
         "the file, then convert again"},
        {"a date key, with its reason", row_named("date key").failure, Language::english,
         "'/ゴルフ/1998年.KQV', card 2 (1E9/01/01, 'Pine'): the date year '1E9 ', month '01', day "
         "'01' cannot be put in date order: the value 1e+13 is outside -2147483648 to "
         "2147483647; correct the card's date in the version-3 program (or look at the card "
         "with --dump), then convert again"},
        {"a leftover copy of a target, in Japanese", row_named("backup left behind").failure,
         Language::japanese,
         "フォルダー「/ホーム/golf」の「tmp_tmp.tmp」には、12 件のレコードのバージョン 4 の"
         "ファイルが入っています。途中で止まった以前の変換が残した変換先の控えで、その変換先が"
         "無くなっていれば、これが唯一の控えかもしれません。残すときは .KQ4 で終わる名前に"
         "変えるか別の場所に移し、要らなければ削除してから、もう一度変換して下さい。"},
        {"a target whose new name may not be on the disk",
         with_file_left(
             with_outcome(file_failure(Kind::folder_sync), TargetState::converted_not_on_disk),
             LeftFileKind::backup_kept, "tmp_tmp.tmp"),
         Language::english,
         "'/ゴルフ/1998年.KQV': cannot put the folder's entries on the disk (sync): Permission "
         "denied; the target '/ゴルフ/1998年.KQ4' holds the new conversion, but that may not be "
         "on the disk yet: after a power cut or a restart it may hold the file it held before; "
         "'tmp_tmp.tmp' in the folder '/ホーム/golf' is kept: it is a copy of the target as it "
         "was before the conversion, which may be deleted once you have checked that the target "
         "holds the new conversion; make sure there is room on the disk, that you may write there "
         "and "
         "that no other program holds the file, then convert again"},
        {"no target to speak of",
         {.kind = Kind::no_target_chosen, .outcome = TargetOutcome{}},
         Language::english,
         "no target file was chosen; choose the version-4 file to write, then convert again"},
        {"a pattern that matches nothing, in English",
         row_named("a pattern that matches nothing").failure, Language::english,
         "no file matches '/ゴルフ/*.NONE'; check the pattern and the folder, then convert again"},
        {"a pattern that matches nothing, in Japanese",
         row_named("a pattern that matches nothing").failure, Language::japanese,
         "「/ゴルフ/*.NONE」に合うファイルがありません。"
         "パターンとフォルダーを確かめてから、もう一度変換して下さい。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An exact comparison: one space more, or a clause in another place, fails the case.
        EXPECT_EQ(render(c.failure, c.language), c.text);
    }
}

// What the user can do closes every message, once: in Japanese one request ("…下さい。")
// at the very end, in English a last clause that starts with what to do.
TEST(MessageCatalogue, EveryMessageEndsWithOneThingTheUserCanDo) {
    // The list of words a closing clause may begin with. A message that ends with advice beginning
    // with another verb fails until the verb is added here.
    const std::vector<std::string_view> english_verbs{
        "check",  "make",  "keep",  "correct", "choose", "give", "convert", "move",
        "rename", "start", "close", "split",   "delete", "look", "run"};
    const std::string request = "下さい";
    for (const Row& row : every_kind()) {
        SCOPED_TRACE(std::string(row.name) + " (kind " +
                     std::to_string(static_cast<int>(row.failure.kind)) + ")");
        const std::string japanese = render(row.failure, Language::japanese);
        EXPECT_TRUE(japanese.ends_with(request + "。")) << japanese;
        // The first request found must also be the one at the end, which rules out an earlier one.
        // The sizes are in bytes of UTF-8, as find counts them: 9 for the request and 3 for the
        // full stop, so it must be found 12 bytes before the end.
        EXPECT_EQ(japanese.find(request),
                  japanese.size() - request.size() - std::string("。").size())
            << "more than one request in: " << japanese;

        const std::string english = render(row.failure, Language::english);
        // The last semicolon followed by a space marks where the advice begins, so the advice
        // itself cannot contain one. The ASSERT is needed because npos + 2 wraps round to 1, and
        // substr would quietly return nearly the whole message.
        const std::size_t last = english.rfind("; ");
        ASSERT_NE(last, std::string::npos) << english;
        const std::string closing = english.substr(last + 2);
        // The space after the verb makes it match as a whole word, so a clause starting with
        // "makes" does not pass for "make".
        const bool starts_with_a_verb = std::any_of(
            english_verbs.begin(), english_verbs.end(),
            [&](std::string_view verb) { return closing.starts_with(std::string(verb) + " "); });
        EXPECT_TRUE(starts_with_a_verb) << english;
    }
}

// Element numbers count from 1 in every message, as --dump counts them: a per-hole value
// by its hole, any other element as name[n].
TEST(MessageCatalogue, ElementsCountFromOne) {
    struct Case {
        std::string_view name;
        Failure failure;
        std::string english;
        std::string japanese;
    };
    // The two holes are the ends of the range: elements 0 and 17 must read as 1 and 18. The entry
    // has no hole and is shown with its number in brackets. In Japanese the order turns round,
    // with the hole before the field.
    const Case cases[] = {
        {"the first hole", row_named("the first hole").failure, "hole 1, field figure_b",
         "1 番ホールの figure_b 欄"},
        {"the last hole", row_named("the last hole").failure, "hole 18, field figure_b",
         "18 番ホールの figure_b 欄"},
        {"the first entry", row_named("the first entry").failure, "field entry_value[1]",
         "entry_value[1] 欄"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string english = render(c.failure, Language::english);
        const std::string japanese = render(c.failure, Language::japanese);
        EXPECT_NE(english.find(c.english), std::string::npos) << english;
        EXPECT_NE(japanese.find(c.japanese), std::string::npos) << japanese;
    }
    // The second half goes through every row and looks for a number counted from 0 in either
    // language. The space before the 0 in the Japanese search matters: without it, "10 番ホール" would
    // match as well.
    for (const Row& row : every_kind()) {
        SCOPED_TRACE(row.name);
        for (const Language language : {Language::english, Language::japanese}) {
            const std::string text = render(row.failure, language);
            EXPECT_EQ(text.find("[0]"), std::string::npos) << text;
            EXPECT_EQ(text.find("hole 0"), std::string::npos) << text;
            EXPECT_EQ(text.find(" 0 番ホール"), std::string::npos) << text;
        }
    }
}

// A name in braces is replaced by its value. Square brackets enclose a section, which may have a
// second part after a bar; that part, or nothing, is shown when a value of the first is not there.
TEST(FillTemplate, SectionsShowTheirFirstPartOnlyWhenAllItsValuesAreThere) {
    struct Case {
        std::string_view name;
        std::string_view pattern;
        std::string filled;
    };
    // In "[{a}|x][{none}|y]" the first section has its value and gives A, the second lacks one and
    // gives its other part, y, so the result is "Ay". Outside a section a value that is not there
    // leaves nothing: "{a}{none}." gives "A.".
    const Case cases[] = {
        {"plain placeholders", "{a} and {b}", "A and B"},
        {"missing value left out", "{a}{none}.", "A."},
        {"section with its values", "[in {a}, ]card", "in A, card"},
        {"section missing a value", "[in {none}, ]card", "card"},
        {"second part instead", "[card {none}|unknown card]", "unknown card"},
        {"first part when complete", "[card {a}|unknown card]", "card A"},
        {"two sections", "[{a}|x][{none}|y]", "Ay"},
        {"values are not read as templates", "{brackets}", "[{a}|b]"},
    };
    // Stands in for the lookup of a failure's facts. An unknown name gives nullopt, which is
    // different from an empty text. The value of "brackets" looks like a template and has to come
    // out unchanged, since file names may hold such characters.
    const auto value_of = [](std::string_view name) -> std::optional<std::string> {
        if (name == "a")
            return "A";
        if (name == "b")
            return "B";
        if (name == "brackets")
            return "[{a}|b]";
        return std::nullopt;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fill_template(c.pattern, value_of), c.filled);
    }
}

TEST(SystemErrorText, CommonErrorsHaveJapaneseWordsOthersTheSystemsTextAndNumber) {
    EXPECT_EQ(system_error_text(system_error(ENOENT), Language::japanese),
              "ファイルまたはフォルダーがありません");
    // In English the system's own message is given as it is, with no number added, so the expected
    // text is taken from the error code and holds on each platform.
    EXPECT_EQ(system_error_text(system_error(ENOSPC), Language::english),
              system_error(ENOSPC).message());
    // An error without Japanese words of its own: the user gets the system's text followed by the
    // number, which can be looked up.
    const std::error_code rare = system_error(EHOSTUNREACH);
    EXPECT_EQ(system_error_text(rare, Language::japanese),
              rare.message() + " (エラー番号 " + std::to_string(EHOSTUNREACH) + ")");
    // The number is added only where the catalogue has no words, so its absence shows that each of
    // these errors has some. An error taken out of the catalogue would bring the number back and
    // fail here.
    for (const int common : {ENOENT, EACCES, EPERM, ENOSPC, EROFS, EISDIR, EIO, EFBIG, EEXIST,
                             ENOTDIR, EBUSY, ELOOP, ENAMETOOLONG}) {
        SCOPED_TRACE(common);
        EXPECT_EQ(system_error_text(system_error(common), Language::japanese).find("エラー番号"),
                  std::string::npos);
    }
}

#ifdef _WIN32
// The system's own codes (GetLastError) as the Windows file layer keeps them: the common
// ones in the catalogue's words, Japanese with no English in it; the others in the
// system's words with their number.
TEST(SystemErrorText, WindowsErrorsHaveTheCataloguesWordsInBothLanguages) {
    // The category decides what a number means: 5 is "access denied" among the Windows codes but
    // EIO among the errno values. These errors must therefore be built with the system category,
    // not with system_error above.
    const auto windows_error = [](int code) {
        return std::error_code(code, std::system_category());
    };
    // Only a part of each English text is compared, which leaves room for rewording around it. The
    // Japanese is judged by another rule below: no Latin letter at all.
    const struct {
        std::string_view name;
        int code;
        std::string_view english_part;
    } cases[] = {
        {"file not found", 2, "file was not found"},
        {"path not found", 3, "path was not found"},
        {"access denied", 5, "access is denied"},
        {"sharing violation", 32, "sharing violation"},
        {"lock violation", 33, "in use"},
        {"disk full", 112, "disk is full"},
        {"name too long", 206, "too long"},
        {"not ready", 21, "not ready"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string japanese = system_error_text(windows_error(c.code), Language::japanese);
        // Stricter than the search for English words used above, which allows a single letter.
        // None of these texts names a file or a field, so no letter has a reason to be there.
        EXPECT_EQ(japanese.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"),
                  std::string::npos)
            << japanese;
        EXPECT_NE(system_error_text(windows_error(c.code), Language::english).find(c.english_part),
                  std::string::npos);
    }
    // Code 1 is the example without words in the catalogue. Its text must hold the number and be
    // longer than the number's bracket alone, which shows that the system's words come before it.
    const std::string rare = system_error_text(windows_error(1), Language::japanese);
    EXPECT_NE(rare.find("(エラー番号 1)"), std::string::npos) << rare;
    EXPECT_GT(rare.size(), std::string_view(" (エラー番号 1)").size()) << rare;
    // Checks the same words within a whole message, where the reason follows the sentence about
    // the file. Only the start is compared, because advice follows it.
    const Failure denied{.kind = Kind::file_delete, .file = "a.KQ4", .system = windows_error(5)};
    EXPECT_TRUE(render(denied, Language::japanese)
                    .starts_with("「a.KQ4」を削除できません。理由: アクセスが拒否されました。"));
}
#endif

// An interrupt is named as the user made it: by its signal's number on POSIX, where that
// is how it is sent; on Windows by what the user did, never by a number.
TEST(InterruptWords, TheInterruptIsNamedAsTheUserMadeIt) {
    // The words are searched for together with their brackets, so "(signal 2)" cannot be found
    // within a longer number. The platforms have separate rows because the same interrupt is
    // worded differently on each.
    const struct {
        std::string_view name;
        int signal;
        std::string_view english;
        std::string_view japanese;
    } cases[] = {
#ifdef _WIN32
        {"Ctrl+C", SIGINT, "(Ctrl+C)", "(Ctrl+C)"},
        {"Ctrl+Break", SIGBREAK, "(Ctrl+Break)", "(Ctrl+Break)"},
        {"the console closed", 1, "(the console window was closed)",
         "(コンソールのウィンドウが閉じられました)"},
        {"logoff", SIGTERM, "(logoff or shutdown)", "(ログオフかシャットダウン)"},
#else
        {"Ctrl+C", SIGINT, "(signal 2)", "(シグナル 2)"},
        {"a termination request", SIGTERM, "(signal 15)", "(シグナル 15)"},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An interrupted conversion is given an outcome, as in every_kind, with the target
        // unchanged.
        const Failure stopped =
            with_outcome({.kind = Kind::interrupted, .signal = c.signal}, TargetState::unchanged);
        EXPECT_NE(render(stopped, Language::english).find(c.english), std::string::npos)
            << render(stopped, Language::english);
        EXPECT_NE(render(stopped, Language::japanese).find(c.japanese), std::string::npos)
            << render(stopped, Language::japanese);
        // The line shown after an interrupt is made by another function, so it is checked
        // separately: both must name the interrupt with the same words.
        EXPECT_NE(interrupted_after_line(c.signal, "a.KQ4", Language::japanese).find(c.japanese),
                  std::string::npos);
    }
}

// The help's words: each names the help file, and says the number or the reason it has.
TEST(HelpWords, EachLanguageNamesTheFileAndItsFact) {
    const std::string help = "/opt/ゴルフ/KQV3to4.hlp";
    // The error behind an unreadable help file. Its reason is expected below as system_error_text
    // gives it, so the test does not depend on how a platform words ENOENT.
    const Failure missing{
        .kind = Kind::file_open_to_read, .file = help, .system = system_error(ENOENT)};
    // The words are already made when the list is built; the loop only searches them. A case can
    // therefore hold the result of any of the help functions, whatever arguments they take.
    struct Case {
        std::string_view name;
        std::string words;
        std::vector<std::string> holds;
    };
    // The page's title is passed in Japanese in both languages and must come out unchanged: only
    // the words around it are translated. The topic number 1000 has to appear without a thousands
    // separator.
    const Case cases[] = {
        {"page title, Japanese",
         help_page_title("使い方", Language::japanese),
         {"KQV3to4 ヘルプ - 使い方"}},
        {"page title, English",
         help_page_title("使い方", Language::english),
         {"KQV3to4 Help - 使い方"}},
        {"unreadable, Japanese",
         help_file_unreadable(help, missing, Language::japanese),
         {"ヘルプファイルを開けません。", help,
          "理由: " + system_error_text(missing.system, Language::japanese)}},
        {"unreadable, English",
         help_file_unreadable(help, missing, Language::english),
         {"cannot be opened", help,
          "Reason: " + system_error_text(missing.system, Language::english)}},
        {"topic missing, Japanese",
         help_topic_missing(help, 1000, Language::japanese),
         {"番号 1000", help}},
        {"topic missing, English",
         help_topic_missing(help, 1000, Language::english),
         {"number 1000", help}},
        {"no topics, Japanese",
         help_without_topics(help, Language::japanese),
         {"ヘルプがありません", help}},
        {"no topics, English",
         help_without_topics(help, Language::english),
         {"holds no help", help}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All parts must be in the text, in any order. The help's path is one of them in each case
        // but the page titles, which name no file.
        for (const std::string& part : c.holds)
            EXPECT_NE(c.words.find(part), std::string::npos) << c.words << " lacks " << part;
        EXPECT_EQ(c.words.find('{'), std::string::npos) << c.words;  // every placeholder filled
    }
    EXPECT_EQ(help_title(Language::japanese), "KQV3to4 ヘルプ");
    EXPECT_EQ(help_title(Language::english), "KQV3to4 Help");
}

// Several files asked about at once: each named up to ten, the rest counted.
TEST(SeveralFilesWords, AQuestionNamesTenFilesAtMostAndCountsTheRest) {
    // Twelve names, numbered from 1, so that a name tells its place in the list. The cases take
    // the first ten or all twelve.
    std::vector<std::string> names;
    for (int i = 1; i <= 12; ++i)
        names.push_back(std::to_string(i) + "年.KQ4");
    struct Case {
        std::string_view name;
        std::size_t count;
        std::string_view more;  // "" when every file is named
    };
    // Ten is the largest number that is named in full; twelve leaves 12 - 10 = 2 to be counted.
    const Case cases[] = {{"ten", 10, ""}, {"twelve", 12, "ほか 2 個"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> asked(names.begin(),
                                             names.begin() + static_cast<std::ptrdiff_t>(c.count));
        const std::string question = several_replace_question(asked, Language::japanese);
        // The question opens with the number of all files asked about, 12 in the second case, not
        // with the number of those it names.
        EXPECT_NE(question.find("次の " + std::to_string(c.count) + " 個"), std::string::npos);
        // The tenth name is the last that may appear and the eleventh the first that may not. The
        // opening quotation mark is part of the search, so a name is matched from its first digit.
        EXPECT_NE(question.find("「10年.KQ4」"), std::string::npos) << question;
        EXPECT_EQ(question.find("「11年.KQ4」"), std::string::npos) << question;
        EXPECT_EQ(question.find("ほか"),
                  c.more.empty() ? std::string::npos : question.find(c.more));
    }
    // A file's name is shown as the user named it, one file or several.
    EXPECT_NE(replace_question("1998年.KQ4", 5, std::nullopt, std::nullopt, Language::japanese)
                  .find("「1998年.KQ4」"),
              std::string::npos);
    // The progress of one file, and of one among several.
    EXPECT_EQ(progress_status(42, 1, 1, Language::japanese), "変換しています... 42%");
    // The position among the files is given when there are several; the case before this one, with
    // a total of 1, shows the percentage alone.
    EXPECT_EQ(progress_status(7, 2, 5, Language::english), "Converting 2 of 5... 7%");
}

// ---------------------------------------------------------------------------------------
// The batch tool's usage errors

// Every slip with the facts it may name, as the command line gives them.
std::vector<UsageFailure> every_slip() {
    // The choices belong to the slips about a value. The others leave them empty, as they do any
    // option or value they have no use for, and the test then asks for nothing in their place.
    const std::vector<std::string> formats{"jsonl", "csv"};
    return {
        {.slip = UsageSlip::unknown_option, .option = "--force"},
        {.slip = UsageSlip::value_not_taken, .option = "--each"},
        {.slip = UsageSlip::value_missing, .option = "--format", .choices = formats},
        {.slip = UsageSlip::value_unknown,
         .option = "--format",
         .value = "xml",
         .choices = formats},
        {.slip = UsageSlip::given_twice, .option = "-h"},
        {.slip = UsageSlip::goes_alone, .option = "--version"},
        {.slip = UsageSlip::goes_with, .option = "--replace", .other_option = "--each"},
        {.slip = UsageSlip::not_together, .option = "--check", .other_option = "--dump"},
        {.slip = UsageSlip::no_source_and_target},
        {.slip = UsageSlip::several_sources},
        {.slip = UsageSlip::each_without_source},
        {.slip = UsageSlip::check_sources},
        {.slip = UsageSlip::dump_without_file},
        {.slip = UsageSlip::dump_files},
    };
}

TEST(UsageWords, EverySlipSpeaksBothLanguagesAndNamesItsFacts) {
    const std::vector<UsageFailure> slips = every_slip();
    // As with the failure kinds, the loop runs from 0 to the last slip, so dump_files must remain
    // the last and a slip added before it fails until every_slip has a row for it.
    for (int slip = 0; slip <= static_cast<int>(UsageSlip::dump_files); ++slip) {
        EXPECT_TRUE(std::any_of(
            slips.begin(), slips.end(),
            [&](const UsageFailure& failure) { return static_cast<int>(failure.slip) == slip; }))
            << "no row for usage slip " << slip;
    }
    // The command line's own words, the same in every language.
    const std::regex command_words(
        "kqv3to4-convert|--?[a-z][a-z-]*|SOURCE|TARGET|FILE|\\.KQ4|jsonl|csv");
    // What remains after the command's own words and the facts are removed must hold no run of two
    // Latin letters, the same rule as for the failure messages.
    const std::regex english_word("[A-Za-z]{2,}");
    for (const UsageFailure& failure : slips) {
        SCOPED_TRACE("usage slip " + std::to_string(static_cast<int>(failure.slip)));
        // Unused facts are empty strings here. That does no harm in the search below, since an
        // empty string is found in any text, but they must be kept from erase_all.
        std::vector<std::string> facts{failure.option, failure.other_option, failure.value};
        facts.insert(facts.end(), failure.choices.begin(), failure.choices.end());
        const std::string english = usage_error_text(failure, Language::english);
        const std::string japanese = usage_error_text(failure, Language::japanese);
        for (const auto& [language, text] :
             {std::pair{Language::english, english}, std::pair{Language::japanese, japanese}}) {
            // Why comes first, on a line of its own, then the forms and where to read more.
            const std::string why = text.substr(0, text.find('\n'));
            for (const std::string& fact : facts)
                EXPECT_NE(why.find(fact), std::string::npos) << fact << " in: " << why;
            // The synopsis must follow an empty line and be in the same language as the reason
            // above it.
            EXPECT_NE(text.find("\n\n" + usage_synopsis(language)), std::string::npos) << text;
            // Either ending is accepted for either language; that the two texts differ is checked
            // after the loop.
            EXPECT_TRUE(text.ends_with("kqv3to4-convert --help' for more.\n") ||
                        text.ends_with("「kqv3to4-convert --help」で見られます。\n"))
                << text;
            EXPECT_EQ(text.find_first_of("{}"), std::string::npos) << text;
        }
        EXPECT_NE(english, japanese);
        // The pattern removes options and fixed words first; the facts then remove what it does
        // not know, such as the value "xml", which would otherwise count as an English word left
        // in the Japanese text.
        std::string rest = std::regex_replace(japanese, command_words, "");
        for (const std::string& fact : facts) {
            // erase_all would never end with an empty part, and most slips leave some of these
            // facts empty.
            if (!fact.empty())
                erase_all(rest, fact);
        }
        std::smatch word;
        EXPECT_FALSE(std::regex_search(rest, word, english_word))
            << "'" << word.str() << "' in: " << japanese;
    }
}

TEST(UsageWords, ValuesToChooseFromAreListedAsEachLanguageLists) {
    struct Case {
        std::string_view name;
        std::vector<std::string> choices;
        Language language;
        std::string_view listed;
    };
    // English puts commas between the values and "or" before the last, so two values have no comma
    // at all. Japanese uses the same mark throughout. Three values are given here because the two
    // of every_slip would not show the comma.
    const Case cases[] = {
        {"two, English", {"jsonl", "csv"}, Language::english, "jsonl or csv"},
        {"three, English", {"jsonl", "csv", "tsv"}, Language::english, "jsonl, csv or tsv"},
        {"three, Japanese", {"jsonl", "csv", "tsv"}, Language::japanese, "jsonl、csv、tsv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The slip for a missing value is used because it lists the choices without a wrong value
        // in the sentence.
        const UsageFailure failure{
            .slip = UsageSlip::value_missing, .option = "--format", .choices = c.choices};
        const std::string text = usage_error_text(failure, c.language);
        EXPECT_NE(text.find(c.listed), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace kqv
