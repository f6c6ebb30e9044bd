// What a run asks of whatever shows it: the mouse pointer over every window, by code, and
// the status text once it is done. The batch tool ignores both; the windows show them.
#pragma once

#include <functional>
#include <string>

namespace kqv {

inline constexpr int pointer_arrow = 1;
inline constexpr int pointer_hourglass = 11;
inline constexpr const char* completion_text = "Data Exchange Complete!";

using SetScreenPointer = std::function<void(int pointer_code)>;
using SetStatusText = std::function<void(const std::string& text)>;

}  // namespace kqv
