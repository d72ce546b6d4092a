// A query's positional parameters: each type into each kind of column (the
// server converting), nulls, the statement prepared once and run again with
// new values, the checks on missing and surplus values, the kept
// statement across transactions and a closed connection, and a query's
// statement kept prepared between its opens.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/dbx/FbRaw.h"
#include "platform/dbx/SqlExpr.h"
#include "tests/support/TestDatabase.h"

using dbx::TSQLTimeStamp;
using testsupport::TestDatabase;

namespace {

const char* kTabela =
    "CREATE TABLE P (ID INTEGER NOT NULL PRIMARY KEY, S SMALLINT, I INTEGER, B BIGINT, N NUMERIC(9,2), "
    "C CHAR(5), V VARCHAR(20), TS TIMESTAMP, DT DATE, TM TIME, BL BLOB SUB_TYPE TEXT)";

class Parametros : public ::testing::Test {
protected:
    void SetUp() override {
        db.Exec(kTabela);
        conn = db.Connect();
        q.SQLConnection = conn.get();
    }
    void Sql(dbx::TSQLQuery& query, const std::string& text) {
        query.SQL.Clear();
        query.SQL.SetText(text);
    }
    // The column of row id, read through a parameter, in the layer's text
    // form; "<null>" for null.
    std::string Le(const std::string& column, int id) {
        dbx::TSQLQuery r;
        r.SQLConnection = conn.get();
        Sql(r, "SELECT " + column + " FROM P WHERE ID = ?");
        r.Params(0).SetAsInteger(id);
        r.Open();
        if (r.Eof()) return "<no row>";
        return r.Fields(0).IsNull() ? "<null>" : r.Fields(0).AsString();
    }
    TestDatabase db{false};
    std::unique_ptr<dbx::TSQLConnection> conn;
    dbx::TSQLQuery q;
};

}  // namespace

TEST_F(Parametros, CadaTipoChegaACadaEspecieDeColuna) {
    using Set = std::function<void(dbx::TParam&)>;
    const auto integer = [](int v) -> Set { return [v](dbx::TParam& p) { p.SetAsInteger(v); }; };
    const auto text = [](std::string v) -> Set { return [v](dbx::TParam& p) { p.SetAsString(v); }; };
    const auto stamp = [](TSQLTimeStamp v) -> Set { return [v](dbx::TParam& p) { p.SetAsSQLTimeStamp(v); }; };
    const Set null = [](dbx::TParam& p) { p.Clear(); };
    struct Case { const char* column; Set set; const char* stored; };
    const Case cases[] = {
        {"S", integer(-32768), "-32768"},
        {"I", integer(2147483647), "2147483647"},
        {"B", integer(-5), "-5"},
        {"N", integer(5), "5,00"},               // scaled by the server
        {"N", text("1001.37"), "1001,37"},       // read as a number
        {"I", text(" 42 "), "42"},
        {"V", integer(-42), "-42"},
        {"V", text("S\xE3o Jo\xE3o \x80"), "S\xE3o Jo\xE3o \x80"},   // Windows-1252 bytes untouched
        {"V", text(""), ""},
        {"C", text("ab"), "ab   "},
        {"TS", stamp({2024, 2, 29, 23, 59, 58, 1234}), "29/02/2024 23:59:58"},
        {"TS", text("2001-01-05 07:08:09"), "05/01/2001 07:08:09"},
        {"DT", stamp({2001, 1, 5, 7, 8, 9, 0}), "05/01/2001"},      // the time dropped
        {"TM", stamp({2001, 1, 5, 7, 8, 9, 0}), "07:08:09"},        // the date dropped
        {"BL", text("um blob"), "um blob"},
        {"S", null, "<null>"},
        {"V", null, "<null>"},
        {"TS", null, "<null>"},
        {"BL", null, "<null>"},
    };
    int id = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.column) + " <- " + k.stored);
        Sql(q, std::string("INSERT INTO P (ID, ") + k.column + ") VALUES (?, ?)");
        q.Params(0).SetAsInteger(++id);
        k.set(q.Params(1));
        EXPECT_EQ(q.ExecSQL(), 1);
        EXPECT_EQ(Le(k.column, id), k.stored);
    }
    // The fractions of a second arrive too.
    dbx::TSQLQuery r;
    r.SQLConnection = conn.get();
    Sql(r, "SELECT TS FROM P WHERE ID = 11");
    r.Open();
    EXPECT_EQ(r.Fields(0).AsSQLTimeStamp(), (TSQLTimeStamp{2024, 2, 29, 23, 59, 58, 1234}));
}

TEST_F(Parametros, PreparadoUmaVezERodadoDeNovoComNovosValores) {
    Sql(q, "INSERT INTO P (ID, V, TS) VALUES (?, ?, ?)");
    const std::uint64_t before = conn->StatementCount();
    for (int i = 1; i <= 50; ++i) {
        q.Params(0).SetAsInteger(i);
        if (i % 7 == 0) q.Params(1).Clear();
        else q.Params(1).SetAsString(std::string(static_cast<std::size_t>(i % 20), 'x'));
        q.Params(2).SetAsSQLTimeStamp({2020, 1 + i % 12, 1 + i % 28, i % 24, i % 60, 0, 0});
        ASSERT_EQ(q.ExecSQL(), 1) << i;
    }
    EXPECT_EQ(conn->StatementCount() - before, 1u) << "one prepared statement for every row";
    EXPECT_EQ(db.Count("P"), 50);
    EXPECT_EQ(db.Count("P WHERE V IS NULL"), 7);
    EXPECT_EQ(Le("V", 13), std::string(13, 'x'));
    EXPECT_EQ(Le("TS", 13), "14/02/2020 13:13:00");

    // A value stays until given another: only the key changes here.
    q.Params(0).SetAsInteger(51);
    EXPECT_EQ(q.ExecSQL(), 1);
    EXPECT_EQ(Le("V", 51), std::string(10, 'x'));
    // Other text, another statement.
    Sql(q, "UPDATE P SET I = ? WHERE ID <= ?");
    q.Params(0).SetAsInteger(9);
    q.Params(1).SetAsInteger(5);
    const std::uint64_t beforeUpdate = conn->StatementCount();
    EXPECT_THROW(q.ExecSQL(), rtl::EDatabaseError);   // the INSERT's third value is one too many
    EXPECT_EQ(q.ParamCount(), 3);
    q.ClearParams();
    EXPECT_EQ(q.ParamCount(), 0);
    q.Params(0).SetAsInteger(9);
    q.Params(1).SetAsInteger(5);
    EXPECT_EQ(q.ExecSQL(), 5);
    EXPECT_EQ(conn->StatementCount() - beforeUpdate, 1u);
    EXPECT_EQ(db.Count("P WHERE I = 9"), 5);
}

TEST_F(Parametros, OpenTomaParametrosEAbreDeNovoComNovosValores) {
    for (int i = 1; i <= 10; ++i) db.Exec("INSERT INTO P (ID, I) VALUES (" + std::to_string(i) + ", " +
                                          std::to_string(i * 10) + ")");
    Sql(q, "SELECT COUNT(*), SUM(I) FROM P WHERE ID <= ? AND I >= ?");
    struct Case { int upTo, atLeast; int count; const char* sum; };
    const Case cases[] = {{10, 0, 10, "550"}, {3, 0, 3, "60"}, {10, 50, 6, "450"}, {0, 0, 0, ""}};
    for (const Case& k : cases) {
        q.Params(0).SetAsInteger(k.upTo);
        q.Params(1).SetAsInteger(k.atLeast);
        q.Open();
        EXPECT_EQ(q.Fields(0).AsInteger(), k.count) << k.upTo << " " << k.atLeast;
        EXPECT_EQ(q.Fields(1).AsString(), k.sum) << k.upTo << " " << k.atLeast;
        q.Close();
    }
}

TEST_F(Parametros, ValoresFaltandoOuSobrandoSaoRecusadosAntesDeORodar) {
    struct Case { const char* sql; int given; const char* message; };
    const Case cases[] = {
        {"INSERT INTO P (ID, I) VALUES (?, ?)", 0, "No value for parameter 0"},
        {"INSERT INTO P (ID, I) VALUES (?, ?)", 1, "No value for parameter 1"},
        {"INSERT INTO P (ID, I) VALUES (?, ?)", 3, "The statement takes 2 parameters; 3 given"},
        {"INSERT INTO P (ID) VALUES (1)", 1, "The statement takes 0 parameters; 1 given"},
    };
    for (const Case& k : cases) {
        dbx::TSQLQuery e;
        e.SQLConnection = conn.get();
        Sql(e, k.sql);
        for (int i = 0; i < k.given; ++i) e.Params(i).SetAsInteger(i + 1);
        try {
            e.ExecSQL();
            ADD_FAILURE() << k.sql << " ran with " << k.given;
        } catch (const rtl::EDatabaseError& x) {
            EXPECT_EQ(x.Message, k.message) << k.sql;
        }
    }
    // A parameter used but never set has no value either.
    Sql(q, "SELECT ID FROM P WHERE ID = ? OR ID = ?");
    q.Params(1).SetAsInteger(1);
    try { q.Open(); FAIL(); } catch (const rtl::EDatabaseError& x) {
        EXPECT_EQ(x.Message, "No value for parameter 0");
    }
    EXPECT_FALSE(q.Active());
    EXPECT_EQ(db.Count("P"), 0);
    EXPECT_THROW(q.Params(-1), rtl::EDatabaseError);
}

TEST(Parametro, DataOuHoraInexistenteETextoLongoDemaisSaoRecusados) {
    const TSQLTimeStamp bad[] = {
        {2023, 2, 29, 0, 0, 0, 0}, {1900, 2, 29, 0, 0, 0, 0}, {2024, 4, 31, 0, 0, 0, 0}, {2024, 13, 1, 0, 0, 0, 0},
        {2024, 0, 1, 0, 0, 0, 0},  {2024, 1, 0, 0, 0, 0, 0},  {0, 1, 1, 0, 0, 0, 0},     {10000, 1, 1, 0, 0, 0, 0},
        {2024, 1, 1, 24, 0, 0, 0}, {2024, 1, 1, 0, 60, 0, 0}, {2024, 1, 1, 0, 0, 60, 0}, {2024, 1, 1, 0, 0, 0, 10000},
        {2024, 1, 1, -1, 0, 0, 0},
    };
    for (const TSQLTimeStamp& t : bad) {
        dbx::TParam p;
        EXPECT_THROW(p.SetAsSQLTimeStamp(t), rtl::EConvertError) << dbx::TimeStampToText(t);
    }
    // The longest text a message carries.
    dbx::TParam texto;
    EXPECT_NO_THROW(texto.SetAsString(std::string(32765, 'x')));
    EXPECT_THROW(texto.SetAsString(std::string(32766, 'x')), rtl::EDatabaseError);
    const TSQLTimeStamp good[] = {{2000, 2, 29, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0, 0}, {9999, 12, 31, 23, 59, 59, 9999}};
    for (const TSQLTimeStamp& t : good) {
        dbx::TParam p;
        EXPECT_NO_THROW(p.SetAsSQLTimeStamp(t)) << dbx::TimeStampToText(t);
        EXPECT_FALSE(p.IsNull());
        p.Clear();
        EXPECT_TRUE(p.IsNull());
    }
}

// The server's own refusals: the run's transaction is rolled back and the
// kept statement runs again with a value that fits.
TEST_F(Parametros, ValorQueAColunaRecusaFalhaEOComandoContinuaUsavel) {
    Sql(q, "INSERT INTO P (ID, C, S) VALUES (?, ?, ?)");
    const std::uint64_t before = conn->StatementCount();
    struct Case { const char* c; int s; };
    const Case refused[] = {{"abcdef", 1}, {"ab", 40000}};   // longer than CHAR(5); beyond SMALLINT
    for (const Case& k : refused) {
        q.Params(0).SetAsInteger(1);
        q.Params(1).SetAsString(k.c);
        q.Params(2).SetAsInteger(k.s);
        EXPECT_THROW(q.ExecSQL(), dbx::EDBXError) << k.c << " " << k.s;
    }
    q.Params(1).SetAsString("abc");
    q.Params(2).SetAsInteger(7);
    EXPECT_EQ(q.ExecSQL(), 1);
    q.Params(0).Clear();   // the key is NOT NULL
    EXPECT_THROW(q.ExecSQL(), dbx::EDBXError);
    EXPECT_EQ(conn->StatementCount() - before, 1u);
    EXPECT_EQ(db.Count("P"), 1);
    EXPECT_EQ(Le("C", 1), "abc  ");
}

TEST_F(Parametros, OComandoGuardadoSobreviveATransacoesEAConexaoFechada) {
    Sql(q, "INSERT INTO P (ID) VALUES (?)");
    dbx::TDBXTransaction* t = conn->BeginTransaction();
    for (int i = 1; i <= 3; ++i) {
        q.Params(0).SetAsInteger(i);
        q.ExecSQL();
    }
    conn->RollbackFreeAndNil(t);
    EXPECT_EQ(db.Count("P"), 0);
    // Prepared in the transaction that was rolled back, run in one of its own.
    q.Params(0).SetAsInteger(4);
    EXPECT_EQ(q.ExecSQL(), 1);
    EXPECT_EQ(db.Count("P"), 1);

    // Closing the connection lets the statement go; the next run connects
    // and prepares again.
    conn->Close();
    const std::uint64_t before = conn->StatementCount();
    q.Params(0).SetAsInteger(5);
    EXPECT_EQ(q.ExecSQL(), 1);
    EXPECT_TRUE(conn->Connected());
    EXPECT_EQ(conn->StatementCount() - before, 1u);

    // A query that outlives its connection holds nothing of it.
    auto other = db.Connect();
    auto kept = std::make_unique<dbx::TSQLQuery>();
    kept->SQLConnection = other.get();
    Sql(*kept, "INSERT INTO P (ID) VALUES (?)");
    kept->Params(0).SetAsInteger(6);
    EXPECT_EQ(kept->ExecSQL(), 1);
    other.reset();
    kept.reset();
    EXPECT_EQ(db.Count("P"), 3);
}

// KeepPrepared: the statement read again is prepared once, each Open reads
// the rows as they are then (a trigger made meanwhile by another attachment
// counts), another text is prepared anew, and a closed connection lets the
// statement go.
TEST_F(Parametros, OComandoMantidoPreparadoLeOQueHaAgora) {
    const std::string gatilhos =
        "SELECT COUNT(*) FROM RDB$TRIGGERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$RELATION_NAME = 'P'";
    q.KeepPrepared = true;
    auto conta = [&](const std::string& text) {
        Sql(q, text);
        q.Open();
        const int n = q.Fields(0).AsInteger();
        q.Close();
        return n;
    };
    const std::uint64_t before = conn->StatementCount();
    EXPECT_EQ(conta(gatilhos), 0);
    db.Exec("CREATE TRIGGER P_BI FOR P BEFORE INSERT AS BEGIN END");
    dbx::TDBXTransaction* t = conn->BeginTransaction(dbx::TDBXIsolation::SnapShot);
    EXPECT_EQ(conta(gatilhos), 1);
    conn->CommitFreeAndNil(t);
    EXPECT_EQ(conta(gatilhos), 1);
    EXPECT_EQ(conn->StatementCount() - before, 1u);

    EXPECT_EQ(conta("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'P'"), 1);
    EXPECT_EQ(conn->StatementCount() - before, 2u);
    EXPECT_EQ(conta(gatilhos), 1);
    EXPECT_EQ(conn->StatementCount() - before, 3u);

    conn->Close();
    EXPECT_EQ(conta(gatilhos), 1);
    EXPECT_EQ(conn->StatementCount() - before, 4u);
    // Kept past its connection's end, the query holds nothing of it.
    auto outra = db.Connect();
    auto mantida = std::make_unique<dbx::TSQLQuery>();
    mantida->KeepPrepared = true;
    mantida->SQLConnection = outra.get();
    Sql(*mantida, gatilhos);
    mantida->Open();
    EXPECT_EQ(mantida->Fields(0).AsInteger(), 1);
    mantida->Close();
    outra.reset();
    mantida.reset();
}

// The layer encodes dates and times for its parameters itself: every day
// the server can store, and times across the day, as the client encodes
// them.
TEST(DatasCodificadas, ComoOClienteAsCodifica) {
    dbx::fb::Client& c = dbx::fb::LoadClient("");
    const ISC_DATE primeiro = c.util->encodeDate(1, 1, 1), ultimo = c.util->encodeDate(9999, 12, 31);
    int diferentes = 0;
    for (ISC_DATE d = primeiro; d <= ultimo; ++d) {
        unsigned y, m, dd;
        c.util->decodeDate(d, &y, &m, &dd);
        const std::int32_t e = dbx::EncodeDate(y, m, dd);
        if (e != d && ++diferentes <= 5) ADD_FAILURE() << y << "-" << m << "-" << dd << ": " << e << " against " << d;
    }
    EXPECT_EQ(diferentes, 0);
    for (ISC_TIME t = 0; t < 864000000u; t += 9973) {
        for (ISC_TIME u : {t, 863999999u}) {
            unsigned h, mi, s, f;
            c.util->decodeTime(u, &h, &mi, &s, &f);
            ASSERT_EQ(dbx::EncodeTime(h, mi, s, f), c.util->encodeTime(h, mi, s, f)) << u;
        }
    }
}
