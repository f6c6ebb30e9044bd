// libFuzzer target: arbitrary bytes as a version-3 source, converted in memory. The
// conversion must either succeed with consistent counts and well-formed records or
// fail with a kqv::Error; anything else (another exception, a crash, a sanitizer
// report) is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "conversion/run_conversion.h"
#include "failures/errors.h"
#include "records/card3.h"
#include "records/card4.h"

namespace {

void check(bool holds) {
    if (!holds)
        std::abort();
}

void convert(std::string_view source) {
    std::int64_t records_seen = 0;
    kqv::RunSummary summary;
    try {
        summary = kqv::convert_in_memory(source, "fuzz input", [&](const kqv::Card4& card) {
            check(std::memcmp(card.image().data(), "KQ4", 3) == 0);
            ++records_seen;
        });
    } catch (const kqv::Error&) {
        return;  // a clean refusal
    }
    check(source.size() % kqv::Card3::size == 0);
    check(summary.cards_read == static_cast<std::int64_t>(source.size() / kqv::Card3::size));
    check(summary.records_written + summary.continuations_merged == summary.cards_read);
    check(summary.records_written == records_seen);
    check(summary.continuations_merged <= summary.records_written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    convert(bytes);
    // Most inputs are not a whole number of cards; their whole cards reach the
    // conversion proper as well.
    const std::size_t whole = size - size % kqv::Card3::size;
    if (whole != size)
        convert(bytes.substr(0, whole));
    return 0;
}
