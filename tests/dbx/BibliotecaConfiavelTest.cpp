// The rule for a client library named by a configuration file, attacked for
// real. The library an attacker would plant is a real one whose
// constructor leaves a mark (BibliotecaMaligna.cpp): the rule holds when
// the mark never appears, and each refusal says why. Each attack is first
// shown to work on a plain dlopen, so that the test proves the rule and not
// a harness that cannot land the library.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dbx/SqlExpr.h"
#include "platform/dbx/TrustedLibrary.h"
#include "tests/support/TestDatabase.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TestDatabase;

constexpr uid_t kOutro = 65534;  // nobody

bool Contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

std::string Real(const std::string& p) {
    char buf[PATH_MAX];
    return ::realpath(p.c_str(), buf) ? std::string(buf) : p;
}

class BibliotecaAtacada : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/terminais-ataque-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        base = Real(tmpl);
        // Another user must be able to reach the folders the attacks use.
        ::chmod(base.c_str(), 0755);
        ini = base + "/morvane.ini";
        std::ofstream(ini) << "[DBParam]\r\nVendorLib=x\r\n";
        ::chmod(ini.c_str(), 0644);
        marca = base + "/marca";
        ::setenv("TERMINAIS_MARCA_MALIGNA", marca.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("TERMINAIS_MARCA_MALIGNA");
        std::error_code ec;
        fs::remove_all(base, ec);
    }
    std::string Try(const std::string& vendorLib) {
        dbx::TSQLConnection c;
        db.Configure(c);
        c.VendorLib = vendorLib;
        c.VendorLibSource = ini;
        return testsupport::OpenError(c);
    }
    bool Marcado() const { return fs::exists(marca); }
    std::string Pasta(const std::string& name, mode_t mode, uid_t owner = 0) {
        const std::string p = base + "/" + name;
        fs::create_directories(p);
        EXPECT_EQ(::chown(p.c_str(), owner, static_cast<gid_t>(-1)), 0);
        EXPECT_EQ(::chmod(p.c_str(), mode), 0);
        return p;
    }
    std::string Planta(const std::string& folder, const std::string& name, const char* from = MALIGNA) {
        const std::string p = folder + "/" + name;
        fs::copy_file(from, p, fs::copy_options::overwrite_existing);
        ::chmod(p.c_str(), 0755);
        return p;
    }
    // What the loader alone does with the name, in a child: whether the
    // constructor ran there.
    bool CarregadaSemARegra(const std::string& name, int tentativas = 1) {
        fs::remove(marca);
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (int i = 0; i < tentativas; ++i) {
                if (::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL)) ::_exit(0);
                ::usleep(1000);
            }
            ::_exit(1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        const bool ran = Marcado();
        fs::remove(marca);
        return ran;
    }

    TestDatabase db;
    std::string base, ini, marca;
};

TEST_F(BibliotecaAtacada, UmNomeComOrigemDoCarregadorERecusado) {
    if (geteuid() != 0) GTEST_SKIP() << "writing beside the test program may take root";
    // $ORIGIN is the program's own folder.
    const std::string origem = fs::path(Real("/proc/self/exe")).parent_path().string();
    const std::string plantada = Planta(origem, "libterminais-maligna-origem.so");
    struct Remove {
        std::string p;
        ~Remove() { fs::remove(p); }
    } remove{plantada};
#if !defined(__SANITIZE_ADDRESS__)
    // (Under AddressSanitizer its dlopen is the caller, and $ORIGIN its
    // folder: the control is left out there.)
    ASSERT_TRUE(CarregadaSemARegra("$ORIGIN/libterminais-maligna-origem.so"));
#endif
    for (const char* name : {"$ORIGIN/libterminais-maligna-origem.so", "${ORIGIN}/libterminais-maligna-origem.so",
                             "/usr/$LIB/libterminais-maligna-origem.so", "libfb$PLATFORM.so"}) {
        SCOPED_TRACE(name);
        const std::string msg = Try(name);
        EXPECT_TRUE(Contains(msg, std::string("Not loading the client library '") + name + "' named in " + ini +
                                      ": the name holds a '$', which the loader would expand"))
            << msg;
    }
    EXPECT_FALSE(Marcado());
}

TEST_F(BibliotecaAtacada, UmaPastaQueOutroPodeEscreverERecusada) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user takes root";
    const std::string aberta = Pasta("aberta", 0777), grupo = Pasta("grupo", 0775),
                      alheia = Pasta("alheia", 0755, kOutro), avo = Pasta("avo", 0777),
                      neta = Pasta("avo/filha/neta", 0755), fechada = Pasta("fechada", 0755);
    ::chmod((avo + "/filha").c_str(), 0755);
    const std::string ligacao = fechada + "/libligada.so";
    fs::create_symlink(Planta(aberta, "libcliente.so"), ligacao);
    struct Case {
        const char* what;
        std::string lib, reason;
    } cases[] = {
        {"a folder all may write", aberta + "/libcliente.so",
         "the folder " + aberta + " may be written by users other than its owner (mode 0777)"},
        {"a folder its group may write", Planta(grupo, "libcliente.so"),
         "the folder " + grupo + " may be written by users other than its owner (mode 0775)"},
        {"another user's folder", Planta(alheia, "libcliente.so"),
         "the folder " + alheia + " belongs to another user (uid 65534)"},
        {"a folder further up all may write", Planta(neta, "libcliente.so"),
         "the folder " + avo + " may be written by users other than its owner (mode 0777)"},
        // A link is judged by where it leads.
        {"a link from a closed folder into an open one", ligacao,
         "the folder " + aberta + " may be written by users other than its owner (mode 0777)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ASSERT_TRUE(CarregadaSemARegra(k.lib));
        const std::string msg = Try(k.lib);
        EXPECT_TRUE(Contains(msg, "Not loading the client library '" + k.lib + "' named in " + ini + ": " + k.reason))
            << msg;
        EXPECT_FALSE(Marcado());
    }
    // A sticky folder all may write (as /tmp): nobody may replace what is
    // not theirs there, so root's library in it is loaded.
    const std::string pegajosa = Pasta("pegajosa", 01777);
    EXPECT_TRUE(Contains(Try(Planta(pegajosa, "libcliente.so", MESTRE_NULO)), "is not a Firebird client"));
}

// Another user who may put files where the library is named races the
// check: the library is missing, then there, then gone, as fast as renames
// go. However the two interleave, the program loads nothing.
TEST_F(BibliotecaAtacada, OutroUsuarioCorrendoComUmaBibliotecaAusenteNaoAFazCarregar) {
    if (geteuid() != 0) GTEST_SKIP() << "a second user takes root";
    struct Case {
        const char* what;
        mode_t mode;
        uid_t owner;
        std::vector<std::string> reasons;
    } cases[] = {
        {"the other user's folder", 0755, kOutro, {"does not exist", "belongs to another user (uid 65534)"}},
        {"a sticky folder all may write", 01777, 0,
         {"does not exist", "the library belongs to another user (uid 65534)",
          "the library changed while it was checked"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string pasta = Pasta(std::string("corrida-") + std::to_string(k.mode), k.mode, k.owner);
        const std::string lib = pasta + "/libcliente.so", reserva = Planta(pasta, ".reserva");
        ASSERT_EQ(::chown(reserva.c_str(), kOutro, kOutro), 0);
        const pid_t outro = ::fork();
        if (outro == 0) {
            if (::setgid(kOutro) != 0 || ::setuid(kOutro) != 0) ::_exit(2);
            for (;;) {
                ::rename(reserva.c_str(), lib.c_str());
                ::usleep(50);
                ::rename(lib.c_str(), reserva.c_str());
                ::usleep(50);
            }
        }
        ASSERT_GT(outro, 0);
        // The race is real: the loader alone lands the library.
        EXPECT_TRUE(CarregadaSemARegra(lib, 2000));
        int refusals = 0;
        for (int i = 0; i < 30; ++i) {
            const std::string msg = Try(lib);
            bool named = false;
            for (const std::string& r : k.reasons) named = named || Contains(msg, r);
            EXPECT_TRUE(Contains(msg, "Not loading the client library '" + lib + "'") && named) << msg;
            refusals += named;
            EXPECT_FALSE(Marcado()) << "start " << i << ": " << msg;
        }
        ::kill(outro, SIGKILL);
        ::waitpid(outro, nullptr, 0);
        EXPECT_EQ(refusals, 30);
        EXPECT_FALSE(Marcado());
    }
}

TEST_F(BibliotecaAtacada, UmCaminhoQueNaoExisteERecusado) {
    const std::string lib = base + "/nada/libcliente.so";
    const std::string msg = Try(lib);
    EXPECT_TRUE(Contains(msg, "Not loading the client library '" + lib + "' named in " + ini + ": the library " +
                                  lib + " does not exist"))
        << msg;
}

// A bare name is the file the loader would pick, and that file is checked.
TEST_F(BibliotecaAtacada, UmNomeSemPastaEOArquivoQueOCarregadorAcharia) {
    void* h = ::dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr);
    link_map* map = nullptr;
    ASSERT_EQ(::dlinfo(h, RTLD_DI_LINKMAP, &map), 0);
    const std::string found = dbx::fb::FindAsLoader("libz.so.1");
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(Real(found), Real(map->l_name));
    ::dlclose(h);
    EXPECT_EQ(dbx::fb::FindAsLoader("libterminais-em-parte-alguma.so.7"), "");
    const std::string msg = Try("libterminais-em-parte-alguma.so.7");
    EXPECT_TRUE(Contains(msg, "none of the loader's folders holds a library of that name")) << msg;
    EXPECT_TRUE(Contains(Try("libz.so.1"), "is not a Firebird client"));
}

// Loaded through the descriptor that was checked, the real client named by
// its path attaches.
TEST_F(BibliotecaAtacada, OClienteDoSistemaPeloCaminhoAbreOBanco) {
    const std::string sistema = dbx::fb::FindAsLoader("libfbclient.so.2");
    ASSERT_FALSE(sistema.empty());
    EXPECT_EQ(Try(sistema), "");
}

}  // namespace
