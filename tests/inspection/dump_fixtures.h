// Dump fixtures and the reading back of dumps: small version-3 and version-4 files built
// field by field, and JSON Lines and CSV parsed back and checked against each other.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "conversion/card_builders.h"
#include "records/card3.h"
#include "records/card4.h"

// CP932 fixtures through the platform's converter.
#ifdef _WIN32
#include "system/win32_support.h"
#else
#include <iconv.h>
#endif

namespace kqv::dump_fixtures {

using json = nlohmann::ordered_json;
using kqv::test::Card3Builder;

// ---------------------------------------------------------------------------------------
// Fixtures

// The CP932 bytes of a UTF-8 text, as a version-3 or version-4 file holds them.
inline std::string sjis(std::string_view utf8) {
#ifdef _WIN32
    const std::wstring wide = winapi::to_utf16_strict(utf8).value_or(std::wstring());
    std::string out(2 * utf8.size() + 1, '\0');
    BOOL lossy = FALSE;
    out.resize(static_cast<std::size_t>(
        ::WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                              out.data(), static_cast<int>(out.size()), nullptr, &lossy)));
    if (lossy || (out.empty() && !utf8.empty()))
        throw std::runtime_error("fixture: not encodable in CP932: " + std::string(utf8));
    return out;
#else
    const iconv_t to_cp932 = ::iconv_open("CP932", "UTF-8");
    if (to_cp932 == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("fixture: no UTF-8 to CP932 converter");
    std::string out(2 * utf8.size(), '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t in_left = utf8.size();
    char* to = out.data();
    std::size_t to_left = out.size();
    const std::size_t done = ::iconv(to_cp932, &in, &in_left, &to, &to_left);
    ::iconv_close(to_cp932);
    if (done == static_cast<std::size_t>(-1))
        throw std::runtime_error("fixture: not encodable in CP932: " + std::string(utf8));
    out.resize(out.size() - to_left);
    return out;
#endif
}

inline std::string card_bytes(const std::vector<Card3>& cards) {
    std::string bytes;
    for (const Card3& card : cards) {
        bytes.append(card.image().data(), card.image().size());
    }
    return bytes;
}

inline std::string record_bytes(const std::vector<Card4>& records) {
    std::string bytes;
    for (const Card4& record : records) {
        bytes.append(record.image().data(), record.image().size());
    }
    return bytes;
}

inline Card3Builder outing(std::string_view year, std::string_view month, std::string_view day,
                           std::string_view place = "Green Hills") {
    return Card3Builder()
        .date(year, month, day)
        .set(card3::place, place)
        .set(card3::nine_name1, "Out")
        .set(card3::nine_name2, "In")
        .set_each(card3::score, {"5", "4", "3"})
        .set(card3::score, 9, "6")
        .set(card3::total1, "40")
        .set(card3::total2, "38")
        .set(card3::rate1, "*")
        .set(card3::rate2, "71.5");
}

// A nine-hole card continuing the outing of the same date and place.
inline Card3Builder continuation(std::string_view year, std::string_view month,
                                 std::string_view day, std::string_view place = "Green Hills") {
    return Card3Builder()
        .date(year, month, day)
        .set(card3::place, place)
        .set(card3::nine_name1, "Lake")
        .set_each(card3::score, {"7", "2", "9"})
        .set_each(card3::figure_b, {"*", "1", "2"})
        .set(card3::total1, "41")
        .set(card3::total2, "0");
}

// A version-4 record as a file holds it: marked, numbers as given, texts filled.
inline Card4 record4() {
    Card4 record;
    record.set_text(card4::magic, card4::magic_text);
    for (const Field& field : card4::fields) {
        if (field.type == FieldType::text && field.name != card4::magic.name) {
            for (std::size_t element = 0; element < field.count; ++element) {
                record.set_text(field, element, "");
            }
        }
    }
    return record;
}

// ---------------------------------------------------------------------------------------
// Reading a dump back

// Splits RFC 4180 text with CRLF line ends into rows of fields; fails the test on a
// bare CR or LF, or a quote inside an unquoted field.
inline std::vector<std::vector<std::string>> parse_csv(std::string_view text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == '"') {
            for (++at;; ++at) {
                if (at >= text.size())
                    throw std::runtime_error("CSV: quoted field never closed");
                if (text[at] == '"' && at + 1 < text.size() && text[at + 1] == '"') {
                    field += '"';
                    ++at;
                } else if (text[at] == '"') {
                    ++at;
                    break;
                } else {
                    field += text[at];
                }
            }
        }
        while (at < text.size() && text[at] != ',' && text[at] != '\r' && text[at] != '\n') {
            if (text[at] == '"')
                throw std::runtime_error("CSV: quote inside an unquoted field");
            field += text[at++];
        }
        if (at == text.size())
            throw std::runtime_error("CSV: last line has no CRLF");
        row.push_back(std::move(field));
        field.clear();
        if (text[at] == ',') {
            ++at;
        } else if (text.substr(at, 2) == "\r\n") {
            rows.push_back(std::move(row));
            row.clear();
            at += 2;
        } else {
            throw std::runtime_error("CSV: line end other than CRLF at byte " + std::to_string(at));
        }
    }
    return rows;
}

inline std::vector<json> parse_jsonl(std::string_view text) {
    std::vector<json> records;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos)
            throw std::runtime_error("JSON Lines: last line has no line end");
        records.push_back(json::parse(text.substr(0, end)));
        text.remove_prefix(end + 1);
    }
    return records;
}

// One record's values under the CSV names (name, or name[1], name[2], ... for arrays),
// in the order the JSON object has them.
using Flat = std::vector<std::pair<std::string, json>>;

inline Flat flattened(const json& record) {
    Flat flat;
    for (const auto& [key, value] : record.items()) {
        if (!value.is_array()) {
            flat.emplace_back(key, value);
            continue;
        }
        for (std::size_t i = 0; i < value.size(); ++i) {
            flat.emplace_back(key + "[" + std::to_string(i + 1) + "]", value[i]);
        }
    }
    return flat;
}

// The names a dump must show for a layout, in table order.
template <std::size_t N>
inline std::vector<std::string> flat_names(const std::array<Field, N>& fields) {
    std::vector<std::string> names{"record", "format"};
    for (const Field& field : fields) {
        for (std::size_t element = 0; element < field.count; ++element) {
            names.push_back(field.count == 1 ? std::string(field.name)
                                             : std::string(field.name) + "[" +
                                                   std::to_string(element + 1) + "]");
        }
    }
    return names;
}

inline std::vector<std::string> flat_names(int version) {
    return version == 3 ? flat_names(card3::fields) : flat_names(card4::fields);
}

// A CSV cell shows a JSON value: a text as it is (or after an apostrophe, the guard of a
// text that a spreadsheet could take for a formula, which begins with one of = @ + - tab
// or carriage return), a number as digits of the same value.
inline bool cell_shows(const std::string& cell, const json& value) {
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        return cell == text ||
               (!text.empty() &&
                std::string_view("=@+-\t\r").find(text[0]) != std::string_view::npos &&
                cell == "'" + text);
    }
    if (!value.is_number())
        return false;
    std::size_t used = 0;
    const double number = std::stod(cell, &used);
    return used == cell.size() && number == value.get<double>();
}

inline std::vector<std::string> names_in(const Flat& flat) {
    std::vector<std::string> names;
    for (const auto& [name, value] : flat) {
        names.push_back(name);
    }
    return names;
}

struct Dumps {
    std::vector<json> records;                  // from JSON Lines
    std::vector<std::vector<std::string>> csv;  // header row, then one row per record
};

// Checks the shape every dump must have (names in layout order, numbering from 1, both
// formats agreeing cell for cell) and returns both read back.
inline Dumps checked_dumps(const std::string& jsonl, const std::string& csv, int version) {
    Dumps dumps;
    dumps.records = parse_jsonl(jsonl);
    const std::string_view byte_order_mark = "\xEF\xBB\xBF";
    EXPECT_TRUE(csv.starts_with(byte_order_mark));
    dumps.csv = parse_csv(std::string_view(csv).substr(byte_order_mark.size()));

    const std::vector<std::string> names = flat_names(version);
    EXPECT_EQ(dumps.csv.at(0), names);
    EXPECT_EQ(dumps.csv.size(), dumps.records.size() + 1);
    for (std::size_t i = 0; i < dumps.records.size() && i + 1 < dumps.csv.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i + 1));
        const Flat flat = flattened(dumps.records[i]);
        EXPECT_EQ(names_in(flat), names);
        EXPECT_EQ(flat.at(0).second, json(i + 1));
        EXPECT_EQ(flat.at(1).second, json(version));
        const std::vector<std::string>& row = dumps.csv[i + 1];
        if (row.size() != flat.size()) {
            ADD_FAILURE() << "CSV row of " << row.size() << " cells, JSON of " << flat.size();
            continue;
        }
        for (std::size_t k = 0; k < row.size(); ++k) {
            EXPECT_TRUE(cell_shows(row[k], flat[k].second))
                << flat[k].first << ": CSV '" << row[k] << "', JSON " << flat[k].second.dump();
        }
    }
    return dumps;
}

// The value under a CSV name (such as "score[19]") in a JSON record.
inline json value_of(const json& record, const std::string& name) {
    for (const auto& [key, value] : flattened(record)) {
        if (key == name)
            return value;
    }
    throw std::runtime_error("no " + name + " in the dump");
}

}  // namespace kqv::dump_fixtures
