// The name of the version-4 file suggested for a version-3 file, in the windows and for
// many files at once in the batch tool.
#pragma once

#include <string>
#include <string_view>

namespace kqv {

// Beside the source: its path up to the first dot of its file name (never a dot of its
// folders), then "KQ4" ("/d/SCORE.KQV" -> "/d/SCORE.KQ4"); a file name without a dot gets
// ".KQ4" added. Both '/' and '\' end a folder's name. An empty path gives "KQ4".
std::string suggested_target_name(std::string_view source_path);

}  // namespace kqv
