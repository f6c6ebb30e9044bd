// Writes the version-3 source for the run benchmark: the most cards a run accepts
// (32767), stored in days of six cards (four outings on one date, two of them followed
// by a nine-hole continuation), with the days shuffled out of date order. The output
// is the same on every run.
//   make_bench_source OUTPUT.kqv
#include <cstdint>
#include <fstream>
#include <iostream>
#include <numeric>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/card3.h"

namespace {

using kqv::Card3;
using kqv::Field;
namespace card3 = kqv::card3;

constexpr std::size_t card_count = 32767;
constexpr std::size_t cards_per_day = 6;

Card3 card(std::size_t day_number, std::size_t outing, bool nine_holes) {
    Card3 image;
    image.image().fill(' ');
    image.set_text(card3::year, 0, std::to_string(1980 + day_number / 336));
    image.set_text(card3::month, 0, std::to_string(1 + day_number / 28 % 12));
    image.set_text(card3::day, 0, std::to_string(1 + day_number % 28));
    image.set_text(card3::allowance, 0, "12");
    image.set_text(card3::place, 0, "Course " + std::to_string(outing));
    image.set_text(card3::nine_name1, 0, nine_holes ? "South" : "East");
    image.set_text(card3::nine_name2, 0, nine_holes ? "" : "West");
    const std::size_t holes = nine_holes ? 9 : 18;
    for (std::size_t hole = 0; hole < holes; ++hole) {
        image.set_text(card3::score, hole, std::to_string(3 + (day_number + hole) % 4));
        image.set_text(card3::figure_b, hole, hole % 7 == 3 ? "*" : std::to_string(1 + hole % 3));
        image.set_text(card3::figure_c, hole, "4");
        image.set_text(card3::figure_d, hole, "0");
    }
    image.set_text(card3::rate1, 0, "71.5");
    image.set_text(card3::rate2, 0, "*");
    image.set_text(card3::total1, 0, "45");
    image.set_text(card3::total2, 0, nine_holes ? "0" : "44");
    image.set_text(card3::total3, 0, "*");
    image.set_text(card3::total4, 0, "17");
    image.set_text(card3::adjusted_total, 0, "89");
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_bench_source OUTPUT.kqv\n";
        return 2;
    }
    const std::size_t days = (card_count + cards_per_day - 1) / cards_per_day;
    std::vector<std::size_t> day_order(days);
    std::iota(day_order.begin(), day_order.end(), std::size_t{0});
    std::uint64_t state = 20240613;  // a fixed seed: the file is the same on every run
    for (std::size_t i = days - 1; i > 0; --i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        std::swap(day_order[i], day_order[(state >> 33) % (i + 1)]);
    }

    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    std::size_t written = 0;
    for (std::size_t day_number : day_order) {
        const bool nine_holes[cards_per_day] = {false, true, false, false, true, false};
        std::size_t outing = 0;
        for (bool nine : nine_holes) {
            if (written == card_count)
                break;
            if (!nine)
                ++outing;
            const Card3 image = card(day_number, outing, nine);
            out.write(image.image().data(), static_cast<std::streamsize>(Card3::size));
            ++written;
        }
    }
    out.close();
    if (!out) {
        std::cerr << "make_bench_source: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
