// Writes a small version-3 sample file: Japanese place and nine names in Shift-JIS,
// several outings on one day, nine-hole continuation cards, "*" for missing values,
// and cards stored out of date order. The output is the same on every run.
//
//   make_sample examples/sample.kqv
#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "records/card3.h"

namespace {

using kqv::Card3;
using kqv::Field;
namespace card3 = kqv::card3;

// Shift-JIS texts, written as bytes so the source stays plain ASCII.
namespace sjis {
constexpr std::string_view hakone =
    "\x94\xa0\x8d\xaa\x8c\xce\x94\xc8\x83\x53\x83\x8b\x83\x74\x8f\xea";
constexpr std::string_view musashino =
    "\x95\x90\x91\xa0\x96\xec\x83\x4a\x83\x93\x83\x67\x83\x8a\x81\x5b\x8b\xe4\x8a\x79\x95\x94";
constexpr std::string_view biwako =
    "\x94\xfa\x94\x69\x8c\xce\x83\x8c\x83\x43\x83\x4e\x83\x54\x83\x43\x83\x68";
constexpr std::string_view hibarigaoka =
    "\x82\xd0\x82\xce\x82\xe8\x83\x96\x8b\x75\x83\x53\x83\x8b\x83\x74\x8f\xea";
constexpr std::string_view east = "\x93\x8c\x83\x52\x81\x5b\x83\x58";
constexpr std::string_view west = "\x90\xbc\x83\x52\x81\x5b\x83\x58";
constexpr std::string_view south = "\x93\xec\x83\x52\x81\x5b\x83\x58";
constexpr std::string_view middle = "\x92\x86\x83\x52\x81\x5b\x83\x58";
constexpr std::string_view north = "\x96\x6b\x83\x52\x81\x5b\x83\x58";
constexpr std::string_view lake = "\x8c\xce\x83\x52\x81\x5b\x83\x58";
constexpr std::string_view mountain = "\x8e\x52\x83\x52\x81\x5b\x83\x58";
constexpr std::string_view out_nine = "\x82\x6e\x82\x74\x82\x73";  // full-width OUT
constexpr std::string_view in_nine = "\x82\x68\x82\x6d";           // full-width IN
constexpr std::string_view rain_then_sun =
    "\x89\x4a\x82\xcc\x82\xbf\x90\xb0\x82\xea\x81\x41\x95\x97\x82\xaa\x8b\xad\x82\xa2";
constexpr std::string_view first_27_holes =
    "\x8f\x89\x82\xdf\x82\xc4\x82\xcc\x82\x51\x82\x56\x83\x7a\x81\x5b\x83\x8b";
constexpr std::string_view monthly_cup = "\x8c\x8e\x97\xe1\x94\x74";
constexpr std::string_view companion = "\x93\xaf\x94\xba\x8e\xd2";
constexpr std::string_view putts_half_width = "\xca\xdf\xaf\xc4";  // half-width katakana
}  // namespace sjis

// One outing: `holes` is 18 for a full card and 9 for a nine-hole card (holes 10..18
// left blank, which makes it a continuation when it follows a card of the same day
// and place).
struct Outing {
    std::string_view year, month, day;
    std::string_view place, nine1, nine2;
    int holes;
    int seed;                       // varies the scores
    std::string_view remarks = "";  // free text
    bool stars = false;             // "*" for the optional values
};

Card3 card_of(const Outing& o) {
    Card3 card;
    card.image().fill(' ');
    card.set_text(card3::code, "1");
    card.set_text(card3::year, o.year);
    card.set_text(card3::month, o.month);
    card.set_text(card3::day, o.day);
    card.set_text(card3::flag1, "0");
    card.set_text(card3::flag2, o.holes == 9 ? "1" : "0");
    card.set_text(card3::flag3, "0");
    card.set_text(card3::allowance, std::to_string(10 + o.seed % 9));
    card.set_text(card3::remarks, o.remarks);
    card.set_text(card3::place, o.place);
    card.set_text(card3::flag4, "1");
    card.set_text(card3::nine_name1, o.nine1);
    card.set_text(card3::nine_name2, o.nine2);

    constexpr std::array<int, 18> par{4, 4, 3, 5, 4, 4, 3, 4, 5, 4, 3, 4, 5, 4, 4, 3, 5, 4};
    int front = 0;
    int back = 0;
    int putts = 0;
    for (int hole = 0; hole < o.holes; ++hole) {
        const auto k = static_cast<std::size_t>(hole);
        const int over = (o.seed * 7 + hole * 5) % 4;  // 0..3 over par
        const int score = par[k] + over;
        const int hole_putts = 1 + (o.seed + hole) % 3;
        (hole < 9 ? front : back) += score;
        putts += hole_putts;
        card.set_text(card3::score, k, std::to_string(score));
        card.set_text(card3::figure_c, k, std::to_string(par[k]));
        // Every fifth hole of a starred card has no putt count and no penalty figure.
        const bool missing = o.stars && hole % 5 == 2;
        card.set_text(card3::figure_b, k, missing ? "*" : std::to_string(hole_putts));
        card.set_text(card3::figure_d, k, missing ? "*" : std::to_string(over > 2 ? 1 : 0));
    }
    card.set_text(card3::rate1, o.stars ? "*" : "71.5");
    card.set_text(card3::rate2, o.stars ? " * " : "128");
    card.set_text(card3::entry_name, 0, sjis::companion);
    card.set_text(card3::entry_value, 0, std::to_string(o.seed % 4));
    card.set_text(card3::entry_name, 1, sjis::putts_half_width);
    card.set_text(card3::entry_value, 1, std::to_string(putts));
    card.set_text(card3::total1, std::to_string(front));
    card.set_text(card3::total2, std::to_string(back));
    card.set_text(card3::total3, o.stars ? "*" : std::to_string(putts));
    card.set_text(card3::total4, o.stars ? "*" : std::to_string(front + back - 72));
    card.set_text(card3::adjusted_total, std::to_string(front + back));
    return card;
}

// Stored in this order, which is not the date order.
std::vector<Outing> sample_outings() {
    using namespace sjis;
    return {
        {"1996", "6", "30", biwako, lake, mountain, 18, 3, monthly_cup},
        {"1996", "6", "30", biwako, lake, "", 9, 4},  // continuation: holes 19..27
        {"1995", "4", "12", hakone, east, west, 18, 1, rain_then_sun},
        {"1995", "4", "12", hakone, south, "", 9, 2, first_27_holes},  // continuation
        {"1995", "4", "12", musashino, out_nine, in_nine, 18, 5},      // second outing that day
        {"1995", "4", "12", musashino, out_nine, "", 9, 6},            // continuation
        {"1995", "4", "12", musashino, in_nine, "", 9, 7},  // a third nine: a card of its own
        {"1994", "11", "3", musashino, out_nine, in_nine, 18, 8, "", true},
        {"1995", "1", "15", hibarigaoka, north, "", 9, 9},          // nine holes, nothing before it
        {"1994", "11", "3", hakone, east, west, 18, 10, "", true},  // same day, other place
        {"1997", "3", "2", hibarigaoka, middle, north, 18, 11},
        {"1995", "04", "12", hakone, west, "", 9, 12},  // "04" is not "4 ": not merged
        {"1994", "8", "20", biwako, mountain, lake, 18, 13, "", true},
        {"1997", "3", "2", hibarigaoka, south, "", 9, 14},  // continuation
        {"1996", "12", "31", hakone, east, west, 18, 15, rain_then_sun},
        {"1993", "5", "5", musashino, out_nine, in_nine, 18, 16},
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_sample OUTPUT.kqv\n";
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    for (const Outing& outing : sample_outings()) {
        const Card3 card = card_of(outing);
        out.write(card.image().data(), static_cast<std::streamsize>(card.image().size()));
    }
    out.close();
    if (!out) {
        std::cerr << "make_sample: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
