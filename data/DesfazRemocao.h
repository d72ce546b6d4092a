#pragma once
// Undoing a removal with the program itself. An entry of the removals'
// journal is never run as a script: it is read by the journal's own
// grammar, statement by statement, and the whole entry is refused at the
// first line that is not one the journal writes. What is read is then run
// on the program's own connection in one transaction.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dbx/SqlExpr.h"
#include "platform/rtl/SysUtils.h"

namespace data {

using rtl::AnsiString;

// An entry that will not be restored, and why (Windows-1252 text).
class ERecusa : public rtl::Exception {
    using rtl::Exception::Exception;
};

// The database file is held by another process on the embedded engine.
class EBancoEmUso : public ERecusa {
    using ERecusa::ERecusa;
};

// One statement of an entry as it will run: rebuilt from the tokens that
// were checked, so nothing the check did not see reaches the database.
enum class TTipoComando {
    Insere,       // a row goes back (INSERT, or an EXECUTE BLOCK that inserts)
    Acrescenta,   // a further piece of a long value of a row the entry inserts
    Volta,        // a row a SET NULL or SET DEFAULT rule changed, set back
};
struct TComandoEntrada {
    std::string tabela;   // the table it writes
    std::string texto;
    TTipoComando tipo = TTipoComando::Insere;
};

struct TEntradaLida {
    AnsiString banco;      // the database as configured when the removal ran
    AnsiString usuario;
    AnsiString quando;     // "2026-12-22 10:15:30"
    int terminal = 0;
    std::vector<TComandoEntrada> comandos;
    // Rows put back (inserted, or set back after a SET NULL or SET DEFAULT
    // rule) per table, in the entry's order.
    std::vector<std::pair<std::string, int>> linhas;
    // The terminal's code as stored (enciphered), from its INSERT.
    AnsiString codigo;
    bool temCodigo = false;
    bool dialeto1 = false;   // SET SQL DIALECT 1: bare names
};

// Reads an entry's text. Raises ERecusa naming the line that is not the
// journal's, or saying that the entry ends before its COMMIT.
TEntradaLida LeEntrada(std::string_view texto);

// What an entry's file name says of it.
enum class TEstadoEntrada { Pendente, Restaurada, Desnecessaria, Incerta };
struct TNomeEntrada {
    bool valido = false;       // one of the journal's names
    TEstadoEntrada estado = TEstadoEntrada::Pendente;
    std::string momento;       // "20261222-101530"
    int terminal = 0;
    int numero = 1;            // the -2, -3 of a second entry in the same second
};
TNomeEntrada LeNomeEntrada(std::string_view nome);
// The name an entry takes once it has been restored.
std::string NomeRestaurada(std::string_view nome);

// The journal's entries, oldest first (temporary files left out).
struct TItemDiario {
    std::string caminho;
    TNomeEntrada nome;
};
std::vector<TItemDiario> EntradasDoDiario(const std::string& pasta);

// Reads the entry file (a regular file of this user's, not a link), with
// a size bound. Raises ERecusa.
std::string LeArquivoEntrada(const std::string& caminho);
// The same from a descriptor already open on it (`caminho` for messages).
std::string LeArquivoEntrada(int fd, const std::string& caminho);

// The tables an entry may write on this database now, from its foreign
// keys (RDB$REF_CONSTRAINTS): rows go back to the removal's three and to
// those their ON DELETE CASCADE keys reach, at any depth; rows are set back
// in those that an ON DELETE SET NULL or SET DEFAULT key from one of them
// reaches.
struct TTabelasRestauraveis {
    std::vector<std::string> linhas;
    std::vector<std::string> voltas;
};
TTabelasRestauraveis TabelasRestauraveis(dbx::TSQLConnection& conexao);

// Puts the entry's rows back on the connection (which must point at the
// entry's database) in one transaction: all of it or nothing. Raises
// ERecusa (nothing written) when a statement writes a table the entry may
// not write, when the terminal is in the database again, or when the
// database refuses a statement; the layer's errors when the connection
// fails.
void RestauraEntrada(dbx::TSQLConnection& conexao, const TEntradaLida& entrada);

}  // namespace data
