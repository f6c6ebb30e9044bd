// The controls of the two windows as every windowing layer must show them at 96 dots per
// inch: their first texts and their places in pixels (15 twips a pixel, to the nearest).
#pragma once

#include <string_view>
#include <vector>

#include "workflow.h"

namespace kqv::ui::test {

struct DesignedControl {
    std::string_view name;
    std::string_view text;
    int left = 0;
    int top = 0;
    int width = 0;  // for an auto-sized label: its text's, not the design's
    int height = 0;
    bool auto_sized = false;  // a label that sizes itself to its text: its place only
};

inline const std::vector<DesignedControl> welcome_controls{
    {"Label1", "このプログラムは、Merrowind for Windows Ver3.xxから", 22, 17, 0, 0, true},
    {"Label2", "Merrowind for Windows95 Ver4.xxへの", 67, 39, 0, 0, true},
    {"Label3", "データコンバーターです。", 112, 62, 0, 0, true},
    {"Label5", "KQ Ver2.xxからの変換はできません。ご注意下さい。", 45, 84, 270, 12},
    {"Label4", "最初にご使用の際は、[ヘルプ]をご覧下さい。", 62, 112, 0, 0, true},
    {"Command1", "OK", 34, 151, 85, 23},
};

inline const std::vector<DesignedControl> converter_controls{
    {"Label1", "From Merrowind for Windows Ver3.xx To Ver4.xx", 78, 17, 286, 12},
    {"Label2", "File Converter", 106, 45, 208, 34},
    {"Label8", "Ver 1.00", 330, 62, 51, 12},
    {"Command1", "  KQV Ver3.xx File            Choice", 39, 95, 113, 29},
    {"Command2", "  KQV Ver4.xx File           Choice", 168, 95, 113, 29},
    {"Command4", "ﾃﾞｰﾀﾌｧｲﾙ変換", 297, 95, 113, 29},
    {"Label11", step1_text, 39, 134, 398, 23},
    {"Label3", "KQV Ver3.xx FileName:", 50, 168, 130, 12},
    {"Label4", "", 196, 168, 208, 12},
    {"Label5", "KQV Ver4.xx FileName:", 50, 196, 135, 12},
    {"Label6", "", 196, 196, 208, 12},
    {"Label7", "", 224, 230, 1, 20},
    {"Command3", "END", 112, 269, 113, 29},
    {"Command7", "ヘルプ", 246, 269, 118, 29},
};

}  // namespace kqv::ui::test
