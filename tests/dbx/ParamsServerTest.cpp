// A query's kept statement when the server goes away under it: let go of,
// and prepared again once the server is back.
#include <gtest/gtest.h>

#include "platform/dbx/SqlExpr.h"
#include "tests/support/FbServer.h"

TEST(ParametrosNoServidor, OComandoGuardadoDeUmServidorPerdidoESolto) {
    TESTSUPPORT_REQUIRE_SERVER();
    testsupport::FbServer server;
    server.CreateDatabase("parametros");
    dbx::TSQLConnection c;
    server.Configure(c, "parametros");
    dbx::TSQLQuery q;
    q.SQLConnection = &c;
    q.SQL.Add("INSERT INTO EMPRESA (EMPR_ID, EMPR_RAZAO_SOCIAL) VALUES (?, ?)");
    q.Params(0).SetAsInteger(1);
    q.Params(1).SetAsString("Matriz");
    EXPECT_EQ(q.ExecSQL(), 1);
    server.Stop();
    q.Params(0).SetAsInteger(2);
    EXPECT_THROW(q.ExecSQL(), dbx::EDBXError);
    EXPECT_FALSE(c.Connected());
    server.Start();
    const std::uint64_t before = c.StatementCount();
    EXPECT_EQ(q.ExecSQL(), 1);
    EXPECT_EQ(c.StatementCount() - before, 1u);
    dbx::TSQLQuery r;
    r.SQLConnection = &c;
    r.SQL.Add("SELECT COUNT(*) FROM EMPRESA");
    r.Open();
    EXPECT_EQ(r.Fields(0).AsInteger(), 2);
}
