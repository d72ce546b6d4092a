// Attaching ahead: the next connection with the same settings takes the
// attachment (or its failure) over; other settings attach anew and the one
// made ahead goes; nothing starts where a connect would prompt or refuse.
#include <gtest/gtest.h>

#include <functional>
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
        const dbx::TAttachAhead adiantada = c.AttachAhead();
        ASSERT_TRUE(adiantada);
        c.Open();
        EXPECT_EQ(dbx::TSQLConnection::AttachCount(), antes + 1);
        EXPECT_EQ(Empresa(c), "Loja \xC7\xE3o");
    }
    // The handle going leaves the connection that took the attach alone.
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
        const dbx::TAttachAhead adiantada = adiante.AttachAhead();
        ASSERT_TRUE(adiantada);
        dbx::TSQLConnection c;
        primeiro.Configure(c);
        k.change(c);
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
    const dbx::TAttachAhead adiantada = c.AttachAhead();
    ASSERT_TRUE(adiantada);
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

TEST(Adiantada, UmaDeCadaVezEASobraESoltaQuandoOPunhoVai) {
    TestDatabase db;
    dbx::TSQLConnection c;
    db.Configure(c);
    {
        const dbx::TAttachAhead primeira = c.AttachAhead();
        ASSERT_TRUE(primeira);
        EXPECT_FALSE(c.AttachAhead());
        // Nobody connects: the handle waits for the attach and lets it go.
    }
    EXPECT_EQ(Others(db), 0);
    // The slot is free again.
    const std::uint64_t antes = dbx::TSQLConnection::AttachCount();
    const dbx::TAttachAhead segunda = c.AttachAhead();
    EXPECT_TRUE(segunda);
    c.Open();
    EXPECT_EQ(dbx::TSQLConnection::AttachCount(), antes + 1);
}
