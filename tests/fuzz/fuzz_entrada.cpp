// The journal entry's reader over arbitrary bytes: it either refuses
// (ERecusa) or gives statements rebuilt from the tokens it checked. Those
// statements, written back as an entry, must read back to themselves: what
// the undo runs is a fixed point of the reader, so nothing it did not check
// can ride along.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/DesfazRemocao.h"
#include "tests/fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view texto(reinterpret_cast<const char*>(data), size);
    data::TEntradaLida e;
    try {
        e = data::LeEntrada(texto);
    } catch (const data::ERecusa&) {
        return 0;
    }
    FUZZ_CHECK(!e.comandos.empty());
    FUZZ_CHECK(!e.banco.empty());
    std::string de_novo = "-- Terminais: removal of terminal " + std::to_string(e.terminal) + " of company 0 from x at " +
                          e.quando + " by y. isql-fb -ch WIN1252 -i this file puts the rows back.\n" +
                          "SET NAMES WIN1252;\n" + (e.dialeto1 ? "SET SQL DIALECT 1;\n" : "") + "SET BAIL ON;\n";
    for (const data::TComandoEntrada& c : e.comandos) {
        FUZZ_CHECK(!c.tabela.empty());
        FUZZ_CHECK(c.texto.find('\n') == std::string::npos);
        if (c.texto.rfind("EXECUTE BLOCK ", 0) == 0) de_novo += "SET TERM ^ ;\n" + c.texto + "^\nSET TERM ; ^\n";
        else de_novo += c.texto + ";\n";
    }
    de_novo += "COMMIT;\n";
    data::TEntradaLida f;
    try {
        f = data::LeEntrada(de_novo);
    } catch (const data::ERecusa& r) {
        FUZZ_CHECK(!"the rebuilt entry was refused");
    }
    FUZZ_CHECK(f.terminal == e.terminal);
    FUZZ_CHECK(f.comandos.size() == e.comandos.size());
    for (std::size_t i = 0; i < e.comandos.size() && i < f.comandos.size(); ++i) {
        FUZZ_CHECK(f.comandos[i].texto == e.comandos[i].texto);
        FUZZ_CHECK(f.comandos[i].tabela == e.comandos[i].tabela);
        FUZZ_CHECK(f.comandos[i].tipo == e.comandos[i].tipo);
    }
    FUZZ_CHECK(f.linhas == e.linhas);
    return 0;
}
