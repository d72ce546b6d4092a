// Explicit transactions and bounded lock waits.
#include <gtest/gtest.h>

#include <ibase.h>
#include <iberror.h>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/dbx/FbTools.h"
#include "platform/dbx/SqlExpr.h"
#include "tests/support/TestDatabase.h"

using testsupport::TestDatabase;

namespace {

// Runs one statement through a query that lives only for this call and returns ExecSQL's count of
// affected rows. It joins the transaction open on the connection, or runs in one of its own when
// there is none. A refusal by the server reaches the caller as an exception.
int Exec(dbx::TSQLConnection& c, const std::string& sql) {
    dbx::TSQLQuery q;
    q.SQLConnection = &c;
    q.SQL.Add(sql);
    return q.ExecSQL();
}

// Counts through the given connection, so rows its open transaction has deleted are already gone
// here, while db.Count still sees them until the commit. The text after FROM is pasted in as it
// stands.
int Count(dbx::TSQLConnection& c, const std::string& from) {
    dbx::TSQLQuery q;
    q.SQLConnection = &c;
    q.SQL.Add("SELECT COUNT(*) FROM " + from);
    q.Open();
    return q.Fields(0).AsInteger();
}

// Gives each test one terminal with one row in each of two dependent tables. The rows go in parent
// first, because the foreign key of TERMINAL_Z needs its terminal to be there.
class Transacao : public ::testing::Test {
protected:
    void SetUp() override {
        db.Exec("INSERT INTO EMPRESA (EMPR_ID) VALUES (0)");
        db.Exec("INSERT INTO TERMINAL (TERM_ID, TERM_EMPR_ID) VALUES (1, 0)");
        db.Exec("INSERT INTO TERMINAL_CONF (TRCF_ID, TRCF_TERM_ID, TRCF_TERM_EMPR_ID) VALUES (1, 1, 0)");
        db.Exec("INSERT INTO TERMINAL_Z (TERZ_ID, TERZ_TERM_ID, TERZ_TERM_EMPR_ID) VALUES (1, 1, 0)");
    }
    TestDatabase db;
};

}  // namespace

TEST_F(Transacao, RollbackDepoisDeFalharOSegundoComandoDesfazOPrimeiro) {
    auto c = db.Connect();
    dbx::TDBXTransaction* t = c->BeginTransaction();
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(c->InTransaction());
    // This delete succeeds, so the rollback below has real work to undo: the count seen by others
    // must stay 1 throughout.
    EXPECT_EQ(Exec(*c, "DELETE FROM TERMINAL_CONF WHERE TRCF_TERM_ID = 1 AND TRCF_TERM_EMPR_ID = 0"), 1);
    EXPECT_EQ(Count(*c, "TERMINAL_CONF"), 0) << "the connection's own queries see its transaction";
    EXPECT_EQ(db.Count("TERMINAL_CONF"), 1) << "others don't, yet";
    // TERMINAL_Z still holds a row of the terminal: the foreign key refuses.
    EXPECT_THROW(Exec(*c, "DELETE FROM TERMINAL WHERE TERM_ID = 1 AND TERM_EMPR_ID = 0"), dbx::EDBXError);
    EXPECT_TRUE(c->InTransaction()) << "a failed statement does not end the transaction";
    // The pointer is taken by reference and set to null, so the finished transaction can't be used
    // through it again.
    c->RollbackFreeAndNil(t);
    EXPECT_EQ(t, nullptr);
    EXPECT_FALSE(c->InTransaction());
    EXPECT_EQ(db.Count("TERMINAL_CONF"), 1);
    EXPECT_EQ(db.Count("TERMINAL"), 1);
}

TEST_F(Transacao, CommitTornaTodosOsComandosVisiveisDeUmaVez) {
    auto c = db.Connect();
    dbx::TDBXTransaction* t = c->BeginTransaction();
    EXPECT_THROW(c->BeginTransaction(), rtl::EDatabaseError) << "one at a time";
    // Dependent rows go first and TERMINAL last; the other way round the foreign key would refuse
    // the delete.
    EXPECT_EQ(Exec(*c, "DELETE FROM TERMINAL_CONF"), 1);
    EXPECT_EQ(Exec(*c, "DELETE FROM TERMINAL_Z"), 1);
    EXPECT_EQ(Exec(*c, "DELETE FROM TERMINAL"), 1);
    EXPECT_EQ(db.Count("TERMINAL"), 1);
    c->CommitFreeAndNil(t);
    EXPECT_EQ(t, nullptr);
    // Counts can't be negative, so a sum of 0 means all three tables are empty.
    EXPECT_EQ(db.Count("TERMINAL") + db.Count("TERMINAL_Z") + db.Count("TERMINAL_CONF"), 0);
}

TEST_F(Transacao, CommitFechaAsConsultasAbertasNelaEDesconectarDesfaz) {
    auto c = db.Connect();
    dbx::TDBXTransaction* t = c->BeginTransaction();
    dbx::TSQLQuery q;
    q.SQLConnection = c.get();
    q.SQL.Add("SELECT TERM_ID FROM TERMINAL");
    q.Open();
    c->CommitFreeAndNil(t);
    EXPECT_FALSE(q.Active());

    t = c->BeginTransaction();
    Exec(*c, "DELETE FROM TERMINAL_CONF");
    c->Close();
    EXPECT_EQ(db.Count("TERMINAL_CONF"), 1) << "closing the connection rolled the transaction back";
    // The close has already ended this transaction, so the commit throws, yet the pointer still
    // comes back null.
    EXPECT_THROW(c->CommitFreeAndNil(t), rtl::EDatabaseError);
    EXPECT_EQ(t, nullptr);
    c->Open();
    EXPECT_FALSE(c->InTransaction());
}

TEST_F(Transacao, LinhaPresaPorOutraConexaoFalhaDentroDoLimiteDeEspera) {
    // The argument bounds a lock wait in seconds, here 1.
    auto holder = db.Connect(1);
    dbx::TDBXTransaction* t = holder->BeginTransaction();
    // Left uncommitted on purpose: the row stays locked until the holder rolls back at the end.
    Exec(*holder, "UPDATE TERMINAL SET TERM_ATIVO = 0 WHERE TERM_ID = 1");

    auto other = db.Connect(1);
    for (const char* sql : {"UPDATE TERMINAL SET TERM_ATIVO = 1 WHERE TERM_ID = 1",
                            "DELETE FROM TERMINAL_Z WHERE TERZ_TERM_ID = 1",  // not held: goes through
                            "DELETE FROM TERMINAL WHERE TERM_ID = 1 AND TERM_EMPR_ID = 0"}) {
        SCOPED_TRACE(sql);
        // Only the TERMINAL_Z delete gives false; the other two statements touch the locked
        // TERMINAL row and must fail.
        const bool held = std::string(sql).find("TERMINAL_Z") == std::string::npos;
        const auto start = std::chrono::steady_clock::now();
        try {
            Exec(*other, sql);
            EXPECT_FALSE(held) << "went through a held row";
        } catch (const dbx::EDBXError& e) {
            EXPECT_TRUE(held) << e.Message;
            EXPECT_TRUE(e.IsLockConflict()) << e.Message;
            EXPECT_NE(e.Message.find("deadlock"), std::string::npos) << e.Message;
        }
        // Bounded, not forever: a wait without the bound never returns while
        // the holder keeps its transaction open.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    }
    holder->RollbackFreeAndNil(t);
    // The same update that failed above now changes its row, so the earlier conflicts left nothing
    // behind on this connection.
    EXPECT_EQ(Exec(*other, "UPDATE TERMINAL SET TERM_ATIVO = 1 WHERE TERM_ID = 1"), 1);
}

// What the watchdog of a termination signal does while the one thread waits
// on a lock: the wait ends at once with the client's "cancelled", the
// statement's work is undone, and the connection stays usable.
TEST_F(Transacao, CancelOperationsTerminaUmaEsperaDeOutraLinha) {
    // With a bound of 30 s, a wait that ends within the 5 s checked below can only have been
    // cancelled, not timed out.
    auto holder = db.Connect(30);
    dbx::TDBXTransaction* t = holder->BeginTransaction();
    Exec(*holder, "UPDATE TERMINAL SET TERM_ATIVO = 0 WHERE TERM_ID = 1");

    auto other = db.Connect(30);
    const int before = Count(*other, "TERMINAL_Z");
    // The 300 ms let the main thread get past the first delete and into its wait on the held row
    // before the cancel comes.
    std::thread watchdog([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        dbx::fb::CancelOperations();
    });
    const auto start = std::chrono::steady_clock::now();
    try {
        // The first statement goes through, the second waits on the held row.
        dbx::TDBXTransaction* r = other->BeginTransaction();
        Exec(*other, "DELETE FROM TERMINAL_Z WHERE TERZ_TERM_ID = 1");
        try {
            Exec(*other, "DELETE FROM TERMINAL WHERE TERM_ID = 1 AND TERM_EMPR_ID = 0");
        } catch (...) {
            // Rolled back here, where r is still in scope, then rethrown for the outer handler to
            // check the code. This is what restores the TERMINAL_Z row that the first delete
            // removed.
            other->RollbackFreeAndNil(r);
            throw;
        }
        ADD_FAILURE() << "went through a held row";
    } catch (const dbx::EDBXError& e) {
        EXPECT_TRUE(e.HasCode(isc_cancelled)) << e.Message;
    }
    // Joined before the thread object goes out of scope, since destroying a joinable std::thread
    // terminates the program.
    watchdog.join();
    // Well before the 30 s of the lock bound.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(Count(*other, "TERMINAL_Z"), before);
    holder->RollbackFreeAndNil(t);
    EXPECT_EQ(Exec(*other, "UPDATE TERMINAL SET TERM_ATIVO = 1 WHERE TERM_ID = 1"), 1);
}
