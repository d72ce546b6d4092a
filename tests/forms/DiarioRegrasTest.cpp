// The journal against the database's own rules and odd schemas, through the
// real window: rows a cascading foreign key takes (two levels deep), rows a
// SET NULL or SET DEFAULT rule changes, blobs of a negative sub-type (short
// and in pieces), accented column names, a dialect-1 database. Each removal
// is undone by running its entry with isql-fb as the README says, or with
// terminais --undo, and every column of every row taken must come back as
// it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QTest>

#include "app/Remocoes.h"
#include "data/DiarioRemocoes.h"
#include "tests/forms/Diario.h"
#include "tests/support/JanelaFixture.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using forms::fTerminal;
using testsupport::Hex;
using testsupport::Isql;
const auto& Le = testsupport::LeArquivo;

// Every row of the tables, every column, in the order given, read without
// the journal's writer: byte strings by their bytes.
std::string Retrato(const testsupport::TestDatabase& db, const std::vector<std::string>& consultas) {
    auto c = db.Connect();
    std::string out;
    for (const std::string& sql : consultas) {
        dbx::TSQLQuery q;
        q.SQLConnection = c.get();
        q.SQL = {sql};
        q.Open();
        out += sql + "\n";
        for (; !q.Eof(); q.Next()) {
            for (int i = 0; i < q.FieldCount(); ++i) {
                dbx::TSQLField& f = q.Fields(i);
                out += f.FieldName() + "=";
                if (f.IsNull()) out += "<null>";
                else if (f.IsByteString()) out += "b:" + Hex(f.AsBytes());
                else out += f.AsString();
                out += "|";
            }
            out += "\n";
        }
    }
    return out;
}

// The other way back: terminais --undo ENTRY, in this process once the
// window has closed; what it said goes to `saida`.
int Desfaz(const std::string& entrada, const std::string& saida) {
    std::string a0 = "terminais", a1 = "--undo", a2 = entrada;
    char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
    std::FILE* out = std::fopen(saida.c_str(), "w");
    if (!out) return -1;
    const int status = app::RespondeDiario(3, argv, out, out).value_or(-1);
    std::fclose(out);
    return status;
}

std::vector<std::string> Entradas(const std::string& pasta) {
    std::vector<std::string> v;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(pasta, ec)) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
}

// A blob of every byte value, n bytes long.
std::string Bytes(std::size_t n, int semente) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(semente)) & 0xFF);
    return s;
}

// Puts the bytes into a negative sub-type blob column (no literal can).
void GravaBlob(const testsupport::TestDatabase& db, const std::string& update, const std::string& bytes) {
    std::string sql = "EXECUTE BLOCK AS DECLARE b BLOB SUB_TYPE 0 = x''; BEGIN ";
    for (std::size_t i = 0; i < bytes.size(); i += 8000)
        sql += "b = b || x'" + Hex(std::string_view(bytes).substr(i, 8000)) + "'; ";
    db.Exec(sql + update + "; END");
}

class DiarioRegras : public testsupport::JanelaNoBanco, public ::testing::WithParamInterface<bool> {
protected:
    // The entry run back by isql-fb (false) or by terminais --undo (true).
    int Devolve(const std::string& entrada, const std::string& banco, const std::string& saida) {
        return GetParam() ? Desfaz(entrada, saida) : Isql(entrada, banco, saida);
    }
    void Remove() {
        Abre();
        Vai(10, 0);
        resp.Plan("Yes");
        fTerminal->btnExcluir->Click();
        EXPECT_EQ(resp.Extras(), 0);
        Fecha();
    }
    std::string Entrada() {
        const auto v = Entradas(amb.PastaDoDiario());
        EXPECT_EQ(v.size(), 1u);
        if (v.size() != 1) return {};
        EXPECT_TRUE(v[0].ends_with("-terminal-10.sql")) << v[0];
        return amb.PastaDoDiario() + "/" + v[0];
    }
};

TEST_P(DiarioRegras, CascataSetNullSetDefaultBlobNegativoENomesAcentuados) {
    auto& db = amb.db;
    amb.EscreveIniPadrao();
    amb.Empresa(0, "Matriz");
    amb.Empresa(5, "Filial");
    // Two levels of ON DELETE CASCADE from TERMINAL, one from TERMINAL_CONF,
    // a SET NULL and a SET DEFAULT rule; accented names (Windows-1252
    // bytes); blobs of a user-defined sub-type, one NOT NULL.
    db.Exec("ALTER TABLE TERMINAL_CONF ADD \"DESCRI\xC7\xC3O\" VARCHAR(40)");
    db.Exec("ALTER TABLE TERMINAL_Z ADD X_USUARIO BLOB SUB_TYPE -7");
    db.Exec("CREATE TABLE FILHA (F_ID INTEGER NOT NULL PRIMARY KEY, F_TERM_ID INTEGER, F_EMPR_ID INTEGER, "
            "F_TEXTO VARCHAR(20), CONSTRAINT FK_FILHA FOREIGN KEY (F_TERM_ID, F_EMPR_ID) "
            "REFERENCES TERMINAL (TERM_ID, TERM_EMPR_ID) ON DELETE CASCADE)");
    db.Exec("CREATE TABLE NETA (N_ID INTEGER NOT NULL PRIMARY KEY, "
            "N_F_ID INTEGER NOT NULL REFERENCES FILHA (F_ID) ON DELETE CASCADE, "
            "N_BLOB BLOB SUB_TYPE -7 NOT NULL, \"A\xC7\xC3O\" VARCHAR(10), N_NUM NUMERIC(15,2))");
    db.Exec("CREATE TABLE DA_CONF (D_ID INTEGER NOT NULL PRIMARY KEY, "
            "D_TRCF_ID INTEGER REFERENCES TERMINAL_CONF (TRCF_ID) ON DELETE CASCADE)");
    db.Exec("CREATE TABLE NOTA (O_ID INTEGER NOT NULL PRIMARY KEY, O_TERM_ID INTEGER, O_EMPR_ID INTEGER, "
            "O_TEXTO VARCHAR(10), CONSTRAINT FK_NOTA FOREIGN KEY (O_TERM_ID, O_EMPR_ID) "
            "REFERENCES TERMINAL (TERM_ID, TERM_EMPR_ID) ON DELETE SET NULL)");
    db.Exec("CREATE TABLE PADRAO (P_ID INTEGER NOT NULL PRIMARY KEY, P_TRCF_ID INTEGER DEFAULT 201 "
            "REFERENCES TERMINAL_CONF (TRCF_ID) ON DELETE SET DEFAULT)");
    db.Exec("CREATE TABLE REGISTRO (R_TEXTO VARCHAR(60))");
    db.Exec("CREATE TRIGGER TR_APAGA FOR TERMINAL AFTER DELETE AS BEGIN "
            "INSERT INTO REGISTRO VALUES ('apagou ' || OLD.TERM_ID); END");
    db.Exec("CREATE TRIGGER TR_VOLTA FOR FILHA BEFORE INSERT AS BEGIN INSERT INTO REGISTRO VALUES ('voltou'); END");

    amb.Terminal(10, 0, "CX-10", "VAL-10", "HW-10");
    amb.Terminal(10, 5, "CX-510", "VAL-510", "HW-510");
    amb.Terminal(11, 0, "CX-11", "VAL-11", "HW-11");
    db.Exec("INSERT INTO TERMINAL_CONF (TRCF_ID, TRCF_TERM_ID, TRCF_TERM_EMPR_ID, \"DESCRI\xC7\xC3O\") "
            "VALUES (100, 10, 0, 'Caixa balc\xE3o \xE7\xE3')");
    db.Exec("INSERT INTO TERMINAL_CONF (TRCF_ID, TRCF_TERM_ID, TRCF_TERM_EMPR_ID) VALUES (101, 10, 0)");
    amb.Conf(201, 11, 0);
    amb.Z(300, 10, 0);
    amb.Z(301, 10, 0);
    GravaBlob(db, "UPDATE TERMINAL_Z SET X_USUARIO = :b WHERE TERZ_ID = 300", Bytes(300, 1));
    db.Exec("INSERT INTO FILHA VALUES (1, 10, 0, 'um')");
    db.Exec("INSERT INTO FILHA VALUES (2, 10, 0, 'dois')");
    db.Exec("INSERT INTO FILHA VALUES (3, 10, 5, 'outra empresa')");
    for (int i : {1, 2, 3, 4}) {
        const int filha = i == 4 ? 3 : (i + 1) / 2;
        db.Exec("INSERT INTO NETA (N_ID, N_F_ID, N_BLOB, \"A\xC7\xC3O\", N_NUM) VALUES (" + std::to_string(i) + ", " +
                std::to_string(filha) + ", (SELECT X_USUARIO FROM TERMINAL_Z WHERE TERZ_ID = 300), 'a\xE7\xE3o', 12.5)");
    }
    // A value longer than a statement takes: it goes back in pieces.
    GravaBlob(db, "UPDATE NETA SET N_BLOB = :b WHERE N_ID = 3", Bytes(70000, 3));
    db.Exec("INSERT INTO DA_CONF VALUES (1, 100)");
    db.Exec("INSERT INTO DA_CONF VALUES (2, 201)");
    db.Exec("INSERT INTO NOTA VALUES (1, 10, 0, 'nula')");
    db.Exec("INSERT INTO NOTA VALUES (2, 10, 5, 'fica')");
    db.Exec("INSERT INTO PADRAO VALUES (1, 100)");
    db.Exec("INSERT INTO PADRAO VALUES (2, 101)");
    db.Exec("INSERT INTO PADRAO VALUES (3, 201)");
    const std::vector<std::string> tabelas = {
        "SELECT * FROM TERMINAL ORDER BY TERM_ID, TERM_EMPR_ID", "SELECT * FROM TERMINAL_CONF ORDER BY TRCF_ID",
        "SELECT * FROM TERMINAL_Z ORDER BY TERZ_ID",            "SELECT * FROM FILHA ORDER BY F_ID",
        "SELECT * FROM NETA ORDER BY N_ID",                     "SELECT * FROM DA_CONF ORDER BY D_ID",
        "SELECT * FROM NOTA ORDER BY O_ID",                     "SELECT * FROM PADRAO ORDER BY P_ID",
    };
    const std::string antes = Retrato(db, tabelas);
    // The picture holds the user-defined blobs' bytes, not just their ids.
    ASSERT_NE(antes.find("N_BLOB=b:" + Hex(Bytes(70000, 3))), std::string::npos);
    ASSERT_NE(antes.find("X_USUARIO=b:" + Hex(Bytes(300, 1))), std::string::npos);

    Remove();
    // The rules took and changed what they say.
    EXPECT_EQ(db.Count("FILHA"), 1);
    EXPECT_EQ(db.Count("NETA"), 1);
    EXPECT_EQ(db.Count("DA_CONF"), 1);
    EXPECT_EQ(db.Scalar("SELECT O_TERM_ID FROM NOTA WHERE O_ID = 1"), "");
    EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM PADRAO WHERE P_TRCF_ID = 201"), "3");
    EXPECT_EQ(db.Count("REGISTRO WHERE R_TEXTO = 'apagou 10'"), 1);
    EXPECT_EQ(db.Count("REGISTRO WHERE R_TEXTO = 'voltou'"), 3);   // the three rows made above

    const std::string entrada = Entrada();
    ASSERT_FALSE(entrada.empty());
    const std::string roteiro = Le(entrada);
    EXPECT_NE(roteiro.find("isql-fb -ch WIN1252 -i"), std::string::npos);
    EXPECT_NE(roteiro.find("-- Triggers that ran on delete; what they did elsewhere is not undone: "
                           "\"TR_APAGA\" on \"TERMINAL\".\n"),
              std::string::npos)
        << roteiro.substr(0, 600);
    EXPECT_NE(roteiro.find("-- Triggers that will run as the rows go back: \"TR_VOLTA\" on \"FILHA\" (insert).\n"),
              std::string::npos);
    // Parents first, the deepest last; the changed rows set back at the end.
    EXPECT_LT(roteiro.find("INSERT INTO \"TERMINAL\""), roteiro.find("INSERT INTO \"FILHA\""));
    EXPECT_LT(roteiro.find("INSERT INTO \"FILHA\""), roteiro.find("INSERT INTO \"NETA\""));
    EXPECT_LT(roteiro.find("INSERT INTO \"TERMINAL_CONF\""), roteiro.find("INSERT INTO \"DA_CONF\""));
    EXPECT_NE(roteiro.find("UPDATE \"NOTA\" SET \"O_TERM_ID\" = 10, \"O_EMPR_ID\" = 0 WHERE \"O_ID\" = 1;\n"),
              std::string::npos);
    EXPECT_NE(roteiro.find("UPDATE \"PADRAO\" SET \"P_TRCF_ID\" = 100 WHERE \"P_ID\" = 1;\n"), std::string::npos);
    EXPECT_NE(roteiro.find("\"N_BLOB\" = \"N_BLOB\" || :V1 WHERE \"N_ID\" = 3; END^\n"), std::string::npos);
    EXPECT_TRUE(roteiro.ends_with("COMMIT;\n"));

    const std::string saida = db.Dir() + "/isql.txt";
    ASSERT_EQ(Devolve(entrada, db.Path(), saida), 0) << Le(saida);
    EXPECT_EQ(Retrato(db, tabelas), antes);
    // The insert trigger ran on the way back, as the header said.
    EXPECT_EQ(db.Count("REGISTRO WHERE R_TEXTO = 'voltou'"), 5);
}

// A SET NULL rule on a table without a primary key: its rows could not be
// found again, so nothing is deleted and the second line says why.
TEST_F(DiarioRegras, SetNullSemChavePrimariaRecusaARemocao) {
    auto& db = amb.db;
    amb.EscreveIniPadrao();
    amb.Empresa(0, "Matriz");
    db.Exec("CREATE TABLE SOLTA (S_TERM_ID INTEGER, S_EMPR_ID INTEGER, CONSTRAINT FK_SOLTA FOREIGN KEY "
            "(S_TERM_ID, S_EMPR_ID) REFERENCES TERMINAL (TERM_ID, TERM_EMPR_ID) ON DELETE SET NULL)");
    amb.Terminal(10, 0, "CX-10", "VAL-10", "HW-10");
    db.Exec("INSERT INTO SOLTA VALUES (10, 0)");
    Abre();
    Vai(10, 0);
    resp.Plan("Yes");
    resp.Plan("OK");
    fTerminal->btnExcluir->Click();
    ASSERT_EQ(resp.Vistos().size(), 2u);
    const QStringList linhas = resp.Vistos()[1].texto.split('\n');
    ASSERT_EQ(linhas.size(), 2) << resp.Vistos()[1].texto.toStdString();
    EXPECT_NE(linhas[1].indexOf("SOLTA"), -1) << linhas[1].toStdString();
    EXPECT_EQ(Lista().RecordCount(), 1);
    Fecha();
    EXPECT_EQ(db.Count("TERMINAL"), 1);
    EXPECT_EQ(db.Count("SOLTA WHERE S_TERM_ID = 10"), 1);
    EXPECT_TRUE(Entradas(amb.PastaDoDiario()).empty());
}

// A dialect-1 database, where double quotes make a string: the entry names
// things bare, sets the dialect, and puts back every column.
TEST_P(DiarioRegras, BancoDeDialeto1) {
    auto& db = amb.db;
    db.Exec("CREATE TABLE FILHA1 (F_ID INTEGER NOT NULL PRIMARY KEY, F_TERM_ID INTEGER, F_EMPR_ID INTEGER, "
            "F_VALOR NUMERIC(15,2), F_DIA DATE, F_HORA TIME, F_GRANDE BIGINT, F_N184 NUMERIC(18,4), "
            "F_MOMENTO TIMESTAMP, F_TEXTO VARCHAR(20), CONSTRAINT FK_FILHA1 FOREIGN KEY "
            "(F_TERM_ID, F_EMPR_ID) REFERENCES TERMINAL (TERM_ID, TERM_EMPR_ID) ON DELETE CASCADE)");
    amb.Empresa(0, "Matriz");
    amb.Terminal(10, 0, "CX-10", "VAL-10", "HW-10");
    amb.Conf(100, 10, 0);
    amb.Z(300, 10, 0);
    db.Exec("INSERT INTO FILHA1 VALUES (1, 10, 0, 1234.56, DATE '2026-12-22', TIME '10:15:30.1234', "
            "9007199254740993, 922337203685477.5807, TIMESTAMP '2026-12-22 10:15:30.5678', 'balc\xE3o')");
    // The dialect set down to 1, as the suite's oldest databases have it.
    const std::string saida = db.Dir() + "/gfix.txt";
    {
        posix_spawn_file_actions_t acoes;
        posix_spawn_file_actions_init(&acoes);
        posix_spawn_file_actions_addopen(&acoes, 1, saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&acoes, 1, 2);
        const char* argv[] = {"/usr/bin/gfix", "-sql_dialect", "1", "-user", "SYSDBA", db.Path().c_str(), nullptr};
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, argv[0], &acoes, nullptr, const_cast<char**>(argv), environ), 0);
        posix_spawn_file_actions_destroy(&acoes);
        int st = 0;
        waitpid(pid, &st, 0);
        ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << Le(saida);
    }
    ASSERT_EQ(db.Scalar("SELECT MON$SQL_DIALECT FROM MON$DATABASE"), "1");
    amb.EscreveIni(ambiente::IniPadrao() + "SQLDialect=1\r\n");
    const std::vector<std::string> tabelas = {
        "SELECT * FROM TERMINAL ORDER BY TERM_ID", "SELECT * FROM TERMINAL_CONF ORDER BY TRCF_ID",
        "SELECT * FROM TERMINAL_Z ORDER BY TERZ_ID", "SELECT * FROM FILHA1 ORDER BY F_ID"};
    const std::string antes = Retrato(db, tabelas);

    Remove();
    EXPECT_EQ(db.Count("FILHA1"), 0);
    EXPECT_EQ(db.Count("TERMINAL"), 0);
    const std::string entrada = Entrada();
    ASSERT_FALSE(entrada.empty());
    const std::string roteiro = Le(entrada);
    EXPECT_NE(roteiro.find("SET SQL DIALECT 1;\n"), std::string::npos);
    EXPECT_NE(roteiro.find("INSERT INTO FILHA1 (F_ID, "), std::string::npos);
    EXPECT_EQ(roteiro.find("INSERT INTO \""), std::string::npos);
    ASSERT_EQ(Devolve(entrada, db.Path(), db.Dir() + "/isql.txt"), 0) << Le(db.Dir() + "/isql.txt");
    EXPECT_EQ(Retrato(db, tabelas), antes);
}

INSTANTIATE_TEST_SUITE_P(De, DiarioRegras, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "undo" : "isql");
                         });

}  // namespace

namespace {

// The next start: temporary files nobody holds go, entries of unknown
// outcome are settled by what the database holds (the terminal's rows
// still there: not needed; gone: done), entries another process holds and
// entries of another database are left as they are.
TEST_F(DiarioRegras, PartidaAcertaOQueNinguemSegura) {
    auto& db = amb.db;
    amb.Empresa(0, "Matriz");
    amb.Terminal(10, 0, "CX-10", "VAL-10", "HW-10");
    amb.Terminal(11, 0, "CX-11", "VAL-11", "HW-11");
    amb.Conf(110, 11, 0);
    const std::string pasta = amb.PastaDoDiario();
    auto c = db.Connect();
    data::TEsquemasDiario esquemas;
    // Entries as a removal writes them, before its commit.
    const auto entrada = [&](int terminal, const std::string& banco) {
        dbx::TDBXTransaction* t = c->BeginTransaction(dbx::TDBXIsolation::SnapShot);
        const std::string texto = data::RoteiroDeRestauracao(*c, {banco, "SYSDBA", terminal, 0}, esquemas);
        c->RollbackFreeAndNil(t);
        return data::GravaEntrada(pasta, data::NomeDaEntrada(terminal, 0), texto);
    };
    auto presa = entrada(10, db.Path());             // a removal still running elsewhere
    auto nada = entrada(10, db.Path());              // killed before its commit
    auto feita = entrada(11, db.Path());             // killed after its commit
    auto alheia = entrada(10, "outro:/banco.fdb");   // another database's
    const std::string nomes[] = {fs::path(presa->Caminho()).filename(), fs::path(nada->Caminho()).filename(),
                                 fs::path(feita->Caminho()).filename(), fs::path(alheia->Caminho()).filename()};
    nada.reset();
    feita.reset();
    alheia.reset();
    db.Exec("DELETE FROM TERMINAL_CONF WHERE TRCF_TERM_ID = 11");
    db.Exec("DELETE FROM TERMINAL WHERE TERM_ID = 11");
    std::ofstream(pasta + "/.entrada-solta") << "-- half written";
    const int presoFd = open((pasta + "/.entrada-presa").c_str(), O_CREAT | O_RDWR, 0600);
    ASSERT_EQ(flock(presoFd, LOCK_EX), 0);

    EXPECT_EQ(data::AcertaDiario(*c, db.Path(), esquemas), 2);
    const std::string base = nomes[0].substr(0, nomes[0].find(".sql"));
    const std::vector<std::string> esperadas = {
        ".entrada-presa",
        nomes[0],                                                       // held: as it was
        nomes[1].substr(0, nomes[1].find(".sql")) + ".sql.not-needed",  // rows there
        nomes[2].substr(0, nomes[2].find(".sql")) + ".sql",             // rows gone
        nomes[3],                                                       // not this database's
    };
    std::vector<std::string> ordenadas = esperadas;
    std::sort(ordenadas.begin(), ordenadas.end());
    EXPECT_EQ(Entradas(pasta), ordenadas);

    // Let go, the held ones are settled by the start after.
    presa.reset();
    close(presoFd);
    EXPECT_EQ(data::AcertaDiario(*c, db.Path(), esquemas), 1);
    const auto v = Entradas(pasta);
    EXPECT_EQ(std::count(v.begin(), v.end(), base + ".sql.not-needed"), 1) << ::testing::PrintToString(v);
    EXPECT_EQ(std::count(v.begin(), v.end(), ".entrada-presa"), 0) << ::testing::PrintToString(v);
    EXPECT_EQ(std::count(v.begin(), v.end(), nomes[3]), 1) << ::testing::PrintToString(v);
}

}  // namespace

namespace {

// The rules are read once and kept: a cascading foreign key and a trigger
// made while the program is open still count at the next removal.
TEST_F(DiarioRegras, RegraNovaComOProgramaAberto) {
    auto& db = amb.db;
    amb.EscreveIniPadrao();
    amb.Empresa(0, "Matriz");
    amb.Terminal(10, 0, "CX-10", "VAL-10", "HW-10");
    amb.Terminal(11, 0, "CX-11", "VAL-11", "HW-11");
    Abre();
    Vai(11, 0);
    resp.Plan("Yes");
    fTerminal->btnExcluir->Click();
    ASSERT_EQ(Lista().RecordCount(), 1);

    db.Exec("CREATE TABLE NOVA (V_ID INTEGER NOT NULL PRIMARY KEY, V_TERM_ID INTEGER, V_EMPR_ID INTEGER, "
            "CONSTRAINT FK_NOVA FOREIGN KEY (V_TERM_ID, V_EMPR_ID) REFERENCES TERMINAL (TERM_ID, TERM_EMPR_ID) "
            "ON DELETE CASCADE)");
    db.Exec("INSERT INTO NOVA VALUES (1, 10, 0)");
    db.Exec("CREATE TABLE REGISTRO (R_TEXTO VARCHAR(60))");
    db.Exec("CREATE TRIGGER TR_NOVO FOR TERMINAL AFTER DELETE AS BEGIN INSERT INTO REGISTRO VALUES ('x'); END");
    const std::vector<std::string> tabelas = {"SELECT * FROM TERMINAL ORDER BY TERM_ID", "SELECT * FROM NOVA"};
    const std::string antes = Retrato(db, tabelas);
    Vai(10, 0);
    resp.Plan("Yes");
    fTerminal->btnExcluir->Click();
    EXPECT_EQ(resp.Extras(), 0);
    ASSERT_EQ(Lista().RecordCount(), 0);
    Fecha();
    EXPECT_EQ(db.Count("NOVA"), 0);
    std::string entrada;
    for (const std::string& e : Entradas(amb.PastaDoDiario()))
        if (e.ends_with("-terminal-10.sql")) entrada = amb.PastaDoDiario() + "/" + e;
    ASSERT_FALSE(entrada.empty());
    const std::string roteiro = Le(entrada);
    EXPECT_NE(roteiro.find("INSERT INTO \"NOVA\""), std::string::npos);
    EXPECT_NE(roteiro.find("\"TR_NOVO\" on \"TERMINAL\""), std::string::npos);
    ASSERT_EQ(Isql(entrada, db.Path(), db.Dir() + "/isql.txt"), 0) << Le(db.Dir() + "/isql.txt");
    EXPECT_EQ(Retrato(db, tabelas), antes);
}

}  // namespace
