#include "tools/CifraReferencia.h"

#include <random>

namespace cifra_ref {

std::string_view ChaveDaBuild() { return CHAVE_CIFRA; }

namespace {
constexpr char kDigits[] = "0123456789ABCDEF";

void PutByte(std::string& out, unsigned v) {
    out.push_back(kDigits[(v >> 4) & 0xF]);
    out.push_back(kDigits[v & 0xF]);
}

int Nibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
}  // namespace

std::string Cifrar(std::string_view plain, std::uint8_t seed, std::string_view key) {
    std::string out;
    if (plain.empty() || key.empty()) return out;
    out.reserve(2 + 2 * plain.size());
    PutByte(out, seed);
    unsigned previous = seed;
    for (size_t i = 0; i < plain.size(); ++i) {
        const unsigned b = static_cast<unsigned char>(plain[i]);
        const unsigned k = static_cast<unsigned char>(key[i % key.size()]);
        const unsigned v = ((previous + b) % 255u) ^ k;
        PutByte(out, v);
        previous = v;
    }
    return out;
}

std::string Cifrar(std::string_view plain, std::string_view key) {
    static std::mt19937 gen{std::random_device{}()};
    std::uniform_int_distribution<int> d(0, 255);
    return Cifrar(plain, static_cast<std::uint8_t>(d(gen)), key);
}

bool Decifrar(std::string_view cipher, std::string& plain, std::string_view key) {
    plain.clear();
    if (cipher.empty()) return true;
    if (cipher.size() < 2 || cipher.size() % 2 != 0 || key.empty()) return false;
    std::string out;
    unsigned previous = 0;
    for (size_t i = 0; i < cipher.size(); i += 2) {
        const int hi = Nibble(cipher[i]), lo = Nibble(cipher[i + 1]);
        if (hi < 0 || lo < 0) return false;
        const unsigned v = static_cast<unsigned>(hi * 16 + lo);
        if (i > 0) {
            const size_t n = i / 2 - 1;
            const unsigned c = v ^ static_cast<unsigned char>(key[n % key.size()]);
            const unsigned b = previous < c ? c - previous : c + 255u - previous;
            out.push_back(static_cast<char>(b & 0xFF));
        }
        previous = v;
    }
    plain = std::move(out);
    return true;
}

}  // namespace cifra_ref
