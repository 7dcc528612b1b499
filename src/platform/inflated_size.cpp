// Counting a zlib stream's inflated bytes. Only the lengths of the deflate codes matter here:
// a literal adds one byte and a match its length, wherever it points, so no window is kept and
// no byte is written. Neither build's PNG decoder can be told to stop at a size (the release's
// inflates all of it, Debian's goes on inflating the rest to find its end), and the game links
// no zlib of its own in the release, so the count is made here.
#include "platform/inflated_size.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace {

constexpr int LONGEST_CODE = 15;
constexpr int LITERAL_CODES = 288;
constexpr int DISTANCE_CODES = 30;
constexpr int END_OF_BLOCK = 256;

// The stream's bits, least significant first, as deflate packs them. Reading past the end
// yields zeros and marks the stream as ended.
class Bits {
  public:
    explicit Bits(std::span<const std::uint8_t> bytes) : bytes(bytes) {}

    unsigned take(int count) {
        while (held < count) {
            if (at == bytes.size()) {
                ended = true;
                return 0;
            }
            buffer |= std::uint64_t{bytes[at++]} << held;
            held += 8;
        }
        const auto value = static_cast<unsigned>(buffer & ((std::uint64_t{1} << count) - 1));
        buffer >>= count;
        held -= count;
        return value;
    }

    // Drops the rest of the byte being read: a stored block starts on a byte's edge.
    void to_byte_edge() {
        buffer = 0;
        held = 0;
    }

    // Steps over `count` whole bytes; false when the stream does not hold them.
    bool skip(std::size_t count) {
        if (bytes.size() - at < count) {
            ended = true;
            return false;
        }
        at += count;
        return true;
    }

    bool ended = false;

  private:
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
    std::uint64_t buffer = 0;
    int held = 0;
};

// A canonical Huffman code: how many codes each length has, and the symbols in code order.
struct Code {
    std::array<int, LONGEST_CODE + 1> count{};
    std::array<int, LITERAL_CODES> symbol{};
};

// The code of the given code lengths; false when they over-subscribe the code space.
bool make_code(Code& code, std::span<const int> lengths) {
    code.count.fill(0);
    for (const int length : lengths) {
        ++code.count.at(static_cast<std::size_t>(length));
    }
    int left = 1;
    for (int length = 1; length <= LONGEST_CODE; ++length) {
        left = 2 * left - code.count.at(static_cast<std::size_t>(length));
        if (left < 0) {
            return false;
        }
    }
    std::array<int, LONGEST_CODE + 2> offset{};
    for (int length = 1; length <= LONGEST_CODE; ++length) {
        offset.at(length + 1) = offset.at(length) + code.count.at(static_cast<std::size_t>(length));
    }
    for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
        if (lengths[symbol] != 0) {
            code.symbol.at(static_cast<std::size_t>(offset.at(lengths[symbol])++)) =
                static_cast<int>(symbol);
        }
    }
    return true;
}

// The next symbol in code, or -1 when the bits are no code of it.
int decode(Bits& bits, const Code& code) {
    int value = 0;
    int first = 0;
    int index = 0;
    for (int length = 1; length <= LONGEST_CODE; ++length) {
        value |= static_cast<int>(bits.take(1));
        const int count = code.count.at(static_cast<std::size_t>(length));
        if (value - count < first) {
            return code.symbol.at(static_cast<std::size_t>(index + value - first));
        }
        index += count;
        first = (first + count) << 1;
        value <<= 1;
    }
    return -1;
}

constexpr std::array<int, 29> LENGTH_BASE{3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                          15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                          67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> LENGTH_EXTRA{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<int, DISTANCE_CODES> DISTANCE_EXTRA{0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                         4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                         9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Counts one block's codes into `inflated` up to one past limit; false when the block is
// damaged.
bool count_codes(Bits& bits, const Code& literals, const Code& distances, std::uint64_t& inflated,
                 std::uint64_t limit) {
    while (inflated <= limit && !bits.ended) {
        const int symbol = decode(bits, literals);
        if (symbol < 0) {
            return false;
        }
        if (symbol < END_OF_BLOCK) {
            ++inflated;
            continue;
        }
        if (symbol == END_OF_BLOCK) {
            return true;
        }
        const auto length_code = static_cast<std::size_t>(symbol - END_OF_BLOCK - 1);
        if (length_code >= LENGTH_BASE.size()) {
            return false;
        }
        inflated += LENGTH_BASE.at(length_code) + bits.take(LENGTH_EXTRA.at(length_code));
        const int distance = decode(bits, distances);
        if (distance < 0 || distance >= DISTANCE_CODES) {
            return false;
        }
        bits.take(DISTANCE_EXTRA.at(static_cast<std::size_t>(distance)));
    }
    return !bits.ended;
}

// The fixed codes of deflate's blocks of type 1.
void fixed_codes(Code& literals, Code& distances) {
    std::array<int, LITERAL_CODES> lengths{};
    for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
        lengths.at(symbol) = symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8;
    }
    make_code(literals, lengths);
    std::array<int, DISTANCE_CODES> distance_lengths{};
    distance_lengths.fill(5);
    make_code(distances, distance_lengths);
}

// Reads the codes of a block of type 2; false when they are damaged.
bool dynamic_codes(Bits& bits, Code& literals, Code& distances) {
    const auto literal_count = std::size_t{bits.take(5)} + 257;
    const auto distance_count = std::size_t{bits.take(5)} + 1;
    const auto length_code_count = std::size_t{bits.take(4)} + 4;
    if (literal_count > 286 || distance_count > DISTANCE_CODES) {
        return false;
    }
    constexpr std::array<std::size_t, 19> ORDER{16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                11, 4,  12, 3, 13, 2, 14, 1, 15};
    std::array<int, 19> length_lengths{};
    for (std::size_t i = 0; i < length_code_count; ++i) {
        length_lengths.at(ORDER.at(i)) = static_cast<int>(bits.take(3));
    }
    Code length_code;
    if (!make_code(length_code, length_lengths)) {
        return false;
    }
    std::array<int, 286 + DISTANCE_CODES> lengths{};
    for (std::size_t at = 0; at < literal_count + distance_count && !bits.ended;) {
        const int symbol = decode(bits, length_code);
        if (symbol < 0) {
            return false;
        }
        if (symbol < 16) {
            lengths.at(at++) = symbol;
            continue;
        }
        int repeated = 0;
        std::size_t times = 0;
        if (symbol == 16) {
            if (at == 0) {
                return false;
            }
            repeated = lengths.at(at - 1);
            times = 3 + bits.take(2);
        } else {
            times = symbol == 17 ? 3 + bits.take(3) : 11 + bits.take(7);
        }
        if (at + times > literal_count + distance_count) {
            return false;
        }
        for (; times > 0; --times) {
            lengths.at(at++) = repeated;
        }
    }
    const std::span<const int> all{lengths.data(), literal_count + distance_count};
    return !bits.ended && make_code(literals, all.first(literal_count)) &&
           make_code(distances, all.subspan(literal_count));
}

}  // namespace

bool inflates_past(std::span<const std::uint8_t> stream, std::uint64_t limit) {
    // The zlib header: deflate, and no preset dictionary (which no PNG may have).
    constexpr std::uint8_t DEFLATE = 8;
    constexpr std::uint8_t PRESET_DICTIONARY = 0x20;
    if (stream.size() < 2 || (stream[0] & 0x0FU) != DEFLATE ||
        (stream[1] & PRESET_DICTIONARY) != 0) {
        return false;
    }
    Bits bits{stream.subspan(2)};
    std::uint64_t inflated = 0;
    Code literals;
    Code distances;
    for (bool last = false; !last && inflated <= limit;) {
        last = bits.take(1) == 1;
        const unsigned type = bits.take(2);
        if (bits.ended) {
            break;
        }
        if (type == 0) {
            bits.to_byte_edge();
            const unsigned length = bits.take(16);
            const unsigned complement = bits.take(16);
            if (bits.ended || (length ^ complement) != 0xFFFFU || !bits.skip(length)) {
                break;
            }
            inflated += length;
            continue;
        }
        if (type == 1) {
            fixed_codes(literals, distances);
        } else if (type != 2 || !dynamic_codes(bits, literals, distances)) {
            break;
        }
        if (!count_codes(bits, literals, distances, inflated, limit)) {
            break;
        }
    }
    return inflated > limit;
}
