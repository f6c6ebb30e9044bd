// Markdown into the help window's blocks.
#include "help_blocks.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace kqv::ui::win32 {

namespace {

// Reads Markdown in one pass, line by line, and gathers it into blocks. The main loop trims a line
// and tries its cases in a fixed order: empty, table rule, table row, marked block, plain text.
// Headings and table rows are finished on their own line, while a paragraph or item stays open so
// that later plain lines can join it. Inline marks are read only when a block is complete, so bold
// may run across joined lines. The helpers pass views into the caller's text and copy only what
// goes into a block.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The spans of inline text.
std::vector<HelpSpan> spans_of(std::string_view text) {
    std::vector<HelpSpan> spans;
    HelpSpan current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash that ends the text has nothing to protect and is kept as a character.
        if (text[i] == '\\' && i + 1 < text.size()) {
            current.text += text[++i];
        } else if (text.substr(i, 2) == "**") {
            // Empty runs are not stored: "****" switches bold on and off again and leaves no span.
            if (!current.text.empty()) {
                spans.push_back(current);
            }
            current = HelpSpan{{}, !current.bold};
            ++i;
        } else if (text[i] != '`') {
            current.text += text[i];
        }
    }
    if (!current.text.empty()) {
        spans.push_back(current);
    }
    return spans;
}

bool is_table_rule(std::string_view line) {
    // The leading bar is required, so a bare "---" is no rule and stays paragraph text.
    return line.starts_with('|') && std::ranges::all_of(line, [](char c) {
               return c == '|' || c == '-' || c == ':' || c == ' ';
           });
}

std::string table_cells(std::string_view line) {
    line = trim(line);
    // Drops the first character unseen: the caller passes only lines that start with a bar. "| a |
    // b |" becomes "a", a tab and "b".
    line.remove_prefix(1);
    if (line.ends_with('|')) {
        line.remove_suffix(1);
    }
    std::string cells;
    for (std::size_t start = 0;;) {
        const std::size_t bar = line.find('|', start);
        // An empty cell still gets its tab, so the cells after it keep their columns.
        if (start > 0) {
            cells += '\t';
        }
        cells += trim(line.substr(start, bar == std::string_view::npos ? bar : bar - start));
        if (bar == std::string_view::npos) {
            return cells;
        }
        start = bar + 1;
    }
}

// A line that opens a block of its own, and the text after its marker.
std::optional<std::pair<HelpBlock, std::string_view>> block_start(std::string_view line) {
    HelpBlock block;
    std::size_t hashes = 0;
    while (hashes < line.size() && line[hashes] == '#') {
        ++hashes;
    }
    // "#tag" and seven hashes fail this test and end up as paragraph text.
    if (hashes >= 1 && hashes <= 6 && hashes < line.size() && line[hashes] == ' ') {
        block.kind = HelpBlockKind::heading;
        block.level = static_cast<int>(hashes);
        return std::pair{block, trim(line.substr(hashes))};
    }
    if (line.size() > 2 && (line[0] == '-' || line[0] == '*' || line[0] == '+') && line[1] == ' ') {
        block.kind = HelpBlockKind::bullet;
        return std::pair{block, trim(line.substr(2))};
    }
    std::size_t digits = 0;
    // Nine digits at most keep the number within an int. With a tenth digit, no ". " follows the
    // ninth and the line is plain text.
    while (digits < line.size() && digits < 9 && is_digit(line[digits])) {
        block.number = block.number * 10 + (line[digits] - '0');
        ++digits;
    }
    if (digits > 0 && line.substr(digits).starts_with(". ")) {
        block.kind = HelpBlockKind::numbered;
        return std::pair{block, trim(line.substr(digits + 2))};
    }
    return std::nullopt;
}

}  // namespace

std::vector<HelpBlock> help_blocks(std::string_view markdown) {
    std::vector<HelpBlock> blocks;
    std::optional<HelpBlock> open;  // a paragraph or item that further lines continue
    std::string open_text;
    // Does nothing when no block is open. It has to run before another block is pushed, or the
    // blocks would be out of order.
    const auto close = [&] {
        if (open) {
            open->spans = spans_of(open_text);
            blocks.push_back(*open);
            open.reset();
            open_text.clear();
        }
    };

    while (!markdown.empty()) {
        const std::size_t end = markdown.find('\n');
        const std::string_view raw = markdown.substr(0, end);
        markdown.remove_prefix(end == std::string_view::npos ? markdown.size() : end + 1);
        const std::string_view line = trim(raw);

        if (line.empty()) {
            close();
        } else if (is_table_rule(line)) {
            close();
            // The rule makes no block of its own, it only marks the row pushed last. It is tested
            // before the row case because it starts with a bar too.
            if (!blocks.empty() && blocks.back().kind == HelpBlockKind::table_row) {
                blocks.back().header = true;
            }
        } else if (line.starts_with('|')) {
            close();
            HelpBlock row;
            row.kind = HelpBlockKind::table_row;
            row.spans = spans_of(table_cells(line));
            blocks.push_back(row);
        } else if (auto start = block_start(line)) {
            close();
            if (start->first.kind == HelpBlockKind::heading) {
                start->first.spans = spans_of(start->second);
                blocks.push_back(start->first);
            } else {
                // Left open, so "- a" followed by a line "b" gives one item, "a b".
                open = start->first;
                open_text = start->second;
            }
        } else if (open) {
            open_text += ' ';
            open_text += line;
        } else {
            open = HelpBlock{};
            open_text = line;
        }
    }
    // The last block may have no empty line after it to close it.
    close();
    return blocks;
}

}  // namespace kqv::ui::win32
