// PegaCampo with a random line, field number and separator, against a plain
// split of the line: every field of a separated text ends with the separator,
// the last one included.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "funcoes/Funcoes.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

funcoes::TFuncoes& Funcoes() {
    static funcoes::TFuncoes* f = new funcoes::TFuncoes(nullptr);  // lives for the whole run
    return *f;
}

// The fields of line + separator.
std::vector<std::string> Fields(const std::string& line, char sep) {
    std::vector<std::string> fields;
    const std::string s = line + sep;
    size_t start = 0;
    for (size_t p = s.find(sep); p != std::string::npos; p = s.find(sep, start)) {
        fields.push_back(s.substr(start, p - start));
        start = p + 1;
    }
    return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Byte 0: the separator; bytes 1-4: n (any 32-bit value); the rest: the line.
    if (size < 5) return 0;
    const char sep = static_cast<char>(data[0]);
    std::int32_t n;
    std::memcpy(&n, data + 1, sizeof n);
    // Mostly small field numbers, where the fields are; now and then the raw value.
    if ((data[1] & 0x80) == 0) n = static_cast<std::int32_t>(data[1] & 0x0F) - 2;
    const std::string line(reinterpret_cast<const char*>(data) + 5, size - 5);
    const std::string copy = line;

    const std::string incoming = "<incoming>";
    std::string campo = incoming;
    Funcoes().PegaCampo(line, n, sep, campo);
    FUZZ_CHECK(line == copy);

    if (n <= 0) {
        FUZZ_CHECK(campo == incoming);
    } else {
        const std::vector<std::string> fields = Fields(line, sep);
        const std::string expected = static_cast<size_t>(n) <= fields.size() ? fields[static_cast<size_t>(n) - 1] : "";
        FUZZ_CHECK(campo == expected);
    }
    return 0;
}
