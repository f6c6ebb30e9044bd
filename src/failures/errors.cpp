/*
 * Builds the library's exceptions and the one-line English text they carry. The other constructors
 * here delegate to the one taking a Failure, which has technical_text write what() and then keeps
 * the Failure itself for code that wants the facts as data. technical_text starts with the kind's
 * name and appends the given facts in a fixed order, calling itself for a failure's cause.
 */
#include "failures/errors.h"

#include <array>
#include <charconv>

namespace kqv {

namespace {

// The kinds by their names in the code, in the order of FailureKind.
constexpr std::array kind_names{
    "unworded",
    "file_open_to_read",
    "file_create",
    "file_open_or_create",
    "file_read_length",
    "file_read_permissions",
    "file_set_permissions",
    "file_set_new_permissions",
    "file_read_at",
    "file_write_at",
    "file_set_length",
    "file_sync",
    "file_close",
    "file_copy_into",
    "file_delete",
    "file_replace",
    "file_look_up",
    "file_read_link",
    "file_make_link",
    "folder_tell_current",
    "folder_open_to_sync",
    "folder_sync",
    "folder_open_to_lock",
    "folder_lock",
    "file_operation",
    "record_file_already_open",
    "record_length_zero",
    "record_file_not_open",
    "record_number_bad",
    "record_image_size",
    "record_past_end",
    "record_cut_short",
    "number_radix_beyond_32_bits",
    "number_beyond_real64",
    "value_beyond_int16",
    "value_beyond_int32",
    "value_beyond_real32",
    "card_radix_beyond_32_bits",
    "card_number_beyond_real64",
    "card_beyond_int16",
    "card_beyond_real32",
    "merged_sum_beyond_int16",
    "merged_adjusted_total_beyond_int16",
    "date_key_beyond_32_bits",
    "too_many_cards_to_order",
    "no_source_chosen",
    "no_target_chosen",
    "not_whole_cards",
    "cut_off_card",
    "too_many_cards",
    "source_changed_while_read",
    "same_file",
    "is_working_file",
    "folder_at_working_name",
    "target_is_folder",
    "target_names_folder",
    "target_not_regular",
    "target_not_file_name",
    "target_folder_missing",
    "backup_left_behind",
    "backup_left_empty",
    "backup_left_other",
    "folder_busy",
    "target_holds_version3",
    "source_is_version4",
    "target_exists",
    "shared_target",
    "no_match",
    "out_of_memory",
    "interrupted",
    "stopped",
};
// This checks the number of names, not their order: a new kind needs its name at the same position
// in the array, and `stopped` has to stay the last kind.
static_assert(kind_names.size() == static_cast<std::size_t>(FailureKind::stopped) + 1);

// The text must not be empty, since its last character picks the separator: right after the kind's
// colon comes a space, after an earlier fact a comma, as in "file_sync: file='a', card=3".
void add_fact(std::string& text, std::string_view name, std::string_view value) {
    text += text.back() == ':' ? " " : ", ";
    text += name;
    text += "=";
    text += value;
}

// A field's text, bytes as shown_text shows them.
void add_text(std::string& text, std::string_view name, const std::string& value) {
    // An empty string stands for a fact that was not given, so it leaves no trace in the line.
    if (!value.empty())
        add_fact(text, name, "'" + shown_text(value) + "'");
}

// A path, as it was given.
void add_path(std::string& text, std::string_view name, const std::string& value) {
    if (!value.empty())
        add_fact(text, name, "'" + value + "'");
}

}  // namespace

std::string_view kind_name(FailureKind kind) {
    // A negative value turns into a huge index here, so the one comparison below covers both ends
    // of the range.
    const auto index = static_cast<std::size_t>(kind);
    return index < kind_names.size() ? kind_names[index] : "unknown";
}

std::string technical_text(const Failure& failure) {
    if (failure.kind == FailureKind::unworded)
        return failure.text;
    std::string text(kind_name(failure.kind));
    text += ":";
    add_path(text, "file", failure.file);
    add_path(text, "other_file", failure.other_file);
    add_path(text, "folder", failure.folder);
    if (failure.card != 0)
        add_fact(text, "card", std::to_string(failure.card));
    if (failure.other_card != 0)
        add_fact(text, "other_card", std::to_string(failure.other_card));
    if (failure.card_date_place) {
        const CardDatePlace& card = *failure.card_date_place;
        // The hyphens keep this text from being empty, so the date shows even when all three parts
        // are blank, while an empty place is left out.
        add_text(text, "date", card.year + "-" + card.month + "-" + card.day);
        add_text(text, "place", card.place);
    }
    if (!failure.field.empty()) {
        // Elements are stored from 0 but shown from 1: element 0 of a field appears as "[1]".
        add_fact(text, "field",
                 failure.element ? failure.field + "[" + std::to_string(*failure.element + 1) + "]"
                                 : failure.field);
    }
    add_text(text, "text", failure.text);
    add_text(text, "other_text", failure.other_text);
    add_text(text, "third_text", failure.third_text);
    // The optional facts are tested for presence, not for zero, so a value, count or offset of 0
    // is still shown.
    if (failure.value)
        add_fact(text, "value", shown_number(*failure.value));
    if (failure.count)
        add_fact(text, "count", std::to_string(*failure.count));
    if (failure.limit)
        add_fact(text, "limit", std::to_string(*failure.limit));
    if (failure.offset)
        add_fact(text, "offset", std::to_string(*failure.offset));
    if (failure.signal != 0)
        add_fact(text, "signal", std::to_string(failure.signal));
    // An error code of 0 counts as no error and is skipped; otherwise this gives, for example,
    // "generic 2 (No such file or directory)".
    if (failure.system)
        add_fact(text, "system",
                 failure.system.category().name() + std::string(" ") +
                     std::to_string(failure.system.value()) + " (" + failure.system.message() +
                     ")");
    if (failure.problem != FileProblem::none)
        add_fact(text, "problem", std::to_string(static_cast<int>(failure.problem)));
    add_text(text, "reason", failure.reason_text);
    // The cause is a whole failure with its own kind and facts, so its line is nested in
    // parentheses, and a cause of that cause nests again inside them.
    if (failure.cause)
        add_fact(text, "because", "(" + technical_text(*failure.cause) + ")");
    if (failure.outcome) {
        // Whether the target existed before and which files were left behind are not part of this
        // line; callers find them in failure().outcome.
        add_fact(text, "target",
                 "'" + shown_text(failure.outcome->target) + "' " +
                     (failure.outcome->state == TargetState::converted ? "converted"
                      : failure.outcome->state == TargetState::converted_not_on_disk
                          ? "converted, not on disk"
                          : "unchanged"));
    }
    return text;
}

// The base class is initialised before the member, so technical_text reads the failure before it
// is moved from. Copies of the exception share the one constant Failure.
Error::Error(Failure failure)
    : std::runtime_error(technical_text(failure)),
      failure_(std::make_shared<const Failure>(std::move(failure))) {}

// technical_text returns an unworded failure's text unchanged, so what() is exactly `text`.
Error::Error(const std::string& text)
    : Error(Failure{.kind = FailureKind::unworded, .text = text}) {}

FileError::FileError(FailureKind operation, const std::string& path, std::error_code error)
    : Error(Failure{.kind = operation, .file = path, .system = error}) {}

FileError::FileError(FailureKind operation, const std::string& path, FileProblem problem)
    : Error(Failure{.kind = operation, .file = path, .problem = problem}) {}

// Escaping the quote and the backslash keeps the result unambiguous inside the quotes that callers
// add: a backslash in the output always begins an escape.
std::string shown_text(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(text.size());
    for (char c : text) {
        // Without the unsigned type, a byte above 0x7F could be negative and index outside `hex`.
        // Byte 0x83 gives the digits 8 and 3, so "\x83".
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '\'' && c != '\\') {
            shown.push_back(c);
        } else {
            shown += "\\x";
            shown.push_back(hex[byte >> 4]);
            shown.push_back(hex[byte & 0xF]);
        }
    }
    return shown;
}

std::string shown_number(double value) {
    // The shortest form of a double fits well within 64 characters, and to_chars ignores the
    // locale, so the decimal sign is a point everywhere.
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("?");
}

}  // namespace kqv
