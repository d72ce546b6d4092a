// The client library itself: one that is not a client, the ownership and
// permission check of a library named by a configuration file, and which
// provider a database's form goes to.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/dbx/FbTools.h"
#include "platform/dbx/SqlExpr.h"
#include "tests/support/TestDatabase.h"

using testsupport::TestDatabase;

namespace {

namespace fs = std::filesystem;

using testsupport::OpenError;

bool Contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

TEST(BibliotecaDoCliente, InterfaceMestraNulaNaoEUmCliente) {
    TestDatabase db;
    dbx::TSQLConnection c;
    db.Configure(c);
    c.VendorLib = MESTRE_NULO;
    const std::string msg = OpenError(c);
    EXPECT_TRUE(Contains(msg, MESTRE_NULO)) << msg;
    EXPECT_TRUE(Contains(msg, "is not a Firebird client")) << msg;
    // The layer goes on with a real client afterwards.
    c.VendorLib = "fbclient.dll";
    EXPECT_EQ(OpenError(c), "");
}

// A configuration file and the library it names, in a folder of the test's
// own. The library is the fake one: loading it ends in "not a Firebird
// client", so that message says the check let it through.
class BibliotecaNomeada : public ::testing::Test {
protected:
    void SetUp() override {
        dir = db.Dir() + "/conf";
        fs::create_directory(dir);
        ini = dir + "/morvane.ini";
        lib = dir + "/libcliente.so";
        std::ofstream(ini) << "[DBParam]\nVendorLib=" << lib << "\n";
        fs::copy_file(MESTRE_NULO, lib);
        chmod(ini.c_str(), 0644);
        chmod(lib.c_str(), 0755);
    }
    std::string Try(const std::string& vendorLib, const std::string& namedBy) {
        dbx::TSQLConnection c;
        db.Configure(c);
        c.VendorLib = vendorLib;
        c.VendorLibSource = namedBy;
        return OpenError(c);
    }
    TestDatabase db;
    std::string dir, ini, lib;
};

const char* kLoaded = "is not a Firebird client";
const char* kOthersWrite = "may be written by users other than its owner";

TEST_F(BibliotecaNomeada, SoCarregaQuandoNinguemMaisPodeEscreverOArquivoOuABiblioteca) {
    struct Case {
        const char* what;
        mode_t iniMode, libMode;
        std::string expected;  // in the message
    } cases[] = {
        {"owned, 644 and 755", 0644, 0755, kLoaded},
        {"owned, 600 and 644", 0600, 0644, kLoaded},
        // A shared installation: root's, the operators' group may read.
        {"group may read the file", 0640, 0755, kLoaded},
        {"others may write the file", 0666, 0755, ini + " " + kOthersWrite + " (mode 0666)"},
        {"the group may write the file", 0664, 0755, ini + " " + kOthersWrite + " (mode 0664)"},
        {"others may write the library", 0644, 0666, std::string("the library ") + kOthersWrite + " (mode 0666)"},
        {"the group may write the library", 0644, 0775, std::string("the library ") + kOthersWrite + " (mode 0775)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        chmod(ini.c_str(), k.iniMode);
        chmod(lib.c_str(), k.libMode);
        const std::string msg = Try(lib, ini);
        EXPECT_TRUE(Contains(msg, k.expected)) << msg;
        EXPECT_TRUE(Contains(msg, lib)) << msg;
        if (k.expected != kLoaded) {
            EXPECT_TRUE(Contains(msg, "Not loading the client library '" + lib + "' named in " + ini)) << msg;
        }
    }
}

TEST_F(BibliotecaNomeada, OQueNaoEUmArquivoConfiavelERecusado) {
    const std::string fifo = dir + "/fifo.so", link = dir + "/link.so", open666 = dir + "/aberta.so";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::copy_file(lib, open666);
    chmod(open666.c_str(), 0666);
    fs::create_symlink(open666, link);
    struct Case {
        const char* what;
        std::string vendorLib, namedBy, expected;
    } cases[] = {
        // A FIFO would hang the load; a link is judged by what it points at.
        {"a FIFO as the library", fifo, ini, "the library is not a regular file"},
        {"a folder as the library", dir, ini, "the library is not a regular file"},
        {"a link to a library others may write", link, ini, std::string("the library ") + kOthersWrite},
        {"the file is gone", lib, dir + "/sumiu.ini", dir + "/sumiu.ini cannot be checked: No such file or directory"},
        {"a library that is not there", dir + "/nada.so", ini, "the library " + dir + "/nada.so does not exist"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string msg = Try(k.vendorLib, k.namedBy);
        EXPECT_TRUE(Contains(msg, k.expected)) << msg;
    }
}

TEST_F(BibliotecaNomeada, UmNomeSemPastaDependeSoDoArquivo) {
    // The loader finds it in the system's folders.
    chmod(ini.c_str(), 0666);
    EXPECT_TRUE(Contains(Try("libz.so.1", ini), kOthersWrite));
    chmod(ini.c_str(), 0644);
    EXPECT_TRUE(Contains(Try("libz.so.1", ini), kLoaded));
}

TEST_F(BibliotecaNomeada, OsNomesDoWindowsSaoSempreOClienteDoSistema) {
    chmod(ini.c_str(), 0666);
    for (const char* name : {"fbclient.dll", "GDS32.DLL", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Try(name, ini), "");
    }
}

TEST_F(BibliotecaNomeada, SemArquivoNaoHaVerificacao) {
    // Set by the program itself, not read from a file.
    chmod(lib.c_str(), 0666);
    EXPECT_TRUE(Contains(Try(lib, ""), kLoaded));
}

TEST_F(BibliotecaNomeada, ArquivoOuBibliotecaDeOutroUsuarioERecusado) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user takes root";
    const uid_t outro = 65534;  // nobody
    ASSERT_EQ(chown(ini.c_str(), outro, static_cast<gid_t>(-1)), 0);
    EXPECT_TRUE(Contains(Try(lib, ini), ini + " belongs to another user (uid 65534)"));
    ASSERT_EQ(chown(ini.c_str(), 0, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(chown(lib.c_str(), outro, static_cast<gid_t>(-1)), 0);
    EXPECT_TRUE(Contains(Try(lib, ini), "the library belongs to another user (uid 65534)"));
    // Root's own files are trusted like the user's.
    ASSERT_EQ(chown(lib.c_str(), 0, static_cast<gid_t>(-1)), 0);
    EXPECT_TRUE(Contains(Try(lib, ini), kLoaded));
}

TEST_F(BibliotecaNomeada, OArquivoDeConexoesEVerificadoQuandoNomeiaABiblioteca) {
    const std::string file = dir + "/dbxconnections.ini";
    std::ofstream(file) << "[Morvane]\r\nDriverName=Firebird\r\nVendorLib=" << lib << "\r\nDatabase=" << db.Path()
                        << "\r\nUser_Name=SYSDBA\r\n";
    setenv("TERMINAIS_DBXCONNECTIONS", file.c_str(), 1);
    struct Reset {
        ~Reset() { unsetenv("TERMINAIS_DBXCONNECTIONS"); }
    } reset;
    auto open = [&] {
        dbx::TSQLConnection c;
        db.Configure(c);
        // What morvane.ini said is replaced by the entry, its origin too.
        c.VendorLib = "fbclient.dll";
        c.VendorLibSource = ini;
        c.LoadParamsOnConnect = true;
        return OpenError(c);
    };
    chmod(file.c_str(), 0666);
    const std::string msg = open();
    EXPECT_TRUE(Contains(msg, "named in " + file + ": " + file + " " + kOthersWrite)) << msg;
    chmod(file.c_str(), 0600);
    EXPECT_TRUE(Contains(open(), kLoaded));
}

TEST(Provedores, CaminhoSimplesAbreNoProcessoEAFormaDeServidorVaiAoServidor) {
    struct Case {
        const char* database;
        bool remote;
    } cases[] = {
        {"/srv/morvane/MORVANE.FDB", false},
        {"/srv/odd:name.fdb", false},  // an absolute path names no host
        {"relative/banco.fdb", false},
        {"employee", false},  // an alias of databases.conf
        {"", false},
        {"dbserver:/srv/morvane/MORVANE.FDB", true},
        {"dbserver/3050:/srv/morvane/MORVANE.FDB", true},
        {"localhost:/srv/banco.fdb", true},
        {"127.0.0.1/3051:banco", true},
        {"[::1]/3050:/srv/banco.fdb", true},
        {"inet://dbserver/srv/banco.fdb", true},
        {"inet4://dbserver:3050/banco", true},
        {":/srv/banco.fdb", false},
    };
    for (const Case& k : cases) EXPECT_EQ(dbx::fb::IsRemoteDatabase(k.database), k.remote) << k.database;
}

}  // namespace
