// The engine's lock folder for an operator outside the firebird group: left
// alone when FIREBIRD_LOCK is set or the engine's own folder is usable,
// otherwise a folder of the user's own, mode 700, and never a link or
// someone else's folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "app/PastaTrava.h"

namespace fs = std::filesystem;

namespace {

class PastaTrava : public ::testing::Test {
protected:
    void SetUp() override {
        char modelo[] = "/tmp/terminais-trava.XXXXXX";
        ASSERT_NE(::mkdtemp(modelo), nullptr);
        raiz = modelo;
        // The engine's own folder as a user outside its group sees it: one
        // that cannot be used. Under a plain file, so that it holds for root
        // too, who may write anywhere.
        std::ofstream(raiz + "/arquivo") << "x";
        inutil = raiz + "/arquivo/firebird";
        fs::create_directory(raiz + "/run");
        ::chmod((raiz + "/run").c_str(), 0700);
        fs::create_directory(raiz + "/home");
    }
    void TearDown() override { fs::remove_all(raiz); }

    std::string Escolhe(const std::string& padrao, std::string& erro) {
        return app::EscolhePastaTrava(
            [this](const char* nome) -> const char* {
                auto it = env.find(nome);
                return it == env.end() ? nullptr : it->second.c_str();
            },
            padrao, erro);
    }
    static unsigned Modo(const std::string& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFFu;
    }

    std::string raiz, inutil;
    std::map<std::string, std::string> env;
};

}  // namespace

TEST_F(PastaTrava, EscolhaDoMotorFicaQuandoDadaOuUsavel) {
    std::string erro;
    env = {{"FIREBIRD_LOCK", raiz + "/minha"}, {"XDG_RUNTIME_DIR", raiz + "/run"}, {"HOME", raiz + "/home"}};
    EXPECT_EQ(Escolhe(inutil, erro), "");
    EXPECT_EQ(erro, "");
    // A folder this user may write: the engine's own default is kept.
    env.erase("FIREBIRD_LOCK");
    EXPECT_EQ(Escolhe(raiz, erro), "");
    EXPECT_EQ(erro, "");
    EXPECT_FALSE(fs::exists(raiz + "/run/terminais-firebird"));
    EXPECT_FALSE(fs::exists(raiz + "/home/.cache"));
    // An empty FIREBIRD_LOCK is no choice: the engine would ignore it too.
    env["FIREBIRD_LOCK"] = "";
    EXPECT_EQ(Escolhe(inutil, erro), raiz + "/run/terminais-firebird");
}

TEST_F(PastaTrava, EscolheAPrimeiraUsavelEntreRuntimeCacheEHome) {
    const std::string run = raiz + "/run", home = raiz + "/home", cache = raiz + "/cache";
    const struct {
        const char* caso;
        std::map<std::string, std::string> env;
        std::string esperado;
    } casos[] = {
        {"runtime folder", {{"XDG_RUNTIME_DIR", run}, {"XDG_CACHE_HOME", cache}, {"HOME", home}},
         run + "/terminais-firebird"},
        {"no runtime folder: the cache", {{"XDG_CACHE_HOME", cache}, {"HOME", home}}, cache + "/terminais-firebird"},
        {"no runtime folder, no cache setting: ~/.cache", {{"HOME", home}}, home + "/.cache/terminais-firebird"},
        {"runtime folder missing", {{"XDG_RUNTIME_DIR", raiz + "/nao-ha"}, {"HOME", home}},
         home + "/.cache/terminais-firebird"},
        {"relative settings are ignored", {{"XDG_RUNTIME_DIR", "run"}, {"XDG_CACHE_HOME", "cache"}, {"HOME", home}},
         home + "/.cache/terminais-firebird"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        env = c.env;
        std::string erro;
        EXPECT_EQ(Escolhe(inutil, erro), c.esperado);
        EXPECT_EQ(erro, "");
        EXPECT_EQ(Modo(c.esperado), 0700u);
        fs::remove_all(run + "/terminais-firebird");
        fs::remove_all(cache);
        fs::remove_all(home + "/.cache");
    }
    // The runtime folder is the session's: never made here.
    EXPECT_FALSE(fs::exists(raiz + "/nao-ha"));
}

TEST_F(PastaTrava, PastasAcimaQueFaltamSaoCriadasPrivadas) {
    // A fresh account has no ~/.cache yet.
    env = {{"HOME", raiz + "/home"}};
    const unsigned antes = Modo(raiz + "/home");
    std::string erro;
    ASSERT_EQ(Escolhe(inutil, erro), raiz + "/home/.cache/terminais-firebird") << erro;
    EXPECT_EQ(Modo(raiz + "/home/.cache"), 0700u);
    EXPECT_EQ(Modo(raiz + "/home"), antes) << "an existing parent is left as it is";
}

TEST_F(PastaTrava, PastaExistenteVoltaAoModo700) {
    const std::string pasta = raiz + "/run/terminais-firebird";
    fs::create_directory(pasta);
    ::chmod(pasta.c_str(), 0777);
    std::ofstream(pasta + "/fb_init") << "";
    env = {{"XDG_RUNTIME_DIR", raiz + "/run"}};
    std::string erro;
    EXPECT_EQ(Escolhe(inutil, erro), pasta);
    EXPECT_EQ(Modo(pasta), 0700u);
    EXPECT_TRUE(fs::exists(pasta + "/fb_init")) << "what the engine left there stays";
}

TEST_F(PastaTrava, LinksArquivosEPastasDeOutrosSaoRecusados) {
    const std::string alvo = raiz + "/alvo";
    fs::create_directory(alvo);
    ::chmod(alvo.c_str(), 0700);
    const std::string run = raiz + "/run/terminais-firebird", cache = raiz + "/home/.cache/terminais-firebird";
    fs::create_directories(raiz + "/home/.cache");
    env = {{"XDG_RUNTIME_DIR", raiz + "/run"}, {"HOME", raiz + "/home"}};

    // A link in the runtime folder: passed over for the cache.
    fs::create_directory_symlink(alvo, run);
    std::string erro;
    EXPECT_EQ(Escolhe(inutil, erro), cache);
    fs::remove_all(cache);

    // A file where the cache's folder should be, and the link: nothing left.
    std::ofstream(cache) << "x";
    EXPECT_EQ(Escolhe(inutil, erro), "");
    EXPECT_NE(erro.find(run + ": not a folder"), std::string::npos) << erro;
    EXPECT_NE(erro.find(cache + ": "), std::string::npos) << erro;
    EXPECT_EQ(Modo(alvo), 0700u);
    fs::remove(cache);

    // No home folder and no cache setting.
    fs::remove(run);
    std::ofstream(run) << "x";
    env.erase("HOME");
    env["XDG_CACHE_HOME"] = raiz + "/arquivo";
    EXPECT_EQ(Escolhe(inutil, erro), "");
    EXPECT_FALSE(erro.empty());
}

TEST_F(PastaTrava, PastaDeOutroUsuarioERecusada) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
    const std::string pasta = raiz + "/run/terminais-firebird";
    fs::create_directory(pasta);
    ASSERT_EQ(::chown(pasta.c_str(), 65534, 65534), 0);
    env = {{"XDG_RUNTIME_DIR", raiz + "/run"}, {"HOME", raiz + "/home"}};
    std::string erro;
    EXPECT_EQ(Escolhe(inutil, erro), raiz + "/home/.cache/terminais-firebird");
    std::string porque;
    EXPECT_FALSE(app::PastaPrivada(pasta, porque));
    EXPECT_EQ(porque, pasta + ": belongs to another user");
}
