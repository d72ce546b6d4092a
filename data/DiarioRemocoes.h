#pragma once
// The removals' journal: before a removal's deletes are committed, every row
// they take is written, all columns, as an isql script that puts the rows
// back: the three tables' rows and those the database's own ON DELETE rules
// take with them. One file an entry, under a folder of the operator's own.
//
// An entry, as isql-fb -ch WIN1252 reads it:
//   -- what it is: database, terminal, time, user (never the password)
//   -- the triggers that ran on delete / will run on the way back, if any
//   SET NAMES WIN1252;
//   SET SQL DIALECT 1;      only for a dialect-1 database (names bare then,
//                           dates, times and long numbers as text literals)
//   SET BAIL ON;            stop (and roll back) at the first failed statement
//   INSERT INTO "TERMINAL" (...) VALUES (...);           parents first,
//   INSERT INTO "TERMINAL_CONF" (...) VALUES (...);      then their children
//   UPDATE "T" SET "C" = "C" || x'...' WHERE <key>;      long values, a piece each
//   EXECUTE BLOCK AS DECLARE V1 BLOB SUB_TYPE 0 = x'...'; BEGIN INSERT ... :V1 ...; END^
//                           (each between its own SET TERM lines) rows with a blob of a
//                           negative sub-type, which no literal can be
//                           assigned to
//   UPDATE "T" SET "FK" = <old> WHERE <key>;             rows a SET NULL or
//                                                        SET DEFAULT rule changed
//   COMMIT;
//
// Its file goes through these names (NAME: time and terminal):
//   .entrada-XXXXXX              being written (held under flock)
//   NAME.sql.outcome-unknown     written; the commit is being sent, or was
//                                sent and its outcome is not known yet
//   NAME.sql                     the removal was committed
//   NAME.sql.not-needed          the removal did not happen
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/dbx/SqlExpr.h"
#include "platform/rtl/SysUtils.h"

namespace data {

// The removal's three tables, parent first, and how each names the
// terminal and the company: the journal writes their rows, the undo puts
// only such rows back.
struct TTabelaDoTerminal {
    const char* nome;
    const char* terminal;
    const char* empresa;
};
inline constexpr TTabelaDoTerminal kTabelasDoTerminal[] = {
    {"TERMINAL", "TERM_ID", "TERM_EMPR_ID"},
    {"TERMINAL_CONF", "TRCF_TERM_ID", "TRCF_TERM_EMPR_ID"},
    {"TERMINAL_Z", "TERZ_TERM_ID", "TERZ_TERM_EMPR_ID"},
};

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

// The markers an entry's file name ends in.
inline constexpr const char* kFeita = ".sql";
inline constexpr const char* kDesconhecida = ".sql.outcome-unknown";
inline constexpr const char* kNaoNecessaria = ".sql.not-needed";

struct TChavesDiario;

// What the system tables say of the database's tables' columns: which are
// computed by an expression, which are blobs of a negative sub-type, and the
// primary key; and the database's dialect. Kept between removals (reading
// it costs more than the rest of an entry) and read again whenever a
// statement shows a column it does not know. The foreign keys likewise,
// read again when their names, rules or indexes change. The statement that
// reads the keys' names and the triggers stays prepared between removals
// (it reads only the system tables); its rows are read in every removal.
struct TEsquemasDiario {
    struct Tabela {
        std::map<std::string, bool> computada;   // column -> computed
        std::set<std::string> negativa;          // blobs of a negative sub-type
        std::vector<std::string> chave;          // primary key columns, in order
    };
    std::map<std::string, Tabela> tabelas;
    int dialeto = 0;   // 0 while not read
    std::shared_ptr<const TChavesDiario> chaves;
    std::string marcaChaves;
    std::shared_ptr<dbx::TSQLQuery> regras;
};

// Reads company 0's rows of the terminal in TERMINAL, TERMINAL_CONF and
// TERMINAL_Z on the connection, in its open transaction (a snapshot one, so
// that what is read is what the deletes take), and the rows the foreign
// keys' ON DELETE CASCADE, SET NULL and SET DEFAULT rules reach from them at
// any depth, and returns the script that restores them. Columns come from
// the statements' metadata; computed ones are left out. Raises EDiario when
// a row cannot be written back, and the layer's errors when the reads fail.
std::string RoteiroDeRestauracao(dbx::TSQLConnection& conexao, const TCabecalhoDiario& cabecalho,
                                 TEsquemasDiario& esquemas);

// The journal's folder, checked and opened: `terminais/` and `removals/`
// made (mode 700) where missing, set to mode 700 when they are the user's
// own; refused (EDiario) when either is a link or belongs to another user,
// or when a folder above them is another user's (root's aside) or writable
// by others without the sticky bit. The folders above are never changed.
class TPastaDiario {
public:
    explicit TPastaDiario(const std::string& pasta);
    ~TPastaDiario();
    TPastaDiario(const TPastaDiario&) = delete;
    TPastaDiario& operator=(const TPastaDiario&) = delete;
    const std::string& Caminho() const { return pasta_; }
    int Descritor() const { return fd_; }

private:
    std::string pasta_;
    int fd_ = -1;
};

// An entry being made: from its creation to the commit's outcome its file
// is held under flock, so that no other start of the program settles it.
// Going out of scope lets the file go as it is named then.
class TEntradaDiario {
public:
    ~TEntradaDiario();
    TEntradaDiario(const TEntradaDiario&) = delete;
    TEntradaDiario& operator=(const TEntradaDiario&) = delete;
    // The path as the file is named now.
    std::string Caminho() const;
    // The removal was committed: the name becomes NAME.sql.
    void Confirma();
    // The removal did not happen: NAME.sql.not-needed.
    void NaoNecessaria();
    // The commit was never sent (or was refused by the server): no entry.
    void Apaga();

private:
    friend std::unique_ptr<TEntradaDiario> GravaEntrada(const std::string&, const std::string&, const std::string&);
    TEntradaDiario() = default;
    void Renomeia(const char* marca);
    std::unique_ptr<TPastaDiario> pasta_;
    int fd_ = -1;
    std::string base_, nome_;
};

// Writes the entry: a temporary file (mode 600) made in the folder, locked,
// flushed, renamed to base + ".sql.outcome-unknown" (base + "-2" and so on
// where any of its names is taken: an older entry is never overwritten),
// then the folder flushed; all through the folder's descriptor. Raises
// EDiario naming the folder and the system's error text; nothing is left
// behind then.
std::unique_ptr<TEntradaDiario> GravaEntrada(const std::string& pasta, const std::string& base,
                                             const std::string& texto);

// What became of a removal whose commit was sent without an answer.
enum class TDesfecho { Feita, NaoNecessaria, Desconhecida };

// On a connection that reaches the database (the layer makes a lost one
// again): waits, within the lock timeout, until the removal's transaction
// has ended (a locking read of the terminal's rows), then looks whether the
// terminal's rows the entry holds are still there. Desconhecida when the
// database cannot be reached or the row is still held.
TDesfecho ConfereRemocao(dbx::TSQLConnection& conexao, int terminal, const std::string& roteiro,
                         TEsquemasDiario& esquemas);

// At start: in the journal's folder, temporary files nobody holds are
// removed, and entries of this database whose outcome is unknown and that
// nobody holds are settled (renamed to NAME.sql or NAME.sql.not-needed).
// Never raises; returns how many entries it settled.
int AcertaDiario(dbx::TSQLConnection& conexao, const std::string& banco, TEsquemasDiario& esquemas);

}  // namespace data
