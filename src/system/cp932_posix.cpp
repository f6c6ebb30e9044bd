// CP932 decoding through glibc's iconv, whose "CP932" converter follows the Windows
// code page (gconv modules shipped with libc6).
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "failures/errors.h"
#include "system/cp932.h"

namespace kqv {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD

// One converter per thread, opened on first use and kept: opening loads a module.
class Converter {
  public:
    Converter() : descriptor_(::iconv_open("UTF-8", "CP932")) {
        if (descriptor_ == reinterpret_cast<iconv_t>(-1)) {
            throw Error(std::string("cannot decode Shift-JIS texts: iconv has no CP932 to UTF-8 "
                                    "converter here (") +
                        std::strerror(errno) + ")");
        }
    }
    ~Converter() { ::iconv_close(descriptor_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    void decode(std::string_view bytes, DecodedText& result) {
        ::iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);
        // A CP932 byte never gives more than three UTF-8 bytes, nor does U+FFFD.
        std::string& out = result.utf8;
        const std::size_t start = out.size();
        out.resize(start + 3 * bytes.size());
        // iconv takes char** for its input but only reads through it.
        char* in = const_cast<char*>(bytes.data());
        std::size_t in_left = bytes.size();
        char* to = out.data() + start;
        std::size_t to_left = out.size() - start;
        while (in_left > 0) {
            if (::iconv(descriptor_, &in, &in_left, &to, &to_left) != static_cast<std::size_t>(-1))
                break;
            const int error = errno;
            if (error != EILSEQ && error != EINVAL) {
                throw Error(std::string("cannot decode a Shift-JIS text: ") + std::strerror(error));
            }
            // EILSEQ: a byte that is not CP932 here, skipped alone; EINVAL: a lead byte
            // cut off by the end of the text.
            result.had_invalid = true;
            to = std::copy(replacement.begin(), replacement.end(), to);
            to_left -= replacement.size();
            const std::size_t skipped = error == EILSEQ ? 1 : in_left;
            in += skipped;
            in_left -= skipped;
        }
        out.resize(static_cast<std::size_t>(to - out.data()));
    }

  private:
    iconv_t descriptor_;
};

}  // namespace

DecodedText cp932_to_utf8(std::string_view bytes) {
    DecodedText result;
    // Most texts are plain ASCII (numbers, names in Latin letters): no converter needed.
    if (std::all_of(bytes.begin(), bytes.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        result.utf8.assign(bytes);
        return result;
    }
    thread_local Converter converter;
    converter.decode(bytes, result);
    return result;
}

}  // namespace kqv
