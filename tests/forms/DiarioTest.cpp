// The removals' journal through the real window: every row a removal
// deletes is in its entry, and both terminais --undo and isql-fb running the
// entry put back every column byte for byte; an entry that cannot be written, or a commit that
// fails, leaves the database and the list as they were and no entry behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include <QTest>

#include "app/Remocoes.h"
#include "data/DiarioRemocoes.h"
#include "tests/forms/Diario.h"
#include "tests/support/JanelaFixture.h"
#include "tests/support/Localidade.h"
#include "tests/support/PeloNome.h"

namespace {

namespace fs = std::filesystem;
using forms::fTerminal;
using testsupport::Hex;
using testsupport::Isql;
const auto& Le = testsupport::LeArquivo;

const char* const kErro = "Erro ao excluir dados da tabela terminal conf.";

// Every row of the three tables, every column, read without the journal's
// own writer: floats by their bits, byte strings by their bytes, dates and
// times with their fractions.
std::string Retrato(const testsupport::TestDatabase& db) {
    const char* consultas[] = {
        "SELECT * FROM TERMINAL ORDER BY TERM_EMPR_ID, TERM_ID",
        "SELECT * FROM TERMINAL_CONF ORDER BY TRCF_ID",
        "SELECT * FROM TERMINAL_Z ORDER BY TERZ_ID",
    };
    auto c = db.Connect();
    std::string out;
    for (const char* sql : consultas) {
        dbx::TSQLQuery q;
        q.SQLConnection = c.get();
        q.SQL = {sql};
        q.Open();
        out += std::string(sql) + "\n";
        for (; !q.Eof(); q.Next()) {
            for (int i = 0; i < q.FieldCount(); ++i) {
                dbx::TSQLField& f = q.Fields(i);
                out += f.FieldName() + "=";
                if (f.IsNull()) {
                    out += "<null>";
                } else if (f.DataType() == dbx::TFieldType::ftFloat) {
                    const double d = f.AsFloat();
                    out += "f:" + Hex(std::string_view(reinterpret_cast<const char*>(&d), sizeof d));
                } else if (f.IsByteString()) {
                    out += "b:" + Hex(f.AsBytes());
                } else if (f.DataType() == dbx::TFieldType::ftDate || f.DataType() == dbx::TFieldType::ftTime ||
                           f.DataType() == dbx::TFieldType::ftTimeStamp) {
                    const dbx::TSQLTimeStamp t = f.AsSQLTimeStamp();
                    out += std::to_string(t.Year) + "-" + std::to_string(t.Month) + "-" + std::to_string(t.Day) +
                           " " + std::to_string(t.Hour) + ":" + std::to_string(t.Minute) + ":" +
                           std::to_string(t.Second) + "." + std::to_string(t.Fractions);
                } else {
                    out += f.AsString();
                }
                out += "|";
            }
            out += "\n";
        }
    }
    return out;
}

// terminais --undo ENTRY, in this process (the window closed first); its
// exit status, what it said on standard error added to the failure.
int Desfaz(const std::string& entrada) {
    std::string a0 = "terminais", a1 = "--undo", a2 = entrada;
    char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
    std::FILE* erros = std::tmpfile();
    const int status = app::RespondeDiario(3, argv, stdout, erros).value_or(-1);
    std::rewind(erros);
    char buf[4096];
    const size_t n = std::fread(buf, 1, sizeof buf, erros);
    std::fclose(erros);
    if (status == 0 && n) ADD_FAILURE() << std::string(buf, n);
    if (status != 0) std::cout << "--undo said: " << std::string(buf, n);
    return status;
}

// The entries (and anything else) in the journal's folder.
std::vector<std::string> Entradas(const std::string& pasta) {
    std::vector<std::string> v;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(pasta, ec)) v.push_back(e.path().string());
    std::sort(v.begin(), v.end());
    return v;
}

unsigned Modo(const std::string& caminho) {
    struct stat st{};
    stat(caminho.c_str(), &st);
    return st.st_mode & 07777;
}

// Extra columns of every type the suite's schema can hold, on each of the
// three tables (X_CALC is computed and cannot be inserted).
const char* const kExtras[][2] = {
    {"X_SMALL", "SMALLINT"},
    {"X_INTE", "INTEGER"},
    {"X_BIG", "BIGINT"},
    {"X_N184", "NUMERIC(18,4)"},
    {"X_N92", "NUMERIC(9,2)"},
    {"X_D41", "DECIMAL(4,1)"},
    {"X_DUPLO", "DOUBLE PRECISION"},
    {"X_REAL", "FLOAT"},
    {"X_DIA", "DATE"},
    {"X_HORA", "TIME"},
    {"X_MOMENTO", "TIMESTAMP"},
    {"X_SIMNAO", "BOOLEAN"},
    {"X_FIXO", "CHAR(12)"},
    {"X_TEXTO", "VARCHAR(300)"},
    {"X_UTF", "VARCHAR(20) CHARACTER SET UTF8"},
    {"X_MEMO", "BLOB SUB_TYPE TEXT"},
    {"X_BINARIO", "BLOB SUB_TYPE BINARY"},
    {"X_OCTETOS", "CHAR(6) CHARACTER SET OCTETS"},
    {"X_VOCTETOS", "VARCHAR(10) CHARACTER SET OCTETS"},
    {"X_LONGO", "VARCHAR(32000)"},
    {"X_FIXOLONGO", "CHAR(20000)"},
    {"X_CALC", "COMPUTED BY (X_INTE * 2)"},
};

// Values for the extra columns, in kExtras' order (the computed one left
// out): at the top of each range, at the bottom, and ordinary ones.
const char* const kMaximos =
    "32767, 2147483647, 9223372036854775807, 922337203685477.5807, 21474836.47, 3276.7, "
    "9007199254740991 * POWER(2e0, 971), 16777215 * POWER(2e0, 104), DATE '9999-12-31', TIME '23:59:59.9999', "
    "TIMESTAMP '9999-12-31 23:59:59.9999', TRUE, 'o''k', "
    "_WIN1252 x'4127220D0A612C20E7E3F5207C2080', _WIN1252 x'E7E3F5', "
    "_WIN1252 x'6C696E68610D0A27617370617327E7E3', x'00FF', x'00FF00', x'0000FF', 'l', 'f'";
const char* const kMinimos =
    "-32768, -2147483648, -9223372036854775808, -922337203685477.5808, -21474836.48, -3276.8, "
    "1 * POWER(2e0, -1074), 1 * POWER(2e0, -149), DATE '0001-01-01', TIME '00:00:00.0000', "
    "TIMESTAMP '0001-01-01 00:00:00.0001', FALSE, '', '', '', '', x'', x'', x'', '', ''";
const char* const kComuns =
    "-1, 0, 1, 0.0001, -0.01, 0.1, 3602879701896397 * POWER(2e0, -55), 13421773 * POWER(2e0, -27), "
    "DATE '2026-12-22', TIME '10:15:30.1234', TIMESTAMP '2026-12-22 10:15:30.5678', NULL, "
    "'a', 'lin''ha', 'u', 'texto', x'7F', x'41', x'20', NULL, 'c'";

std::string ListaExtras() {
    std::string s;
    for (const auto& e : kExtras)
        if (std::strcmp(e[0], "X_CALC") != 0) s += std::string(", ") + e[0];
    return s;
}

class Diario : public testsupport::JanelaNoBanco {
protected:
    void SetUp() override {
        amb.EscreveIniPadrao();
        amb.Empresa(0, "Matriz");
        amb.Empresa(5, "Filial");
        for (const char* t : {"TERMINAL", "TERMINAL_CONF", "TERMINAL_Z"}) {
            std::string ddl = std::string("ALTER TABLE ") + t;
            for (size_t i = 0; i < std::size(kExtras); ++i)
                ddl += std::string(i ? "," : "") + " ADD " + kExtras[i][0] + " " + kExtras[i][1];
            amb.db.Exec(ddl);
        }
        // Terminal 10 of company 0 with its configuration and Z rows, and
        // company 5's terminal 10, which no removal here may touch.
        amb.db.Exec("INSERT INTO TERMINAL (TERM_ID, TERM_EMPR_ID, TERM_CODIGO, TERM_VALIDADOR, TERM_HARDWARE, "
                    "TERM_ATIVO, TERM_DTA_CADASTRO, TERM_USER_ID" + ListaExtras() + ") VALUES (10, 0, '" +
                    cifra_ref::Cifrar("CX-10") + "', '" + cifra_ref::Cifrar("VAL-10") + "', '" +
                    cifra_ref::Cifrar("HW-10") + "', 1, TIMESTAMP '2026-03-04 05:06:07.0891', 9, " + kMaximos + ")");
        amb.Terminal(10, 5, "CX-510", "VAL-510", "HW-510");
        amb.Terminal(11, 0, "CX-11", "VAL-11", "HW-11");
        const char* linhas[] = {kMaximos, kMinimos, nullptr, kComuns};
        for (int i = 0; i < 4; ++i) {
            const std::string id = std::to_string(100 + i);
            const std::string valores = linhas[i] ? std::string(", ") + linhas[i] : "";
            const std::string colunas = linhas[i] ? ListaExtras() : "";
            amb.db.Exec("INSERT INTO TERMINAL_CONF (TRCF_ID, TRCF_TERM_ID, TRCF_TERM_EMPR_ID, TRCF_CHAVE" + colunas +
                        ") VALUES (" + id + ", 10, 0, 'k" + id + "'" + valores + ")");
            amb.db.Exec("INSERT INTO TERMINAL_Z (TERZ_ID, TERZ_TERM_ID, TERZ_TERM_EMPR_ID" + colunas + ") VALUES (" +
                        id + ", 10, 0" + valores + ")");
        }
        amb.Conf(200, 10, 5);
        amb.Z(200, 10, 5);
        amb.Conf(201, 11, 0);
        // Blobs of 100 kB: every byte value, and Windows-1252 text with
        // quotes and line breaks.
        std::string todos;
        for (int b = 0; b < 256; ++b) todos += static_cast<char>(b);
        const std::string texto = "Caixa balc\xE3o 'frente'\r\nlinha \"2\" \x80\n";
        // Texts longer than a statement takes at once: a VARCHAR of about
        // 20 kB and a CHAR of 20,000 filled to 17 kB (the rest is padding).
        const std::string pedaco = Hex(texto) + Hex(texto) + Hex(texto) + Hex(texto);
        amb.db.Exec("EXECUTE BLOCK AS DECLARE b BLOB SUB_TYPE BINARY = x''; DECLARE t BLOB SUB_TYPE TEXT = ''; "
                    "DECLARE v VARCHAR(32000) = ''; DECLARE w VARCHAR(20000) = ''; "
                    "DECLARE i INTEGER = 0; BEGIN WHILE (i < 400) DO BEGIN b = b || x'" + Hex(todos) +
                    "'; t = t || _WIN1252 x'" + pedaco + "'; IF (i < 130) THEN v = v || _WIN1252 x'" + pedaco +
                    "'; IF (i < 122) THEN w = w || _WIN1252 x'" + pedaco + "'; i = i + 1; END "
                    "UPDATE TERMINAL_Z SET X_BINARIO = :b, X_MEMO = :t, X_LONGO = :v, X_FIXOLONGO = :w "
                    "WHERE TERZ_ID = 103; "
                    "UPDATE TERMINAL SET X_LONGO = :v, X_FIXOLONGO = :w WHERE TERM_ID = 10 AND TERM_EMPR_ID = 0; "
                    "UPDATE TERMINAL_CONF SET X_BINARIO = :b WHERE TRCF_ID = 103; END");
        ASSERT_GT(std::stoi(amb.db.Scalar("SELECT OCTET_LENGTH(X_LONGO) FROM TERMINAL_Z WHERE TERZ_ID = 103")), 16000);
        ASSERT_EQ(amb.db.Scalar("SELECT OCTET_LENGTH(X_BINARIO) FROM TERMINAL_Z WHERE TERZ_ID = 103"), "102400");
        antes = Retrato(amb.db);
    }

    // Removes company 0's terminal 10 through the window: by the button
    // (Yes, then the answers given), or by Ctrl+Delete.
    void Remove(bool peloBotao, std::initializer_list<const char*> depois = {}) {
        Abre();
        Vai(10, 0);
        if (peloBotao) {
            resp.Plan("Yes");
            for (const char* r : depois) resp.Plan(r);
            fTerminal->btnExcluir->Click();
        } else {
            fTerminal->grdTerminal->setFocus();
            QTest::keyClick(fTerminal->grdTerminal, Qt::Key_Delete, Qt::ControlModifier);
        }
    }

    int Linhas10() const {
        return amb.db.Count("TERMINAL WHERE TERM_ID = 10 AND TERM_EMPR_ID = 0") +
               amb.db.Count("TERMINAL_CONF WHERE TRCF_TERM_ID = 10 AND TRCF_TERM_EMPR_ID = 0") +
               amb.db.Count("TERMINAL_Z WHERE TERZ_TERM_ID = 10 AND TERZ_TERM_EMPR_ID = 0");
    }

    std::string antes;
};

class DiarioPorEntrada : public Diario, public ::testing::WithParamInterface<bool> {};

TEST_P(DiarioPorEntrada, AEntradaDevolveTodaLinhaTodaColunaByteAByte) {
    Remove(GetParam());
    EXPECT_EQ(resp.Extras(), 0);
    EXPECT_EQ(resp.Vistos().size(), GetParam() ? 1u : 0u);   // the question only
    Fecha();
    ASSERT_EQ(Linhas10(), 0);
    EXPECT_NE(Retrato(amb.db), antes);

    const std::string pasta = amb.PastaDoDiario();
    const auto entradas = Entradas(pasta);
    ASSERT_EQ(entradas.size(), 1u);
    const std::string& entrada = entradas[0];
    EXPECT_EQ(Modo(pasta), 0700u);
    EXPECT_EQ(Modo(entrada), 0600u);
    EXPECT_TRUE(fs::path(entrada).filename().string().ends_with("-terminal-10.sql")) << entrada;
    const std::string roteiro = Le(entrada);
    EXPECT_EQ(roteiro.find("masterkey"), std::string::npos);
    EXPECT_EQ(roteiro.rfind("-- ", 0), 0u);
    EXPECT_NE(roteiro.find(amb.db.Path()), std::string::npos);
    EXPECT_NE(roteiro.find("SET NAMES WIN1252;\nSET BAIL ON;\n"), std::string::npos);
    EXPECT_TRUE(roteiro.ends_with("COMMIT;\n"));
    EXPECT_EQ(roteiro.find("X_CALC"), std::string::npos);
    // The long values went in pieces, found again by the row's key.
    EXPECT_NE(roteiro.find("SET \"X_FIXOLONGO\" = SUBSTRING(\"X_FIXOLONGO\" FROM 1 FOR 0) || _WIN1252 x'"),
              std::string::npos);
    EXPECT_NE(roteiro.find("SET \"X_FIXOLONGO\" = SUBSTRING(\"X_FIXOLONGO\" FROM 1 FOR 16000) || "),
              std::string::npos);
    EXPECT_NE(roteiro.find("SET \"X_LONGO\" = \"X_LONGO\" || _WIN1252 x'"), std::string::npos);
    EXPECT_NE(roteiro.find("SET \"X_BINARIO\" = \"X_BINARIO\" || x'"), std::string::npos);
    EXPECT_NE(roteiro.find(" WHERE \"TERZ_ID\" = 103;"), std::string::npos);
    // Parent first.
    EXPECT_LT(roteiro.find("INSERT INTO \"TERMINAL\""), roteiro.find("INSERT INTO \"TERMINAL_CONF\""));
    EXPECT_LT(roteiro.find("INSERT INTO \"TERMINAL_CONF\""), roteiro.find("INSERT INTO \"TERMINAL_Z\""));

    // The program's own undo puts back the same, then marks the entry.
    ASSERT_EQ(Desfaz(fs::path(entrada).filename().string()), 0);
    EXPECT_EQ(Retrato(amb.db), antes);
    const std::string restaurada = entrada + ".restored";
    ASSERT_TRUE(fs::exists(restaurada));
    EXPECT_EQ(Le(restaurada), roteiro);
    EXPECT_NE(Desfaz(fs::path(entrada).filename().string()), 0);
    EXPECT_EQ(Retrato(amb.db), antes);

    // And so does isql-fb, from the rows gone again.
    amb.db.Exec("DELETE FROM TERMINAL_CONF WHERE TRCF_TERM_ID = 10 AND TRCF_TERM_EMPR_ID = 0");
    amb.db.Exec("DELETE FROM TERMINAL_Z WHERE TERZ_TERM_ID = 10 AND TERZ_TERM_EMPR_ID = 0");
    amb.db.Exec("DELETE FROM TERMINAL WHERE TERM_ID = 10 AND TERM_EMPR_ID = 0");
    ASSERT_EQ(Linhas10(), 0);
    const std::string saida = amb.db.Dir() + "/isql.txt";
    ASSERT_EQ(Isql(restaurada, amb.db.Path(), saida), 0) << Le(saida);
    EXPECT_EQ(Retrato(amb.db), antes);

    // Run again while its rows are back (as after a crash between the rename
    // and the commit): it stops at its first insert and changes nothing.
    EXPECT_NE(Isql(restaurada, amb.db.Path(), saida), 0);
    EXPECT_NE(Le(saida).find("violation of PRIMARY or UNIQUE KEY"), std::string::npos) << Le(saida);
    EXPECT_EQ(Retrato(amb.db), antes);

    // The program lists the terminal again.
    Abre();
    Vai(10, 0);
}

INSTANTIATE_TEST_SUITE_P(Entradas, DiarioPorEntrada, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "botao" : "ctrl_delete");
                         });

// A folder of the journal's own, mounted small and filled up.
class DiscoCheio {
public:
    explicit DiscoCheio(const std::string& ponto) : ponto_(ponto) {
        fs::create_directories(ponto);
        montado_ = mount("tmpfs", ponto.c_str(), "tmpfs", 0, "size=64k,mode=0700") == 0;
        if (!montado_) return;
        std::ofstream f(ponto + "/enche", std::ios::binary);
        const std::string bloco(4096, 'x');
        for (int i = 0; i < 64 && f; ++i) f.write(bloco.data(), static_cast<std::streamsize>(bloco.size()));
        f.close();
    }
    ~DiscoCheio() {
        if (montado_) umount2(ponto_.c_str(), MNT_DETACH);
    }
    bool Montado() const { return montado_; }

private:
    std::string ponto_;
    bool montado_ = false;
};

struct Impedimento {
    const char* nome;
    const char* motivo;  // the system's text on the second line
};
void PrintTo(const Impedimento& c, std::ostream* os) { *os << c.nome; }

class DiarioImpedido : public Diario, public ::testing::WithParamInterface<Impedimento> {};

TEST_P(DiarioImpedido, NadaSeApagaEOMotivoApareceNaSegundaLinha) {
    const Impedimento& c = GetParam();
    const std::string dados = amb.db.Dir() + "/dados";
    std::unique_ptr<DiscoCheio> disco;
    if (std::string(c.nome) == "arquivo_no_lugar_da_pasta") {
        fs::create_directories(dados);
        std::ofstream(dados + "/terminais") << "not a folder";
    } else {
        disco = std::make_unique<DiscoCheio>(dados);
        if (!disco->Montado()) GTEST_SKIP() << "mounting a small file system needs root: " << std::strerror(errno);
    }
    Remove(true, {"OK"});
    ASSERT_EQ(resp.Vistos().size(), 2u);
    const QStringList linhas = resp.Vistos()[1].texto.split('\n');
    ASSERT_EQ(linhas.size(), 2) << resp.Vistos()[1].texto.toStdString();
    EXPECT_EQ(linhas[0].toStdString(), kErro);
    EXPECT_NE(linhas[1].indexOf(QString::fromStdString(amb.PastaDoDiario())), -1) << linhas[1].toStdString();
    EXPECT_NE(linhas[1].indexOf(QString::fromLatin1(c.motivo)), -1) << linhas[1].toStdString();
    EXPECT_EQ(resp.Extras(), 0);
    // The row stays in the list, at its place.
    EXPECT_EQ(data::dmTerminal->cdsTerminalTERM_ID.AsInteger(), 10);
    EXPECT_EQ(data::dmTerminal->cdsTerminalTERM_EMPR_ID.AsInteger(), 0);
    EXPECT_EQ(Lista().RecordCount(), 3);
    Fecha();
    EXPECT_EQ(Retrato(amb.db), antes);
    // No entry, nor a temporary one, left behind.
    for (const std::string& e : Entradas(amb.PastaDoDiario())) ADD_FAILURE() << "left behind: " << e;
}

INSTANTIATE_TEST_SUITE_P(Casos, DiarioImpedido,
                         ::testing::Values(Impedimento{"arquivo_no_lugar_da_pasta", "Not a directory"},
                                           Impedimento{"disco_cheio", "No space left on device"}),
                         testsupport::PeloNome());

// The journal's failure quotes strerror in the locale's character set: the
// box shows it as the locale says it.
class DiarioNoLocal : public Diario, public ::testing::WithParamInterface<testsupport::Localidade> {};

TEST_P(DiarioNoLocal, OMotivoNaLinguaDoLocal) {
    const testsupport::Localidade& c = GetParam();
    testsupport::NoLocal local(c.nome);
    ASSERT_TRUE(local.Ok()) << c.nome << " is not installed";
    const std::string dados = amb.db.Dir() + "/dados";
    fs::create_directories(dados);
    std::ofstream(dados + "/terminais") << "not a folder";
    Remove(true, {"OK"});
    ASSERT_EQ(resp.Vistos().size(), 2u);
    const QStringList linhas = resp.Vistos()[1].texto.split('\n');
    ASSERT_EQ(linhas.size(), 2) << resp.Vistos()[1].texto.toStdString();
    EXPECT_TRUE(linhas[1].endsWith(": " + QString::fromUtf16(c.naoEPasta) + ".")) << linhas[1].toStdString();
    Fecha();
    EXPECT_EQ(Retrato(amb.db), antes);
}

INSTANTIATE_TEST_SUITE_P(Locais, DiarioNoLocal, ::testing::ValuesIn(testsupport::kLocalidades),
                         [](const ::testing::TestParamInfo<testsupport::Localidade>& i) {
                             std::string n = i.param.nome;
                             for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return n;
                         });

// The commit fails after the entry was written: a database trigger refuses
// the commit of any transaction that sees terminal 10 gone while the marker
// row exists. The entry goes again; the rows stay.
TEST_F(Diario, CommitQueFalhaNaoDeixaEntrada) {
    amb.db.Exec("CREATE TABLE MARCA (I INTEGER)");
    amb.db.Exec("CREATE EXCEPTION E_COMMIT 'commit refused'");
    amb.db.Exec("CREATE TRIGGER T_COMMIT ON TRANSACTION COMMIT AS BEGIN "
                "IF (EXISTS (SELECT 1 FROM MARCA) AND NOT EXISTS (SELECT 1 FROM TERMINAL "
                "WHERE TERM_ID = 10 AND TERM_EMPR_ID = 0)) THEN EXCEPTION E_COMMIT; END");
    amb.db.Exec("INSERT INTO MARCA VALUES (1)");
    Remove(true, {"OK"});
    ASSERT_EQ(resp.Vistos().size(), 2u);
    EXPECT_TRUE(resp.Vistos()[1].texto.startsWith(QString::fromLatin1(kErro) + "\n"));
    EXPECT_NE(resp.Vistos()[1].texto.indexOf("commit refused"), -1) << resp.Vistos()[1].texto.toStdString();
    EXPECT_EQ(data::dmTerminal->cdsTerminalTERM_ID.AsInteger(), 10);
    EXPECT_EQ(Lista().RecordCount(), 3);
    Fecha();
    EXPECT_EQ(Linhas10(), 9);
    EXPECT_EQ(Retrato(amb.db), antes);
    // The journal's folder was made, the entry was in it, and went.
    EXPECT_TRUE(fs::is_directory(amb.PastaDoDiario()));
    EXPECT_TRUE(Entradas(amb.PastaDoDiario()).empty());
}

// A delete that waits on a row another connection holds fails within the
// lock timeout: no entry, rows kept; once released the removal journals.
TEST_F(Diario, BloqueioDeOutraConexaoNaoDeixaEntrada) {
    amb.EscreveIni(ambiente::IniPadrao() + "LockTimeout=1\r\n");
    testsupport::RowLock outra(amb.db, "UPDATE TERMINAL_Z SET TERZ_NUMERO = 7 WHERE TERZ_ID = 100");
    Remove(true, {"OK"});
    ASSERT_EQ(resp.Vistos().size(), 2u);
    EXPECT_EQ(resp.Vistos()[1].texto, QString::fromLatin1(kErro) + "\n" + QString::fromLatin1("O terminal est\xE1 em uso por outro programa; espere que ele o libere e tente de novo."));
    EXPECT_TRUE(Entradas(amb.PastaDoDiario()).empty());
    EXPECT_EQ(Lista().RecordCount(), 3);

    outra.Release();
    resp.Plan("Yes");
    fTerminal->btnExcluir->Click();
    EXPECT_EQ(resp.Vistos().size(), 3u);
    EXPECT_EQ(Lista().RecordCount(), 2);
    Fecha();
    EXPECT_EQ(Linhas10(), 0);
    EXPECT_EQ(Entradas(amb.PastaDoDiario()).size(), 1u);
}

// The schema changes while the program is open (what the journal knows of
// the tables was read at the first removal): the next entry still leaves
// the new computed column out and carries the new plain one.
TEST_F(Diario, EsquemaQueMudaComOProgramaAberto) {
    Abre();
    Vai(11, 0);
    resp.Plan("Yes");
    fTerminal->btnExcluir->Click();
    ASSERT_EQ(Lista().RecordCount(), 2);
    amb.db.Exec("ALTER TABLE TERMINAL ADD X_NOVO_CALC COMPUTED BY (TERM_ID + 1), ADD X_NOVO INTEGER");
    amb.db.Exec("UPDATE TERMINAL SET X_NOVO = 77 WHERE TERM_ID = 10");
    antes = Retrato(amb.db);
    Vai(10, 0);
    resp.Plan("Yes");
    fTerminal->btnExcluir->Click();
    EXPECT_EQ(resp.Extras(), 0);
    ASSERT_EQ(Lista().RecordCount(), 1);
    Fecha();
    std::string entrada;
    for (const std::string& e : Entradas(amb.PastaDoDiario()))
        if (e.ends_with("-terminal-10.sql")) entrada = e;
    ASSERT_FALSE(entrada.empty());
    const std::string roteiro = Le(entrada);
    EXPECT_EQ(roteiro.find("X_NOVO_CALC"), std::string::npos);
    EXPECT_NE(roteiro.find("\"X_NOVO\""), std::string::npos);
    const std::string saida = amb.db.Dir() + "/isql.txt";
    ASSERT_EQ(Isql(entrada, amb.db.Path(), saida), 0) << Le(saida);
    EXPECT_EQ(Retrato(amb.db), antes);
}

// Two entries of the same name (two removals of one terminal in the same
// second): the second gets a name of its own, the first stays as it was.
TEST(GravaEntrada, NuncaSobrescreveUmaEntradaMaisAntiga) {
    const std::string pasta = testsupport::MakeTempDir("terminais-diario") + "/a/b/removals";
    const std::string base = data::NomeDaEntrada(10, 0);
    auto um = data::GravaEntrada(pasta, base, "primeira\n");
    // Until its commit's outcome is known the entry says so in its name,
    // and is held: another process cannot take its lock.
    EXPECT_EQ(fs::path(um->Caminho()).filename().string(), base + ".sql.outcome-unknown");
    {
        const int fd = open(um->Caminho().c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);
        close(fd);
    }
    um->Confirma();
    auto dois = data::GravaEntrada(pasta, base, "segunda\n");
    EXPECT_EQ(fs::path(dois->Caminho()).filename().string(), base + "-2.sql.outcome-unknown");
    dois->Confirma();
    auto tres = data::GravaEntrada(pasta, base, "terceira\n");
    tres->NaoNecessaria();
    EXPECT_EQ(fs::path(um->Caminho()).filename().string(), base + ".sql");
    EXPECT_EQ(fs::path(dois->Caminho()).filename().string(), base + "-2.sql");
    EXPECT_EQ(fs::path(tres->Caminho()).filename().string(), base + "-3.sql.not-needed");
    EXPECT_EQ(Le(um->Caminho()), "primeira\n");
    EXPECT_EQ(Le(dois->Caminho()), "segunda\n");
    EXPECT_EQ(Le(tres->Caminho()), "terceira\n");
    EXPECT_EQ(Modo(pasta), 0700u);
    EXPECT_EQ(Modo(pasta + "/.."), 0700u);
    EXPECT_EQ(Modo(dois->Caminho()), 0600u);
    EXPECT_EQ(Entradas(pasta).size(), 3u);
    fs::remove_all(fs::path(pasta).parent_path().parent_path());
}

TEST(PastaDoDiario, SegueXdgDataHomeSenaoAPastaPessoal) {
    const char* home = std::getenv("HOME");
    const std::string casa = home ? home : "";
    struct Caso { const char* xdg; const char* home; std::string esperado; } casos[] = {
        {"/dados/x", "/casa", "/dados/x/terminais/removals"},
        {"/dados/x/", "/casa", "/dados/x/terminais/removals"},
        {"relativo", "/casa", "/casa/.local/share/terminais/removals"},
        {nullptr, "/casa", "/casa/.local/share/terminais/removals"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
        if (c.xdg) setenv("XDG_DATA_HOME", c.xdg, 1);
        else unsetenv("XDG_DATA_HOME");
        setenv("HOME", c.home, 1);
        EXPECT_EQ(data::PastaDoDiario(), c.esperado);
    }
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", casa.c_str(), 1);
}

}  // namespace
