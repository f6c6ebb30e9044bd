#include "inspection/dump.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "failures/errors.h"
#include "records/card3.h"
#include "records/card4.h"
#include "records/fixed_text.h"
#include "system/cp932.h"
#include "system/regular_file_reader.h"

namespace kqv {
namespace {

// Record numbers of either version are 16-bit: the conversion takes no more cards either.
constexpr std::uint64_t most_records = 32767;
constexpr std::size_t records_per_block = 64;

// ---------------------------------------------------------------------------------------
// Reading

// Hands each whole record of the file to `each(number, bytes)` in file order, numbers
// from 1, reading a block of records at a time; then reads past a tail that is no whole
// record and checks that the file ends where its length said.
template <typename Each>
void for_each_record(RegularFileReader& file, std::size_t record_size, Each&& each) {
    std::vector<char> block(records_per_block * record_size);
    file.rewind();
    std::int64_t number = 0;
    for (std::uint64_t left = file.length() / record_size; left > 0;) {
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, records_per_block));
        file.read(std::span<char>(block.data(), count * record_size));
        for (std::size_t i = 0; i < count; ++i) {
            each(++number, std::string_view(block.data() + i * record_size, record_size));
        }
        left -= count;
    }
    file.read(std::span<char>(block.data(), file.length() % record_size));
    file.expect_end();
}

[[noreturn]] void refuse(const RegularFileReader& file, const std::string& why) {
    throw FileError(Failure{.kind = FailureKind::file_operation,
                            .file = file.path(),
                            .text = "cannot dump",
                            .reason_text = why});
}

std::string bytes_text(std::uint64_t length) {
    return std::to_string(length) + (length == 1 ? " byte" : " bytes");
}

// What a file holds: the version of its records, and the bytes after the last whole one.
struct Contents {
    int version = 3;
    std::size_t record_size = Card3::size;
    std::uint64_t tail = 0;
};

// The version the file holds (3 or 4), found from its length and, for a length of whole
// version-4 records, the "KQ4" at the start of each (which reads the file through). A
// file that ends with less than a record (cut off when copied, perhaps) is a version-4
// file with a tail when it begins with KQ4 and each of its whole records does, otherwise
// a version-3 one with a tail.
Contents contents_of(RegularFileReader& file) {
    const std::uint64_t length = file.length();
    if (length > most_records * Card4::size) {
        refuse(file, bytes_text(length) + " is more than " + std::to_string(most_records) +
                         " records of either version");
    }
    std::string no_marker;
    if (length % Card4::size == 0) {
        for_each_record(file, Card4::size, [&](std::int64_t number, std::string_view record) {
            if (no_marker.empty() && !record.starts_with(card4::magic_text)) {
                no_marker = "record " + std::to_string(number) + " of the " +
                            std::to_string(length / Card4::size) +
                            " version-4 records its length would give does not begin with " +
                            std::string(card4::magic_text) + " ('" +
                            shown_text(record.substr(0, card4::magic_text.size())) + "')";
            }
        });
        if (no_marker.empty())
            return {4, Card4::size, 0};
    }
    if (length % Card3::size == 0) {
        if (length / Card3::size > most_records) {
            refuse(file, std::to_string(length / Card3::size) + " version-3 cards, more than the " +
                             std::to_string(most_records) + " a file may hold");
        }
        return {3, Card3::size, 0};
    }
    bool marked_start = false;
    if (no_marker.empty() && length >= Card4::size) {
        for_each_record(file, Card4::size, [&](std::int64_t number, std::string_view record) {
            marked_start = marked_start || (number == 1 && record.starts_with(card4::magic_text));
            if (marked_start && no_marker.empty() && !record.starts_with(card4::magic_text)) {
                no_marker = "record " + std::to_string(number) + " of the " +
                            std::to_string(length / Card4::size) +
                            " whole version-4 records does not begin with " +
                            std::string(card4::magic_text);
            }
        });
        if (marked_start && no_marker.empty())
            return {4, Card4::size, length % Card4::size};
    }
    if (no_marker.empty() && length >= Card3::size) {
        if (length / Card3::size > most_records) {
            refuse(file, std::to_string(length / Card3::size) +
                             " whole version-3 cards, more than the " +
                             std::to_string(most_records) + " a file may hold");
        }
        return {3, Card3::size, length % Card3::size};
    }
    if (!no_marker.empty())
        refuse(file, no_marker + ", and " + bytes_text(length) + " are no whole number of " +
                         std::to_string(Card3::size) + "-byte version-3 cards");
    refuse(file, bytes_text(length) + " is neither a whole number of " +
                     std::to_string(Card3::size) + "-byte version-3 cards nor of " +
                     std::to_string(Card4::size) + "-byte version-4 records");
}

// ---------------------------------------------------------------------------------------
// Values

// One value as the dump shows it: a text decoded to UTF-8, or a number's digits.
struct Value {
    std::string text;
    bool is_number = false;
};

// The name of one element as CSV headers and messages show it: name[1], name[2], ...
std::string element_name(const Field& field, std::size_t element) {
    if (field.count == 1)
        return std::string(field.name);
    return std::string(field.name) + "[" + std::to_string(element + 1) + "]";
}

template <typename Number>
Value number_value(Number number) {
    char digits[32];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
    Value value{std::string(digits, error == std::errc() ? end : digits), true};
    // JSON has no infinities or NaNs: those are shown as texts ("inf", "-inf", "nan").
    if constexpr (std::is_floating_point_v<Number>)
        value.is_number = std::isfinite(number);
    return value;
}

// Reads the values of one record in layout order, every element of every field.
class RecordReader {
  public:
    RecordReader(const std::string& path, const DumpWarning& warn) : path_(path), warn_(warn) {}

    void read(std::int64_t number, const Card3& card, std::vector<Value>& values) const {
        values.clear();
        for (const Field& field : card3::fields) {
            for (std::size_t element = 0; element < field.count; ++element) {
                values.push_back(text_value(number, field, element, card.text(field, element)));
            }
        }
    }

    void read(std::int64_t number, const Card4& card, std::vector<Value>& values) const {
        values.clear();
        for (const Field& field : card4::fields) {
            for (std::size_t element = 0; element < field.count; ++element) {
                switch (field.type) {
                    case FieldType::text:
                        values.push_back(
                            text_value(number, field, element, card.text(field, element)));
                        break;
                    case FieldType::int16:
                        values.push_back(number_value(card.int16(field, element)));
                        break;
                    case FieldType::real32:
                        values.push_back(number_value(card.real32(field)));
                        break;
                }
            }
        }
    }

  private:
    Value text_value(std::int64_t number, const Field& field, std::size_t element,
                     std::string_view raw) const {
        DecodedText decoded = cp932_to_utf8(without_fill(raw));
        if (decoded.had_invalid) {
            warn_("'" + path_ + "': record " + std::to_string(number) + ", field " +
                  element_name(field, element) + ": '" + shown_text(without_fill(raw)) +
                  "' holds bytes that are not Shift-JIS (CP932), shown as U+FFFD");
        }
        return Value{std::move(decoded.utf8), false};
    }

    const std::string& path_;
    const DumpWarning& warn_;
};

// ---------------------------------------------------------------------------------------
// Output formats

bool needs_json_escape(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
    });
}

// Texts are valid UTF-8 (the decoder's output), so most go between quotes as they are;
// the JSON library escapes the rest.
void append_json_value(std::string& line, const Value& value) {
    if (value.is_number) {
        line += value.text;
    } else if (needs_json_escape(value.text)) {
        line += nlohmann::json(value.text).dump();
    } else {
        line += '"';
        line += value.text;
        line += '"';
    }
}

// {"record":N,"format":V,"name":value,"array":[value,...],...}
void append_json_line(std::string& line, std::int64_t number, int version,
                      std::span<const Field> fields, const std::vector<Value>& values) {
    line += "{\"record\":";
    line += std::to_string(number);
    line += ",\"format\":";
    line += std::to_string(version);
    auto value = values.begin();
    for (const Field& field : fields) {
        line += ",\"";
        line += field.name;
        line += "\":";
        if (field.count == 1) {
            append_json_value(line, *value++);
            continue;
        }
        line += '[';
        for (std::size_t element = 0; element < field.count; ++element) {
            if (element > 0)
                line += ',';
            append_json_value(line, *value++);
        }
        line += ']';
    }
    line += "}\n";
}

// A CSV field: quoted, with its quotes doubled, when it holds a quote, comma or line end.
void append_csv_field(std::string& line, std::string_view text) {
    if (text.find_first_of("\",\r\n") == std::string_view::npos) {
        line += text;
        return;
    }
    line += '"';
    for (char c : text) {
        if (c == '"')
            line += '"';
        line += c;
    }
    line += '"';
}

// A number as a spreadsheet reads it: blanks, digits with at most one '.', an exponent,
// blanks; at least one digit.
bool is_plain_number(std::string_view text) {
    std::size_t i = 0;
    const auto skip = [&](auto belongs) {
        const std::size_t from = i;
        while (i < text.size() && belongs(text[i]))
            ++i;
        return i - from;
    };
    const auto blank = [](char c) { return c == ' '; };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    skip(blank);
    std::size_t digits = skip(digit);
    if (i < text.size() && text[i] == '.') {
        ++i;
        digits += skip(digit);
    }
    if (digits == 0)
        return false;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (skip(digit) == 0)
            return false;
    }
    skip(blank);
    return i == text.size();
}

// A text that a spreadsheet opening the CSV would take for a formula (and run): one that
// begins with '=' or '@', or with '+', '-', a tab or a carriage return followed by
// anything but a plain number. Version-3 numbers such as "+5", "-3" or "\t6" stay as they
// are; a lone sign is no formula either.
bool reads_as_formula(std::string_view text) {
    if (text.empty())
        return false;
    switch (text.front()) {
        case '=':
        case '@':
            return true;
        case '+':
        case '-':
        case '\t':
        case '\r': {
            const std::string_view rest = text.substr(1);
            return rest.find_first_not_of(' ') != std::string_view::npos && !is_plain_number(rest);
        }
        default:
            return false;
    }
}

constexpr std::string_view csv_line_end = "\r\n";
constexpr std::string_view utf8_byte_order_mark = "\xEF\xBB\xBF";

std::string csv_header(std::span<const Field> fields) {
    std::string line(utf8_byte_order_mark);
    line += "record,format";
    for (const Field& field : fields) {
        for (std::size_t element = 0; element < field.count; ++element) {
            line += ',';
            append_csv_field(line, element_name(field, element));
        }
    }
    line += csv_line_end;
    return line;
}

void append_csv_row(std::string& line, std::int64_t number, int version,
                    const std::vector<Value>& values) {
    line += std::to_string(number);
    line += ',';
    line += std::to_string(version);
    for (const Value& value : values) {
        line += ',';
        // The usual guard: a leading apostrophe makes a spreadsheet show the cell as text.
        if (!value.is_number && reads_as_formula(value.text)) {
            append_csv_field(line, "'" + value.text);
        } else {
            append_csv_field(line, value.text);
        }
    }
    line += csv_line_end;
}

// ---------------------------------------------------------------------------------------

void write_out(std::ostream& out, std::string_view text, const RegularFileReader& file) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out) {
        throw FileError(Failure{
            .kind = FailureKind::file_operation,
            .file = "(output)",
            .text = "write",
            .reason_text = "the dump of '" + file.path() + "' could not be written out whole"});
    }
}

template <typename Card>
void dump_records(RegularFileReader& file, int version, std::span<const Field> fields,
                  DumpFormat format, std::ostream& out, const DumpWarning& warn) {
    if (format == DumpFormat::csv)
        write_out(out, csv_header(fields), file);
    const RecordReader reader(file.path(), warn);
    std::vector<Value> values;
    std::string line;
    typename Card::Image image{};
    for_each_record(file, Card::size, [&](std::int64_t number, std::string_view bytes) {
        std::copy(bytes.begin(), bytes.end(), image.begin());
        reader.read(number, Card(image), values);
        line.clear();
        if (format == DumpFormat::csv) {
            append_csv_row(line, number, version, values);
        } else {
            append_json_line(line, number, version, fields, values);
        }
        write_out(out, line, file);
    });
    out.flush();
    write_out(out, {}, file);
}

}  // namespace

void dump_file(const std::string& path, DumpFormat format, std::ostream& out,
               const DumpWarning& warn) {
    RegularFileReader file(path);
    const Contents contents = contents_of(file);
    if (contents.version == 4) {
        dump_records<Card4>(file, 4, card4::fields, format, out, warn);
    } else {
        dump_records<Card3>(file, 3, card3::fields, format, out, warn);
    }
    if (contents.tail != 0) {
        const std::uint64_t whole = file.length() / contents.record_size;
        warn("'" + path + "' ends with " + bytes_text(contents.tail) +
             (contents.tail == 1 ? " that is not a whole " : " that are not a whole ") +
             (contents.version == 3 ? "card" : "record") + " (from byte " +
             std::to_string(whole * contents.record_size + 1) + ", after " +
             (contents.version == 3 ? "card " : "record ") + std::to_string(whole) +
             "), not shown; the file may have been cut off when it was copied");
    }
}

}  // namespace kqv
