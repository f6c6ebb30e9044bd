#include "records/errors.h"

#include <cstring>

namespace kqv {

FileError::FileError(const std::string& path, const std::string& what_failed, int error_number)
    : FileError(path, what_failed, std::string(std::strerror(error_number))) {}

FileError::FileError(const std::string& path, const std::string& what_failed,
                     const std::string& why)
    : Error("'" + path + "': " + what_failed + ": " + why), path_(path) {}

}  // namespace kqv
