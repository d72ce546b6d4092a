// Reading ahead (TSQLQuery::FetchAhead): the same rows, values and end as a
// read row by row, at every chunk boundary; an engine error at a row far in
// arrives at that row, the rows before it delivered; Close, the
// connection's close and the query's end in the middle of a read; a cancel
// ends the read instead of leaving it waiting.
#include <gtest/gtest.h>

#include <ibase.h>
#include <iberror.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dbx/FbTools.h"
#include "platform/dbx/SqlExpr.h"
#include "tests/support/LeAteAFalha.h"
#include "tests/support/TestDatabase.h"

using testsupport::TestDatabase;

namespace {

// Rows 0..kLinhas-1 with a text (null every seventh), a timestamp and a
// text blob (null every fifth), in insertion order.
constexpr int kLinhas = 5000;
// Small chunks, so that a few dozen rows cross every boundary; the
// ring of chunks is RowsAhead::kChunks (4) long.
constexpr unsigned kChunk = 7;

const char* kSelect = "SELECT ID, T, TS, BL FROM LINHA WHERE ID < ? ORDER BY ID";

class LeituraAdiantada : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        db_ = new TestDatabase(false);
        db_->Exec("CREATE TABLE LINHA (ID INTEGER NOT NULL PRIMARY KEY, T VARCHAR(40), TS TIMESTAMP, "
                  "BL BLOB SUB_TYPE TEXT, CODIGO VARCHAR(10))");
        db_->Exec("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " + std::to_string(kLinhas) +
                  ") DO BEGIN INSERT INTO LINHA VALUES (:I, IIF(MOD(:I, 7) = 3, NULL, 'linha ' || :I), "
                  "DATEADD(:I SECOND TO TIMESTAMP '2024-01-01 00:00:00'), "
                  "IIF(MOD(:I, 5) = 1, NULL, 'blob ' || :I), :I); I = I + 1; END END");
    }
    static void TearDownTestSuite() {
        delete db_;
        db_ = nullptr;
    }
    void SetUp() override {
        conn = db_->Connect();
        q.SQLConnection = conn.get();
    }
    // Every row of the open query, each column in its text form (the blob
    // read through the connection while the rows are read ahead); reading
    // stops at Eof or at an error, left in `error`.
    std::vector<std::string> Rows(dbx::TSQLQuery& query, std::optional<dbx::EDBXError>* error = nullptr) {
        std::vector<std::string> rows;
        try {
            for (; !query.Eof(); query.Next()) {
                std::string r;
                for (int i = 0; i < query.FieldCount(); ++i)
                    r += (query.Fields(i).IsNull() ? std::string("<null>") : query.Fields(i).AsString()) + "|";
                rows.push_back(r);
            }
            query.Next();   // at the end: nothing more, still the end
            EXPECT_TRUE(query.Eof());
        } catch (const dbx::EDBXError& e) {
            if (!error) throw;
            error->emplace(e);
        }
        return rows;
    }
    void Prepara(dbx::TSQLQuery& query, const std::string& sql, int limit, bool ahead, unsigned chunk = kChunk) {
        query.Close();
        query.SQLConnection = conn.get();
        query.SQL.Clear();
        query.SQL.SetText(sql);
        query.Params(0).SetAsInteger(limit);
        query.FetchAhead = ahead;
        query.FetchAheadChunkRows = chunk;
    }
    static TestDatabase* db_;
    std::unique_ptr<dbx::TSQLConnection> conn;
    dbx::TSQLQuery q;
};

TestDatabase* LeituraAdiantada::db_ = nullptr;

std::string Esperada(int i) {
    const std::string t = i % 7 == 3 ? "<null>" : "linha " + std::to_string(i);
    const int s = i % 60, m = i / 60 % 60, h = i / 3600;
    char ts[32];
    std::snprintf(ts, sizeof ts, "01/01/2024 %02d:%02d:%02d", h, m, s);
    const std::string bl = i % 5 == 1 ? "<null>" : "blob " + std::to_string(i);
    return std::to_string(i) + "|" + t + "|" + ts + "|" + bl + "|";
}

}  // namespace

TEST_F(LeituraAdiantada, AsMesmasLinhasEOMesmoFimEmCadaFronteiraDeBloco) {
    struct Case { int rows; unsigned chunk; };
    const unsigned ring = 4 * kChunk;
    const Case cases[] = {
        {0, kChunk}, {1, kChunk}, {2, kChunk}, {int(kChunk), kChunk}, {int(kChunk) + 1, kChunk},
        {int(kChunk) + 2, kChunk}, {int(2 * kChunk) + 1, kChunk}, {int(ring), kChunk}, {int(ring) + 1, kChunk},
        {int(ring) + 2, kChunk}, {1000, kChunk}, {2, 1}, {40, 1},
        // Chunks sized to the row: far more rows than several of them.
        {kLinhas, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("rows " + std::to_string(k.rows) + ", chunk " + std::to_string(k.chunk));
        Prepara(q, kSelect, k.rows, true, k.chunk);
        q.Open();
        const std::vector<std::string> ahead = Rows(q);
        q.Close();
        Prepara(q, kSelect, k.rows, false);
        q.Open();
        const std::vector<std::string> plain = Rows(q);
        q.Close();
        ASSERT_EQ(plain.size(), std::size_t(k.rows));
        EXPECT_EQ(ahead, plain);
        for (int i = 0; i < k.rows; i += 97) EXPECT_EQ(plain[std::size_t(i)], Esperada(i)) << i;
        if (k.rows) {
            EXPECT_EQ(plain.back(), Esperada(k.rows - 1));
        }
    }
}

// The engine fails at row k (a text that is no integer, a division by
// zero): reading ahead gives the rows before it and then the same error
// from the Next that reaches row k; a failure at the first row is Open's.
TEST_F(LeituraAdiantada, UmErroNaLinhaKChegaNaLinhaK) {
    struct Case { const char* what; std::string sql; };
    const Case kinds[] = {
        {"conversion", "SELECT ID, CAST(IIF(ID = ?, 'x', CODIGO) AS INTEGER) AS N FROM LINHA ORDER BY ID"},
        {"division", "SELECT ID, 1 / (ID - CAST(? AS INTEGER)) AS N FROM LINHA ORDER BY ID"},
    };
    const int rows[] = {0, 1, int(kChunk) - 1, int(kChunk), int(kChunk) + 1, 4 * int(kChunk), 4000};
    for (const Case& kind : kinds) {
        for (int k : rows) {
            for (unsigned chunk : {kChunk, 0u}) {
                SCOPED_TRACE(std::string(kind.what) + " at row " + std::to_string(k) + ", chunk " +
                             std::to_string(chunk));
                // The plain read, for the error it gives.
                Prepara(q, kind.sql, k, false);
                std::optional<dbx::EDBXError> plainError;
                try {
                    q.Open();
                    EXPECT_EQ(Rows(q, &plainError).size(), std::size_t(k));
                } catch (const dbx::EDBXError& e) {
                    EXPECT_EQ(k, 0) << e.Message;
                    plainError.emplace(e);
                }
                ASSERT_TRUE(plainError.has_value());
                q.Close();

                Prepara(q, kind.sql, k, true, chunk);
                std::optional<dbx::EDBXError> error;
                std::vector<std::string> got;
                try {
                    q.Open();
                    got = Rows(q, &error);
                    EXPECT_FALSE(q.Eof()) << "an error is not the end";
                    EXPECT_TRUE(q.Active());
                } catch (const dbx::EDBXError& e) {
                    EXPECT_EQ(k, 0) << "raised by Open: " << e.Message;
                    EXPECT_FALSE(q.Active());
                    error.emplace(e);
                }
                ASSERT_TRUE(error.has_value()) << "no error";
                EXPECT_EQ(error->Message, plainError->Message);
                EXPECT_EQ(error->ErrorCodes, plainError->ErrorCodes);
                ASSERT_EQ(got.size(), std::size_t(k)) << error->Message;
                for (int i = 0; i < k; ++i)
                    ASSERT_EQ(got[std::size_t(i)], std::to_string(i) + "|" + std::to_string(kind.what[0] == 'c' ? i : 1 / (i - k)) + "|");
                q.Close();
                EXPECT_FALSE(q.Active());
            }
        }
    }
    // The connection serves on.
    Prepara(q, kSelect, 3, true);
    q.Open();
    EXPECT_EQ(Rows(q).size(), 3u);
}

// Stopping in the middle of a long read, while the thread has chunks in
// hand and is fetching more: Close, the query's end, the connection's
// close. Each time the query opens again and reads every row, and the
// connection serves statements.
TEST_F(LeituraAdiantada, FecharNoMeioDaLeituraParaALinhaQueLeAdiante) {
    for (unsigned chunk : {kChunk, 0u}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        for (int stopAt : {0, 1, int(kChunk), 100, 2500}) {
            Prepara(q, kSelect, kLinhas, true, chunk);
            q.Open();
            for (int i = 0; i < stopAt; ++i) q.Next();
            ASSERT_FALSE(q.Eof());
            EXPECT_EQ(q.Fields(0).AsInteger(), stopAt);
            q.Close();
            EXPECT_FALSE(q.Active());
            EXPECT_TRUE(q.Eof());
            EXPECT_THROW(q.Next(), rtl::EDatabaseError) << "closed";
        }
        Prepara(q, kSelect, kLinhas, true, chunk);
        q.Open();
        EXPECT_EQ(Rows(q).size(), std::size_t(kLinhas));
        q.Close();

        {
            dbx::TSQLQuery other;
            Prepara(other, kSelect, kLinhas, true, chunk);
            other.Open();
            for (int i = 0; i < 50; ++i) other.Next();
        }   // its end in the middle of the read

        Prepara(q, kSelect, kLinhas, true, chunk);
        q.Open();
        q.Next();
        conn->Close();   // closes its queries
        EXPECT_FALSE(q.Active());
        q.Open();        // connects again
        EXPECT_EQ(Rows(q).size(), std::size_t(kLinhas));
        q.Close();
    }
    dbx::TSQLQuery exec;
    exec.SQLConnection = conn.get();
    exec.SQL.Add("UPDATE LINHA SET CODIGO = CODIGO WHERE ID < 10");
    EXPECT_EQ(exec.ExecSQL(), 10);
}

// The reader's own calls on the connection while the thread fetches (a
// statement prepared and refused, its transaction rolled back): the read
// goes on where it was.
TEST_F(LeituraAdiantada, OutraConsultaQueFalhaNoMeioDaLeituraNaoAToca) {
    Prepara(q, kSelect, kLinhas, true);
    q.Open();
    for (int i = 0; i < 300; ++i) q.Next();
    dbx::TSQLQuery bad;
    bad.SQLConnection = conn.get();
    bad.SQL.Add("SELECT NADA FROM LINHA");
    bad.FetchAhead = true;
    EXPECT_THROW(bad.Open(), dbx::EDBXError);
    EXPECT_FALSE(bad.Active());
    std::vector<std::string> rest = Rows(q);
    ASSERT_EQ(rest.size(), std::size_t(kLinhas - 300));
    EXPECT_EQ(rest.front(), Esperada(300));
    EXPECT_EQ(rest.back(), Esperada(kLinhas - 1));
}

// What the watchdog of a termination signal does while the engine works on
// a row far in (a slow row, 30 s of looping, at row 3000): the read ends at
// once with the engine's "cancelled" from the Next that reaches that row,
// every row before it delivered, instead of the reader waiting for rows
// that never come; the connection serves on. As without reading ahead.
TEST_F(LeituraAdiantada, CancelOperationsTerminaALeituraNaLinhaLenta) {
    const char* slow =
        "EXECUTE BLOCK (K INTEGER = ?) RETURNS (ID INTEGER) AS DECLARE J INTEGER; BEGIN ID = 0; "
        "WHILE (ID < 5000) DO BEGIN IF (ID = K) THEN BEGIN J = 0; WHILE (J < 300000000) DO J = J + 1; END "
        "SUSPEND; ID = ID + 1; END END";
    const int k = 3000;
    for (bool ahead : {true, false}) {
        SCOPED_TRACE(ahead ? "ahead" : "plain");
        Prepara(q, slow, k, ahead);
        q.Open();
        std::thread watchdog([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            dbx::fb::CancelOperations();
        });
        const auto start = std::chrono::steady_clock::now();
        int n = 0;
        const auto erro = testsupport::LeAteAFalha(q, n);
        ASSERT_TRUE(erro) << "read to the end";
        EXPECT_TRUE(erro->HasCode(isc_cancelled)) << erro->Message;
        watchdog.join();
        EXPECT_EQ(n, k) << "rows delivered";
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        q.Close();
        Prepara(q, kSelect, 10, ahead);
        q.Open();
        EXPECT_EQ(Rows(q).size(), 10u);
        q.Close();
    }
}
