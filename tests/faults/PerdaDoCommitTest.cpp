// A commit whose answer never comes back, made for real: a TCP proxy on
// loopback between the window and the suite's server (WireCrypt disabled
// there so that the proxy can tell the commit) loses either the commit's
// answer or the commit itself, and closes the link; with the server out of
// reach afterwards or not. After it the terminal's rows and the journal
// agree (rows gone and a replayable entry kept, or rows there and no entry
// offered), the message says what happened, and what could not be told
// then is settled at the next start.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QTest>

#include "tests/faults/Falhas.h"
#include "tests/support/JanelaFixture.h"
#include "tests/support/Loja.h"
#include "tests/support/PeloNome.h"
#include "tests/support/Proxy.h"

namespace {

namespace fs = std::filesystem;
using forms::fTerminal;
using testsupport::Proxy;

const QString kErro = QStringLiteral("Erro ao excluir dados da tabela terminal conf.");

std::vector<std::string> Entradas(const std::string& pasta) {
    std::vector<std::string> v;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(pasta, ec)) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
}

std::string Le(const std::string& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

struct Caso {
    const char* nome;
    Proxy::Perda perda;
    bool foraDeAlcance;   // the server cannot be reached after the loss
};
void PrintTo(const Caso& c, std::ostream* os) { *os << c.nome; }

class PerdaDoCommit : public testsupport::JanelaFixture, public ::testing::WithParamInterface<Caso> {
protected:
    void SetUp() override {
        TESTSUPPORT_REQUIRE_SERVER();
        server.AddConf("WireCrypt = Disabled");
        programa.Prepara("perda-commit");
        proxy = std::make_unique<Proxy>(server.Port());
        setenv("XDG_DATA_HOME", (programa.Dir() + "/dados").c_str(), 1);
        std::ofstream(programa.Dir() + "/morvane.ini", std::ios::binary)
            << "[DBConfig]\r\nDriverName=InterBase (Core Lab)\r\nDatabase=127.0.0.1/" << proxy->Porta() << ":"
            << server.DatabasePathFor("loja") << "\r\nUser_Name=" << server.User()
            << "\r\nPassword=" << server.Password() << "\r\nServerCharSet=WIN1252\r\nLockTimeout=5\r\n";
    }
    void TearDown() override {
        JanelaFixture::TearDown();
        unsetenv("XDG_DATA_HOME");
    }
    std::string Pasta() const { return programa.Dir() + "/dados/terminais/removals"; }
    std::unique_ptr<dbx::TSQLConnection> Conecta() {
        auto c = std::make_unique<dbx::TSQLConnection>();
        server.Configure(*c, "loja");
        c->Open();
        return c;
    }
    int Linhas2() {
        auto c = Conecta();
        return falhas::LinhasDoTerminal(*c, 2);
    }
    // The entry run with isql-fb as the README says, on the server itself.
    int Isql(const std::string& entrada) {
        const std::string saida = programa.Dir() + "/isql.txt";
        const std::string banco = server.ConnectionStringFor("loja");
        posix_spawn_file_actions_t acoes;
        posix_spawn_file_actions_init(&acoes);
        posix_spawn_file_actions_addopen(&acoes, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&acoes, 1, saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&acoes, 1, 2);
        const char* argv[] = {"/usr/bin/isql-fb", "-q", "-ch", "WIN1252", "-user", server.User().c_str(),
                              "-password", server.Password().c_str(), "-i", entrada.c_str(), banco.c_str(), nullptr};
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, argv[0], &acoes, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&acoes);
        if (rc != 0) return -1;
        int st = 0;
        waitpid(pid, &st, 0);
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }

    testsupport::FbServer server;
    testsupport::ProgramaNaLoja programa{server};
    std::unique_ptr<Proxy> proxy;
};

TEST_P(PerdaDoCommit, LinhasEDiarioConcordamEAMensagemDizOQueHouve) {
    const Caso& c = GetParam();
    const std::string antes = falhas::Retrato(*Conecta());
    Abre();
    ASSERT_EQ(ErrosMostrados(), 0);
    auto& ds = data::dmTerminal->cdsTerminal;
    for (ds.First(); data::dmTerminal->cdsTerminalTERM_ID.AsInteger() != 2;) ds.Next();

    // Lost at the removal's commit: the one sent once the entry is written.
    const std::string pasta = Pasta();
    proxy->Arma(c.perda, [&] {
        for (const std::string& e : Entradas(pasta))
            if (e.ends_with(".sql.outcome-unknown")) {
                if (c.foraDeAlcance) proxy->Recusa(true);
                return true;
            }
        return false;
    });
    resp.Plan("Yes");
    resp.Plan("OK");
    fTerminal->btnExcluir->Click();
    ASSERT_TRUE(proxy->Disparou());
    ASSERT_EQ(resp.Vistos().size(), 2u);
    EXPECT_EQ(resp.Extras(), 0);
    const QStringList linhas = resp.Vistos()[1].texto.split('\n');
    ASSERT_EQ(linhas.size(), 2) << resp.Vistos()[1].texto.toStdString();
    const bool chegou = c.perda == Proxy::Perda::Resposta;
    EXPECT_EQ(Linhas2(), chegou ? 0 : 3);
    const std::vector<std::string> entradas = Entradas(pasta);
    ASSERT_EQ(entradas.size(), 1u);
    const std::string entrada = pasta + "/" + entradas[0];

    if (c.foraDeAlcance) {
        // Nothing could be told: the entry stays, marked, and the row too.
        EXPECT_EQ(linhas[0], kErro);
        EXPECT_NE(linhas[1].indexOf(QString::fromUtf8("pr\u00f3xima abertura")), -1) << linhas[1].toStdString();
        EXPECT_NE(linhas[1].indexOf(QString::fromStdString(entrada)), -1) << linhas[1].toStdString();
        EXPECT_TRUE(entradas[0].ends_with(".sql.outcome-unknown")) << entradas[0];
        EXPECT_EQ(ds.RecordCount(), 3);
        // The next start, with the server in reach, settles it.
        Fecha();
        proxy->Recusa(false);
        Abre();
        EXPECT_EQ(ErrosMostrados(), 0);
        EXPECT_EQ(data::dmTerminal->cdsTerminal.RecordCount(), chegou ? 2 : 3);
        Fecha();
    } else if (chegou) {
        EXPECT_NE(linhas[0].indexOf(QString::fromUtf8("O terminal 2 foi exclu\u00eddo")), -1) << linhas[0].toStdString();
        EXPECT_NE(linhas[1].indexOf(QString::fromStdString(pasta)), -1) << linhas[1].toStdString();
        EXPECT_EQ(ds.RecordCount(), 2);
        Fecha();
    } else {
        EXPECT_EQ(linhas[0], kErro);
        EXPECT_NE(linhas[1].indexOf(QString::fromUtf8("continua l\u00e1")), -1) << linhas[1].toStdString();
        EXPECT_EQ(ds.RecordCount(), 3);
        EXPECT_EQ(data::dmTerminal->cdsTerminalTERM_ID.AsInteger(), 2);
        Fecha();
    }

    const std::vector<std::string> depois = Entradas(pasta);
    ASSERT_EQ(depois.size(), 1u);
    if (chegou) {
        // Rows gone, and an entry that puts them back.
        EXPECT_TRUE(depois[0].ends_with("-terminal-2.sql")) << depois[0];
        ASSERT_EQ(Isql(pasta + "/" + depois[0]), 0) << Le(programa.Dir() + "/isql.txt");
        EXPECT_EQ(falhas::Retrato(*Conecta()), antes);
    } else {
        // Rows there, and no entry offered.
        EXPECT_TRUE(depois[0].ends_with("-terminal-2.sql.not-needed")) << depois[0];
        EXPECT_EQ(falhas::Retrato(*Conecta()), antes);
    }
}

INSTANTIATE_TEST_SUITE_P(Casos, PerdaDoCommit,
                         ::testing::Values(Caso{"resposta_perdida", Proxy::Perda::Resposta, false},
                                           Caso{"commit_perdido", Proxy::Perda::Commit, false},
                                           Caso{"resposta_perdida_servidor_fora", Proxy::Perda::Resposta, true},
                                           Caso{"commit_perdido_servidor_fora", Proxy::Perda::Commit, true}),
                         testsupport::PeloNome());

}  // namespace

namespace {

// A seeded random walk over what an operator and the network do in turn:
// removals that go through, that lose the commit's answer or the commit
// itself, undoing a removal with its entry, and starting the program again.
// After every step each terminal is whole or wholly gone, nothing is left
// unsettled, the list matches the database at each start, and every
// terminal that is gone has its entry, which (run at the end) puts it back
// as it was. The seed (TERMINAIS_SEMENTE, else a random one) and the steps
// are printed on failure.
class PasseioDaRemocao : public PerdaDoCommit {};

TEST_F(PasseioDaRemocao, LinhasEDiarioConcordamAposCadaPasso) {
    const char* dada = std::getenv("TERMINAIS_SEMENTE");
    const unsigned semente = dada ? static_cast<unsigned>(std::strtoul(dada, nullptr, 10)) : std::random_device{}();
    std::mt19937 sorte(semente);
    std::printf("random walk seed %u\n", semente);
    std::string passos;
    SCOPED_TRACE("seed " + std::to_string(semente) + " (TERMINAIS_SEMENTE)");
    const std::string antes = falhas::Retrato(*Conecta());
    const std::string pasta = Pasta();
    std::map<int, std::string> entradaDe;   // terminal gone -> its entry
    std::set<int> naLista = {1, 2, 3};      // the list is read at each start only
    const auto linhas = [&](int t) {
        auto c = Conecta();
        dbx::TSQLQuery q;
        q.SQLConnection = c.get();
        const std::string n = std::to_string(t);
        q.SQL = {"SELECT (SELECT COUNT(*) FROM TERMINAL WHERE TERM_ID = " + n +
                 ") + (SELECT COUNT(*) FROM TERMINAL_CONF WHERE TRCF_TERM_ID = " + n +
                 ") + (SELECT COUNT(*) FROM TERMINAL_Z WHERE TERZ_TERM_ID = " + n + ") FROM RDB$DATABASE"};
        q.Open();
        const int v = q.Fields(0).AsInteger();
        q.Close();
        return v;
    };
    const auto confere = [&] {
        for (const std::string& e : Entradas(pasta)) {
            EXPECT_FALSE(e.starts_with(".entrada-")) << e;
            EXPECT_FALSE(e.ends_with(".sql.outcome-unknown")) << e;
        }
        for (int t = 1; t <= 3; ++t) {
            const int n = linhas(t);
            EXPECT_EQ(n, entradaDe.count(t) ? 0 : 3) << "terminal " << t;
            if (entradaDe.count(t)) {
                EXPECT_TRUE(fs::exists(entradaDe[t])) << entradaDe[t];
            }
        }
    };
    Abre();
    for (int passo = 0; passo < 12; ++passo) {
        SCOPED_TRACE("steps: " + passos);
        const int acao = static_cast<int>(sorte() % 5);
        const int t = 1 + static_cast<int>(sorte() % 3);
        if (acao <= 2 && naLista.count(t)) {
            const Proxy::Perda perda = acao == 1 ? Proxy::Perda::Resposta : Proxy::Perda::Commit;
            passos += "remove " + std::to_string(t) + (acao == 0 ? "" : acao == 1 ? " (answer lost)" : " (commit lost)") + "; ";
            auto& ds = data::dmTerminal->cdsTerminal;
            bool achou = false;
            for (ds.First(); !ds.Eof() && !achou;) {
                if (data::dmTerminal->cdsTerminalTERM_ID.AsInteger() == t) achou = true;
                else ds.Next();
            }
            ASSERT_TRUE(achou) << "terminal " << t << " not in the list";
            const std::vector<std::string> antesDele = Entradas(pasta);
            if (acao != 0) {
                proxy->Arma(perda, [&] {
                    for (const std::string& e : Entradas(pasta))
                        if (e.ends_with(".sql.outcome-unknown")) return true;
                    return false;
                });
            }
            const int linhasAntes = ds.RecordCount();
            const std::size_t vistos = resp.Vistos().size();
            resp.Plan("Yes");
            if (acao != 0) resp.Plan("OK");
            fTerminal->btnExcluir->Click();
            EXPECT_EQ(resp.Vistos().size(), vistos + (acao == 0 ? 1 : 2));
            if (acao != 0) {
                EXPECT_TRUE(proxy->Disparou());
            }
            std::vector<std::string> novas;
            for (const std::string& e : Entradas(pasta))
                if (std::find(antesDele.begin(), antesDele.end(), e) == antesDele.end()) novas.push_back(e);
            ASSERT_EQ(novas.size(), 1u) << ::testing::PrintToString(Entradas(pasta));
            if (acao == 2) {
                EXPECT_TRUE(novas[0].ends_with(".sql.not-needed")) << novas[0];
                EXPECT_EQ(ds.RecordCount(), linhasAntes);
            } else {
                EXPECT_TRUE(novas[0].ends_with(".sql")) << novas[0];
                EXPECT_EQ(ds.RecordCount(), linhasAntes - 1);
                entradaDe[t] = pasta + "/" + novas[0];
                naLista.erase(t);
            }
        } else if (acao == 3 && entradaDe.count(t)) {
            passos += "undo " + std::to_string(t) + "; ";
            ASSERT_EQ(Isql(entradaDe[t]), 0) << Le(programa.Dir() + "/isql.txt");
            entradaDe.erase(t);
        } else {
            passos += "start again; ";
            Fecha();
            Abre();
            EXPECT_EQ(ErrosMostrados(), 0);
            EXPECT_EQ(data::dmTerminal->cdsTerminal.RecordCount(), 3 - static_cast<int>(entradaDe.size()));
            naLista.clear();
            for (int u = 1; u <= 3; ++u)
                if (!entradaDe.count(u)) naLista.insert(u);
        }
        ASSERT_NO_FATAL_FAILURE(confere());
        if (HasFailure()) break;
    }
    Fecha();
    // Every terminal still gone comes back from its entry, as it was.
    for (const auto& [t, entrada] : entradaDe) ASSERT_EQ(Isql(entrada), 0) << Le(programa.Dir() + "/isql.txt");
    EXPECT_EQ(falhas::Retrato(*Conecta()), antes);
}

}  // namespace
