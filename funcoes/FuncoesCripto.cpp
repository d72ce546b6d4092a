// CriptoTexto: the suite's cipher for the short texts it stores enciphered
// (terminal code, validator, hardware code). The stored format is a seed pair
// followed by one hexadecimal pair per plain byte.
#include <chrono>
#include <random>

#include "funcoes/Funcoes.h"
#include "platform/rtl/MessagePump.h"

#ifndef CHAVE_CIFRA
#error "CHAVE_CIFRA (the suite's cipher key) must be defined by the build"
#endif

namespace funcoes {

namespace {

constexpr char kChave[] = CHAVE_CIFRA;
constexpr int kTamanhoChave = static_cast<int>(sizeof(kChave)) - 1;
static_assert(kTamanhoChave > 0, "the cipher key must not be empty");

constexpr char kDigitos[] = "0123456789ABCDEF";

unsigned ByteChave(int k) { return static_cast<unsigned char>(kChave[k - 1]); }

int ProximaPosicao(int k) { return k < kTamanhoChave ? k + 1 : 1; }

void AnexaHex(AnsiString& saida, unsigned v) {
    saida.push_back(kDigitos[(v >> 4) & 0xF]);
    saida.push_back(kDigitos[v & 0xF]);
}

int ValorDigito(char c) { return rtl::HexDigitValue(static_cast<unsigned char>(c)); }

// The value of "$" followed by up to two characters, as the runtime's
// StrToInt reads it. Only one or two hexadecimal digits form a number here;
// anything else (nothing at all, blanks, signs, other characters) is the
// conversion error naming the text with its "$".
unsigned LeHex(const char* p, size_t n) {
    unsigned v = 0;
    bool valido = n > 0;
    for (size_t i = 0; i < n && valido; ++i) {
        int d = ValorDigito(p[i]);
        if (d < 0) valido = false;
        else v = v * 16 + static_cast<unsigned>(d);
    }
    if (!valido)
        throw rtl::EConvertError("'$" + AnsiString(p, n) + "' is not a valid integer value");
    return v;
}

std::minstd_rand& Gerador() {
    static std::minstd_rand gerador;
    return gerador;
}

AnsiString Cifra(const AnsiString& texto) {
    // Reseeded from the clock at every encipherment; the seed is stored in
    // the output, so any uniform draw serves.
    auto& gerador = Gerador();
    gerador.seed(static_cast<std::minstd_rand::result_type>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    const unsigned semente = std::uniform_int_distribution<unsigned>(0, 255)(gerador);

    // The message pump runs handlers in the middle of this loop; work on a
    // copy so that one of them changing the caller's string cannot disturb it.
    const AnsiString plano = texto;
    AnsiString saida;
    saida.reserve(2 + 2 * plano.size());
    AnexaHex(saida, semente);
    unsigned anterior = semente;
    int k = 0;
    for (const char ch : plano) {
        rtl::ProcessMessages();
        k = ProximaPosicao(k);
        const unsigned v = ((anterior + static_cast<unsigned char>(ch)) % 255) ^ ByteChave(k);
        AnexaHex(saida, v);
        anterior = v;
    }
    return saida;
}

// Digit values by character, -1 for anything that is not a hexadecimal digit.
struct TabelaDigitos {
    signed char v[256];
    constexpr TabelaDigitos() : v() {
        for (int c = 0; c < 256; ++c) v[c] = static_cast<signed char>(rtl::HexDigitValue(static_cast<char32_t>(c)));
    }
};
constexpr TabelaDigitos kTabela;

// The common case, a seed and at least one whole pair, every character a
// digit: the digits checked in one sweep, then one table look-up per digit
// and no branch per pair. False (and nothing decided) for anything else,
// which the general loop below then reads, with its errors.
bool DecifraBemFormado(const char* dados, size_t tamanho, AnsiString& saida) {
    if (tamanho < 4 || tamanho % 2 != 0) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(dados);
    int invalido = 0;
    for (size_t i = 0; i < tamanho; ++i) invalido |= kTabela.v[p[i]];
    if (invalido < 0) return false;
    saida.resize(tamanho / 2 - 1);
    char* out = saida.data();
    unsigned anterior = static_cast<unsigned>(kTabela.v[p[0]] << 4 | kTabela.v[p[1]]);
    int k = 0;
    for (size_t i = 2; i < tamanho; i += 2) {
        const unsigned b = static_cast<unsigned>(kTabela.v[p[i]] << 4 | kTabela.v[p[i + 1]]);
        k = ProximaPosicao(k);
        const unsigned c = b ^ ByteChave(k);
        // c - anterior, or c + 255 - anterior when anterior >= c: in the
        // low byte, one less.
        *out++ = static_cast<char>(static_cast<unsigned char>(c - anterior - static_cast<unsigned>(anterior >= c)));
        anterior = b;
    }
    return true;
}

void Decifra(std::string_view texto, AnsiString& saida) {
    if (DecifraBemFormado(texto.data(), texto.size(), saida)) return;
    const char* dados = texto.data();
    const size_t tamanho = texto.size();
    unsigned anterior = LeHex(dados, tamanho < 2 ? tamanho : 2);

    saida.clear();
    size_t pos = 3;  // counted from 1, as the stored format is described
    int k = 0;
    do {
        const size_t resta = pos <= tamanho ? tamanho - pos + 1 : 0;
        const unsigned b = LeHex(dados + (pos - 1 < tamanho ? pos - 1 : tamanho), resta < 2 ? resta : 2);
        k = ProximaPosicao(k);
        const unsigned c = b ^ ByteChave(k);
        const unsigned plano = anterior < c ? c - anterior : c + 255 - anterior;
        saida.push_back(static_cast<char>(static_cast<unsigned char>(plano)));
        anterior = b;
        pos += 2;
    } while (pos < tamanho);
}

}  // namespace

AnsiString TFuncoes::CriptoTexto(const AnsiString& modo, const AnsiString& texto) {
    if (texto.empty()) return AnsiString();
    if (modo == "C") return Cifra(texto);
    if (modo == "D") {
        AnsiString saida;
        funcoes::Decifra(texto, saida);
        return saida;
    }
    return AnsiString();
}

void TFuncoes::Decifra(std::string_view cifrado, AnsiString& plano) {
    if (cifrado.empty()) {
        plano.clear();
        return;
    }
    funcoes::Decifra(cifrado, plano);
}

}  // namespace funcoes
