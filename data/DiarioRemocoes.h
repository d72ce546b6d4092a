#pragma once
// The removals' journal: before a removal's deletes are committed, every row
// they take is written, all columns, as an isql script that puts the rows
// back. One file an entry, under a folder of the operator's own.
//
// An entry, as isql-fb reads it:
//   -- what it is: database, terminal, time, user (never the password)
//   SET NAMES WIN1252;
//   SET BAIL ON;            stop (and roll back) at the first failed statement
//   INSERT INTO "TERMINAL" (...) VALUES (...);           parent first,
//   INSERT INTO "TERMINAL_CONF" (...) VALUES (...);      then its children
//   UPDATE "T" SET "C" = "C" || x'...' WHERE <key>;      long values, a piece each
//   COMMIT;
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "platform/dbx/SqlExpr.h"
#include "platform/rtl/SysUtils.h"

namespace data {

using rtl::AnsiString;

// The entry cannot be made: the message says where and why, for the
// operator's second line.
class EDiario : public rtl::Exception {
    using rtl::Exception::Exception;
};

struct TCabecalhoDiario {
    AnsiString banco;     // the database as configured
    AnsiString usuario;   // the database user
    int terminal = 0;
    std::time_t quando = 0;
};

// $XDG_DATA_HOME/terminais/removals, else ~/.local/share/terminais/removals.
std::string PastaDoDiario();

// The entry's name without folder and extension: time and terminal
// ("20261222-101530-terminal-10").
std::string NomeDaEntrada(int terminal, std::time_t quando);

// What the system tables say of the three tables' columns: which are
// computed by an expression, and the primary key. Kept between removals
// (reading it costs more than the rest of an entry) and read again whenever
// a statement shows a column it does not know.
struct TEsquemasDiario {
    struct Tabela {
        std::map<std::string, bool> computada;   // column -> computed
        std::vector<std::string> chave;          // primary key columns, in order
    };
    std::map<std::string, Tabela> tabelas;
};

// Reads company 0's rows of the terminal in TERMINAL, TERMINAL_CONF and
// TERMINAL_Z on the connection, in its open transaction (a snapshot one, so
// that what is read is what the deletes take), and returns the script that
// restores them. Columns come from the statements' metadata; computed ones
// are left out. Raises EDiario when a row cannot be written back, and the
// layer's errors when the reads fail.
std::string RoteiroDeRestauracao(dbx::TSQLConnection& conexao, const TCabecalhoDiario& cabecalho,
                                 TEsquemasDiario& esquemas);

// Writes the entry for good: a temporary file (mode 600) in the folder
// (created mode 700 where missing), flushed, renamed into place under
// base + ".sql" (or base + "-2.sql" and so on: an older entry is never
// overwritten), then the folder flushed. Returns the entry's path; raises
// EDiario naming the folder and the system's error text.
std::string GravaEntrada(const std::string& pasta, const std::string& base, const std::string& texto);

// Takes an entry out again (its removal did not happen).
void ApagaEntrada(const std::string& caminho);

}  // namespace data
