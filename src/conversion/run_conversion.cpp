#include "conversion/run_conversion.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>

#include "conversion/convert_card.h"
#include "conversion/sort_by_date.h"
#include "records/errors.h"
#include "records/file_ops.h"
#include "records/record_file.h"

namespace kqv {
namespace {

const std::string working_copy = working_copy_name;
const std::string sort_scratch = sort_scratch_name;
const std::string target_backup = target_backup_name;

std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

std::string current_directory() {
    char* path = ::getcwd(nullptr, 0);
    std::string text = path != nullptr ? path : ".";
    std::free(path);
    return text;
}

// The card count of a version-3 file image of `length` bytes, refusing a length that is
// not a whole number of cards and more cards than the ordering can number.
std::int64_t card_count_of(const std::string& source_path, std::uint64_t length) {
    if (length % Card3::size != 0) {
        throw Error(quoted(source_path) + ": not a version-3 file: its size, " +
                    std::to_string(length) + " bytes, is not a whole number of " +
                    std::to_string(Card3::size) + "-byte cards");
    }
    const std::uint64_t count = length / Card3::size;
    if (count > static_cast<std::uint64_t>(max_card_count)) {
        throw Error(quoted(source_path) + ": holds " + std::to_string(count) + " cards; at most " +
                    std::to_string(max_card_count) + " cards can be converted");
    }
    return static_cast<std::int64_t>(count);
}

// The checks that need no file to be touched.
std::int64_t check_before_run(const std::string& source_path, const std::string& target_path) {
    if (source_path == target_path || same_file(source_path, target_path)) {
        throw Error("the source " + quoted(source_path) + " and the target " + quoted(target_path) +
                    " are the same file");
    }
    for (const std::string* path : {&source_path, &target_path}) {
        for (const std::string& working : {working_copy, sort_scratch, target_backup}) {
            if (same_file(*path, working)) {
                throw Error(quoted(*path) + " is the working file " + quoted(working) +
                            " of the current directory; choose another file or folder");
            }
        }
    }
    if (directory_exists(target_path)) {
        throw Error("the target " + quoted(target_path) + " is a directory");
    }
    // A run never leaves its backup behind, so one found here is from a run that was cut
    // off (a crash, a power cut) and may hold the only copy of an earlier target: it is
    // not overwritten.
    if (regular_file_exists(target_path) && regular_file_exists(target_backup)) {
        throw Error(quoted(target_backup) + " in the current directory " +
                    quoted(current_directory()) +
                    " is left from an earlier run that did not finish and may hold the only "
                    "copy of an earlier target; move it away or delete it, then convert again");
    }
    return card_count_of(source_path, file_length(source_path));
}

// What stood at the target path before the run, to put back if the run fails.
struct TargetBefore {
    bool existed = false;
    bool was_link = false;
    std::string link_text;
    mode_t mode = 0;
};

TargetBefore look_at_target(const std::string& target_path) {
    TargetBefore before;
    before.existed = regular_file_exists(target_path);
    if (!before.existed)
        return before;
    struct stat info {};
    if (::lstat(target_path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        // Only the link is replaced: the file it names is never written, so putting the
        // link back restores everything.
        std::string text(static_cast<std::size_t>(info.st_size) + 1, '\0');
        ssize_t length = ::readlink(target_path.c_str(), text.data(), text.size());
        if (length >= 0 && static_cast<std::size_t>(length) < text.size()) {
            before.was_link = true;
            text.resize(static_cast<std::size_t>(length));
            before.link_text = text;
        }
    }
    if (::stat(target_path.c_str(), &info) == 0)
        before.mode = info.st_mode & 07777;
    return before;
}

// Undoes a run that has not reached its end: every step registers what it changed, and
// the destructor of an uncommitted run puts it back.
class RunUndo {
  public:
    RunUndo(const std::string& target_path, const SetScreenPointer& set_screen_pointer)
        : target_path_(target_path), set_screen_pointer_(set_screen_pointer) {}
    RunUndo(const RunUndo&) = delete;
    RunUndo& operator=(const RunUndo&) = delete;

    ~RunUndo() {
        if (!committed_)
            undo();
    }

    void backup_started(const TargetBefore& before) {
        before_ = before;
        backup_made_ = true;
    }
    void target_removed() { target_removed_ = true; }
    void target_created() { target_created_ = true; }
    void hourglass_set() { hourglass_ = true; }
    void commit() { committed_ = true; }

    // Whatever could not be put back, to add to the failure's message.
    const std::string& trouble() const { return trouble_; }

    void undo() {
        committed_ = true;
        if (target_removed_) {
            restore_target();
        } else if (target_created_) {
            quietly_remove(target_path_);
        }
        quietly_remove(working_copy);
        quietly_remove(sort_scratch);
        if (backup_made_ && trouble_.empty())
            quietly_remove(target_backup);
        if (hourglass_)
            set_screen_pointer_(pointer_arrow);
    }

  private:
    void restore_target() {
        try {
            if (before_.was_link) {
                remove_file_if_present(target_path_);
                if (::symlink(before_.link_text.c_str(), target_path_.c_str()) != 0) {
                    throw FileError(target_path_, "cannot put the link back", errno);
                }
                return;
            }
            copy_file_over(target_backup, target_path_);
            ::chmod(target_path_.c_str(), before_.mode);
        } catch (const std::exception& error) {
            trouble_ = std::string("; the previous target could not be restored (") + error.what() +
                       "): its contents are kept in " + quoted(target_backup) + " in " +
                       quoted(current_directory());
        }
    }

    void quietly_remove(const std::string& path) {
        try {
            remove_file_if_present(path);
        } catch (const std::exception&) {
            // Undo goes on with the next file; the run's own failure is what gets reported.
        }
    }

    const std::string& target_path_;
    const SetScreenPointer& set_screen_pointer_;
    TargetBefore before_;
    bool backup_made_ = false;
    bool target_removed_ = false;
    bool target_created_ = false;
    bool hourglass_ = false;
    bool committed_ = false;
    std::string trouble_;
};

}  // namespace

RunSummary convert_ordered_cards(std::int64_t count,
                                 const std::function<void(std::int64_t, Card3&)>& read_card,
                                 const std::function<void(const Card4&)>& write_card,
                                 const std::function<std::int64_t(std::int64_t)>& source_record) {
    RunSummary summary;
    summary.cards_read = count;
    Card3 current;
    Card3 follower;
    Card4 card4;  // reused: every field but the never-set ones is assigned for each card
    for (std::int64_t p = 0; p < count; ++p) {
        const bool has_follower = p != count - 1;
        if (has_follower)
            read_card(p + 1, follower);
        read_card(p, current);
        const CardOrigin origin{source_record(p), has_follower ? source_record(p + 1) : 0};
        const bool merged =
            convert_card(current, has_follower ? &follower : nullptr, card4, origin);
        write_card(card4);
        ++summary.records_written;
        if (merged) {
            ++summary.continuations_merged;
            ++p;
        }
    }
    return summary;
}

RunSummary run_conversion(const std::string& source_path, const std::string& target_path,
                          const SetScreenPointer& set_screen_pointer,
                          const SetStatusText& set_status_text) {
    const std::int64_t count = check_before_run(source_path, target_path);

    RunUndo undo(target_path, set_screen_pointer);
    bool backup_made = false;
    try {
        // Any regular file counts, dot-files and links to files included, so that the
        // target never keeps stale bytes of an older, longer file.
        if (regular_file_exists(target_path)) {
            const TargetBefore before = look_at_target(target_path);
            undo.backup_started(before);
            backup_made = true;
            copy_file_over(target_path, target_backup);
            remove_file(target_path);
            undo.target_removed();
        }
        set_screen_pointer(pointer_hourglass);
        undo.hourglass_set();

        copy_file_over(source_path, working_copy);
        const std::vector<std::int32_t> source_records = sort_by_date();

        RecordFile target(target_path, Card4::size);
        undo.target_created();
        RecordFile cards(working_copy, Card3::size);

        std::int64_t output_record = 1;
        RunSummary summary = convert_ordered_cards(
            count, [&](std::int64_t p, Card3& card) { cards.read(p + 1, card.image()); },
            [&](const Card4& card4) { target.write(output_record++, card4.image()); },
            [&](std::int64_t p) { return source_records.at(static_cast<std::size_t>(p)); });
        target.close();
        cards.close();

        // The working files go before the completion is reported, so that a failure to
        // remove one is still undone and never shown as a success.
        remove_file(working_copy);
        if (backup_made)
            remove_file(target_backup);
        undo.commit();

        set_status_text(completion_text);
        set_screen_pointer(pointer_arrow);
        return summary;
    } catch (const CardError& error) {
        undo.undo();
        throw Error(quoted(source_path) + ", " + error.what() + undo.trouble());
    } catch (const OverflowError& error) {
        // From the ordering: too many cards or a date key that does not fit.
        undo.undo();
        throw Error(quoted(source_path) + ", " + error.what() + undo.trouble());
    } catch (const Error& error) {
        undo.undo();
        throw Error(error.what() + undo.trouble());
    }
}

RunSummary convert_in_memory(std::string_view source_bytes, const std::string& source_name,
                             const std::function<void(const Card4&)>& write_card) {
    const std::int64_t count = card_count_of(source_name, source_bytes.size());
    auto card_at = [&](std::int64_t index, Card3& card) {
        const auto offset = static_cast<std::size_t>(index) * Card3::size;
        std::copy_n(source_bytes.begin() + static_cast<std::ptrdiff_t>(offset), Card3::size,
                    card.image().begin());
    };

    std::vector<std::int32_t> keys(static_cast<std::size_t>(count));
    Card3 card;
    for (std::int64_t i = 0; i < count; ++i) {
        card_at(i, card);
        try {
            keys[static_cast<std::size_t>(i)] = date_key(card);
        } catch (const Error& error) {
            throw Error(quoted(source_name) + ", card " + std::to_string(i + 1) + ": " +
                        error.what());
        }
    }
    const std::vector<std::int32_t> order = date_order(keys);
    try {
        return convert_ordered_cards(
            count,
            [&](std::int64_t p, Card3& into) { card_at(order[static_cast<std::size_t>(p)], into); },
            write_card,
            [&](std::int64_t p) { return std::int64_t{order[static_cast<std::size_t>(p)]} + 1; });
    } catch (const CardError& error) {
        throw Error(quoted(source_name) + ", " + error.what());
    }
}

}  // namespace kqv
