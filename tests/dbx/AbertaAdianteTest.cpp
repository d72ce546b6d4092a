// A statement opened ahead with the attach: the connection's first open of
// that text takes over the rows fetched so far and goes on from there, with
// the same rows, end and errors as an open without it; any other first open
// lets it go, and a statement that cannot be opened ahead is the query's to
// open and fail.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dbx/SqlExpr.h"
#include "tests/support/TestDatabase.h"

using testsupport::TestDatabase;

namespace {

// n rows (1..n), each i with a text; `divisor` makes row 3 fail when it is
// "i - 3".
std::string Linhas(int n, const std::string& divisor = "1") {
    return "WITH RECURSIVE N(I) AS (SELECT 1 FROM RDB$DATABASE UNION ALL SELECT I + 1 FROM N WHERE I < " +
           std::to_string(n) + ")\r\nSELECT I, 'linha ' || I AS TEXTO, 12 / (" + divisor + ") AS CONTA FROM N";
}

// What a reader sees of a query: each row, then the end or the error, and
// whether Open or a Next raised it.
std::vector<std::string> Leitura(dbx::TSQLQuery& q) {
    std::vector<std::string> visto;
    try {
        q.Open();
    } catch (const std::exception& e) {
        visto.push_back(std::string("Open: ") + e.what());
        return visto;
    }
    try {
        for (; !q.Eof(); q.Next()) {
            std::string linha;
            for (int i = 0; i < q.FieldCount(); ++i) linha += q.Fields(i).AsString() + "|";
            visto.push_back(linha);
        }
        visto.push_back("fim");
    } catch (const std::exception& e) {
        visto.push_back(std::string("Next: ") + e.what());
    }
    q.Close();
    return visto;
}

std::vector<std::string> SemAdiantar(const TestDatabase& db, const std::string& sql) {
    dbx::TSQLConnection c;
    db.Configure(c);
    dbx::TSQLQuery q;
    q.SQLConnection = &c;
    q.SQL.Add(sql);
    return Leitura(q);
}

// Transactions of the asking attachment.
int Transacoes(dbx::TSQLConnection& c) {
    dbx::TSQLQuery q;
    q.SQLConnection = &c;
    q.SQL.Add("SELECT COUNT(*) FROM MON$TRANSACTIONS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION");
    q.Open();
    const int n = q.Fields(0).AsInteger();
    q.Close();
    return n;
}

}  // namespace

TEST(AbertaAdiante, AsMesmasLinhasFimEErrosQueSemElaOndeQuerQueALeituraAdiantadaPare) {
    TestDatabase db;
    struct Case {
        const char* what;
        std::string sql;
        std::size_t bytes;   // fetched ahead: 1 = the first row only
        bool settle;         // all of it in before the connect, or the connect stopping it
        std::size_t rows;    // what the reader must see before the end or the error
        bool fails;
    };
    const std::size_t tudo = 1 << 20;
    const Case cases[] = {
        {"no rows", "SELECT 1 AS UM FROM RDB$DATABASE WHERE 1 = 0", tudo, true, 0, false},
        {"one row, all ahead", Linhas(1), tudo, true, 1, false},
        {"many rows, all ahead", Linhas(300), tudo, true, 300, false},
        {"many rows, the first ahead", Linhas(300), 1, true, 300, false},
        {"many rows, a few ahead", Linhas(300), 2000, true, 300, false},
        {"many rows, stopped by the connect", Linhas(1000), tudo, false, 1000, false},
        {"the first row fails", Linhas(5, "I - 1"), tudo, true, 0, true},
        {"the third row fails, fetched ahead", Linhas(5, "I - 3"), tudo, true, 2, true},
        {"the third row fails, past what was ahead", Linhas(5, "I - 3"), 1, true, 2, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::vector<std::string> esperado = SemAdiantar(db, k.sql);
        // The case is what it says, without reading ahead.
        ASSERT_EQ(esperado.size(), k.rows + 1);
        EXPECT_EQ(esperado.back().rfind(k.fails ? (k.rows ? "Next: " : "Open: ") : "fim", 0), 0u) << esperado.back();

        // With the query's own thread reading on from the cursor while the
        // rows fetched ahead are read, too: in chunks of 7, so that chunk
        // ends fall everywhere.
        for (const bool lerAdiante : {false, true}) {
            SCOPED_TRACE(lerAdiante ? "read ahead" : "read as asked");
            dbx::TSQLConnection c;
            db.Configure(c);
            dbx::TSQLQuery q;
            q.SQLConnection = &c;
            q.SQL.Add(k.sql);
            q.FetchAhead = lerAdiante;
            q.FetchAheadChunkRows = 7;
            {
                dbx::TAttachAhead adiantada = c.AttachAhead(q.Text(), k.bytes);
                ASSERT_TRUE(adiantada);
                if (k.settle) adiantada.Settle();
                c.Adopt(std::move(adiantada));
                c.Open();
            }
            const std::uint64_t preparadas = c.StatementCount();
            EXPECT_EQ(Leitura(q), esperado);
            EXPECT_EQ(c.OpenedAheadCount(), 1u);
            EXPECT_EQ(c.StatementCount(), preparadas + 1);
            // The statement's own transaction ended with it.
            EXPECT_EQ(Transacoes(c), 1);
        }
    }
}

TEST(AbertaAdiante, OutraPrimeiraAberturaOuUmaTransacaoExplicitaSoltamOQueFoiAberto) {
    TestDatabase db;
    const std::string lista = Linhas(20);
    const std::vector<std::string> esperado = SemAdiantar(db, lista);
    ASSERT_EQ(esperado.size(), 21u);
    struct Case {
        const char* what;
        bool explicitTransaction;
    };
    for (const Case& k : {Case{"another statement first", false}, Case{"in an explicit transaction", true}}) {
        SCOPED_TRACE(k.what);
        dbx::TSQLConnection c;
        db.Configure(c);
        {
            dbx::TAttachAhead adiantada = c.AttachAhead(dbx::TSQLQuery::TextOf([&] {
                rtl::TStringList l;
                l.Add(lista);
                return l;
            }()));
            ASSERT_TRUE(adiantada);
            adiantada.Settle();
            c.Adopt(std::move(adiantada));
            c.Open();
        }
        dbx::TDBXTransaction* t = nullptr;
        if (k.explicitTransaction) {
            t = c.BeginTransaction();
        } else {
            dbx::TSQLQuery outra;
            outra.SQLConnection = &c;
            outra.SQL.Add("SELECT 1 AS UM FROM RDB$DATABASE");
            EXPECT_EQ(Leitura(outra), (std::vector<std::string>{"1|", "fim"}));
        }
        dbx::TSQLQuery q;
        q.SQLConnection = &c;
        q.SQL.Add(lista);
        EXPECT_EQ(Leitura(q), esperado);
        EXPECT_EQ(c.OpenedAheadCount(), 0u);
        // Nothing of the statement opened ahead is left: only the counting
        // query's transaction, or the explicit one.
        EXPECT_EQ(Transacoes(c), 1);
        if (t) c.RollbackFreeAndNil(t);
    }
}

TEST(AbertaAdiante, OQueNaoSeAbreAdianteAConsultaAbreEFalhaComoSemEle) {
    TestDatabase db;
    struct Case {
        const char* what;
        std::string sql;
        bool params;
    };
    const Case cases[] = {
        {"a statement that does not prepare", "SELECT NADA FROM LUGAR_NENHUM", false},
        {"a statement that returns no rows", "UPDATE EMPRESA SET EMPR_ID = EMPR_ID WHERE 1 = 0", false},
        {"a statement with a parameter", "SELECT I FROM (SELECT 7 AS I FROM RDB$DATABASE) WHERE I = ?", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto consulta = [&](dbx::TSQLQuery& q, dbx::TSQLConnection& c) {
            q.SQLConnection = &c;
            q.SQL.Add(k.sql);
            if (k.params) q.Params(0).SetAsInteger(7);
        };
        dbx::TSQLConnection direta;
        db.Configure(direta);
        dbx::TSQLQuery semEle;
        consulta(semEle, direta);
        const std::vector<std::string> esperado = Leitura(semEle);
        ASSERT_FALSE(esperado.empty());

        dbx::TSQLConnection c;
        db.Configure(c);
        dbx::TSQLQuery q;
        consulta(q, c);
        {
            dbx::TAttachAhead adiantada = c.AttachAhead(q.Text());
            ASSERT_TRUE(adiantada);
            adiantada.Settle();
            c.Adopt(std::move(adiantada));
            c.Open();
        }
        EXPECT_EQ(Leitura(q), esperado);
        EXPECT_EQ(c.OpenedAheadCount(), 0u);
    }
}

TEST(AbertaAdiante, FecharAConexaoSemAbrirSoltaOQueFoiAberto) {
    TestDatabase db;
    auto transacoesDosOutros = [&] {
        return std::stoi(db.Scalar("SELECT COUNT(*) FROM MON$TRANSACTIONS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION"));
    };
    dbx::TSQLConnection c;
    db.Configure(c);
    {
        dbx::TAttachAhead adiantada = c.AttachAhead(Linhas(10));
        ASSERT_TRUE(adiantada);
        adiantada.Settle();
        c.Adopt(std::move(adiantada));
        c.Open();
    }
    // The statement's transaction is there until the connection closes,
    // which lets it go before detaching: the engine refuses to detach with
    // a transaction still open.
    EXPECT_EQ(transacoesDosOutros(), 1);
    c.Close();
    EXPECT_FALSE(c.Connected());
    EXPECT_EQ(transacoesDosOutros(), 0);
    EXPECT_EQ(std::stoi(db.Scalar("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0 "
                                  "AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION")),
              0);
    // Reopened, it starts from nothing.
    c.Open();
    dbx::TSQLQuery q;
    q.SQLConnection = &c;
    q.SQL.Add(Linhas(10));
    EXPECT_EQ(Leitura(q).size(), 11u);
    EXPECT_EQ(c.OpenedAheadCount(), 0u);
}
