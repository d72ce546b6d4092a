// CriptoTexto against the stored format: a seed pair, then one pair per
// plain byte, v = ((previous + byte) mod 255) XOR key byte.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "funcoes/Funcoes.h"
#include "platform/rtl/MessagePump.h"
#include "tools/CifraReferencia.h"

namespace {

using funcoes::TFuncoes;

const std::string kChave = CHAVE_CIFRA;

unsigned Par(const std::string& hex, size_t i) { return static_cast<unsigned>(std::stoul(hex.substr(i, 2), nullptr, 16)); }

// The stored format written out from its definition, with a chosen seed.
std::string Referencia(unsigned semente, const std::string& plano) {
    static const char* d = "0123456789ABCDEF";
    std::string out{d[semente >> 4], d[semente & 15]};
    unsigned p = semente;
    for (size_t i = 0; i < plano.size(); ++i) {
        const unsigned v = ((p + static_cast<unsigned char>(plano[i])) % 255) ^
                           static_cast<unsigned char>(kChave[i % kChave.size()]);
        out += d[v >> 4];
        out += d[v & 15];
        p = v;
    }
    return out;
}

// What deciphering gives back: every byte but 0 and 255 unchanged; those two
// come back as 255, or as 0 when the value before them is 255.
std::string Esperado(const std::string& cifrado, const std::string& plano) {
    std::string out;
    for (size_t i = 0; i < plano.size(); ++i) {
        const unsigned b = static_cast<unsigned char>(plano[i]);
        const unsigned anterior = Par(cifrado, 2 * i);
        out += (b == 0 || b == 255) ? static_cast<char>(anterior == 255 ? 0 : 255) : plano[i];
    }
    return out;
}

std::string TodosOsBytes() {
    std::string s;
    for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
    return s;
}

class Cripto : public ::testing::Test {
protected:
    void TearDown() override { rtl::SetProcessMessagesHook(nullptr); }
    TFuncoes f;
};

struct CasoModo {
    const char* modo;
    std::string texto;
};

TEST_F(Cripto, SoCEDExatosEscolhemUmSentido) {
    const CasoModo casos[] = {
        {"C", ""}, {"D", ""}, {"X", ""}, {"c", "abc"}, {"d", "41A1"}, {"", "abc"},
        {"CD", "abc"}, {" C", "abc"}, {"D ", "41A1"}, {"E", "abc"},
    };
    for (const auto& c : casos) EXPECT_EQ(f.CriptoTexto(c.modo, c.texto), "") << "mode '" << c.modo << "'";
}

TEST_F(Cripto, CifraNoFormatoGuardado) {
    const std::string textos[] = {
        "A", "ab", "MORVANE", "12345678", "Terminal 001 - Caixa \xC7", std::string(126, 'x'), TodosOsBytes(),
        std::string("\0\0\xFF\xFF\0", 5),
    };
    for (const auto& t : textos) {
        const std::string c = f.CriptoTexto("C", t);
        ASSERT_EQ(c.size(), 2 + 2 * t.size()) << t;
        EXPECT_EQ(c.find_first_not_of("0123456789ABCDEF"), std::string::npos) << c;
        EXPECT_EQ(c, Referencia(Par(c, 0), t));
        EXPECT_EQ(f.CriptoTexto("D", c), Esperado(c, t));
    }
}

TEST_F(Cripto, CadaCifragemSorteiaSuaSemente) {
    std::set<std::string> sementes;
    for (int i = 0; i < 32; ++i) {
        const std::string c = f.CriptoTexto("C", "Validador");
        sementes.insert(c.substr(0, 2));
        EXPECT_EQ(f.CriptoTexto("D", c), "Validador");
    }
    EXPECT_GT(sementes.size(), 1u);
}

// All 256 bytes, in order and reversed, after every seed: bytes 1-254 come
// back unchanged, 0 and 255 by the modulus-255 rule.
TEST_F(Cripto, TodosOsBytesComCadaSemente) {
    std::string todos = TodosOsBytes();
    std::string reverso(todos.rbegin(), todos.rend());
    // A 0 and a 255 right after a 255 value, and right after others.
    const std::string textos[] = {todos, reverso, std::string("\xFF\0\xFF\xFF\0\0", 6)};
    int aposFF = 0, aposOutro = 0;
    for (unsigned s = 0; s < 256; ++s) {
        for (const auto& t : textos) {
            const std::string c = Referencia(s, t);
            const std::string d = f.CriptoTexto("D", c);
            ASSERT_EQ(d.size(), t.size());
            for (size_t i = 0; i < t.size(); ++i) {
                const unsigned b = static_cast<unsigned char>(t[i]);
                const unsigned r = static_cast<unsigned char>(d[i]);
                const unsigned anterior = Par(c, 2 * i);
                if (b != 0 && b != 255) {
                    ASSERT_EQ(r, b) << "seed " << s << " position " << i;
                } else if (anterior == 255) {
                    ASSERT_EQ(r, 0u) << "seed " << s << " byte " << b << " after 255";
                    ++aposFF;
                } else {
                    ASSERT_EQ(r, 255u) << "seed " << s << " byte " << b;
                    ++aposOutro;
                }
            }
        }
    }
    EXPECT_GT(aposFF, 0);
    EXPECT_GT(aposOutro, 0);
}

TEST_F(Cripto, OByteZeroDepoisDaSemente) {
    // Seed 255: 0 comes back as 0; any other seed: as 255.
    EXPECT_EQ(f.CriptoTexto("D", Referencia(255, std::string(1, '\0'))), std::string(1, '\0'));
    EXPECT_EQ(f.CriptoTexto("D", Referencia(0, std::string(1, '\0'))), "\xFF");
    EXPECT_EQ(f.CriptoTexto("D", Referencia(254, "\xFF")), "\xFF");
    EXPECT_EQ(f.CriptoTexto("D", Referencia(255, "\xFF")), std::string(1, '\0'));
}

TEST_F(Cripto, DigitosMinusculosDeciframIgual) {
    for (unsigned s : {0x0Au, 0xABu, 0xFFu}) {
        const std::string c = Referencia(s, "Hardware \xE9 ABCDEF");
        std::string minusculo = c;
        for (auto& ch : minusculo) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        ASSERT_NE(minusculo, c);
        EXPECT_EQ(f.CriptoTexto("D", minusculo), f.CriptoTexto("D", c));
        EXPECT_EQ(f.CriptoTexto("D", minusculo), "Hardware \xE9 ABCDEF");
    }
}

TEST_F(Cripto, TamanhosCurtosEImpares) {
    const std::string dois = Referencia(0x3C, "ok");  // 6 characters
    // Three characters: the third is read as a one-digit value.
    const unsigned c3 = 0x4 ^ static_cast<unsigned char>(kChave[0]);
    const std::string umDigito(1, static_cast<char>(0x3C < c3 ? c3 - 0x3C : c3 + 255 - 0x3C));
    struct Caso {
        std::string texto, plano;
    } casos[] = {
        {"3C4", umDigito},
        {dois.substr(0, 4), "o"},
        {dois.substr(0, 4) + "Z", "o"},   // the odd last character is ignored, even when not hexadecimal
        {dois + "7", "ok"},
        {dois, "ok"},
    };
    for (const auto& c : casos) EXPECT_EQ(f.CriptoTexto("D", c.texto), c.plano) << c.texto;
    // Decifra gives the same into a buffer that held something longer.
    std::string plano;
    for (const auto& c : casos) {
        plano = "um valor anterior mais comprido";
        f.Decifra(c.texto, plano);
        EXPECT_EQ(plano, c.plano) << c.texto;
    }
    f.Decifra("", plano);
    EXPECT_EQ(plano, "");
}

TEST_F(Cripto, ParesNaoHexadecimaisParamComOErroDeConversao) {
    struct Caso {
        std::string texto, valor;
    } casos[] = {
        {"A", "$"},       // after the seed nothing is left
        {"AB", "$"},
        {"ZZ41", "$ZZ"},  // the seed
        {"0G", "$0G"},
        {"00G", "$G"},
        {"00 1", "$ 1"},
        {"001 ", "$1 "},
        {"00-1", "$-1"},
        {"00+1", "$+1"},
        {"00x1", "$x1"},
        {"0041G4", "$G4"},
        {"00\xC7" "1", "$\xC7" "1"},
    };
    for (const auto& c : casos) {
        try {
            const std::string r = f.CriptoTexto("D", c.texto);
            ADD_FAILURE() << "'" << c.texto << "' gave '" << r << "'";
        } catch (const rtl::EConvertError& e) {
            EXPECT_EQ(e.Message, "'" + c.valor + "' is not a valid integer value");
        }
        std::string plano;
        try {
            f.Decifra(c.texto, plano);
            ADD_FAILURE() << "Decifra('" << c.texto << "') gave '" << plano << "'";
        } catch (const rtl::EConvertError& e) {
            EXPECT_EQ(e.Message, "'" + c.valor + "' is not a valid integer value");
        }
    }
}

// Agreement with the separate implementation the demo database is built with.
TEST_F(Cripto, ConcordaComAImplementacaoDeReferencia) {
    ASSERT_EQ(cifra_ref::ChaveDaBuild(), kChave);
    const std::string textos[] = {"1", "TERM-0001", "Validador \xC1\xE9", std::string(126, '\x7F'), TodosOsBytes()};
    for (const auto& t : textos) {
        for (unsigned s : {0u, 1u, 127u, 254u, 255u}) {
            const std::string deles = cifra_ref::Cifrar(t, static_cast<std::uint8_t>(s));
            EXPECT_EQ(deles, Referencia(s, t));
            EXPECT_EQ(f.CriptoTexto("D", deles), Esperado(deles, t));
        }
        const std::string nosso = f.CriptoTexto("C", t);
        std::string plano;
        ASSERT_TRUE(cifra_ref::Decifrar(nosso, plano)) << nosso;
        EXPECT_EQ(plano, f.CriptoTexto("D", nosso));
    }
}

int chamadas = 0;
void ContaChamadas() { ++chamadas; }

TEST_F(Cripto, MensagensSaoProcessadasUmaVezPorCaractereAoCifrar) {
    rtl::SetProcessMessagesHook(&ContaChamadas);
    chamadas = 0;
    const std::string c = f.CriptoTexto("C", "abcde");
    EXPECT_EQ(chamadas, 5);
    chamadas = 0;
    EXPECT_EQ(f.CriptoTexto("D", c), "abcde");
    f.CriptoTexto("C", "");
    f.CriptoTexto("c", "abc");
    EXPECT_EQ(chamadas, 0);
}

// A handler run by the pump may encipher again; the outer call is not disturbed.
TFuncoes* aninhado = nullptr;
std::string resultadoAninhado;
void CifraAninhada() {
    if (aninhado == nullptr) return;
    TFuncoes* f = aninhado;
    aninhado = nullptr;  // once: the nested call pumps messages as well
    resultadoAninhado = f->CriptoTexto("C", "dentro");
}

TEST_F(Cripto, CifragemAninhadaDeixaAExternaIntacta) {
    aninhado = &f;
    resultadoAninhado.clear();
    rtl::SetProcessMessagesHook(&CifraAninhada);
    const std::string fora = f.CriptoTexto("C", "fora do laco");
    rtl::SetProcessMessagesHook(nullptr);
    aninhado = nullptr;
    EXPECT_EQ(f.CriptoTexto("D", fora), "fora do laco");
    EXPECT_EQ(f.CriptoTexto("D", resultadoAninhado), "dentro");
}

}  // namespace
