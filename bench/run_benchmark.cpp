// The whole conversion run on a large source, against the floor of the file work that
// any run over the same source must do, alternated round by round in one process so
// that both meet the same machine. Reports medians and their ratio.
//   run_benchmark SOURCE.kqv WORK_DIRECTORY ROUNDS
// The floor copies the source, copies it twice more (as an ordering by way of a scratch
// file does), writes a file of the target's size, syncs that file and its folder (as the
// run syncs its target), and deletes the copies. The same floor without its sync shows
// what putting the target on the disk costs.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "conversion/run_conversion.h"
#include "system/file_ops.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double milliseconds_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void copy_file(const std::string& from, const std::string& to) {
    const kqv::File in = kqv::File::open_for_reading(from);
    kqv::File out = kqv::File::create_new_usual(to);
    kqv::copy_contents(in, out);
    out.close();
}

double floor_once(const std::string& source, std::uint64_t target_size, bool sync) {
    const auto start = Clock::now();
    copy_file(source, "a");
    copy_file("a", "b");
    copy_file("b", "a2");
    kqv::File target = kqv::File::create_new_usual("target");
    const std::vector<char> block(256 * 1024, '\0');
    for (std::uint64_t at = 0; at < target_size; at += block.size()) {
        const auto size =
            static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), target_size - at));
        target.write_at(at, std::span<const char>(block.data(), size));
    }
    if (sync) {
        target.sync();
        target.close();
        kqv::sync_directory(".");
    } else {
        target.close();
    }
    for (const char* name : {"a", "b", "a2"})
        kqv::remove_entry(name);
    const double elapsed = milliseconds_since(start);
    kqv::remove_entry("target");
    return elapsed;
}

double run_once(const std::string& source, kqv::RunSummary& summary) {
    const auto start = Clock::now();
    summary = kqv::run_conversion(
        source, "target.KQ4", [](int) {}, [](const std::string&) {});
    const double elapsed = milliseconds_since(start);
    kqv::remove_entry("target.KQ4");
    return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: run_benchmark SOURCE.kqv WORK_DIRECTORY ROUNDS\n";
        return 2;
    }
    const std::string source = fs::absolute(argv[1]).string();
    const int rounds = std::max(1, std::stoi(argv[3]));
    fs::create_directories(argv[2]);
    fs::current_path(argv[2]);

    try {
        kqv::RunSummary summary;
        run_once(source, summary);  // warms the page cache
        const std::uint64_t target_size =
            static_cast<std::uint64_t>(summary.records_written) * kqv::Card4::size;
        std::vector<double> run, floor, floor_unsynced;
        for (int round = 0; round < rounds; ++round) {
            run.push_back(run_once(source, summary));
            floor.push_back(floor_once(source, target_size, true));
            floor_unsynced.push_back(floor_once(source, target_size, false));
        }
        const double run_ms = median(run), floor_ms = median(floor);
        const double unsynced_ms = median(floor_unsynced);
        std::cout << "source: " << summary.cards_read << " cards, " << fs::file_size(source)
                  << " bytes; target: " << target_size << " bytes (" << summary.continuations_merged
                  << " continuations merged)\n";
        std::cout.setf(std::ios::fixed);
        std::cout.precision(1);
        std::cout << "median of " << rounds << ": run " << run_ms << " ms, floor " << floor_ms
                  << " ms, ratio ";
        std::cout.precision(2);
        std::cout << run_ms / floor_ms << " (aim: at most 1.2)\n";
        std::cout.precision(1);
        std::cout << "the target's sync (file and folder): floor " << floor_ms << " ms with it, "
                  << unsynced_ms << " ms without it: " << floor_ms - unsynced_ms << " ms\n";
    } catch (const std::exception& error) {
        std::cerr << "run_benchmark: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
