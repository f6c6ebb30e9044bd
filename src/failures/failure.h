// A failure as data: what kind it is and the facts that go with it (the file, the card's
// record number in the source, the field, the text it holds, the system's error). The
// code that fails fills in what it knows and the code above it adds context; only the
// message catalogue (messages.h) turns a failure into words, in either language.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace kqv {

enum class FailureKind {
    // A text given by the code that failed, shown as it is in every language: for
    // failures that have no words in the catalogue.
    unworded,

    // A file or folder operation failed; `file` names it (with `folder` for a working
    // file given by its bare name), the reason is `system`, `problem` or `reason_text`.
    file_open_to_read,
    file_create,
    file_open_or_create,
    file_read_length,
    file_read_permissions,
    file_set_permissions,
    file_set_new_permissions,
    file_read_at,   // `offset`
    file_write_at,  // `offset`
    file_set_length,
    file_sync,
    file_close,
    file_copy_into,  // `other_file` is what was copied
    file_delete,
    file_replace,  // `other_file` is the new file that was to take the name `file`
    file_look_up,  // what stands at `file` could not be told
    file_read_link,
    file_make_link,
    folder_tell_current,
    folder_open_to_sync,
    folder_sync,
    folder_open_to_lock,
    folder_lock,
    file_operation,  // an operation named only by `text`, in English

    // Record files; `card` is the record number.
    record_file_already_open,  // `other_file` is the file already open
    record_length_zero,
    record_file_not_open,
    record_number_bad,
    record_image_size,
    record_past_end,
    record_cut_short,  // `count` bytes of `limit` were there

    // A number that does not fit: `text` is the number's text, `value` the number.
    number_radix_beyond_32_bits,
    number_beyond_real64,
    value_beyond_int16,
    value_beyond_int32,
    value_beyond_real32,

    // A card's field whose value cannot be stored in the version-4 record: `file`, `card`
    // (with `card_date_place`), `field` (and `element`, or `hole` for a per-hole value),
    // `text`; a merged value adds `other_card`, `other_text` (and `third_text`, the
    // allowance) and `value`.
    card_radix_beyond_32_bits,
    card_number_beyond_real64,
    card_beyond_int16,
    card_beyond_real32,
    merged_sum_beyond_int16,
    merged_adjusted_total_beyond_int16,

    // The date order: `text`, `other_text`, `third_text` are the year, month and day
    // texts (with `card_date_place`), `cause` the number that did not fit; `count` cards
    // where at most `limit` go.
    date_key_beyond_32_bits,
    too_many_cards_to_order,

    // The run's refusals, before anything is touched.
    no_source_chosen,
    no_target_chosen,
    not_whole_cards,  // `count` bytes, cards of `limit` bytes
    // `count` whole cards, then `limit` bytes that are no whole card (cut off when copied).
    cut_off_card,
    too_many_cards,  // `count` cards, at most `limit`
    source_changed_while_read,
    same_file,               // `file` the source, `other_file` the target
    is_working_file,         // `file` is the working file `other_file` in `folder`
    folder_at_working_name,  // a folder named `file` in `folder`
    target_is_folder,
    target_names_folder,  // the path ends with a separator
    target_not_regular,
    target_not_file_name,   // a device's name or a stream of a file, which no file can have
    target_folder_missing,  // no folder `folder` stands where the target `file` would go
    // Something at the backup's name `file` in `folder`, left by a run that was cut off or
    // put there by someone else: whole version-4 records (`count` of them), nothing, or
    // anything else (`count` bytes when it is a file).
    backup_left_behind,
    backup_left_empty,
    backup_left_other,
    folder_busy,
    // Version-3 cards (`count` of them) at the target `file`, which a conversion would
    // replace; `other_file` is a version-4 name to give instead.
    target_holds_version3,
    source_is_version4,  // `count` records
    target_exists,       // and the run was asked to replace nothing; `text` asks otherwise
    shared_target,       // the source `file` would give the target `other_file`, as another does
    no_match,            // the pattern `file` matches no file

    // Memory ran out while converting `file`.
    out_of_memory,

    // A run stopped by the interrupt `signal`, and undone.
    interrupted,
    // A run the user stopped from the window, and undone.
    stopped,
};

// What stands at a path, when that is why an operation failed.
enum class FileProblem { none, is_folder, is_pipe, is_device, is_socket, not_regular };

// What a failed run left at the target path. The target is replaced in one step, so it
// is either as it was or the new conversion, complete.
enum class TargetState {
    unchanged,  // never touched: as it was, or still absent (`existed` tells which)
    converted,  // holds the new conversion, complete: the failure came after it was in place
    // Holds the new conversion, but the change of name may not be on the disk: after a
    // power cut it may be as it was (or absent) again.
    converted_not_on_disk,
};

// A file of the run's own that it could not remove after a failure.
enum class LeftFileKind {
    backup,               // the copy of the former target
    working_copy,         // the source's cards in date order
    new_target,           // the new target's file, unfinished
    complete_new_target,  // the new target's file, complete, not under the target's name
    backup_kept,          // the copy of the former target, kept on purpose
};

struct Failure;

// A card as the user finds it in the version-3 program: the raw texts of its year, month,
// day and place fields, bytes as the card holds them.
struct CardDatePlace {
    std::string year{};
    std::string month{};
    std::string day{};
    std::string place{};
};

struct LeftFile {
    LeftFileKind kind = LeftFileKind::backup;
    std::string name{};                    // as the run named it (a bare name for a working file)
    std::string folder{};                  // the folder it lies in
    std::shared_ptr<const Failure> why{};  // why it could not be removed
};

// The target of a run that failed, and what became of it and of the run's own files.
struct TargetOutcome {
    TargetState state = TargetState::unchanged;
    bool existed = true;  // a file stood at the target before the run
    std::string target{};
    std::vector<LeftFile> left{};
};

struct Failure {
    FailureKind kind = FailureKind::unworded;
    std::string file{};
    std::string other_file{};
    std::string folder{};
    std::int64_t card = 0;  // the record number in the source, from 1; 0 when unknown
    std::int64_t other_card = 0;
    std::optional<CardDatePlace> card_date_place{};  // of the card `card`
    std::string field{};                             // a version-3 field name
    std::optional<std::size_t> element{};  // the element of an array field, from 0 as laid out
    // For a per-hole value: the hole on the card `card`, from 1 (its element + 1).
    std::optional<std::int64_t> hole{};
    std::string text{};  // raw field texts, bytes as the file holds them
    std::string other_text{};
    std::string third_text{};
    std::optional<double> value{};
    std::optional<std::int64_t> count{};
    std::optional<std::int64_t> limit{};
    std::optional<std::uint64_t> offset{};
    int signal = 0;
    std::error_code system{};
    FileProblem problem = FileProblem::none;
    std::string reason_text{};               // a reason given only as (English) text
    std::shared_ptr<const Failure> cause{};  // the failure behind this one, as its reason
    std::optional<TargetOutcome> outcome{};  // a run's target, when the run failed
};

}  // namespace kqv
