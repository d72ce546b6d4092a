// The process's dlopen answers the engine's tries of ICU versions that are
// not installed at once, and leaves every other load to the loader.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/dbx/IcuSearch.h"
#include "platform/dbx/SqlExpr.h"
#include "tests/support/TestDatabase.h"

namespace {

// An ICU library that is installed, by its versioned name.
std::string IcuInstalada() {
    for (const char* pasta : {"/usr/lib/x86_64-linux-gnu", "/lib/x86_64-linux-gnu", "/usr/lib", "/lib"}) {
        DIR* d = opendir(pasta);
        if (!d) continue;
        std::string achado;
        while (const dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n.rfind("libicuuc.so.", 0) == 0 && n.find_first_not_of("0123456789", 12) == std::string::npos)
                achado = n;
        }
        closedir(d);
        if (!achado.empty()) return achado;
    }
    return {};
}

}  // namespace

TEST(BuscaIcu, UmaVersaoQueNaoHaFalhaComoNoCarregadorEOResto) {
    struct Caso {
        std::string nome;
        bool carrega;
        bool respondido;   // without the loader's search
    };
    const std::string instalada = IcuInstalada();
    ASSERT_FALSE(instalada.empty()) << "the engine's ICU is not installed";
    const Caso casos[] = {
        {"libicuuc.so.4.19", false, true},
        {"libicui18n.so.7_1", false, true},
        {"libicuuc.so.52", false, true},
        {instalada, true, false},
        {"libm.so.6", true, false},
        {"libnaoexiste.so.1", false, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const unsigned long antes = dbx::fb::IcuSearchesAnswered();
        dlerror();
        void* h = dlopen(c.nome.c_str(), RTLD_LAZY);
        EXPECT_EQ(h != nullptr, c.carrega);
        if (h) {
            dlclose(h);
        } else {
            // The loader's own failure, naming the library.
            const char* e = dlerror();
            ASSERT_NE(e, nullptr);
            EXPECT_NE(std::string(e).find(c.nome + ": cannot open shared object file"), std::string::npos) << e;
        }
        EXPECT_EQ(dbx::fb::IcuSearchesAnswered() - antes, c.respondido ? 1u : 0u);
    }
    // The loader keeps the last message until dlerror is asked again; asked,
    // it frees it (the leak checker looks at exit).
    EXPECT_EQ(dlerror(), nullptr);
}

// The engine's own tries come through it: an attach (the first in this
// process, or one before it) has had some answered, and works.
TEST(BuscaIcu, OMotorBuscaPorEleEAnexaNormalmente) {
    testsupport::TestDatabase db;
    dbx::TSQLConnection c;
    db.Configure(c);
    c.Open();
    EXPECT_TRUE(c.Connected());
    EXPECT_GT(dbx::fb::IcuSearchesAnswered(), 0u);
    dbx::TSQLQuery q;
    q.SQLConnection = &c;
    // A text through the engine's conversions, which are what it loads ICU for.
    q.SQL.Add("SELECT UPPER(CAST('a\xE7\xE3o' AS VARCHAR(10) CHARACTER SET UTF8)) AS T FROM RDB$DATABASE");
    q.Open();
    EXPECT_EQ(q.Fields(0).AsString(), "A\xC7\xC3O");
}
