// Crash consistency of a removal: the program is killed (strace's
// inject=...:signal=SIGKILL) at every system call it makes from sending the
// first DELETE to naming its entry done after the commit (each write, the
// socket's writes with the commit among them and its reads with the
// commit's answer, fsync, the folder's flush, rename), on the suite's
// server; then it is started again. In every case
// the database and the journal's folder agree: no temporary file and no
// entry of unknown outcome left; rows gone and one entry that puts them
// back, or rows there and no entry offered.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/faults/Falhas.h"
#include "tests/support/FbServer.h"
#include "tests/support/Loja.h"

namespace {

namespace fs = std::filesystem;

const char* const kStrace = "/usr/bin/strace";
const char* const kChamadas =
    "write,writev,sendto,sendmsg,recvfrom,recvmsg,fsync,fdatasync,rename,renameat,renameat2,openat,unlinkat";

std::string Le(const std::string& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Runs argv with its output in saida; the raw wait status.
int Roda(const std::vector<std::string>& args, const std::string& saida) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&acoes, 1, saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&acoes, 1, 2);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &acoes, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acoes);
    if (rc != 0) return -1;
    int st = 0;
    waitpid(pid, &st, 0);
    return st;
}

std::vector<std::string> Entradas(const std::string& pasta) {
    std::vector<std::string> v;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(pasta, ec)) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
}

struct Ponto {
    std::string chamada;
    int vez = 0;       // the how-manyth call of its kind in the run
    std::string linha; // as strace showed it
};

// The calls of the traced run from the first DELETE sent to the entry's
// rename to done, each with its count from the start of the run.
std::vector<Ponto> Pontos(const std::string& traco) {
    std::vector<Ponto> todos;
    std::map<std::string, int> vezes;
    std::istringstream in(traco);
    std::size_t primeiro = std::string::npos, ultimo = std::string::npos;
    for (std::string linha; std::getline(in, linha);) {
        const std::size_t p = linha.find('(');
        if (p == std::string::npos || linha.starts_with("---") || linha.starts_with("+++")) continue;
        const std::string nome = linha.substr(0, p);
        if (nome.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos) continue;
        todos.push_back({nome, ++vezes[nome], linha.substr(0, 160)});
        if (primeiro == std::string::npos && linha.find("DELETE FROM TERMINAL_CONF") != std::string::npos)
            primeiro = todos.size() - 1;
        if (nome == "renameat2" && linha.find(".sql.outcome-unknown\"") != std::string::npos &&
            linha.find("-terminal-2.sql\"") != std::string::npos)
            ultimo = todos.size() - 1;
    }
    if (primeiro == std::string::npos || ultimo == std::string::npos || ultimo < primeiro) return {};
    return {todos.begin() + static_cast<std::ptrdiff_t>(primeiro), todos.begin() + static_cast<std::ptrdiff_t>(ultimo) + 1};
}

class Queda : public ::testing::Test {
protected:
    void SetUp() override {
        TESTSUPPORT_REQUIRE_SERVER();
        if (access(kStrace, X_OK) != 0) {
            if (testsupport::InCI()) FAIL() << "strace not installed (CI)";
            GTEST_SKIP() << "strace not installed";
        }
        // The statements readable on the wire, to find the first DELETE.
        server.AddConf("WireCrypt = Disabled");
        programa.Prepara("queda");
        programa.EscreveIni(server.Password(), 5);
        setenv("XDG_DATA_HOME", (programa.Dir() + "/dados").c_str(), 1);
        antes = Retrato();
    }
    void TearDown() override { unsetenv("XDG_DATA_HOME"); }
    std::string Pasta() const { return programa.Dir() + "/dados/terminais/removals"; }
    std::string Retrato() {
        dbx::TSQLConnection c;
        server.Configure(c, "loja");
        c.Open();
        return falhas::Retrato(c);
    }
    int Linhas2() {
        dbx::TSQLConnection c;
        server.Configure(c, "loja");
        c.Open();
        return falhas::LinhasDoTerminal(c, 2);
    }
    int Isql(const std::string& entrada) {
        return Roda({"/usr/bin/isql-fb", "-q", "-ch", "WIN1252", "-user", server.User(), "-password",
                     server.Password(), "-i", entrada, server.ConnectionStringFor("loja")},
                    programa.Dir() + "/isql.txt");
    }
    // The database and the folder agree; the rows are put back after.
    // Counts in apagadas the cases where the removal had been committed.
    void Concordam(int* apagadas = nullptr) {
        const std::vector<std::string> entradas = Entradas(Pasta());
        std::vector<std::string> feitas;
        for (const std::string& e : entradas) {
            EXPECT_FALSE(e.starts_with(".entrada-")) << "temporary file left: " << e;
            EXPECT_FALSE(e.ends_with(".sql.outcome-unknown")) << "not settled: " << e;
            if (e.ends_with(".sql")) feitas.push_back(e);
        }
        const int linhas = Linhas2();
        if (linhas == 0) {
            if (apagadas) ++*apagadas;
            ASSERT_EQ(feitas.size(), 1u) << "rows gone, entries: " << ::testing::PrintToString(entradas);
            ASSERT_EQ(Isql(Pasta() + "/" + feitas[0]), 0) << Le(programa.Dir() + "/isql.txt");
        } else {
            EXPECT_EQ(linhas, 3);
            EXPECT_TRUE(feitas.empty()) << "rows there, yet offered: " << ::testing::PrintToString(feitas);
        }
        EXPECT_EQ(Retrato(), antes);
        std::error_code ec;
        for (const std::string& e : entradas) fs::remove(Pasta() + "/" + e, ec);
    }

    testsupport::FbServer server;
    testsupport::ProgramaNaLoja programa{server};
    std::string antes;
};

TEST_F(Queda, EmCadaChamadaDoPrimeiroDeleteAteOCommit) {
    const std::string saida = programa.Dir() + "/saida.txt";
    const std::string traco = programa.Dir() + "/traco.txt";
    // The removal traced once, to find its calls.
    const int st = Roda({kStrace, "-o", traco, "-s", "200", "-e", std::string("trace=") + kChamadas, REMOCAO_TESTE,
                         programa.Dir(), "remove", "2"},
                        saida);
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << Le(saida);
    ASSERT_NE(Le(saida).find("rows 2"), std::string::npos) << Le(saida);
    const std::vector<Ponto> pontos = Pontos(Le(traco));
    if (pontos.empty()) {
        std::istringstream in(Le(traco));
        std::vector<std::string> ls;
        for (std::string l; std::getline(in, l);) ls.push_back(l.substr(0, 200));
        std::string mostra;
        for (std::size_t i = ls.size() > 60 ? ls.size() - 60 : 0; i < ls.size(); ++i) mostra += ls[i] + "\n";
        FAIL() << "no DELETE to commit span in the trace:\n" << mostra;
    }
    std::map<std::string, int> porChamada;
    for (const Ponto& p : pontos) ++porChamada[p.chamada];
    // The entry's write, its flush, the folder's flush and the renames are among them.
    EXPECT_GE(porChamada["fsync"], 2) << ::testing::PrintToString(porChamada);
    EXPECT_GE(porChamada["renameat2"], 2) << ::testing::PrintToString(porChamada);
    EXPECT_GE(porChamada["write"] + porChamada["sendto"] + porChamada["sendmsg"], 4);
    ASSERT_NO_FATAL_FAILURE(Concordam());

    int mortes = 0, apagadas = 0;
    for (const Ponto& p : pontos) {
        SCOPED_TRACE("killed at " + p.chamada + " #" + std::to_string(p.vez) + ": " + p.linha);
        const int r = Roda({kStrace, "-o", "/dev/null", "-e", "trace=" + p.chamada, "-e",
                            "inject=" + p.chamada + ":signal=SIGKILL:when=" + std::to_string(p.vez), REMOCAO_TESTE,
                            programa.Dir(), "remove", "2"},
                           saida);
        // strace ends as its tracee did.
        const bool morreu = WIFSIGNALED(r) || (WIFEXITED(r) && WEXITSTATUS(r) == 128 + SIGKILL);
        mortes += morreu ? 1 : 0;
        // Started again: what the crash left is settled.
        const int s = Roda({REMOCAO_TESTE, programa.Dir(), "start"}, saida);
        ASSERT_TRUE(WIFEXITED(s) && WEXITSTATUS(s) == 0) << Le(saida);
        ASSERT_NO_FATAL_FAILURE(Concordam(&apagadas));
    }
    // Every point was a crash (the run's calls come in the same order).
    EXPECT_EQ(mortes, static_cast<int>(pontos.size()));
    // Killed before the commit the rows stay; killed after it was sent they go.
    EXPECT_GT(apagadas, 0);
    EXPECT_LT(apagadas, mortes);
    std::printf("crash points: %zu, removal committed in %d of them\n", pontos.size(), apagadas);
}

}  // namespace
