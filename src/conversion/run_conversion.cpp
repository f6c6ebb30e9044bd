#include "conversion/run_conversion.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "conversion/convert_card.h"
#include "conversion/sort_by_date.h"
#include "records/errors.h"
#include "records/file_ops.h"

namespace kqv {
namespace {

const std::string working_copy = working_copy_name;
const std::string sort_scratch = sort_scratch_name;
const std::string target_backup = target_backup_name;

// Files are written in blocks of this size: one system call per card would dominate.
constexpr std::size_t write_block_size = 256 * 1024;

[[noreturn]] void refuse(Failure failure) {
    throw Error(std::move(failure));
}

// The failure behind any exception.
Failure failure_of(const std::exception& error) {
    if (const auto* known = dynamic_cast<const Error*>(&error))
        return known->failure();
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

// The card count of a version-3 file image of `length` bytes, refusing a length that is
// not a whole number of cards and more cards than the ordering can number.
std::int64_t card_count_of(const std::string& source_path, std::uint64_t length) {
    if (length % Card3::size != 0) {
        refuse({.kind = FailureKind::not_whole_cards,
                .file = source_path,
                .count = static_cast<std::int64_t>(length),
                .limit = static_cast<std::int64_t>(Card3::size)});
    }
    const std::uint64_t count = length / Card3::size;
    if (count > static_cast<std::uint64_t>(max_card_count)) {
        refuse({.kind = FailureKind::too_many_cards,
                .file = source_path,
                .count = static_cast<std::int64_t>(count),
                .limit = max_card_count});
    }
    return static_cast<std::int64_t>(count);
}

// The target is written in parts of about this many cards, shared out among threads:
// parts small enough that a thread on a slower processor takes fewer of them.
constexpr std::int64_t cards_per_part = 4096;

// A run of more cards than one part holds is large: it is worth more than one thread.
bool is_large(std::int64_t card_count) {
    return card_count > cards_per_part;
}

// One piece of a run's work, handed the check to make between blocks and the write
// buffer of the thread that does it (each thread keeps one: a new one for each piece would
// cost the system new pages each time).
using Job = std::function<RunSummary(const std::function<void()>& between_blocks,
                                     std::vector<char>& block)>;

// Thrown between blocks of a job once an earlier job has failed: the earliest job's
// failure is the one met first when the jobs are done one after another.
struct JobAbandoned {};

// At most this many threads do the jobs of a large run, the calling one included.
constexpr unsigned most_threads = 4;

// Does the jobs, taken in order by the calling thread and, up to `threads` in all and as
// the machine has processors, by helper threads, and adds up their summaries. Throws the
// failure of the earliest job that failed; whatever happens, the helpers have ended when
// this returns or throws.
RunSummary do_jobs(const std::vector<Job>& jobs, unsigned threads,
                   const std::function<void()>& between_blocks) {
    struct Outcome {
        RunSummary summary;
        std::exception_ptr failure;
    };
    std::vector<Outcome> outcomes(jobs.size());
    std::atomic<std::size_t> next_job = 0;
    std::atomic<std::size_t> earliest_failed = jobs.size();
    const auto take_jobs = [&] {
        std::vector<char> block;
        for (std::size_t i = next_job++; i < jobs.size() && i < earliest_failed; i = next_job++) {
            const std::function<void()> job_between_blocks = [&, i] {
                if (earliest_failed < i)
                    throw JobAbandoned();
                between_blocks();
            };
            try {
                outcomes[i].summary = jobs[i](job_between_blocks, block);
            } catch (...) {
                outcomes[i].failure = std::current_exception();
                std::size_t earliest = earliest_failed;
                while (i < earliest && !earliest_failed.compare_exchange_weak(earliest, i)) {
                }
            }
        }
    };

    const unsigned processors = std::max(1U, std::thread::hardware_concurrency());
    const std::size_t helper_count =
        std::min<std::size_t>(std::min(processors, std::max(threads, 1U)) - 1, jobs.size() - 1);
    std::vector<std::thread> helpers;
    for (std::size_t h = 0; h < helper_count; ++h) {
        try {
            helpers.emplace_back(take_jobs);
        } catch (const std::system_error&) {
            break;  // no more threads to be had: those there are do it all
        }
    }
    take_jobs();
    for (std::thread& helper : helpers)
        helper.join();

    RunSummary summary;
    for (const Outcome& outcome : outcomes) {
        if (outcome.failure)
            std::rethrow_exception(outcome.failure);
        summary.cards_read += outcome.summary.cards_read;
        summary.continuations_merged += outcome.summary.continuations_merged;
        summary.records_written += outcome.summary.records_written;
    }
    return summary;
}

// Runs `other` on a thread of its own while `own` runs on this one, or, for a small run
// (`together` false) or when no thread can be had, after `own` (and not at all when `own`
// fails). Throws the failure of `own`, else that of `other`, once both have ended.
void at_once(bool together, const std::function<void()>& own, const std::function<void()>& other) {
    const auto job = [](const std::function<void()>& work) {
        return Job([&work](const std::function<void()>&, std::vector<char>&) {
            work();
            return RunSummary{};
        });
    };
    do_jobs({job(own), job(other)}, together ? 2 : 1, [] {});
}

// Reads into all of `into` from offset 0 and returns how many bytes there were. A large
// source is read in two halves at once: copying the bytes out of the system's cache is
// most of a read's time, and a second processor halves it.
std::size_t read_from_start(const File& file, std::span<char> into) {
    const std::size_t half = into.size() / 2;
    std::size_t first_got = 0;
    std::size_t second_got = 0;
    at_once(
        is_large(static_cast<std::int64_t>(into.size() / Card3::size)),
        [&] { first_got = file.read_at(0, into.first(half)); },
        [&] { second_got = file.read_at(half, into.subspan(half)); });
    return first_got < half ? first_got : half + second_got;
}

// The whole source, read in one go after its length is checked. A source whose length
// or time stamp moves while it is read (or whose length lies, as some system files'
// do) is refused rather than converted half old, half new.
ByteBlock read_source(const std::string& source_path) {
    if (source_path.empty())
        refuse({.kind = FailureKind::no_source_chosen});
    File file = File::open_for_reading(source_path);
    const FileStamp before = file.stamp();
    card_count_of(source_path, before.size);
    ByteBlock source(static_cast<std::size_t>(before.size));
    const std::size_t got = read_from_start(file, source.span());
    char beyond = 0;
    const std::size_t more = file.read_at(before.size, std::span<char>(&beyond, 1));
    if (got != source.size() || more != 0 || file.stamp() != before) {
        refuse({.kind = FailureKind::source_changed_while_read,
                .file = source_path,
                .count = static_cast<std::int64_t>(before.size)});
    }
    return source;
}

// The source's cards with their date order.
struct OrderedSource {
    ByteBlock cards;
    std::vector<std::int32_t> order;  // position -> index of the card in the source

    std::int64_t count() const { return static_cast<std::int64_t>(order.size()); }
    std::string_view card(std::int64_t position) const {
        const auto index = static_cast<std::size_t>(order[static_cast<std::size_t>(position)]);
        return cards.view().substr(index * Card3::size, Card3::size);
    }
    Card3View view(std::int64_t position) const { return Card3View(card(position).data()); }
};

OrderedSource order_source(ByteBlock cards, const std::string& source_name) {
    card_count_of(source_name, cards.size());
    try {
        std::vector<std::int32_t> order = sort_by_date(cards.view());
        return OrderedSource{std::move(cards), std::move(order)};
    } catch (const OverflowError& error) {
        Failure failure = error.failure();
        failure.file = source_name;
        throw OverflowError(std::move(failure));
    }
}

// The conversion of the ordered cards at positions [first, end), each finished record
// handed on. `first` is a position where a record begins.
RunSummary convert_source(const OrderedSource& source, const std::string& source_name,
                          std::int64_t first, std::int64_t end,
                          const std::function<void(const Card4&)>& write_card) {
    try {
        return convert_ordered_cards(
            first, end, [&](std::int64_t p) { return source.view(p); }, write_card,
            [&](std::int64_t p) {
                return std::int64_t{source.order[static_cast<std::size_t>(p)]} + 1;
            });
    } catch (const CardError& error) {
        Failure failure = error.failure();
        failure.file = source_name;
        throw CardError(std::move(failure));
    }
}

RunSummary convert_source(const OrderedSource& source, const std::string& source_name,
                          const std::function<void(const Card4&)>& write_card) {
    return convert_source(source, source_name, 0, source.count(), write_card);
}

// Puts a file on the disk while it is still being written: each time `step` more bytes
// have been written, a sync is begun on a thread of its own, so that the sync at the end
// (still made, and still what the run relies on) finds little left to do. Writers on
// any thread report what they wrote.
class SyncAlong {
  public:
    SyncAlong(File& file, std::uint64_t step) : file_(file), step_(step) {}
    SyncAlong(const SyncAlong&) = delete;
    SyncAlong& operator=(const SyncAlong&) = delete;
    ~SyncAlong() { stop(); }

    void written(std::uint64_t bytes) {
        const std::lock_guard lock(mutex_);
        unsynced_ += bytes;
        if (unsynced_ < step_ || stopping_)
            return;
        unsynced_ = 0;
        requested_ = true;
        if (!thread_.joinable()) {
            try {
                thread_ = std::thread([this] { sync_when_asked(); });
            } catch (const std::system_error&) {
                stopping_ = true;  // no thread to be had: the sync at the end does it all
            }
        }
        asked_.notify_one();
    }

    // Begins no more syncs; one under way goes on.
    void stop_asking() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        asked_.notify_one();
    }

    // Waits for the sync under way, if any, and throws the failure of any sync made.
    void finish() {
        stop();
        if (failure_)
            std::rethrow_exception(failure_);
    }

  private:
    void stop() {
        stop_asking();
        if (thread_.joinable())
            thread_.join();
    }

    void sync_when_asked() {
        std::unique_lock lock(mutex_);
        for (;;) {
            asked_.wait(lock, [this] { return requested_ || stopping_; });
            if (stopping_)
                return;
            requested_ = false;
            lock.unlock();
            try {
                file_.sync();
            } catch (...) {
                lock.lock();
                failure_ = std::current_exception();
                stopping_ = true;
                return;
            }
            lock.lock();
        }
    }

    File& file_;
    const std::uint64_t step_;
    std::mutex mutex_;
    std::condition_variable asked_;
    std::uint64_t unsynced_ = 0;
    bool requested_ = false;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};

// How much of the target is written between two syncs begun along the way.
constexpr std::uint64_t sync_step = 2 * 1024 * 1024;

// Bytes handed to a file a block at a time, in sequence from offset `start`, by way of
// `block` (a buffer lent for the while); each block written is reported to `sync_along`
// where one is given.
class BlockWriter {
  public:
    BlockWriter(File& file, std::uint64_t start, std::vector<char>& block,
                const std::function<void()>& between_blocks, SyncAlong* sync_along = nullptr)
        : file_(file),
          block_(block),
          between_blocks_(between_blocks),
          written_(start),
          sync_along_(sync_along) {
        block_.clear();
        block_.reserve(write_block_size);
    }
    void add(std::span<const char> bytes) {
        block_.insert(block_.end(), bytes.begin(), bytes.end());
        if (block_.size() >= write_block_size)
            flush();
    }
    void flush() {
        between_blocks_();
        file_.write_at(written_, block_);
        if (sync_along_ != nullptr)
            sync_along_->written(block_.size());
        written_ += block_.size();
        block_.clear();
    }

  private:
    File& file_;
    std::vector<char>& block_;
    const std::function<void()>& between_blocks_;
    std::uint64_t written_;
    SyncAlong* sync_along_;
};

// A part of the target: the records of the ordered cards at positions [first, end), from
// record `first_record` (counted from 0) on. `first` is a position where a record begins.
struct Part {
    std::int64_t first = 0;
    std::int64_t end = 0;
    std::int64_t first_record = 0;
};

// How many parts the cards are cut into: one for each cards_per_part, at least one.
std::size_t part_count(const OrderedSource& source) {
    return static_cast<std::size_t>(
        std::max<std::int64_t>(1, (source.count() + cards_per_part - 1) / cards_per_part));
}

// The cards in parts: part k begins at the first record to begin at or after card
// k * cards_per_part, as the look-ahead loop's rule for merging tells. At most
// part_count parts; fewer where the last cards merge across a cut.
std::vector<Part> parts_of(const OrderedSource& source) {
    const std::int64_t count = source.count();
    std::vector<Part> parts;
    Part part;
    std::int64_t next_cut = cards_per_part;
    std::int64_t records = 0;
    try {
        for (std::int64_t p = 0; p < count;) {
            if (p >= next_cut) {
                part.end = p;
                parts.push_back(part);
                part = Part{.first = p, .first_record = records};
                next_cut += cards_per_part;
            }
            const bool merged =
                p + 1 < count && is_continuation(source.view(p), source.view(p + 1));
            p += merged ? 2 : 1;
            ++records;
        }
    } catch (const Error&) {
        return {Part{0, count, 0}};  // a card whose scores cannot be read: its conversion says so
    }
    part.end = count;
    parts.push_back(part);
    return parts;
}

// Writes the working copy (the cards in date order) and the converted target: the one
// file and the parts of the other at once where the machine has the processors. The
// parts are found by the first part's job, while the working copy is being written.
RunSummary write_working_copy_and_target(const OrderedSource& source,
                                         const std::string& source_name, File& work, File& target,
                                         SyncAlong& target_sync,
                                         const std::function<void()>& between_blocks) {
    std::vector<Part> parts;
    std::once_flag parts_found;
    std::vector<Job> jobs;
    jobs.emplace_back(
        [&](const std::function<void()>& job_between_blocks, std::vector<char>& block) {
            BlockWriter writer(work, 0, block, job_between_blocks);
            for (std::int64_t p = 0; p < source.count(); ++p)
                writer.add(source.card(p));
            writer.flush();
            return RunSummary{};
        });
    for (std::size_t k = 0; k < part_count(source); ++k) {
        jobs.emplace_back([&, k](const std::function<void()>& job_between_blocks,
                                 std::vector<char>& block) {
            std::call_once(parts_found, [&] { parts = parts_of(source); });
            if (k >= parts.size())
                return RunSummary{};  // the last cards merged across the cut
            const Part& part = parts[k];
            BlockWriter writer(target, static_cast<std::uint64_t>(part.first_record) * Card4::size,
                               block, job_between_blocks, &target_sync);
            const RunSummary summary =
                convert_source(source, source_name, part.first, part.end,
                               [&](const Card4& card4) { writer.add(card4.image()); });
            writer.flush();
            return summary;
        });
    }
    return do_jobs(jobs, is_large(source.count()) ? most_threads : 1, between_blocks);
}

// What stands at the target path before the run, and where the run writes.
struct TargetPlan {
    bool exists = false;     // a regular file (or a link to one): backed up, replaced
    bool is_link = false;    // the entry at the path is a link
    std::string link_text;   // for an existing link, to put it back
    std::string write_path;  // where the new target is created
};

// What the run decides before it touches anything.
TargetPlan plan_run(const std::string& source_path, const std::string& target_path,
                    const std::string& folder) {
    if (target_path.empty())
        refuse({.kind = FailureKind::no_target_chosen});

    const std::string source_place = resolved_location(source_path);
    const std::string target_place = resolved_location(target_path);
    if (source_place == target_place || same_file(source_path, target_path)) {
        refuse({.kind = FailureKind::same_file, .file = source_path, .other_file = target_path});
    }
    // Compared by where the paths lead, so that a target not made yet is caught too.
    for (const std::string& working : {working_copy, sort_scratch, target_backup}) {
        const std::string working_place = entry_location(working);
        for (const std::string* path : {&source_path, &target_path}) {
            const std::string& place = path == &source_path ? source_place : target_place;
            if (place == working_place ||
                (entry_kind(working) == EntryKind::regular && same_file(*path, working))) {
                refuse({.kind = FailureKind::is_working_file,
                        .file = *path,
                        .other_file = working,
                        .folder = folder});
            }
        }
    }
    for (const std::string& working : {working_copy, sort_scratch}) {
        if (entry_kind(working) == EntryKind::directory) {
            refuse(
                {.kind = FailureKind::folder_at_working_name, .file = working, .folder = folder});
        }
    }

    TargetPlan plan;
    const EntryKind entry = entry_kind(target_path);
    plan.is_link = entry == EntryKind::link;
    if (directory_exists(target_path))
        refuse({.kind = FailureKind::target_is_folder, .file = target_path});
    if (entry == EntryKind::other || (plan.is_link && !regular_file_exists(target_path) &&
                                      entry_kind(target_place) != EntryKind::missing)) {
        refuse({.kind = FailureKind::target_not_regular, .file = target_path});
    }
    plan.exists = regular_file_exists(target_path);
    if (plan.is_link && plan.exists)
        plan.link_text = link_text(target_path);
    // A dangling link gets the file it names; the link itself stays.
    plan.write_path = plan.is_link && !plan.exists ? target_place : target_path;

    // A run never leaves its backup behind, so one found here is from a run that was cut
    // off (a crash, a power cut): it is never overwritten.
    if (plan.exists && entry_kind(target_backup) != EntryKind::missing) {
        refuse({.kind = FailureKind::backup_left_behind, .file = target_backup, .folder = folder});
    }
    return plan;
}

// The folders a run locks: its current directory, where its working files are, and the
// target's folder, so that two runs writing one target from different folders never
// meet either. Always taken in one order, so that two runs cannot wait for each other.
std::vector<std::string> folders_to_lock(const std::string& current, const std::string& target) {
    std::vector<std::string> folders{resolved_location(current)};
    if (!target.empty()) {
        const std::string target_folder = folder_of(resolved_location(target));
        if (directory_exists(target_folder) && target_folder != folders.front())
            folders.push_back(target_folder);
    }
    std::sort(folders.begin(), folders.end());
    return folders;
}

// Undoes a run that has not reached its end: every step registers what it changed, and
// undo() puts it back.
class RunUndo {
  public:
    RunUndo(const std::string& target_path, const SetScreenPointer& set_screen_pointer)
        : target_path_(target_path), set_screen_pointer_(set_screen_pointer) {}
    RunUndo(const RunUndo&) = delete;
    RunUndo& operator=(const RunUndo&) = delete;

    File& backup() { return backup_; }
    void backup_made(const TargetPlan& plan, Permissions permissions) {
        plan_ = plan;
        permissions_ = permissions;
        backup_made_ = true;
    }
    void target_removed() { target_removed_ = true; }
    void target_created(const std::string& path) { created_target_ = path; }
    void working_copy_made(bool made) { working_copy_made_ = made; }
    void hourglass_set() { hourglass_ = true; }
    void commit() { committed_ = true; }
    bool committed() const { return committed_; }

    // Puts everything back and says what became of the target.
    TargetState undo() {
        committed_ = true;
        TargetState state = TargetState::unchanged;
        if (!created_target_.empty()) {
            quietly_remove(created_target_);
            state = TargetState::removed;
        }
        if (target_removed_) {
            state = restore_target() ? TargetState::restored : TargetState::in_backup;
        } else if (backup_made_) {
            state = TargetState::unchanged;
        }
        if (working_copy_made_)
            quietly_remove(working_copy);
        if (backup_made_ && state != TargetState::in_backup) {
            backup_.close();
            quietly_remove(target_backup);
        }
        if (hourglass_)
            set_screen_pointer_(pointer_arrow);
        return state;
    }

    const std::shared_ptr<const Failure>& restore_failure() const { return restore_failure_; }

  private:
    bool restore_target() {
        try {
            if (plan_.is_link) {
                // Only the link was replaced: the file it names was never written.
                remove_entry(target_path_);
                make_link(target_path_, plan_.link_text);
                return true;
            }
            remove_entry(target_path_);
            File restored = File::create_new(target_path_, owner_only);
            copy_contents(backup_, restored);
            restored.set_permissions(permissions_);
            restored.sync();
            restored.close();
            return true;
        } catch (const std::exception& error) {
            restore_failure_ = std::make_shared<const Failure>(failure_of(error));
            return false;
        }
    }

    void quietly_remove(const std::string& path) {
        try {
            remove_entry(path);
        } catch (const std::exception&) {
            // Undo goes on with the next file; the run's own failure is what gets reported.
        }
    }

    const std::string& target_path_;
    const SetScreenPointer& set_screen_pointer_;
    TargetPlan plan_;
    Permissions permissions_ = 0;
    File backup_;
    bool backup_made_ = false;
    bool target_removed_ = false;
    std::string created_target_;
    bool working_copy_made_ = false;
    bool hourglass_ = false;
    bool committed_ = false;
    std::shared_ptr<const Failure> restore_failure_;
};

}  // namespace

RunError::RunError(Failure cause, TargetOutcome outcome)
    : Error([&] {
          cause.outcome = std::move(outcome);
          return std::move(cause);
      }()) {}

std::string RunError::backup_location() const {
    const TargetOutcome& outcome = *failure().outcome;
    if (outcome.state != TargetState::in_backup)
        return {};
    return (std::filesystem::path(outcome.backup_folder) / outcome.backup).string();
}

RunInterrupted::RunInterrupted(int signal, TargetOutcome outcome)
    : RunError(Failure{.kind = FailureKind::interrupted, .signal = signal}, std::move(outcome)) {}

RunSummary convert_ordered_cards(std::int64_t first, std::int64_t end,
                                 const std::function<Card3View(std::int64_t)>& card_at,
                                 const std::function<void(const Card4&)>& write_card,
                                 const std::function<std::int64_t(std::int64_t)>& source_record) {
    RunSummary summary;
    summary.cards_read = end - first;
    Card4 card4;  // reused: every field but the never-set ones is assigned for each card
    for (std::int64_t p = first; p < end; ++p) {
        const bool has_follower = p != end - 1;
        const CardOrigin origin{source_record(p), has_follower ? source_record(p + 1) : 0};
        const bool merged =
            convert_card(card_at(p), has_follower ? card_at(p + 1) : Card3View(), card4, origin);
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
    InterruptCatcher interrupts;
    std::optional<std::string> folder;
    // Declared before the undo: the folders stay locked until the undo is over.
    std::vector<std::unique_ptr<FolderLock>> locks;
    std::optional<RunUndo> undo;
    const std::function<void()> stop_if_interrupted = [&] {
        if (interrupts.caught() != 0)
            throw RunInterrupted(interrupts.caught(), TargetOutcome{.target = target_path});
    };
    try {
        folder = current_directory();
        for (const std::string& locked : folders_to_lock(*folder, target_path)) {
            locks.push_back(std::make_unique<FolderLock>(locked));
            if (!locks.back()->lock(folder_lock_wait)) {
                refuse({.kind = FailureKind::folder_busy, .folder = locked});
            }
        }
        stop_if_interrupted();
        const TargetPlan plan = plan_run(source_path, target_path, *folder);
        const OrderedSource source = order_source(read_source(source_path), source_path);
        stop_if_interrupted();

        // From here on every change is registered for the undo.
        undo.emplace(target_path, set_screen_pointer);
        Permissions old_permissions = 0;
        if (plan.exists) {
            // The backup is on the disk, entry and all, before the target goes.
            const File old_target = File::open_for_reading(target_path);
            old_permissions = old_target.permissions();
            undo->backup() = File::create_new(target_backup, old_permissions & owner_only);
            undo->backup_made(plan, old_permissions);
            copy_contents(old_target, undo->backup());
            undo->backup().sync();
            sync_directory(".");
            stop_if_interrupted();
            remove_entry(target_path);
            undo->target_removed();
        }
        set_screen_pointer(pointer_hourglass);
        undo->hourglass_set();

        // The working copy: the source's cards in date order, in a file of this run's own
        // (whatever stood at the name before is replaced, never written through).
        remove_entry(working_copy);
        File work = File::create_new(working_copy, owner_only);
        undo->working_copy_made(true);
        // The ordering needs no scratch file in memory; a leftover one goes all the same.
        remove_entry(sort_scratch);
        stop_if_interrupted();

        // A replaced target keeps its former permissions; a new one gets the usual.
        File target = plan.exists ? File::create_new(plan.write_path, old_permissions)
                                  : File::create_new_usual(plan.write_path);
        undo->target_created(plan.write_path);
        SyncAlong target_sync(target, sync_step);
        const RunSummary summary = write_working_copy_and_target(source, source_path, work, target,
                                                                 target_sync, stop_if_interrupted);
        target_sync.stop_asking();
        work.close();
        // The new target is on the disk, entry and all, before its backup goes (the last
        // sync need not wait for one begun along the way); the working copy goes meanwhile.
        at_once(
            is_large(source.count()),
            [&] {
                target.sync();
                target_sync.finish();
                target.close();
                sync_directory(folder_of(plan.write_path));
            },
            [] { remove_entry(working_copy); });
        undo->working_copy_made(false);
        stop_if_interrupted();  // the last moment at which an interrupt undoes the run
        // The backup stays open until here: the undo restores from it whatever happens
        // to the name.
        if (plan.exists)
            remove_entry(target_backup);
        undo->commit();

        set_status_text(completion_text);
        set_screen_pointer(pointer_arrow);
        return summary;
    } catch (const std::exception& error) {
        TargetState state = TargetState::unchanged;
        if (undo && !undo->committed())
            state = undo->undo();
        TargetOutcome outcome{.state = state, .target = target_path};
        if (state == TargetState::in_backup) {
            outcome.backup = target_backup;
            outcome.backup_folder = folder.value_or(".");
            outcome.restore_failure = undo->restore_failure();
        }
        if (interrupts.caught() != 0) {
            interrupts.take();
            throw RunInterrupted(interrupts.caught(), std::move(outcome));
        }
        throw RunError(with_working_folder(failure_of(error), folder.value_or(".")),
                       std::move(outcome));
    }
}

RunSummary convert_in_memory(std::string_view source_bytes, const std::string& source_name,
                             const std::function<void(const Card4&)>& write_card) {
    ByteBlock copy(source_bytes.size());
    std::copy(source_bytes.begin(), source_bytes.end(), copy.data());
    const OrderedSource source = order_source(std::move(copy), source_name);
    return convert_source(source, source_name, write_card);
}

RunSummary check_conversion(const std::string& source_path) {
    const OrderedSource source = order_source(read_source(source_path), source_path);
    return convert_source(source, source_path, [](const Card4&) {});
}

}  // namespace kqv
