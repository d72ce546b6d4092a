// Values written back as SQL literals: the text each kind of column gives,
// and the character set every text names, checked against the database's
// own list of character sets.
#include <gtest/gtest.h>

#include <memory>

#include "platform/dbx/SqlExpr.h"
#include "tests/support/TestDatabase.h"

using testsupport::TestDatabase;

namespace {

// One value as the literal writer gives it.
std::string Literal(dbx::TSQLConnection& c, const std::string& expressao) {
    dbx::TSQLQuery q;
    q.SQLConnection = &c;
    q.SQL = {"SELECT " + expressao + " FROM RDB$DATABASE"};
    q.Open();
    return q.Fields(0).AsSQLLiteral();
}

TEST(Literal, CadaTipoNaSuaForma) {
    TestDatabase db;
    auto c = db.Connect();
    struct Caso { const char* expressao; const char* literal; } casos[] = {
        {"CAST(NULL AS INTEGER)", "NULL"},
        {"CAST(-32768 AS SMALLINT)", "-32768"},
        {"CAST(-9223372036854775808 AS BIGINT)", "-9223372036854775808"},
        {"CAST(-922337203685477.5808 AS NUMERIC(18,4))", "-922337203685477.5808"},
        {"CAST(0.05 AS NUMERIC(9,2))", "0.05"},
        {"CAST(-0.5 AS DECIMAL(4,1))", "-0.5"},
        {"CAST(42 AS DOUBLE PRECISION)", "42"},
        {"CAST(-0.5 AS FLOAT)", "-1 * POWER(2e0, -1) /* -0.5 */"},
        {"3602879701896397 * POWER(2e0, -55)", "3602879701896397 * POWER(2e0, -55) /* 0.1 */"},
        {"1 * POWER(2e0, -1074)", "1 * POWER(2e0, -1074) /* 5e-324 */"},
        {"DATE '0001-01-02'", "DATE '0001-01-02'"},
        {"TIME '23:59:59.9999'", "TIME '23:59:59.9999'"},
        {"TIMESTAMP '2026-12-22 10:15:30.0042'", "TIMESTAMP '2026-12-22 10:15:30.0042'"},
        {"TRUE", "TRUE"},
        {"CAST('o''k' AS VARCHAR(5))", "'o''k'"},
        {"CAST('ab' AS CHAR(4))", "'ab  '"},
        {"CAST(_WIN1252 x'E70D0A' AS VARCHAR(5))", "_WIN1252 x'E70D0A'"},
        {"CAST(x'00FF' AS CHAR(3) CHARACTER SET OCTETS)", "x'00FF00'"},
        {"CAST(x'41' AS BLOB SUB_TYPE BINARY)", "x'41'"},
        {"CAST(_WIN1252 x'41E9' AS BLOB SUB_TYPE TEXT CHARACTER SET WIN1252)", "_WIN1252 x'41E9'"},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.expressao);
        EXPECT_EQ(Literal(*c, k.expressao), k.literal);
    }
}

// Every character set the server knows is named right: a text that arrives
// in it (on a connection that asks for none) is written back under its name.
TEST(Literal, NomesDosConjuntosDeCaracteres) {
    TestDatabase db;
    dbx::TSQLConnection c;
    db.Configure(c);
    c.Params.SetValues("ServerCharSet", "");
    c.Open();
    dbx::TSQLQuery lista;
    lista.SQLConnection = &c;
    lista.SQL = {"SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$CHARACTER_SETS",
                 "WHERE RDB$CHARACTER_SET_ID > 1 ORDER BY RDB$CHARACTER_SET_ID"};
    lista.Open();
    int n = 0;
    for (; !lista.Eof(); lista.Next(), ++n) {
        const std::string nome = lista.Fields(0).AsString();
        SCOPED_TRACE(nome);
        dbx::TSQLQuery q;
        q.SQLConnection = &c;
        q.SQL = {"SELECT CAST('A' AS VARCHAR(1) CHARACTER SET " + nome + ") FROM RDB$DATABASE"};
        q.Open();
        EXPECT_EQ(q.Fields(0).ByteStringLiteral("\xE9"), "_" + nome + " x'E9'");
    }
    EXPECT_GT(n, 40);
}

}  // namespace
