/*
 * Computes SHA-256 digests of a buffer held in memory. Sha256 feeds the whole 64-byte blocks
 * straight from the input to compress, then builds the padded end in a local buffer and feeds that
 * too. The eight state words carry the result from block to block, so blocks must go in order.
 * Sha256Hex turns the same digest into text.
 */
#include "varmo/base/toolkit/Sha256.h"

#include <cstring>

namespace varmo::base::toolkit {

namespace {

constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// n must lie between 1 and 31, as a shift by 32 is undefined; the calls here use 2 to 25.
inline std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void compress(std::uint32_t state[8], const std::uint8_t block[64]) {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
        // Words are read high byte first whatever the machine's own order: 61 62 63 80 in hex
        // gives 0x61626380.
        w[i] = std::uint32_t{block[4 * i]} << 24 | std::uint32_t{block[4 * i + 1]} << 16 |
               std::uint32_t{block[4 * i + 2]} << 8 | std::uint32_t{block[4 * i + 3]};
    }
    for (int i = 16; i < 64; ++i) {
        std::uint32_t const s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        std::uint32_t const s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        // Each word depends on earlier ones, w[16] on w[0], w[1], w[9] and w[14], so the loop must
        // run upwards. The unsigned sums wrap modulo 2^32, as the algorithm requires.
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
        std::uint32_t const s1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
        std::uint32_t const choose = (e & f) ^ (~e & g);
        std::uint32_t const t1 = h + s1 + choose + kRound[i] + w[i];
        std::uint32_t const s0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
        std::uint32_t const majority = (a & b) ^ (a & c) ^ (b & c);
        std::uint32_t const t2 = s0 + majority;
        // The shift runs from h back to a so that each variable takes its neighbour's old value;
        // t1 and t2 were formed before anything moved.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // The rounds' result is added to the incoming state, not put in its place, which chains this
    // block to those before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

}  // namespace

std::array<std::uint8_t, 32> Sha256(const void* data, std::size_t length) {
    std::uint32_t state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                              0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    auto const* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t whole = length / 64;
    for (std::size_t i = 0; i < whole; ++i) {
        compress(state, bytes + 64 * i);
    }
    // The tail, the 0x80 marker and the bit length fill one or two blocks.
    std::uint8_t tail[128] = {};
    std::size_t const rest = length - 64 * whole;
    // Skips memcpy when nothing is left, as empty input may come with a null pointer, which memcpy
    // must not get even for zero bytes.
    if (rest > 0) {
        std::memcpy(tail, bytes + 64 * whole, rest);
    }
    tail[rest] = 0x80;
    // The marker takes 1 byte and the length 8: with 55 bytes left they just fill 64, with 56 they
    // need 65 and so a second block.
    std::size_t const tailLength = rest < 56 ? 64 : 128;
    std::uint64_t const bits = static_cast<std::uint64_t>(length) * 8;
    for (int i = 0; i < 8; ++i) {
        // Stores the bit count high byte first at the very end: 3 input bytes are 24 bits, so
        // tail[63] is 0x18 and the seven bytes before it are 0.
        tail[tailLength - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
    compress(state, tail);
    if (tailLength == 128) {
        compress(state, tail + 64);
    }
    std::array<std::uint8_t, 32> digest{};
    for (int i = 0; i < 8; ++i) {
        digest[4 * i] = static_cast<std::uint8_t>(state[i] >> 24);
        digest[4 * i + 1] = static_cast<std::uint8_t>(state[i] >> 16);
        digest[4 * i + 2] = static_cast<std::uint8_t>(state[i] >> 8);
        digest[4 * i + 3] = static_cast<std::uint8_t>(state[i]);
    }
    return digest;
}

// Gives 64 lowercase digits, high half of each byte first: 0xba becomes "ba". Zero bytes within
// the text are hashed like any other, since the view carries its length.
std::string Sha256Hex(std::string_view text) {
    static constexpr char kDigits[] = "0123456789abcdef";
    auto const digest = Sha256(text.data(), text.size());
    std::string hex;
    hex.reserve(64);
    for (std::uint8_t byte : digest) {
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 15]);
    }
    return hex;
}

}  // namespace varmo::base::toolkit
