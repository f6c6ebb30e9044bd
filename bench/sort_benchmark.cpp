// The date ordering at up to 32767 cards: the ordering of the keys, the whole ordering
// of the cards held in memory (keys read from the dates), and, as the reference it
// replaces, placement into a descending
// array by scanning and shifting, which takes time in the square of the card count.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "conversion/sort_by_date.h"
#include "records/card3.h"

namespace {

constexpr std::int64_t most_cards = kqv::max_card_count;

// Dates over ten years, so that many cards share a date, in no order.
std::vector<std::int32_t> random_keys(std::size_t count) {
    std::mt19937 random(1995);
    std::uniform_int_distribution<std::int32_t> year(1990, 1999), month(1, 12), day(1, 28);
    std::vector<std::int32_t> keys(count);
    for (auto& key : keys)
        key = year(random) * 10000 + month(random) * 100 + day(random);
    return keys;
}

// Each card in record order goes in front of the first placed key that is not above
// its own, every entry from there on moving up one place; reading the positions from
// last to first gives the ascending order. Record numbers from 1.
std::vector<std::int32_t> quadratic_placement(const std::vector<std::int32_t>& keys) {
    const std::size_t n = keys.size();
    std::vector<std::int32_t> placed_keys(n, 0);
    std::vector<std::int16_t> placed_records(n, 0);
    for (std::size_t c = 1; c <= n; ++c) {
        const std::int32_t key = keys[c - 1];
        for (std::size_t p = 0; p < n; ++p) {
            if (placed_keys[p] <= key) {
                for (std::size_t q = n - 1; q > p; --q) {
                    placed_keys[q] = placed_keys[q - 1];
                    placed_records[q] = placed_records[q - 1];
                }
                placed_keys[p] = key;
                placed_records[p] = static_cast<std::int16_t>(c);
                break;
            }
        }
    }
    std::vector<std::int32_t> order;
    order.reserve(n);
    for (std::size_t p = n; p-- > 0;)
        order.push_back(placed_records[p]);
    return order;
}

void check_same_order(const std::vector<std::int32_t>& keys) {
    std::vector<std::int32_t> order = kqv::date_order(keys);
    for (auto& index : order)
        ++index;
    if (order != quadratic_placement(keys)) {
        throw std::logic_error("date_order differs from the quadratic placement");
    }
}

void BM_DateOrder(benchmark::State& state) {
    const auto keys = random_keys(static_cast<std::size_t>(state.range(0)));
    check_same_order(keys);
    for (auto _ : state) {
        benchmark::DoNotOptimize(kqv::date_order(keys));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_QuadraticPlacement(benchmark::State& state) {
    const auto keys = random_keys(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(quadratic_placement(keys));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Whole card images dated by `keys`, as the run holds its source in memory.
std::string dated_cards(const std::vector<std::int32_t>& keys) {
    std::string cards;
    kqv::Card3::Image image{};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        image.fill(' ');
        const std::string date = std::to_string(keys[i]);  // yyyymmdd
        date.copy(image.data() + kqv::card3::year.offset, 8);
        const std::string label = "card " + std::to_string(i + 1);
        label.copy(image.data() + kqv::card3::remarks.offset, label.size());
        cards.append(image.data(), image.size());
    }
    return cards;
}

// The whole ordering of the run: every card's date key read from its text, then the
// order. Cards in no order (range 1 = 0) or already in date order (1).
void BM_SortByDate(benchmark::State& state) {
    auto keys = random_keys(static_cast<std::size_t>(state.range(0)));
    if (state.range(1) != 0)
        std::sort(keys.begin(), keys.end());
    const std::string cards = dated_cards(keys);
    for (auto _ : state) {
        benchmark::DoNotOptimize(kqv::sort_by_date(cards));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_DateOrder)->Arg(1024)->Arg(8192)->Arg(most_cards)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuadraticPlacement)
    ->Arg(1024)
    ->Arg(8192)
    ->Arg(most_cards)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByDate)
    ->ArgsProduct({{1024, 8192, most_cards}, {0, 1}})
    ->ArgNames({"cards", "in_order"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
