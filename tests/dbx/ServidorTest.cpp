// The server tier: a real Firebird server on loopback, started by the test
// with its own port and credentials.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dbx/SqlExpr.h"
#include "tests/support/LeAteAFalha.h"
#include "tests/support/FbServer.h"
#include "tests/support/TestDatabase.h"

using testsupport::FbServer;

namespace {

class Servidor : public ::testing::Test {
protected:
    void SetUp() override {
        TESTSUPPORT_REQUIRE_SERVER();
        server.CreateDatabase("servidor");
    }
    FbServer server;
};

// The server echoes identifiers upper-cased: look in any case.
bool Holds(const std::string& text, const std::string& secret) {
    return rtl::UpperCase(text).find(rtl::UpperCase(secret)) != std::string::npos;
}

}  // namespace

TEST_F(Servidor, HostPortaCaminhoConectaEConsulta) {
    dbx::TSQLConnection c;
    server.Configure(c, "servidor");
    ASSERT_EQ(c.Params.Values("Database").rfind("127.0.0.1/" + std::to_string(server.Port()) + ":", 0), 0u);
    c.Open();
    ASSERT_TRUE(c.Connected());
    dbx::TSQLQuery q;
    q.SQLConnection = &c;
    q.SQL.Add("INSERT INTO EMPRESA (EMPR_ID, EMPR_RAZAO_SOCIAL) VALUES (0, 'Loja \xC7\xE3o')");
    EXPECT_EQ(q.ExecSQL(), 1);
    q.SQL.Clear();
    q.SQL.Add("SELECT EMPR_RAZAO_SOCIAL, CURRENT_USER FROM EMPRESA");
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.Fields(0).AsString(), "Loja \xC7\xE3o");
    EXPECT_EQ(q.Fields(1).AsString(), "SYSDBA");
}

TEST_F(Servidor, SenhaErradaDaOErroDeLoginDoServidorSemASenha) {
    struct Case { std::string user, password; };
    const std::string wrong = "Wr0ngPassw0rd" + server.Password().substr(2, 6);
    for (const Case& k : {Case{"SYSDBA", wrong}, Case{"NOBODY", server.Password()}}) {
        dbx::TSQLConnection c;
        server.Configure(c, "servidor");
        c.Params.SetValues("User_Name", k.user);
        c.Params.SetValues("Password", k.password);
        try {
            c.Open();
            ADD_FAILURE() << "connected as " << k.user;
        } catch (const dbx::EDBXError& e) {
            EXPECT_TRUE(e.IsLoginFailure()) << e.Message;
            EXPECT_NE(e.Message.find("Your user name and password are not defined"), std::string::npos) << e.Message;
            EXPECT_FALSE(Holds(e.Message, k.password)) << e.Message;
            EXPECT_FALSE(Holds(e.Message, server.Password())) << e.Message;
        }
    }
}

TEST_F(Servidor, NenhumTextoDeErroTrazASenha) {
    // The password appears in the statement, so the server echoes it back in
    // its own error text: the layer must take it out.
    dbx::TSQLConnection c;
    server.Configure(c, "servidor");
    c.Open();
    dbx::TSQLQuery q;
    q.SQLConnection = &c;
    q.SQL.Add("SELECT " + server.Password() + " FROM RDB$DATABASE");
    try {
        q.Open();
        FAIL() << "opened";
    } catch (const dbx::EDBXError& e) {
        EXPECT_NE(e.Message.find("Column unknown"), std::string::npos) << e.Message;
        EXPECT_NE(e.Message.find("********"), std::string::npos) << e.Message;
        EXPECT_FALSE(Holds(e.Message, server.Password())) << e.Message;
    }
    // A database the server does not have.
    dbx::TSQLConnection other;
    server.Configure(other, "servidor");
    other.Params.SetValues("Database", server.ConnectionStringFor("ausente"));
    const std::string msg = testsupport::OpenFailure(other);
    EXPECT_FALSE(msg.empty());
    EXPECT_FALSE(Holds(msg, server.Password())) << msg;
}

TEST_F(Servidor, ServidorParadoFalhaEReiniciadoServeDeNovo) {
    dbx::TSQLConnection c;
    server.Configure(c, "servidor");
    c.Open();
    server.Stop();
    dbx::TSQLQuery q;
    q.SQLConnection = &c;
    q.SQL.Add("SELECT COUNT(*) FROM TERMINAL");
    EXPECT_THROW(q.Open(), dbx::EDBXError);
    EXPECT_FALSE(q.Active());
    c.Close();
    server.Start();
    c.Open();
    q.Open();
    EXPECT_EQ(q.Fields(0).AsInteger(), 0);
}

// Over the wire the client fetches rows in batches: the rows opened ahead on
// the attach's thread, taken over part way through a batch, read on as
// without it, up to the failure at the same row; so they do with the
// query's own thread reading on from the cursor meanwhile.
TEST_F(Servidor, AbertaAdianteLeAsMesmasLinhasEOMesmoErro) {
    auto le = [&](bool adiantar, std::size_t bytes, bool lerAdiante) {
        dbx::TSQLConnection c;
        server.Configure(c, "servidor");
        dbx::TSQLQuery q;
        q.SQLConnection = &c;
        q.SQL.Add("WITH RECURSIVE N(I) AS (SELECT 1 FROM RDB$DATABASE UNION ALL SELECT I + 1 FROM N WHERE I < 900)");
        q.SQL.Add("SELECT I, 'linha ' || I, 1000 / (I - 700) FROM N");
        q.FetchAhead = lerAdiante;
        q.FetchAheadChunkRows = 7;
        dbx::TAttachAhead adiantada = adiantar ? c.AttachAhead(q.Text(), bytes) : dbx::TAttachAhead();
        EXPECT_EQ(bool(adiantada), adiantar);
        adiantada.Settle();
        c.Adopt(std::move(adiantada));
        c.Open();
        std::vector<std::string> visto;
        try {
            for (q.Open(); !q.Eof(); q.Next())
                visto.push_back(q.Fields(0).AsString() + "|" + q.Fields(1).AsString() + "|" + q.Fields(2).AsString());
            visto.push_back("fim");
        } catch (const std::exception& e) {
            visto.push_back(std::string("erro: ") + e.what());
        }
        EXPECT_EQ(c.OpenedAheadCount(), adiantar ? 1u : 0u);
        return visto;
    };
    const std::vector<std::string> esperado = le(false, 0, false);
    ASSERT_EQ(esperado.size(), 700u);   // 699 rows, then the failure at I = 700
    EXPECT_EQ(esperado.back().rfind("erro: ", 0), 0u) << esperado.back();
    EXPECT_EQ(le(false, 0, true), esperado);
    for (const bool lerAdiante : {false, true})
        for (const std::size_t bytes : {std::size_t(1), std::size_t(5000), std::size_t(1) << 20}) {
            SCOPED_TRACE(testing::Message() << bytes << " bytes, read ahead " << lerAdiante);
            EXPECT_EQ(le(true, bytes, lerAdiante), esperado);
        }
}

// The server goes away in the middle of a long read ahead: the rows that
// came before are delivered in order, then a Next raises the lost
// connection, which the connection drops (the reading thread stopped first);
// once the server is back the same query reads every row.
TEST_F(Servidor, ServidorParadoNoMeioDeUmaLeituraAdiantada) {
    dbx::TSQLConnection c;
    server.Configure(c, "servidor");
    c.Open();
    dbx::TSQLQuery q;
    q.SQLConnection = &c;
    q.SQL.Add("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 50000) DO BEGIN "
              "INSERT INTO EMPRESA (EMPR_ID, EMPR_RAZAO_SOCIAL) VALUES (:I, LPAD(:I, 40, 'r')); I = I + 1; END END");
    q.ExecSQL();
    q.SQL.Clear();
    q.SQL.Add("SELECT EMPR_ID, EMPR_RAZAO_SOCIAL FROM EMPRESA ORDER BY EMPR_ID");
    q.FetchAhead = true;
    q.Open();
    int n = 0;
    for (; n < 100; ++n, q.Next()) ASSERT_EQ(q.Fields(0).AsInteger(), n);
    server.Stop();
    const auto erro = testsupport::LeAteAFalha(q, n);
    ASSERT_TRUE(erro) << "read to the end";
    EXPECT_TRUE(erro->IsConnectionLost()) << erro->Message;
    EXPECT_LT(n, 50000);
    EXPECT_FALSE(c.Connected());
    EXPECT_FALSE(q.Active());
    server.Start();
    q.Open();   // connects again
    n = 0;
    for (; !q.Eof(); q.Next()) ++n;
    EXPECT_EQ(n, 50000);
}
