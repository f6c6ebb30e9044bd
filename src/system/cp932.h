// Decoding of the texts both card formats hold: Shift-JIS as Windows writes it (code
// page 932, with the NEC and IBM extension rows), to UTF-8. Only what is shown to a
// person is decoded; the conversion itself carries texts as bytes.
// One implementation file per platform: cp932_posix.cpp (glibc iconv) and
// cp932_windows.cpp (the Windows code page functions); the build picks one.
#pragma once

#include <string>
#include <string_view>

namespace kqv {

struct DecodedText {
    std::string utf8;
    bool had_invalid = false;  // some bytes were not CP932 and became U+FFFD
};

// Decodes `bytes` as CP932. A byte that cannot start or continue a character becomes
// U+FFFD and decoding goes on with the next byte; a lead byte at the very end becomes
// one U+FFFD. Bytes 0x00..0x7F are ASCII (0x5C is the backslash, 0x7E the tilde).
// Throws kqv::Error when the system offers no CP932 decoder.
DecodedText cp932_to_utf8(std::string_view bytes);

}  // namespace kqv
