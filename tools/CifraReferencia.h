#pragma once
// A second, separate implementation of the suite's text cipher, for the demo
// database builder and for tests that check the program's own against it.
// Written from the format alone: seed pair, then one pair per byte,
// v = ((previous + byte) mod 255) xor key[k], upper-case hexadecimal.
#include <cstdint>
#include <string>
#include <string_view>

namespace cifra_ref {

// The build's key (CMake cache variable CHAVE_CIFRA).
std::string_view ChaveDaBuild();

// Enciphers with the given seed (0..255); the empty text gives "".
std::string Cifrar(std::string_view plain, std::uint8_t seed, std::string_view key = ChaveDaBuild());
// Enciphers with a random seed.
std::string Cifrar(std::string_view plain, std::string_view key = ChaveDaBuild());
// The inverse, for well-formed input only (an even count of hexadecimal
// digits, at least the seed); returns false on anything else.
bool Decifrar(std::string_view cipher, std::string& plain, std::string_view key = ChaveDaBuild());

}  // namespace cifra_ref
