// Keys that share one CRC-32 register (as the ds_map hashes them): the CRC is
// linear, so four chosen bytes take the register from any value to any
// other, and each step can be undone when its byte is known.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace crctest {

inline const std::array<uint32_t, 256>& Table() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

inline uint32_t Step(uint32_t reg, uint8_t byte) { return (reg >> 8) ^ Table()[(reg ^ byte) & 0xFF]; }

inline uint32_t Run(uint32_t reg, const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) reg = Step(reg, bytes[i]);
    return reg;
}

// The table entry whose top byte is the given one (the top bytes differ).
inline uint8_t EntryWithTop(uint32_t top) {
    static const std::array<uint8_t, 256> byTop = [] {
        std::array<uint8_t, 256> t{};
        for (uint32_t j = 0; j < 256; ++j) t[Table()[j] >> 24] = static_cast<uint8_t>(j);
        return t;
    }();
    return byTop[top & 0xFF];
}

// The register before the bytes, given the register after them.
inline uint32_t Unrun(uint32_t after, const uint8_t* bytes, size_t n) {
    for (size_t i = n; i-- > 0;) {
        const uint8_t j = EntryWithTop(after >> 24);
        after = ((after ^ Table()[j]) << 8) | static_cast<uint8_t>(j ^ bytes[i]);
    }
    return after;
}

// The four bytes that take the register from `from` to `to`.
inline std::array<uint8_t, 4> Forge(uint32_t from, uint32_t to) {
    std::array<uint8_t, 4> index{};
    for (int k = 3; k >= 0; --k) {
        index[static_cast<size_t>(k)] = EntryWithTop(to >> 24);
        to = (to ^ Table()[index[static_cast<size_t>(k)]]) << 8;
    }
    std::array<uint8_t, 4> out{};
    for (size_t k = 0; k < 4; ++k) {
        out[k] = static_cast<uint8_t>((from ^ index[k]) & 0xFF);
        from = Step(from, out[k]);
    }
    return out;
}

// `count` distinct texts whose register is `target`: "<prefix><number>"
// and four forged bytes, each byte printable and neither a quote nor a
// backslash (so the texts go into JSON as they are).
inline std::vector<std::string> CollidingTexts(size_t count, uint32_t target, const std::string& prefix = "k") {
    std::vector<std::string> out;
    for (uint64_t n = 0; out.size() < count; ++n) {
        const std::string head = prefix + std::to_string(n);
        const auto tail = Forge(Run(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(head.data()), head.size()), target);
        bool plain = true;
        for (uint8_t b : tail) plain = plain && b >= 0x20 && b < 0x7F && b != '"' && b != '\\';
        if (plain) out.push_back(head + std::string(tail.begin(), tail.end()));
    }
    return out;
}

// Reals whose 8 bytes have the register `target`, one for each high word
// (so the reals lie where the caller wants them), the low word forged.
inline std::vector<double> CollidingReals(uint32_t target, const std::vector<uint32_t>& highWords) {
    std::vector<double> out;
    for (const uint32_t high : highWords) {
        uint8_t highBytes[4];
        std::memcpy(highBytes, &high, 4);  // little-endian: the high word is hashed last
        const auto low = Forge(0xFFFFFFFFu, Unrun(target, highBytes, 4));
        uint64_t bits = 0;
        std::memcpy(&bits, low.data(), 4);
        bits |= uint64_t{high} << 32;
        double d;
        std::memcpy(&d, &bits, 8);
        out.push_back(d);
    }
    return out;
}

}  // namespace crctest
