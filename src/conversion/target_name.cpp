/*
 * Works on the path's text alone, without looking at the file system.
 */
#include "conversion/target_name.h"

namespace kqv {

std::string suggested_target_name(std::string_view source_path) {
    if (source_path.empty())
        return "KQ4";
    const std::size_t last_separator = source_path.find_last_of("/\\");
    const std::size_t name_start =
        last_separator == std::string_view::npos ? 0 : last_separator + 1;
    // Starting at name_start skips dots in folder names: "/a.b/X.Y.KQV" gives "/a.b/X.KQ4".
    const std::size_t dot = source_path.find('.', name_start);
    if (dot == std::string_view::npos)
        return std::string(source_path) + ".KQ4";
    return std::string(source_path.substr(0, dot + 1)) + "KQ4";
}

}  // namespace kqv
