// How much a zlib stream inflates to, found without keeping what it inflates to: the picture
// loader's measure of a PNG's pixel data before any decoder sees it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Whether the zlib stream inflates to more than `limit` bytes. The count stops one byte past
// the limit, so the work is bounded by the stream's own length and the limit, however far the
// stream would go on: a few megabytes can hold the deflate codes of gigabytes. A stream that
// is damaged, or ends early, is no larger than what it inflated to before that: its damage is
// the decoder's to report.
bool inflates_past(std::span<const std::uint8_t> stream, std::uint64_t limit);
