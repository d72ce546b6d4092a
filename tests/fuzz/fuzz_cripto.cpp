// The cipher. The first byte picks what is tried with the rest:
//  - deciphering arbitrary text: it either gives a result of the length the
//    stored format implies or raises the conversion error, and where the
//    separate reference cipher accepts the text both give the same plain text;
//  - enciphering arbitrary bytes: upper-case hexadecimal of 2 + 2n digits that
//    deciphers back to the bytes (0 and 255 may trade places, as the
//    modulus-255 sum has it) and that the reference deciphers identically.
#include <cstddef>
#include <cstdint>
#include <string>

#include "funcoes/Funcoes.h"
#include "platform/rtl/SysUtils.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tools/CifraReferencia.h"

namespace {

funcoes::TFuncoes& Funcoes() {
    static funcoes::TFuncoes* f = new funcoes::TFuncoes(nullptr);  // lives for the whole run
    return *f;
}

bool IsUpperHex(const std::string& s) {
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

void Decipher(const std::string& texto) {
    std::string plano;
    bool falhou = false;
    try {
        plano = Funcoes().CriptoTexto("D", texto);
    } catch (const rtl::EConvertError& e) {
        falhou = true;
        const std::string& msg = e.Message;
        const std::string fim = "' is not a valid integer value";
        FUZZ_CHECK(msg.size() >= 2 + fim.size() && msg.compare(0, 2, "'$") == 0);
        FUZZ_CHECK(msg.compare(msg.size() - fim.size(), fim.size(), fim) == 0);
    }
    if (texto.empty()) {
        FUZZ_CHECK(!falhou && plano.empty());
        return;
    }
    if (!falhou) {
        // One value per pair after the seed; a text of three or four
        // characters still yields one.
        const size_t n = texto.size();
        const size_t esperado = n <= 4 ? 1 : (n - 2) / 2;
        FUZZ_CHECK(n >= 3);
        FUZZ_CHECK(plano.size() == esperado);
    }
    std::string ref;
    if (texto.size() >= 4 && cifra_ref::Decifrar(texto, ref)) {
        FUZZ_CHECK(!falhou);
        FUZZ_CHECK(ref == plano);
    }
}

void Encipher(const std::string& plano) {
    const std::string cifra = Funcoes().CriptoTexto("C", plano);
    if (plano.empty()) {
        FUZZ_CHECK(cifra.empty());
        return;
    }
    FUZZ_CHECK(cifra.size() == 2 + 2 * plano.size());
    FUZZ_CHECK(IsUpperHex(cifra));
    const std::string volta = Funcoes().CriptoTexto("D", cifra);
    FUZZ_CHECK(volta.size() == plano.size());
    for (size_t i = 0; i < plano.size(); ++i) {
        const unsigned char a = static_cast<unsigned char>(plano[i]), b = static_cast<unsigned char>(volta[i]);
        if (a == 0 || a == 255) FUZZ_CHECK(b == 0 || b == 255);
        else FUZZ_CHECK(a == b);
    }
    std::string ref;
    FUZZ_CHECK(cifra_ref::Decifrar(cifra, ref));
    FUZZ_CHECK(ref == volta);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string resto(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
    case 0: Encipher(resto); break;
    case 1: {  // other modes give nothing, whatever the text
        FUZZ_CHECK(Funcoes().CriptoTexto("d", resto).empty());
        FUZZ_CHECK(Funcoes().CriptoTexto("", resto).empty());
        Decipher(resto);
        break;
    }
    default: Decipher(resto); break;
    }
    return 0;
}
