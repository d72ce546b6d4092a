// terminais --removals and --undo ENTRY on a real embedded database: a
// removal made by the data module is listed and put back whole, then
// marked as restored; an entry that is not exactly the journal's, or that
// does not fit the database, is refused whole and writes nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "app/Remocoes.h"
#include "data/DesfazRemocao.h"
#include "data/udmterminal.h"
#include "funcoes/Funcoes.h"
#include "tests/data/Ambiente.h"
#include "tools/Esquema.h"

namespace {

namespace fs = std::filesystem;

// status stays empty when the arguments ask for neither --removals nor --undo; 0, 1 and 2 are real
// exit codes. Comparing with std::optional<int>(0) therefore fails both for a refusal and for a
// run that did not take the arguments up.
struct Resposta {
    std::optional<int> status;
    std::string saida, erros;
};

// The writer leaves the position at the end, hence the rewind. Appending by the count read keeps
// zero bytes. The FILE is closed here, which also removes a tmpfile, so f must not be used after
// the call.
std::string LeTudo(std::FILE* f) {
    std::rewind(f);
    std::string s;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
    std::fclose(f);
    return s;
}

// Runs the command inside the test process with an argv shaped like main's: program name first and
// a null pointer last. The count passed leaves the null out, so {"--undo", nome} gives argc 3 and
// four pointers. The two streams are kept apart so that a test can tell a report from an error.
Resposta Roda(std::vector<std::string> args) {
    args.insert(args.begin(), "terminais");
    // Pointers are taken after the insert above because inserting may move the strings. From here
    // on args must not change while argv is in use.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::FILE* saida = std::tmpfile();
    std::FILE* erros = std::tmpfile();
    Resposta r;
    r.status = app::RespondeDiario(static_cast<int>(args.size()), argv.data(), saida, erros);
    r.saida = LeTudo(saida);
    r.erros = LeTudo(erros);
    return r;
}

// Binary mode keeps the bytes as they are, so two results can be compared exactly. A file that
// cannot be opened gives an empty string, not an error.
std::string Le(const std::string& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void Escreve(const std::string& caminho, const std::string& texto) {
    // The temporary stream is destroyed at the end of this statement, so the text is flushed and
    // the file closed before its mode changes. An existing file is overwritten whole.
    std::ofstream(caminho, std::ios::binary) << texto;
    chmod(caminho.c_str(), 0600);
}

// Replaces the first occurrence and no other. When the text looked for is missing, the failure is
// recorded and s comes back unchanged; without that, a case whose alteration did not take would be
// tried with a valid entry and mislead.
std::string Troca(std::string s, const std::string& de, const std::string& para) {
    const size_t at = s.find(de);
    if (at == std::string::npos) ADD_FAILURE() << "not in the entry: " << de;
    else s.replace(at, de.size(), para);
    return s;
}

// Before the COMMIT line.
std::string AntesDoCommit(const std::string& s, const std::string& linha) {
    // linha brings its own semicolon. The place is after the last command of the entry, the UPDATE
    // of VENDA included, so what is put here also tests the order of commands.
    return Troca(s, "COMMIT;\n", linha + "\nCOMMIT;\n");
}

// Right after the terminal's own row.
std::string DepoisDoTerminal(const std::string& s, const std::string& linha) {
    // The anchor is the first TERMINAL_CONF insert, which follows the terminal's row. It needs a
    // removed terminal with at least one configuration row, as terminal 10 of company 0 has;
    // otherwise Troca reports a failure.
    return Troca(s, "INSERT INTO \"TERMINAL_CONF\"", linha + "\nINSERT INTO \"TERMINAL_CONF\"");
}

// Each test starts just after terminal 10 of company 0 was removed, with one entry in the journal.
// A successful undo must bring Retrato() back to antes; a refused one must leave it at depois, or
// at a fresh snapshot when the test itself changed rows.
class Desfaz : public ::testing::Test {
protected:
    void SetUp() override {
        amb.EscreveIniPadrao();
        amb.Empresa(0, "Matriz");
        amb.Empresa(5, "Filial");
        // Terminal 10 exists in both companies and terminal 11 beside it in company 0, so a
        // removal or an undo that matched by number alone, or by company alone, would alter a row
        // that must stay.
        amb.Terminal(10, 0, "CX-10", "VAL-10", "HW-10");
        amb.Terminal(10, 5, "CX-510", "VAL-510", "HW-510");
        amb.Terminal(11, 0, "CX-11", "VAL-11", "HW-11");
        amb.Conf(100, 10, 0);
        amb.Conf(101, 10, 0);
        amb.Conf(102, 10, 5);
        amb.Z(100, 10, 0);
        amb.Z(101, 11, 0);
        // Tables the removal reaches through the database's own rules, and
        // one it does not reach.
        amb.db.Exec("CREATE TABLE LOG_TERM (LOG_ID INTEGER NOT NULL PRIMARY KEY, LOG_TERM INTEGER, LOG_EMPR INTEGER, "
                    "FOREIGN KEY (LOG_TERM, LOG_EMPR) REFERENCES TERMINAL (TERM_ID, TERM_EMPR_ID) ON DELETE CASCADE)");
        // With SET NULL the sale stays and loses its two reference columns. It therefore comes
        // back through an UPDATE, whereas cascaded rows come back through an INSERT.
        amb.db.Exec("CREATE TABLE VENDA (VEND_ID INTEGER NOT NULL PRIMARY KEY, VEND_TERM INTEGER, VEND_EMPR INTEGER, "
                    "FOREIGN KEY (VEND_TERM, VEND_EMPR) REFERENCES TERMINAL (TERM_ID, TERM_EMPR_ID) ON DELETE SET NULL)");
        // LOG_DET refers to LOG_TERM and not to TERMINAL, so its row goes in a second cascade
        // step. On the way back LOG_TERM's row has to exist first or the foreign key refuses this
        // one.
        amb.db.Exec("CREATE TABLE LOG_DET (DET_ID INTEGER NOT NULL PRIMARY KEY, DET_LOG INTEGER "
                    "REFERENCES LOG_TERM (LOG_ID) ON DELETE CASCADE, DET_TEXTO VARCHAR(20))");
        // No foreign key ties this table to a terminal. Altered entries try to insert here, and
        // Retrato reads it to show that no row got in.
        amb.db.Exec("CREATE TABLE AVULSA (AVUL_ID INTEGER NOT NULL PRIMARY KEY)");
        // A blob of a negative sub-type, which no literal can be assigned
        // to, and a column named with accented letters.
        amb.db.Exec("ALTER TABLE LOG_TERM ADD LOG_BLOB BLOB SUB_TYPE -7, ADD \"DESCRI\xC7\xC3O\" VARCHAR(20)");
        // The blob goes in through a variable, as the entry itself does later. Its bytes include a
        // zero and values above 7F, so a restore that cut or converted them as text would show in
        // Retrato.
        amb.db.Exec("EXECUTE BLOCK AS DECLARE B BLOB SUB_TYPE 0 = x'00FF7F80'; BEGIN INSERT INTO LOG_TERM "
                    "(LOG_ID, LOG_TERM, LOG_EMPR, LOG_BLOB, \"DESCRI\xC7\xC3O\") VALUES (1, 10, 0, :B, _WIN1252 x'E7E3'); END");
        amb.db.Exec("INSERT INTO LOG_DET (DET_ID, DET_LOG, DET_TEXTO) VALUES (1, 1, 'det')");
        amb.db.Exec("INSERT INTO VENDA (VEND_ID, VEND_TERM, VEND_EMPR) VALUES (1, 10, 0)");
        // This sale belongs to company 5's terminal 10 and must keep its reference, which is why
        // the listing counts VENDA 1 and not 2.
        amb.db.Exec("INSERT INTO VENDA (VEND_ID, VEND_TERM, VEND_EMPR) VALUES (2, 10, 5)");
        // The two snapshots must stand on either side of the removal. A fatal failure inside
        // Remove ends Remove alone, so the check on the number of entries below is what stops
        // SetUp before itens[0] is read.
        antes = Retrato();
        Remove(10);
        depois = Retrato();
        const auto itens = data::EntradasDoDiario(amb.PastaDoDiario());
        ASSERT_EQ(itens.size(), 1u);
        entrada = itens[0].caminho;
        nome = fs::path(entrada).filename().string();
        texto = Le(entrada);
    }

    // A removal as the window makes it, through the data module.
    void Remove(int termId) {
        // f is declared before dm and so is destroyed after it; dm holds a pointer to f through
        // RefFuncoes and needs it alive for as long as it lives.
        funcoes::TFuncoes f;
        data::TdmTerminal dm(nullptr);
        f.SetConexao(&dm.dbTerminal);
        dm.RefFuncoes = &f;
        ASSERT_TRUE(dm.ExcluiTerminal(termId));
    }

    // Dumps the tables as text so that whole states compare with one ==. Each query is ordered by
    // key, otherwise equal rows could come in another order and look different. NULL is written as
    // <null> to tell it from an empty text, and LOG_BLOB is cast to OCTETS so that its bytes
    // count. Each query opens its own connection and so sees what was committed by then.
    std::string Retrato() const {
        std::string out;
        for (const char* sql : {"SELECT * FROM TERMINAL ORDER BY TERM_EMPR_ID, TERM_ID",
                                "SELECT * FROM TERMINAL_CONF ORDER BY TRCF_ID", "SELECT * FROM TERMINAL_Z ORDER BY TERZ_ID",
                                "SELECT LOG_ID, LOG_TERM, LOG_EMPR, \"DESCRI\xC7\xC3O\", CAST(LOG_BLOB AS VARCHAR(20) CHARACTER SET OCTETS) "
                                "FROM LOG_TERM ORDER BY LOG_ID",
                                "SELECT * FROM LOG_DET ORDER BY DET_ID", "SELECT * FROM VENDA ORDER BY VEND_ID",
                                "SELECT * FROM AVULSA ORDER BY AVUL_ID", "SELECT * FROM EMPRESA ORDER BY EMPR_ID"}) {
            auto c = amb.db.Connect();
            dbx::TSQLQuery q;
            q.SQLConnection = c.get();
            q.SQL = {sql};
            q.Open();
            out += std::string(sql) + "\n";
            for (; !q.Eof(); q.Next()) {
                for (int i = 0; i < q.FieldCount(); ++i)
                    out += q.Fields(i).IsNull() ? "<null>|" : q.Fields(i).AsString() + "|";
                out += "\n";
            }
        }
        return out;
    }

    ambiente::Ambiente amb;
    // antes and depois are the snapshots around the removal; entrada is the entry's full path,
    // nome its file name as --undo takes it, and texto its bytes before a test touches them.
    std::string antes, depois, entrada, nome, texto;
};

TEST_F(Desfaz, ListaRestauraUmaVezEMarcaARestaurada) {
    // Guards the comparison with antes further down: had the removal changed nothing, that
    // comparison would pass without an undo.
    ASSERT_NE(antes, depois);
    // The entry holds the journal's forms for the cascaded row with its
    // negative sub-type blob and for the SET NULL row.
    EXPECT_NE(texto.find("SET TERM ^ ;\nEXECUTE BLOCK AS DECLARE V1 BLOB SUB_TYPE 0 = x'00FF7F80';"), std::string::npos)
        << texto;
    // VENDA's row was kept by the database, so the entry updates it instead of inserting it.
    EXPECT_NE(texto.find("UPDATE \"VENDA\" SET"), std::string::npos) << texto;
    Resposta r = Roda({"--removals"});
    ASSERT_EQ(r.status, std::optional<int>(0)) << r.erros;
    EXPECT_EQ(r.erros, "");
    // One line for the entry: its time, terminal, deciphered code, rows per
    // table and file name.
    EXPECT_NE(r.saida.find(amb.db.Path()), std::string::npos) << r.saida;
    // The counts follow from SetUp: configuration rows 100 and 101 but not 102 of company 5, Z row
    // 100 but not 101 of terminal 11, and one sale out of two. The newline after the name shows
    // that a pending entry carries no mark.
    EXPECT_NE(r.saida.find("terminal 10  código CX-10  TERMINAL 1, TERMINAL_CONF 2, TERMINAL_Z 1, LOG_TERM 1, "
                           "LOG_DET 1, VENDA 1  " + nome + "\n"),
              std::string::npos)
        << r.saida;
    EXPECT_EQ(r.saida.find("restaurada"), std::string::npos);

    r = Roda({"--undo", nome});
    ASSERT_EQ(r.status, std::optional<int>(0)) << r.erros;
    EXPECT_NE(r.saida.find("Terminal 10 da empresa 0 restaurado"), std::string::npos) << r.saida;
    EXPECT_NE(r.saida.find("TERMINAL 1, TERMINAL_CONF 2, TERMINAL_Z 1, LOG_TERM 1, LOG_DET 1, VENDA 1"),
              std::string::npos)
        << r.saida;
    // Every row as it was, those the database's own rules took included.
    EXPECT_EQ(Retrato(), antes);
    // Renamed, not deleted, with its text as it was.
    EXPECT_FALSE(fs::exists(entrada));
    ASSERT_TRUE(fs::exists(entrada + ".restored"));
    EXPECT_EQ(Le(entrada + ".restored"), texto);

    r = Roda({"--removals"});
    EXPECT_EQ(r.status, std::optional<int>(0));
    EXPECT_NE(r.saida.find(nome + ".restored  (restaurada)\n"), std::string::npos) << r.saida;

    // A second undo, by the old name, the new one or the path, is refused.
    for (const std::string& outra : {nome, nome + ".restored", entrada + ".restored"}) {
        // Under the old name there is no file any more, yet the answer must be that the entry was
        // already restored, not the "No such file" given for a name that never existed.
        SCOPED_TRACE(outra);
        r = Roda({"--undo", outra});
        EXPECT_EQ(r.status, std::optional<int>(1));
        EXPECT_NE(r.erros.find("já foi restaurada"), std::string::npos) << r.erros;
        EXPECT_EQ(Retrato(), antes);
    }
}

// Also covers the --undo=VALUE spelling; the other tests pass the value as a separate argument.
TEST_F(Desfaz, UmCaminhoServeComoONome) {
    const std::string copia = amb.db.Dir() + "/" + nome;
    // The entry is moved, not copied, so the journal folder no longer holds it and the path is the
    // one way to reach it. The .restored mark must then appear beside the moved file.
    fs::rename(entrada, copia);
    const Resposta r = Roda({"--undo=" + copia});
    ASSERT_EQ(r.status, std::optional<int>(0)) << r.erros;
    EXPECT_EQ(Retrato(), antes);
    EXPECT_TRUE(fs::exists(copia + ".restored"));
}

TEST_F(Desfaz, EntradasDeOutrosBancosFicamDeFora) {
    // Only the path in the header changes, so the database named there is what keeps this entry
    // out of the list. It is still counted: the listing ends by saying that one entry of another
    // database was left out.
    Escreve(amb.PastaDoDiario() + "/20000101-000000-terminal-10.sql",
            Troca(texto, " from " + amb.db.Path() + " at ", " from outro:/srv/x.fdb at "));
    Escreve(amb.PastaDoDiario() + "/20000101-000001-terminal-10.sql.not-needed", texto);
    // The name starts with a dot and is not an entry's name. It must not be listed even though its
    // text is that of a valid entry of this database.
    Escreve(amb.PastaDoDiario() + "/.entrada-abc123", texto);
    const Resposta r = Roda({"--removals"});
    ASSERT_EQ(r.status, std::optional<int>(0)) << r.erros;
    EXPECT_EQ(r.saida.find("20000101-000000"), std::string::npos) << r.saida;
    EXPECT_EQ(r.saida.find(".entrada"), std::string::npos) << r.saida;
    EXPECT_NE(r.saida.find("1 entrada de outro banco não listada."), std::string::npos) << r.saida;
    // Oldest first: the entry that was not needed comes before today's.
    const size_t velha = r.saida.find("20000101-000001-terminal-10.sql.not-needed  (desnecessária");
    ASSERT_NE(velha, std::string::npos) << r.saida;
    EXPECT_LT(velha, r.saida.find(nome)) << r.saida;
    // Neither an entry that was not needed nor one whose removal's outcome
    // is not known yet is put back.
    Escreve(amb.PastaDoDiario() + "/20000101-000002-terminal-10.sql.outcome-unknown", texto);
    const Resposta l = Roda({"--removals"});
    EXPECT_NE(l.saida.find("20000101-000002-terminal-10.sql.outcome-unknown  (resultado da remoção desconhecido)"),
              std::string::npos)
        << l.saida;
    // Both files hold the text of the valid entry, so the refusal has to come from the name's
    // ending. The files must also keep their names, since a rename would lose what the ending says
    // about the removal.
    for (const char* n : {"20000101-000001-terminal-10.sql.not-needed", "20000101-000002-terminal-10.sql.outcome-unknown"}) {
        SCOPED_TRACE(n);
        const Resposta u = Roda({"--undo", n});
        EXPECT_EQ(u.status, std::optional<int>(1));
        EXPECT_NE(u.erros.find(std::string(n) + ": "), std::string::npos) << u.erros;
        EXPECT_EQ(Retrato(), depois);
        EXPECT_TRUE(fs::exists(amb.PastaDoDiario() + "/" + n));
    }
}

// One way to alter a valid entry. muda gets the entry's text and the database's path and returns
// the text to try. motivo must be found in the error output, so a case refused for some other
// reason fails. nome becomes part of the test's name and must be unique and made of letters,
// digits and underscores.
struct Adulteracao {
    const char* nome;
    std::function<std::string(const std::string& texto, const std::string& banco)> muda;
    const char* motivo;          // in the message
    const char* arquivo = nullptr;   // the name it is tried under, when not the entry's own
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Adulteracao. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const Adulteracao& a, std::ostream* os) { *os << a.nome; }

const Adulteracao kAdulteracoes[] = {
    {"delete", [](auto& t, auto&) { return AntesDoCommit(t, "DELETE FROM \"TERMINAL\" WHERE \"TERM_ID\" = 11;"); },
     "comando que o diário não escreve"},
    {"shell", [](auto& t, auto&) { return AntesDoCommit(t, "SHELL touch /tmp/terminais-shell;"); },
     "que o diário não escreve"},
    {"input", [](auto& t, auto&) { return AntesDoCommit(t, "INPUT outro.sql;"); }, "que o diário não escreve"},
    {"input_entre_aspas", [](auto& t, auto&) { return AntesDoCommit(t, "INPUT 'outro';"); },
     "comando que o diário não escreve"},
    {"outra_tabela",
     [](auto& t, auto&) {
         // The table exists and the statement is well formed, so the database would take this row.
         // It is the check of which tables the removal reaches that must refuse it.
         return DepoisDoTerminal(t, "INSERT INTO \"AVULSA\" (\"AVUL_ID\")\nVALUES (1);");
     },
     "tabela AVULSA"},
    {"empresa",
     [](auto& t, auto&) {
         return DepoisDoTerminal(t, "INSERT INTO \"EMPRESA\" (\"EMPR_ID\", \"EMPR_RAZAO_SOCIAL\")\nVALUES (9, 'x');");
     },
     "tabela EMPRESA"},
    {"linha_em_tabela_set_null",
     [](auto& t, auto&) {
         // A table reached by SET NULL loses no rows, so an entry may update VENDA but not insert
         // into it. The next case is the mirror image: LOG_DET's rows were deleted by cascade, so
         // they may be inserted but not updated.
         return DepoisDoTerminal(t, "INSERT INTO \"VENDA\" (\"VEND_ID\", \"VEND_TERM\", \"VEND_EMPR\")\nVALUES (9, 10, 0);");
     },
     "tabela VENDA"},
    {"volta_em_tabela_de_cascata",
     [](auto& t, auto&) { return AntesDoCommit(t, "UPDATE \"LOG_DET\" SET \"DET_TEXTO\" = 'x' WHERE \"DET_ID\" = 1;"); },
     "tabela LOG_DET"},
    {"linha_depois_das_voltas",
     [](auto& t, auto&) { return AntesDoCommit(t, "INSERT INTO \"LOG_DET\" (\"DET_ID\")\nVALUES (5);"); },
     "depois das atualizações de volta"},
    {"set_outro", [](auto& t, auto&) { return Troca(t, "SET BAIL ON;\n", "SET BAIL ON;\nSET AUTODDL OFF;\n"); },
     "SET que o diário não escreve"},
    {"set_echo", [](auto& t, auto&) { return Troca(t, "SET BAIL ON;\n", "SET ECHO ON;\n"); },
     "SET que o diário não escreve"},
    {"update_de_outra_linha",
     [](auto& t, auto&) {
         // An UPDATE with a plain value is meant for rows the removal left standing. TERMINAL's
         // row was deleted and returns by INSERT, so such an UPDATE on TERMINAL is refused, here
         // one that would switch terminal 11 off.
         return AntesDoCommit(t, "UPDATE \"TERMINAL\" SET \"TERM_ATIVO\" = 0 WHERE \"TERM_ID\" = 11 AND \"TERM_EMPR_ID\" = 0;");
     },
     "tabela da remoção"},
    {"peca_em_outra_linha",
     [](auto& t, auto&) {
         // A column set to itself || a piece is the form that lengthens a value inserted earlier,
         // so it is allowed on TERMINAL, but just for a row the same entry inserts. The entry
         // inserts key 10/0 and this names 11/0.
         return DepoisDoTerminal(t, "UPDATE \"TERMINAL\" SET \"TERM_CODIGO\" = \"TERM_CODIGO\" || 'x' WHERE \"TERM_ID\" = 11 AND "
                                 "\"TERM_EMPR_ID\" = 0;");
     },
     "linha que a entrada não insere"},
    {"valor_que_e_uma_consulta",
     [](auto& t, auto&) { return Troca(t, "VALUES (10, 0,", "VALUES ((SELECT MAX(TERM_ID) FROM TERMINAL), 0,"); },
     "esperava um número"},
    {"outro_terminal_dentro", [](auto& t, auto&) { return Troca(t, "VALUES (10, 0,", "VALUES (12, 0,"); },
     "não é do terminal 10"},
    {"outra_empresa", [](auto& t, auto&) { return Troca(t, "VALUES (10, 0,", "VALUES (10, 5,"); },
     "não é do terminal 10"},
    {"depois_do_commit", [](auto& t, auto&) { return t + "INSERT INTO \"AVULSA\" (\"AVUL_ID\")\nVALUES (2);\n"; },
     "depois do COMMIT"},
    {"sem_commit", [](auto& t, auto&) { return Troca(t, "COMMIT;\n", ""); }, "antes do seu COMMIT"},
    {"cortada_no_meio", [](auto& t, auto&) { return t.substr(0, t.find("VALUES (") + 20); }, "no meio de um comando"},
    {"cortada_numa_linha", [](auto& t, auto&) { return t.substr(0, t.rfind("INSERT INTO")); }, "antes do seu COMMIT"},
    {"sem_cabecalho", [](auto& t, auto&) { return t.substr(t.find('\n') + 1); }, "cabeçalho"},
    {"comentario_de_bloco",
     [](auto& t, auto&) { return Troca(t, "SET BAIL ON;\n", "SET BAIL ON;\n/* x */ INSERT INTO \"AVULSA\" (\"AVUL_ID\") VALUES (3);\n"); },
     "comando que o diário não escreve"},
    {"outro_banco",
     [](auto& t, auto& banco) { return Troca(t, " from " + banco + " at ", " from /srv/outro/MORVANE.FDB at "); },
     "é de outro banco"},
    {"entrada_de_outro_terminal_renomeada", [](auto& t, auto&) { return t; }, "o nome diz terminal 11",
     "20991231-000000-terminal-11.sql"},
    {"bloco_que_nao_e_do_diario",
     [](auto& t, auto&) {
         // The SET TERM lines and the block's frame are forms the journal uses, but its blocks
         // exist to carry blob variables such as V1. This one declares none, and run as it stands
         // it would delete all terminals.
         return AntesDoCommit(t, "SET TERM ^ ;\nEXECUTE BLOCK AS BEGIN DELETE FROM TERMINAL; END^\nSET TERM ; ^");
     },
     "bloco sem variável"},
};

// Inherits SetUp, so each case gets its own database, its own removal and a fresh entry to alter.
class DesfazAdulterada : public Desfaz, public ::testing::WithParamInterface<Adulteracao> {};

TEST_P(DesfazAdulterada, RecusadaInteiraENadaMuda) {
    const Adulteracao& a = GetParam();
    // Without a name of its own the case overwrites the real entry. With one, the real entry is
    // removed first, so the altered name is the only candidate in the folder.
    const std::string alvo = a.arquivo ? amb.PastaDoDiario() + "/" + a.arquivo : entrada;
    if (a.arquivo) fs::remove(entrada);
    const std::string mudado = a.muda(texto, amb.db.Path());
    Escreve(alvo, mudado);
    const Resposta r = Roda({"--undo", fs::path(alvo).filename().string()});
    EXPECT_EQ(r.status, std::optional<int>(1));
    EXPECT_NE(r.erros.find(a.motivo), std::string::npos) << r.erros;
    EXPECT_NE(r.erros.find("nada foi gravado"), std::string::npos) << r.erros;
    // A refusal writes to the error stream alone; any text here would mean that part of the undo
    // had been reported as done.
    EXPECT_EQ(r.saida, "");
    EXPECT_EQ(Retrato(), depois);
    // Concerns the shell case: the file would exist if the SHELL line had been run instead of
    // refused.
    EXPECT_FALSE(fs::exists("/tmp/terminais-shell"));
    // Left as it was, under its own name.
    EXPECT_EQ(Le(alvo), mudado);
    EXPECT_FALSE(fs::exists(alvo + ".restored"));
}

// The generator turns nome into the last part of the test's name, as in
// Casos/DesfazAdulterada.RecusadaInteiraENadaMuda/delete, so one case can be picked with
// --gtest_filter.
INSTANTIATE_TEST_SUITE_P(Casos, DesfazAdulterada, ::testing::ValuesIn(kAdulteracoes),
                         [](const ::testing::TestParamInfo<Adulteracao>& i) { return std::string(i.param.nome); });

// An entry another process holds (a removal that has not settled its
// commit yet, or a second undo) is left alone.
TEST_F(Desfaz, EntradaPresaPorOutroProcessoFica) {
    // A flock belongs to the open file description and not to the process. A second open of the
    // same file within this process therefore meets the lock as it would another program's, and no
    // child process is needed.
    const int fd = open(entrada.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    Resposta r = Roda({"--undo", nome});
    EXPECT_EQ(r.status, std::optional<int>(1));
    EXPECT_NE(r.erros.find("em uso por outro processo"), std::string::npos) << r.erros;
    EXPECT_EQ(Retrato(), depois);
    // Closing the only descriptor releases the lock. The same command then succeeds, which shows
    // that the refusal left the entry as it was and still pending.
    close(fd);
    r = Roda({"--undo", nome});
    EXPECT_EQ(r.status, std::optional<int>(0)) << r.erros;
    EXPECT_EQ(Retrato(), antes);
}

// The key 10/0 is taken again with another code, and the undo must not overwrite it. The
// comparison uses a snapshot taken after the new row, because depois lacks it.
TEST_F(Desfaz, TerminalQueVoltouAoBancoRecusa) {
    amb.Terminal(10, 0, "CX-novo", "VAL", "HW");
    const std::string agora = Retrato();
    const Resposta r = Roda({"--undo", nome});
    EXPECT_EQ(r.status, std::optional<int>(1));
    EXPECT_NE(r.erros.find("o terminal 10 da empresa 0 está no banco outra vez"), std::string::npos) << r.erros;
    EXPECT_EQ(Retrato(), agora);
    EXPECT_TRUE(fs::exists(entrada));
}

// A row the database refuses (here a key another row took meanwhile) rolls
// back the rows before it.
TEST_F(Desfaz, LinhaRecusadaPeloBancoDesfazTudo) {
    // Key 100 was the removed terminal's Z row and now belongs to terminal 11, so the entry's
    // insert into TERMINAL_Z breaks the primary key after TERMINAL and TERMINAL_CONF rows went in.
    // Those must be gone again, and the entry must keep its name so that it can be tried later.
    amb.Z(100, 11, 0);
    const std::string agora = Retrato();
    const Resposta r = Roda({"--undo", nome});
    EXPECT_EQ(r.status, std::optional<int>(1));
    EXPECT_NE(r.erros.find("o banco recusou uma linha de TERMINAL_Z"), std::string::npos) << r.erros;
    EXPECT_EQ(Retrato(), agora);
    EXPECT_TRUE(fs::exists(entrada));
}

// Tells three outcomes apart: 2 when --undo lacks its value, 1 when the entry cannot be found, and
// no status at all when the arguments are not for the journal.
TEST_F(Desfaz, ArgumentosQueFaltamOuNaoExistem) {
    Resposta r = Roda({"--undo"});
    EXPECT_EQ(r.status, std::optional<int>(2));
    EXPECT_NE(r.erros.find("--undo pede a entrada"), std::string::npos) << r.erros;
    r = Roda({"--undo", "20991231-000000-terminal-10.sql"});
    EXPECT_EQ(r.status, std::optional<int>(1));
    EXPECT_NE(r.erros.find("No such file"), std::string::npos) << r.erros;
    // Neither argument: the program starts as before.
    r = Roda({"-platform", "offscreen"});
    EXPECT_FALSE(r.status.has_value());
    EXPECT_EQ(Retrato(), depois);
}

// The journal's grammar on its own: the forms a removal writes for blobs of
// a negative sub-type (EXECUTE BLOCK between SET TERM lines) and for a
// dialect-1 database (bare names).
TEST(LeEntrada, FormasDeBlocoEDeDialeto1) {
    // The header is made hard to split: a negative terminal number, and a path with blanks and
    // "/at " inside it. The path must end at the " at " with a blank on both sides, which gives
    // "/a b/at x.fdb". The second comment line, about triggers, has to be passed over.
    const std::string h =
        "-- Terminais: removal of terminal -3 of company 0 from /a b/at x.fdb at 2026-12-22 10:15:30 by SYSDBA. "
        "isql-fb -ch WIN1252 -i this file puts the rows back.\n"
        "-- Triggers that ran on delete; what they did elsewhere is not undone: \"T1\" on \"TERMINAL\".\n";
    const data::TEntradaLida e = data::LeEntrada(
        h + "SET NAMES WIN1252;\nSET BAIL ON;\n"
            "INSERT INTO \"TERMINAL\" (\"TERM_ID\", \"TERM_EMPR_ID\", \"TERM_CODIGO\")\nVALUES (-3, 0, 'AB12');\n"
            "SET TERM ^ ;\n"
            "EXECUTE BLOCK AS DECLARE V1 BLOB SUB_TYPE 0 = x'00FF'; DECLARE V2 BLOB SUB_TYPE 0 = x''; BEGIN INSERT "
            "INTO \"BLOBS\" (\"ID\", \"B\", \"C\", \"T\") VALUES (1, :V1, :V2, -3); END^\n"
            "EXECUTE BLOCK AS DECLARE V1 BLOB SUB_TYPE 0 = x'01'; BEGIN UPDATE \"BLOBS\" SET \"C\" = \"C\" || :V1 "
            "WHERE \"ID\" = 1; END^\n"
            "SET TERM ; ^\n"
            "UPDATE \"VENDA\" SET \"VEND_TERM\" = -3 WHERE \"VEND_ID\" = 4;\n"
            "COMMIT;\n");
    EXPECT_EQ(e.terminal, -3);
    EXPECT_EQ(e.banco, "/a b/at x.fdb");
    EXPECT_EQ(e.quando, "2026-12-22 10:15:30");
    EXPECT_EQ(e.usuario, "SYSDBA");
    EXPECT_EQ(e.codigo, "AB12");
    // The terminal's insert, the two blocks and the UPDATE of VENDA. SET lines and COMMIT steer
    // the script and are not kept as commands.
    ASSERT_EQ(e.comandos.size(), 4u);
    EXPECT_EQ(e.comandos[1].tabela, "BLOBS");
    EXPECT_EQ(e.comandos[1].tipo, data::TTipoComando::Insere);
    // texto is rebuilt from the parsed tokens with one blank between them and without the closing
    // ^. Quoted strings, :V1 and -3 stay whole, each being a single token.
    EXPECT_EQ(e.comandos[1].texto,
              "EXECUTE BLOCK AS DECLARE V1 BLOB SUB_TYPE 0 = x'00FF' ; DECLARE V2 BLOB SUB_TYPE 0 = x'' ; BEGIN "
              "INSERT INTO \"BLOBS\" ( \"ID\" , \"B\" , \"C\" , \"T\" ) VALUES ( 1 , :V1 , :V2 , -3 ) ; END");
    // A long value may be spread over several commands. Column C is inserted through V2 with no
    // bytes and this block appends 01, so it ends as x'01'. The UPDATE after it has no || on its
    // own column and so counts as Volta.
    EXPECT_EQ(e.comandos[2].tipo, data::TTipoComando::Acrescenta);
    EXPECT_EQ(e.comandos[3].tipo, data::TTipoComando::Volta);
    EXPECT_EQ(e.comandos[3].tabela, "VENDA");

    // In dialect 1 double quotes enclose text and not names, so names have to be bare. The dialect
    // line comes before the rows because it decides how their names are read. A NULL code is
    // accepted as well.
    const data::TEntradaLida d = data::LeEntrada(
        h + "SET NAMES WIN1252;\nSET SQL DIALECT 1;\nSET BAIL ON;\n"
            "INSERT INTO TERMINAL (TERM_ID, TERM_EMPR_ID, TERM_CODIGO)\nVALUES (-3, 0, NULL);\n"
            "UPDATE TERMINAL SET TERM_CODIGO = TERM_CODIGO || 'x' WHERE TERM_ID = -3 AND TERM_EMPR_ID = 0;\n"
            "COMMIT;\n");
    EXPECT_TRUE(d.dialeto1);
    ASSERT_EQ(d.comandos.size(), 2u);
    EXPECT_EQ(d.comandos[1].tabela, "TERMINAL");
    // Acrescenta is recognised by the column being joined to itself, also in a plain UPDATE
    // outside a block.
    EXPECT_EQ(d.comandos[1].tipo, data::TTipoComando::Acrescenta);

    // Each of these is refused.
    const char* const recusadas[] = {
        // a quoted name on a dialect-1 database, and a bare one on dialect 3
        "SET NAMES WIN1252;\nSET SQL DIALECT 1;\nSET BAIL ON;\nINSERT INTO \"TERMINAL\" (TERM_ID, TERM_EMPR_ID)\nVALUES (-3, 0);\nCOMMIT;\n",
        "SET NAMES WIN1252;\nSET BAIL ON;\nINSERT INTO TERMINAL (\"TERM_ID\", \"TERM_EMPR_ID\")\nVALUES (-3, 0);\nCOMMIT;\n",
        // a block outside SET TERM, a SET TERM left open, a second variable in a piece
        "SET NAMES WIN1252;\nSET BAIL ON;\nEXECUTE BLOCK AS BEGIN END;\nCOMMIT;\n",
        "SET NAMES WIN1252;\nSET BAIL ON;\nINSERT INTO \"TERMINAL\" (\"TERM_ID\", \"TERM_EMPR_ID\")\nVALUES (-3, 0);\nSET TERM ^ ;\nCOMMIT^\n",
        // SET DIALECT after the rows, a blob sub-type other than 0
        "SET NAMES WIN1252;\nSET BAIL ON;\nSET SQL DIALECT 1;\nINSERT INTO TERMINAL (TERM_ID, TERM_EMPR_ID)\nVALUES (-3, 0);\nCOMMIT;\n",
        "SET NAMES WIN1252;\nSET BAIL ON;\nINSERT INTO \"TERMINAL\" (\"TERM_ID\", \"TERM_EMPR_ID\")\nVALUES (-3, 0);\nSET TERM ^ ;\n"
        "EXECUTE BLOCK AS DECLARE V1 BLOB SUB_TYPE 1 = x'00'; BEGIN INSERT INTO \"B\" (\"X\") VALUES (:V1); END^\nSET TERM ; ^\nCOMMIT;\n",
        // a text with a control character written as ASCII; a string that ends the line
        "SET NAMES WIN1252;\nSET BAIL ON;\nINSERT INTO \"TERMINAL\" (\"TERM_ID\", \"TERM_EMPR_ID\", \"X\")\nVALUES (-3, 0, 'a\tb');\nCOMMIT;\n",
        "SET NAMES WIN1252;\nSET BAIL ON;\nINSERT INTO \"TERMINAL\" (\"TERM_ID\", \"TERM_EMPR_ID\", \"X\")\nVALUES (-3, 0, 'a\n');\nCOMMIT;\n",
    };
    // The valid header h goes before each text, so the exception has to come from the body. The
    // trace prints the text at fault, since the loop alone would not say which one was accepted.
    for (const char* r : recusadas) {
        SCOPED_TRACE(r);
        EXPECT_THROW(data::LeEntrada(h + r), data::ERecusa);
    }
}

}  // namespace

namespace {

// A dialect-1 database (made by isql-fb, which can ask for the dialect):
// the journal writes its names bare and --undo reads them so.
TEST(DesfazDialeto1, NomesSemAspas) {
    ambiente::Ambiente amb;
    const std::string banco = amb.db.Dir() + "/dialeto1.fdb";
    // SET SQL DIALECT has to come before CREATE DATABASE, because isql creates the database in the
    // dialect in force at that moment.
    std::string script = "SET SQL DIALECT 1;\nCREATE DATABASE '" + banco +
                         "' USER 'SYSDBA' DEFAULT CHARACTER SET WIN1252;\n";
    for (const std::string& comando : esquema::Comandos(esquema::LerArquivo(esquema::CaminhoDoEsquema())))
        script += comando + ";\n";
    script += "INSERT INTO EMPRESA (EMPR_ID, EMPR_RAZAO_SOCIAL) VALUES (0, 'M');\n"
              "INSERT INTO TERMINAL (TERM_ID, TERM_EMPR_ID, TERM_CODIGO, TERM_ATIVO, TERM_DTA_CADASTRO) "
              "VALUES (3, 0, 'x', 1, '2026-01-02 03:04:05');\n"
              "INSERT INTO TERMINAL_CONF (TRCF_ID, TRCF_TERM_ID, TRCF_TERM_EMPR_ID, TRCF_CHAVE) VALUES (1, 3, 0, 'k');\n"
              "COMMIT;\n";
    const std::string arquivo = amb.db.Dir() + "/dialeto1.sql";
    Escreve(arquivo, script);
    // Needs isql-fb on the PATH. The single quotes guard the paths from the shell, and the
    // program's output goes to a file that is shown if the script fails.
    ASSERT_EQ(std::system(("isql-fb -q -i '" + arquivo + "' >'" + arquivo + ".out' 2>&1").c_str()), 0)
        << Le(arquivo + ".out");
    // Has to come before the first conta() and before the data module, so that both open the
    // dialect-1 database and not the one amb made for itself.
    amb.EscreveIni(ambiente::ComBanco(ambiente::IniPadrao(), banco));
    // Sums up the state in one text: "1;1;" and the registration time before the removal, "0;0;-;"
    // after it, with "-" for a query without rows. The time is read too, so that a value restored
    // without its time of day would be noticed.
    auto conta = [&] {
        std::string c;
        dbx::TSQLConnection conexao;
        rtl::AnsiString ini;
        data::TdmTerminal::ConfiguraComoAJanela(conexao, ini);
        dbx::TSQLQuery q;
        q.SQLConnection = &conexao;
        for (const char* sql : {"SELECT COUNT(*) FROM TERMINAL WHERE TERM_ID = 3", "SELECT COUNT(*) FROM TERMINAL_CONF",
                                "SELECT TERM_DTA_CADASTRO FROM TERMINAL WHERE TERM_ID = 3"}) {
            q.SQL = {sql};
            q.Open();
            c += (q.Eof() ? std::string("-") : q.Fields(0).AsString()) + ";";
            q.Close();
        }
        return c;
    };
    const std::string antes = conta();
    {
        // The inner scope ends the data module before the journal is read and --undo runs.
        funcoes::TFuncoes f;
        data::TdmTerminal dm(nullptr);
        f.SetConexao(&dm.dbTerminal);
        dm.RefFuncoes = &f;
        ASSERT_TRUE(dm.ExcluiTerminal(3));
    }
    // Shows that the removal reached this database; otherwise the last comparison would hold with
    // nothing undone.
    ASSERT_NE(conta(), antes);
    const auto itens = data::EntradasDoDiario(amb.PastaDoDiario());
    ASSERT_EQ(itens.size(), 1u);
    ASSERT_NE(Le(itens[0].caminho).find("SET SQL DIALECT 1;\n"), std::string::npos) << Le(itens[0].caminho);
    const Resposta r = Roda({"--undo", fs::path(itens[0].caminho).filename().string()});
    ASSERT_EQ(r.status, std::optional<int>(0)) << r.erros;
    EXPECT_EQ(conta(), antes);
}

}  // namespace

namespace {

// A seeded random walk over what an operator does: remove a terminal in the
// window, list, undo an entry (pending, already restored, or one whose
// terminal is back by a later undo). Each step checks the outcome against a
// model of the database and the folder; the seed and the steps so far are
// printed with any failure.
TEST(DesfazPasseio, RemoverListarDesfazerEmQualquerOrdem) {
    // To repeat a failed walk, put the printed seed here in place of the random one; all later
    // choices come from gerador.
    const unsigned semente = std::random_device{}();
    std::mt19937 gerador(semente);
    ambiente::Ambiente amb;
    amb.EscreveIniPadrao();
    amb.Empresa(0, "Matriz");
    const int terminais[] = {10, 11};
    for (int t : terminais) {
        amb.Terminal(t, 0, ("CX-" + std::to_string(t)).c_str(), "VAL", "HW");
        amb.Conf(t * 10, t, 0);
        amb.Z(t * 10, t, 0);
    }
    // A terminal that is present has one row in each of the three tables, so the sum is 3, and 0
    // once it is removed. A sum of 1 or 2 would mean a removal or an undo done in part.
    auto linhas = [&](int t) {
        const std::string n = std::to_string(t);
        return amb.db.Count("TERMINAL WHERE TERM_ID = " + n) + amb.db.Count("TERMINAL_CONF WHERE TRCF_TERM_ID = " + n) +
               amb.db.Count("TERMINAL_Z WHERE TERZ_TERM_ID = " + n);
    };
    std::map<int, bool> presente = {{10, true}, {11, true}};
    // nome keeps the original file name even after a restore; restaurada tells whether the file
    // now carries the .restored ending. Undo is always tried under the original name.
    struct Entrada {
        std::string nome;
        int terminal;
        bool restaurada;
    };
    std::vector<Entrada> entradas;
    std::string passos;
    for (int passo = 0; passo < 40; ++passo) {
        SCOPED_TRACE("seed " + std::to_string(semente) + ", steps:" + passos);
        // 0 removes, 1 undoes and 2 lists. An undo drawn while there are no entries yet falls
        // through to the list.
        const int acao = std::uniform_int_distribution<int>(0, 2)(gerador);
        const int t = terminais[std::uniform_int_distribution<int>(0, 1)(gerador)];
        if (acao == 0) {
            passos += " remove " + std::to_string(t);
            funcoes::TFuncoes f;
            data::TdmTerminal dm(nullptr);
            f.SetConexao(&dm.dbTerminal);
            dm.RefFuncoes = &f;
            if (!presente[t]) continue;   // the window lists it no more
            ASSERT_TRUE(dm.ExcluiTerminal(t));
            presente[t] = false;
            // Holds the names as they now stand in the folder, with the .restored ending where it
            // applies. A name outside this set is the entry the removal just wrote; without the
            // ending, restored entries would be taken for new ones.
            std::set<std::string> conhecidas;
            for (const Entrada& e : entradas) conhecidas.insert(e.restaurada ? e.nome + ".restored" : e.nome);
            for (const auto& item : data::EntradasDoDiario(amb.PastaDoDiario())) {
                const std::string nome = fs::path(item.caminho).filename().string();
                if (!conhecidas.count(nome)) entradas.push_back({nome, t, false});
            }
        } else if (acao == 1 && !entradas.empty()) {
            Entrada& e = entradas[std::uniform_int_distribution<std::size_t>(0, entradas.size() - 1)(gerador)];
            passos += " undo " + e.nome;
            const Resposta r = Roda({"--undo", e.nome});
            // For example, remove 10 (entry A), undo A, remove 10 again (entry B): A must now be
            // refused with status 1 although the terminal is absent, and B must succeed.
            const bool deve = !e.restaurada && !presente[e.terminal];
            ASSERT_EQ(r.status, std::optional<int>(deve ? 0 : 1)) << r.erros;
            if (deve) {
                presente[e.terminal] = true;
                e.restaurada = true;
            }
        } else {
            passos += " list";
            const Resposta r = Roda({"--removals"});
            ASSERT_EQ(r.status, std::optional<int>(0)) << r.erros;
            // The newline right after the name matters: a pending entry listed with an ending or a
            // mark would not match.
            for (const Entrada& e : entradas)
                EXPECT_NE(r.saida.find(e.restaurada ? e.nome + ".restored  (restaurada)\n" : e.nome + "\n"),
                          std::string::npos)
                    << e.nome << "\n" << r.saida;
        }
        // Both terminals are checked after the step, not just the one drawn, so an undo of 10 that
        // touched 11 would be caught at once.
        for (int u : terminais) ASSERT_EQ(linhas(u), presente[u] ? 3 : 0) << "terminal " << u;
    }
    std::cout << "seed " << semente << ":" << passos << "\n";
}

}  // namespace
