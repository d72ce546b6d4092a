// Attaching ahead: the connection that adopts it takes the attachment (or
// its failure) over when its settings are the same; other settings attach
// anew and the one made ahead goes; no other connection takes it, whatever
// its settings; nothing starts where a connect would prompt or refuse.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include "platform/dbx/SqlExpr.h"
#include "tests/support/TestDatabase.h"

using testsupport::OpenFailure;
using testsupport::TestDatabase;

namespace {

// Attachments to the database other than the asking connection's own.
int Others(const TestDatabase& db) {
    return std::stoi(db.Scalar("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0 "
                               "AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION"));
}

std::string Empresa(dbx::TSQLConnection& c) {
    dbx::TSQLQuery q;
    q.SQLConnection = &c;
    q.SQL.Add("SELECT EMPR_RAZAO_SOCIAL FROM EMPRESA");
    q.Open();
    return q.Eof() ? std::string() : q.Fields(0).AsString();
}

}  // namespace

TEST(Adiantada, MesmasConfiguracoesTomamAConexaoFeita) {
    TestDatabase db;
    db.Exec("INSERT INTO EMPRESA (EMPR_ID, EMPR_RAZAO_SOCIAL) VALUES (0, 'Loja \xC7\xE3o')");
    dbx::TSQLConnection c;
    db.Configure(c);
    const std::uint64_t antes = dbx::TSQLConnection::AttachCount();
    {
        dbx::TAttachAhead adiantada = c.AttachAhead();
        ASSERT_TRUE(adiantada);
        c.Adopt(std::move(adiantada));
        c.Open();
        EXPECT_EQ(dbx::TSQLConnection::AttachCount(), antes + 1);
        EXPECT_EQ(Empresa(c), "Loja \xC7\xE3o");
    }
    // The handle's scope ending leaves the connection that took it alone.
    EXPECT_TRUE(c.Connected());
    EXPECT_EQ(Empresa(c), "Loja \xC7\xE3o");
    EXPECT_EQ(Others(db), 1);
    c.Close();
    EXPECT_EQ(Others(db), 0);
}

TEST(Adiantada, OutrasConfiguracoesConectamDeNovoESoltamAFeita) {
    TestDatabase primeiro, segundo;
    segundo.Exec("INSERT INTO EMPRESA (EMPR_ID, EMPR_RAZAO_SOCIAL) VALUES (0, 'Segunda')");
    struct Case {
        const char* what;
        std::function<void(dbx::TSQLConnection&)> change;
    };
    const Case cases[] = {
        {"another database", [&](dbx::TSQLConnection& c) { c.Params.SetValues("Database", segundo.Path()); }},
        {"another character set", [](dbx::TSQLConnection& c) { c.Params.SetValues("ServerCharSet", "UTF8"); }},
        {"another dialect", [](dbx::TSQLConnection& c) { c.Params.SetValues("SQLDialect", "1"); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        dbx::TSQLConnection adiante;
        primeiro.Configure(adiante);
        const std::uint64_t antes = dbx::TSQLConnection::AttachCount();
        dbx::TAttachAhead adiantada = adiante.AttachAhead();
        ASSERT_TRUE(adiantada);
        dbx::TSQLConnection c;
        primeiro.Configure(c);
        k.change(c);
        c.Adopt(std::move(adiantada));
        c.Open();
        EXPECT_EQ(dbx::TSQLConnection::AttachCount(), antes + 2);
        // The attachment made ahead is gone: nothing but c is on the first
        // database (and for the other database nothing at all).
        const bool mesmoBanco = c.Params.Values("Database") == primeiro.Path();
        EXPECT_EQ(Others(primeiro), mesmoBanco ? 1 : 0);
        if (!mesmoBanco) {
            EXPECT_EQ(Empresa(c), "Segunda");
        }
    }
}

TEST(Adiantada, AFalhaFeitaAdianteEAMesmaDeUmaConexaoSemElaESoUmaTentativa) {
    TestDatabase db;
    dbx::TSQLConnection semAdiantar;
    db.Configure(semAdiantar);
    semAdiantar.Params.SetValues("Database", db.Dir() + "/no-such.fdb");
    const std::string esperado = OpenFailure(semAdiantar);

    dbx::TSQLConnection c;
    db.Configure(c);
    c.Params.SetValues("Database", db.Dir() + "/no-such.fdb");
    const std::uint64_t antes = dbx::TSQLConnection::AttachCount();
    dbx::TAttachAhead adiantada = c.AttachAhead();
    ASSERT_TRUE(adiantada);
    c.Adopt(std::move(adiantada));
    EXPECT_EQ(OpenFailure(c), esperado);
    EXPECT_EQ(dbx::TSQLConnection::AttachCount(), antes + 1);
    // Taken over, the failure is not met again: the next connect tries anew.
    c.Params.SetValues("Database", db.Path());
    c.Open();
    EXPECT_TRUE(c.Connected());
}

TEST(Adiantada, NadaComecaOndeOConnectPerguntariaOuRecusaria) {
    TestDatabase db;
    struct Case {
        const char* what;
        std::function<void(dbx::TSQLConnection&)> change;
    };
    const Case cases[] = {
        {"login prompt", [](dbx::TSQLConnection& c) { c.LoginPrompt = true; }},
        {"parameters loaded on connecting", [](dbx::TSQLConnection& c) { c.LoadParamsOnConnect = true; }},
        {"no connection name", [](dbx::TSQLConnection& c) { c.SetConnectionName(""); }},
        {"unknown driver", [](dbx::TSQLConnection& c) { c.DriverName = "Oracle"; }},
        {"lock timeout out of range", [](dbx::TSQLConnection& c) { c.Params.SetValues("LockTimeout", "0"); }},
        {"already connected", [](dbx::TSQLConnection& c) { c.Open(); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        dbx::TSQLConnection c;
        db.Configure(c);
        k.change(c);
        const std::uint64_t antes = dbx::TSQLConnection::AttachCount();
        const dbx::TAttachAhead adiantada = c.AttachAhead();
        EXPECT_FALSE(adiantada);
        EXPECT_EQ(dbx::TSQLConnection::AttachCount(), antes);
    }
}

// Another connection with the very same settings attaches by itself and
// leaves the one made ahead alone; a handle nobody adopted lets its
// attachment go when it goes; several may run at once, and adopting a
// second lets go of the first.
TEST(Adiantada, SoQuemAdotaTomaEOQueSobraSeSolta) {
    TestDatabase db;
    dbx::TSQLConnection c, outra;
    db.Configure(c);
    db.Configure(outra);
    {
        const dbx::TAttachAhead solta = c.AttachAhead();
        ASSERT_TRUE(solta);
        solta.Settle();
        const std::uint64_t antes = dbx::TSQLConnection::AttachCount();
        outra.Open();
        EXPECT_EQ(dbx::TSQLConnection::AttachCount(), antes + 1);
        EXPECT_EQ(Others(db), 2);
    }
    EXPECT_EQ(Others(db), 1);

    dbx::TAttachAhead primeira = c.AttachAhead(), segunda = c.AttachAhead();
    ASSERT_TRUE(primeira);
    ASSERT_TRUE(segunda);
    primeira.Settle();
    segunda.Settle();
    EXPECT_EQ(Others(db), 3);
    c.Adopt(std::move(primeira));
    c.Adopt(std::move(segunda));
    EXPECT_EQ(Others(db), 2);
    // (Others attaches a connection of its own each time.)
    const std::uint64_t antes = dbx::TSQLConnection::AttachCount();
    c.Open();
    EXPECT_EQ(dbx::TSQLConnection::AttachCount(), antes);
    EXPECT_EQ(Others(db), 2);
    EXPECT_EQ(Empresa(c), "");
}

// Whatever fails on the thread after the attach (here the room for the rows
// fetched ahead: more than a vector may hold, which the vector refuses
// before asking for memory) is the connection's failure, raised by the
// connect that takes it over, with nothing left attached; the next connect
// attaches anew.
TEST(Adiantada, OQueFalhaNaLinhaDeExecucaoEAFalhaDaConexao) {
    TestDatabase db;
    dbx::TSQLConnection c;
    db.Configure(c);
    dbx::TAttachAhead adiantada = c.AttachAhead("SELECT EMPR_ID FROM EMPRESA", std::numeric_limits<std::size_t>::max());
    ASSERT_TRUE(adiantada);
    adiantada.Settle();
    EXPECT_EQ(Others(db), 0);
    c.Adopt(std::move(adiantada));
    EXPECT_THROW(c.Open(), std::length_error);
    EXPECT_FALSE(c.Connected());
    c.Open();
    EXPECT_TRUE(c.Connected());
    EXPECT_EQ(Empresa(c), "");
}
