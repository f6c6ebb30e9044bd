// The run's steps in order and their undo. Reading and ordering the source live in
// ordered_source.*, writing the two files in run_writing.*.
#include "conversion/run_conversion.h"

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <optional>

#include "conversion/convert_card.h"
#include "conversion/ordered_source.h"
#include "conversion/run_writing.h"
#include "conversion/sort_by_date.h"
#include "conversion/target_name.h"
#include "failures/errors.h"
#include "records/little_endian.h"
#include "system/file_ops.h"

namespace kqv {
namespace {

const std::string working_copy = working_copy_name;
const std::string sort_scratch = sort_scratch_name;
const std::string target_backup = target_backup_name;

[[noreturn]] void refuse(Failure failure) {
    throw Error(std::move(failure));
}

// The failure behind any exception; running out of memory is named with the source.
Failure failure_of(const std::exception& error, const std::string& source_path) {
    if (const auto* known = dynamic_cast<const Error*>(&error))
        return known->failure();
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr)
        return Failure{.kind = FailureKind::out_of_memory, .file = source_path};
    return Failure{.kind = FailureKind::unworded, .text = error.what()};
}

bool is_working_name(const std::string& path) {
    return path == working_copy || path == sort_scratch || path == target_backup;
}

// A file failure at a working file (given by its bare name) or at the current folder
// (".") names the folder: the user did not choose it and may not know where it is.
Failure with_working_folder(Failure failure, const std::string& folder) {
    const bool file_kind = failure.kind >= FailureKind::file_open_to_read &&
                           failure.kind <= FailureKind::file_operation;
    if (!file_kind)
        return failure;
    if (failure.file == ".") {
        failure.file = folder;
    } else if (is_working_name(failure.file)) {
        failure.folder = folder;
    }
    return failure;
}

// What stands at the target path before the run, and where the run writes.
struct TargetPlan {
    bool exists = false;  // a regular file (or a link to one): backed up, replaced
    // The name the new target takes: the target path, or for a dangling link the place it
    // names (the link stays and then leads to the new file).
    std::string final_path;
    std::string new_file;         // where the new target is written first
    std::string new_file_folder;  // the folder that holds both, absolute, for showing
};

bool ends_with_separator(const std::string& path) {
    return !path.empty() && file_name_of(path).empty();
}

// Whether the existing file at `path` holds version-3 cards: a non-zero whole number of
// them, and not a version-4 file. Only a length that fits both formats is read.
std::optional<std::int64_t> version3_cards_at(const std::string& path) {
    const File file = File::open_for_reading(path);
    const std::uint64_t length = file.size();
    if (length == 0 || length % Card3::size != 0)
        return std::nullopt;
    const auto cards = static_cast<std::int64_t>(length / Card3::size);
    if (length % Card4::size != 0)
        return cards;
    constexpr std::uint64_t records_a_block = 1024;
    std::vector<char> block(records_a_block * Card4::size);
    for (std::uint64_t at = 0; at < length; at += block.size()) {
        const std::size_t got = file.read_at(at, block);
        if (!is_version4_image(std::string_view(block.data(), got)))
            return cards;
    }
    return std::nullopt;
}

// What a file left at the backup's name holds, for the refusal to say.
Failure backup_left_behind(const std::string& folder) {
    Failure failure{
        .kind = FailureKind::backup_left_behind, .file = target_backup, .folder = folder};
    if (entry_kind(target_backup) != EntryKind::regular) {
        failure.kind = FailureKind::backup_left_other;
        return failure;
    }
    const File file = File::open_for_reading(target_backup);
    const std::uint64_t length = file.size();
    failure.count = static_cast<std::int64_t>(length);
    if (length == 0) {
        failure.kind = FailureKind::backup_left_empty;
    } else if (length % Card4::size != 0) {
        failure.kind = FailureKind::backup_left_other;
    } else {
        std::vector<char> block(std::min<std::uint64_t>(length, 1024 * Card4::size));
        for (std::uint64_t at = 0; at < length; at += block.size()) {
            const std::size_t got = file.read_at(at, block);
            if (!is_version4_image(std::string_view(block.data(), got))) {
                failure.kind = FailureKind::backup_left_other;
                return failure;
            }
        }
        failure.count = static_cast<std::int64_t>(length / Card4::size);
    }
    return failure;
}

// The first name beside `final_path` at which nothing stands: whatever does (a file of
// the user's, one that a run cut off left) is never the run's to remove.
std::string free_new_target_name(const std::string& final_path) {
    std::string name = final_path + new_target_ending;
    for (int tried = 2; entry_kind(name) != EntryKind::missing; ++tried)
        name = final_path + ".kqv3to4-new-" + std::to_string(tried) + ".tmp";
    return name;
}

// A name to offer instead of the refused target: the name the source suggests, or the
// first of NAME-2.KQ4, NAME-3.KQ4, … that is neither the target nor taken.
std::string unused_target_name(const std::string& source_path, const std::string& target_place) {
    const std::string suggested = suggested_target_name(source_path);
    const std::string stem = suggested.substr(0, suggested.size() - 4);
    std::string name = suggested;
    for (int tried = 2;
         resolved_location(name) == target_place || entry_kind(name) != EntryKind::missing;
         ++tried) {
        name = stem + "-" + std::to_string(tried) + ".KQ4";
    }
    return name;
}

// What the run decides before it touches anything.
TargetPlan plan_run(const std::string& source_path, const std::string& target_path,
                    const std::string& folder, const RunRules& rules) {
    if (target_path.empty())
        refuse({.kind = FailureKind::no_target_chosen});
    if (ends_with_separator(target_path))
        refuse({.kind = FailureKind::target_names_folder, .file = target_path});
    if (names_no_file(target_path))
        refuse({.kind = FailureKind::target_not_file_name, .file = target_path});

    const std::string source_place = resolved_location(source_path);
    const std::string target_place = resolved_location(target_path);
    if (source_place == target_place || same_file(source_path, target_path)) {
        refuse({.kind = FailureKind::same_file, .file = source_path, .other_file = target_path});
    }

    TargetPlan plan;
    const EntryKind entry = entry_kind(target_path);
    const bool is_link = entry == EntryKind::link;
    if (directory_exists(target_path))
        refuse({.kind = FailureKind::target_is_folder, .file = target_path});
    if (entry == EntryKind::other || (is_link && !regular_file_exists(target_path) &&
                                      entry_kind(target_place) != EntryKind::missing)) {
        refuse({.kind = FailureKind::target_not_regular, .file = target_path});
    }
    plan.exists = regular_file_exists(target_path);
    if (plan.exists && !rules.replace_existing)
        refuse({.kind = FailureKind::target_exists,
                .file = target_path,
                .text = rules.how_to_replace});
    if (plan.exists) {
        // A version-3 file given as the target by a slip ("*.KQV" in a shell) would be lost.
        if (const std::optional<std::int64_t> cards = version3_cards_at(target_path)) {
            refuse({.kind = FailureKind::target_holds_version3,
                    .file = target_path,
                    .other_file = unused_target_name(source_path, target_place),
                    .count = *cards});
        }
    }
    // A dangling link gets the file it names; the link itself stays.
    plan.final_path = is_link && !plan.exists ? target_place : target_path;
    if (const std::string target_folder = folder_of(plan.final_path);
        !directory_exists(target_folder)) {
        refuse({.kind = FailureKind::target_folder_missing,
                .file = target_path,
                .folder = target_folder});
    }
    plan.new_file = free_new_target_name(plan.final_path);
    plan.new_file_folder = folder_of(absolute_path_of(plan.new_file));

    // Compared by where the paths lead, so that a file not made yet is caught too.
    struct RunFile {
        std::string place;  // where it is
        std::string shown;  // as messages name it
        std::string in_folder;
    };
    std::vector<RunFile> run_files;
    for (const std::string& working : {working_copy, sort_scratch, target_backup})
        run_files.push_back({entry_location(working), working, folder});
    for (const RunFile& run_file : run_files) {
        for (const std::string* path : {&source_path, &target_path}) {
            const std::string& place = path == &source_path ? source_place : target_place;
            if (place == run_file.place || (entry_kind(run_file.place) == EntryKind::regular &&
                                            same_file(*path, run_file.place))) {
                refuse({.kind = FailureKind::is_working_file,
                        .file = *path,
                        .other_file = run_file.shown,
                        .folder = run_file.in_folder});
            }
        }
    }
    for (const RunFile& run_file : run_files) {
        // Anything at the backup's name is refused below.
        if (run_file.shown != target_backup && entry_kind(run_file.place) == EntryKind::directory) {
            refuse({.kind = FailureKind::folder_at_working_name,
                    .file = run_file.shown,
                    .folder = run_file.in_folder});
        }
    }

    // A run never leaves its backup behind, so one found here is from a run that was cut
    // off (a crash, a power cut), and may be the only copy of an earlier target: it is
    // never overwritten nor passed over in silence.
    if (entry_kind(target_backup) != EntryKind::missing)
        refuse(backup_left_behind(folder));
    return plan;
}

// The folders a run changes: its current directory (the working files), the folder of
// the target's entry (a link's own folder), and for a link the folder it leads to. Each
// is locked once however it is reached (a bind mount, another spelling), in one order by
// identity, so that two runs never wait for each other.
std::vector<std::string> folders_to_lock(const std::string& current, const std::string& target) {
    std::vector<std::string> candidates{current};
    if (!target.empty()) {
        candidates.push_back(folder_of(entry_location(target)));
        if (entry_kind(target) == EntryKind::link)
            candidates.push_back(folder_of(resolved_location(target)));
    }
    std::map<FileIdentity, std::string> by_identity;
    for (const std::string& folder : candidates) {
        if (directory_exists(folder))
            by_identity.emplace(identity_of(folder), folder);
    }
    std::vector<std::string> folders;
    for (const auto& [identity, folder] : by_identity)
        folders.push_back(folder);
    return folders;
}

// The run's own files, each from the moment it exists until it is gone: undo() removes
// those still there, the largest first, and puts the removals on the disk.
class RunUndo {
  public:
    explicit RunUndo(const SetScreenPointer& set_screen_pointer)
        : set_screen_pointer_(set_screen_pointer) {}
    RunUndo(const RunUndo&) = delete;
    RunUndo& operator=(const RunUndo&) = delete;

    void made(LeftFileKind kind, const std::string& path, const std::string& folder) {
        files_[kind] = OwnFile{path, folder};
    }
    void gone(LeftFileKind kind) { files_.erase(kind); }
    // The file made as `from` is now reported as `to` should the undo not remove it.
    void now(LeftFileKind from, LeftFileKind to) {
        files_[to] = files_.at(from);
        files_.erase(from);
    }
    File& backup() { return backup_; }
    void hourglass_set() { hourglass_ = true; }

    // Removes the run's own files and says which could not be removed.
    std::vector<LeftFile> undo() {
        std::vector<LeftFile> left;
        std::vector<std::string> folders;
        backup_ = File();  // closed quietly: some platforms keep an open file's name
        for (const LeftFileKind kind :
             {LeftFileKind::new_target, LeftFileKind::complete_new_target,
              LeftFileKind::working_copy, LeftFileKind::backup, LeftFileKind::backup_kept}) {
            const auto found = files_.find(kind);
            if (found == files_.end())
                continue;
            const OwnFile& file = found->second;
            if (kind == LeftFileKind::backup_kept) {
                left.push_back(
                    LeftFile{.kind = kind, .name = file_name_of(file.path), .folder = file.folder});
                continue;
            }
            try {
                remove_entry(file.path);
                if (std::find(folders.begin(), folders.end(), file.folder) == folders.end())
                    folders.push_back(file.folder);
            } catch (const std::exception& error) {
                left.push_back(
                    LeftFile{.kind = kind,
                             .name = file_name_of(file.path),
                             .folder = file.folder,
                             .why = std::make_shared<const Failure>(failure_of(error, file.path))});
            }
        }
        files_.clear();
        // The removals are on the disk before the failure is reported; a folder that
        // cannot be synced leaves them as safe as the file system makes them.
        for (const std::string& folder : folders) {
            try {
                sync_directory(folder);
            } catch (const std::exception&) {
            }
        }
        if (hourglass_)
            set_screen_pointer_(pointer_arrow);
        hourglass_ = false;
        return left;
    }

  private:
    struct OwnFile {
        std::string path;
        std::string folder;
    };
    const SetScreenPointer& set_screen_pointer_;
    std::map<LeftFileKind, OwnFile> files_;
    File backup_;
    bool hourglass_ = false;
};

}  // namespace

RunError::RunError(Failure cause, TargetOutcome outcome)
    : Error([&] {
          cause.outcome = std::move(outcome);
          return std::move(cause);
      }()) {}

RunInterrupted::RunInterrupted(int signal, TargetOutcome outcome)
    : RunError(Failure{.kind = FailureKind::interrupted, .signal = signal}, std::move(outcome)) {}

RunSummary run_conversion(const std::string& source_path, const std::string& target_path,
                          const SetScreenPointer& set_screen_pointer,
                          const SetStatusText& set_status_text) {
    return run_conversion(source_path, target_path, set_screen_pointer, set_status_text,
                          RunRules{});
}

RunSummary run_conversion(const std::string& source_path, const std::string& target_path,
                          const SetScreenPointer& set_screen_pointer,
                          const SetStatusText& set_status_text, const RunRules& rules) {
    InterruptCatcher interrupts;
    std::optional<std::string> folder;
    std::optional<TargetPlan> plan;
    // Declared before the undo: the folders stay locked until the undo is over.
    std::vector<std::unique_ptr<FolderLock>> locks;
    std::optional<RunUndo> undo;
    bool target_replaced = false;
    bool target_synced = false;
    const std::function<void()> stop_if_interrupted = [&] {
        if (interrupts.caught() != 0)
            throw RunInterrupted(interrupts.caught(), TargetOutcome{.target = target_path});
    };
    try {
        folder = current_directory();
        for (const std::string& locked : folders_to_lock(*folder, target_path)) {
            locks.push_back(std::make_unique<FolderLock>(locked));
            if (!locks.back()->lock(folder_lock_wait, stop_if_interrupted))
                refuse({.kind = FailureKind::folder_busy, .folder = locked});
        }
        stop_if_interrupted();
        plan = plan_run(source_path, target_path, *folder, rules);
        std::int64_t left_out = 0;
        const OrderedSource source =
            order_source(read_source(source_path, rules.whole_cards_only, &left_out), source_path);
        stop_if_interrupted();

        // From here on every file the run makes is the undo's from the moment it exists.
        undo.emplace(set_screen_pointer);
        Permissions old_permissions = 0;
        FileMarks old_marks;
        if (plan->exists) {
            // The copy of the target is on the disk, entry and all, before anything else.
            const File old_target = File::open_for_reading(target_path);
            old_permissions = old_target.permissions();
            old_marks = old_target.marks();
            undo->backup() = File::create_new(target_backup, old_permissions & owner_only);
            undo->made(LeftFileKind::backup, target_backup, *folder);
            copy_contents(old_target, undo->backup());
            undo->backup().sync();
            sync_directory(".");
            stop_if_interrupted();
        }
        set_screen_pointer(pointer_hourglass);
        undo->hourglass_set();

        // The working copy: the source's cards in date order, in a file of this run's own
        // (whatever stood at the name before is replaced, never written through).
        remove_entry(working_copy);
        File work = File::create_new(working_copy, owner_only);
        undo->made(LeftFileKind::working_copy, working_copy, *folder);
        // The ordering needs no scratch file in memory; a leftover one goes all the same.
        remove_entry(sort_scratch);

        // The new target, beside the target. A replaced target keeps its former
        // permissions, owner and marks; a new one gets the usual.
        File target = plan->exists ? File::create_new(plan->new_file, old_permissions)
                                   : File::create_new_usual(plan->new_file);
        undo->made(LeftFileKind::new_target, plan->new_file, plan->new_file_folder);
        if (plan->exists)
            target.take_marks(old_marks, old_permissions);
        stop_if_interrupted();

        // The target takes at most a record a card; merged cards make it less.
        const std::uint64_t all =
            static_cast<std::uint64_t>(source.count()) * (Card3::size + Card4::size);
        std::uint64_t done = 0;
        const std::function<void(std::uint64_t)> wrote = [&](std::uint64_t bytes) {
            done += bytes;
            if (rules.progress)
                rules.progress(std::min(done, all), all);
        };
        const RunSummary written = write_working_copy_and_target(source, source_path, work, target,
                                                                 stop_if_interrupted, wrote);
        work.close();
        // The new target is on the disk before it takes the target's name.
        target.sync();
        target.close();
        undo->now(LeftFileKind::new_target, LeftFileKind::complete_new_target);
        remove_entry(working_copy);
        undo->gone(LeftFileKind::working_copy);
        if (rules.progress)
            rules.progress(all, all);
        stop_if_interrupted();  // the last moment at which an interrupt undoes the run

        rename_replacing(plan->new_file, plan->final_path);
        undo->gone(LeftFileKind::complete_new_target);
        target_replaced = true;  // from here on the run stands, whatever follows
        // Until the new name is on the disk, a power cut may bring back the old target or
        // nothing: the copy of the old one stays should that fail.
        if (plan->exists)
            undo->now(LeftFileKind::backup, LeftFileKind::backup_kept);
        sync_directory(plan->new_file_folder);
        target_synced = true;
        if (plan->exists) {
            undo->now(LeftFileKind::backup_kept, LeftFileKind::backup);
            undo->backup() = File();
            remove_entry(target_backup);
            undo->gone(LeftFileKind::backup);
            sync_directory(".");
        }

        set_status_text(completion_text);
        set_screen_pointer(pointer_arrow);
        RunSummary summary = written;
        summary.left_out_bytes = left_out;
        if (rules.finished)
            rules.finished(summary);
        summary.interrupted_after = interrupts.caught();
        interrupts.take();
        return summary;
    } catch (const std::exception& error) {
        TargetOutcome outcome{.state = target_synced     ? TargetState::converted
                                       : target_replaced ? TargetState::converted_not_on_disk
                                                         : TargetState::unchanged,
                              .target = target_path};
        try {
            outcome.existed = plan ? plan->exists : regular_file_exists(target_path);
        } catch (const std::exception&) {
        }
        if (undo)
            outcome.left = undo->undo();
        const int interrupt = interrupts.caught();
        interrupts.take();
        if (interrupt != 0 && !target_replaced)
            throw RunInterrupted(interrupt, std::move(outcome));
        Failure failure = with_working_folder(failure_of(error, source_path), folder.value_or("."));
        // An interrupt after the target was in place is the caller's to deliver once it
        // has reported the failure.
        failure.signal = interrupt;
        throw RunError(std::move(failure), std::move(outcome));
    }
}

std::optional<ExistingTarget> existing_target(const std::string& path) {
    if (!regular_file_exists(path))
        return std::nullopt;
    const File file = File::open_for_reading(path);
    ExistingTarget target{.size = file.size()};
    if (target.size == 0)
        return std::nullopt;
    if (target.size % Card4::size != 0)
        return target;
    std::array<std::int16_t, 3> newest{};
    std::vector<char> block(std::min<std::uint64_t>(target.size, 1024 * Card4::size));
    for (std::uint64_t at = 0; at < target.size; at += block.size()) {
        const std::size_t got = file.read_at(at, block);
        const std::string_view records(block.data(), got);
        if (got % Card4::size != 0 || !is_version4_image(records))
            return target;
        for (std::size_t r = 0; r < got; r += Card4::size) {
            const auto value = [&](const Field& field) {
                return get_i16le(std::span<const char, 2>(records.data() + r + field.offset, 2));
            };
            newest = std::max(newest, {value(card4::year), value(card4::month), value(card4::day)});
        }
    }
    target.records = static_cast<std::int64_t>(target.size / Card4::size);
    target.newest_round = newest;
    return target;
}

RunSummary convert_in_memory(std::string_view source_bytes, const std::string& source_name,
                             const std::function<void(const Card4&)>& write_card) {
    ByteBlock copy(source_bytes.size());
    std::copy(source_bytes.begin(), source_bytes.end(), copy.data());
    const OrderedSource source = order_source(std::move(copy), source_name);
    return convert_source(source, source_name, write_card);
}

RunSummary check_conversion(const std::string& source_path) {
    CardCheck check = check_every_card(source_path);
    if (!check.failures.empty())
        throw CardError(std::move(check.failures.front()));
    return check.summary;
}

CardCheck check_every_card(const std::string& source_path, bool whole_cards_only) {
    std::int64_t left_out = 0;
    const OrderedSource source =
        order_source(read_source(source_path, whole_cards_only, &left_out), source_path);
    CardCheck check = check_every_card(source, source_path);
    check.summary.left_out_bytes = left_out;
    return check;
}

}  // namespace kqv
