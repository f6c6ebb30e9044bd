// A help topic's Markdown as the help window lays it out: headings, paragraphs, bulleted
// and numbered items and table rows, each a run of plain and bold spans. Standard library
// only; the window turns the blocks into formatted text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kqv::ui::win32 {

struct HelpSpan {
    std::string text;
    bool bold = false;

    bool operator==(const HelpSpan&) const = default;
};

enum class HelpBlockKind { heading, paragraph, bullet, numbered, table_row };

struct HelpBlock {
    HelpBlockKind kind = HelpBlockKind::paragraph;
    int level = 0;                // a heading's level, 1 for "#"
    int number = 0;               // a numbered item's number
    bool header = false;          // a table's first row, above its "|---|" line
    std::vector<HelpSpan> spans;  // a table row's cells are separated by a tab

    bool operator==(const HelpBlock&) const = default;
};

// The blocks of `markdown`, in order. Lines of a paragraph or an item are joined with a
// space; "**" opens and closes bold; a backslash keeps the character after it as it is;
// backticks are dropped. Any other Markdown shows as typed.
std::vector<HelpBlock> help_blocks(std::string_view markdown);

}  // namespace kqv::ui::win32
