#pragma once
// A throwaway database for one test: a fresh file in its own temporary
// folder, created with default character set WIN1252 and db/schema.sql,
// opened by the embedded engine, dropped (and its folder removed) by the
// destructor.
#include <memory>
#include <string>

#include "platform/dbx/SqlExpr.h"
#include "platform/rtl/NonCopyable.h"
#include "tests/support/PastaTemporaria.h"

namespace testsupport {

class TestDatabase : private rtl::NonCopyable {
public:
    // withSchema false: an empty database (for tests that build their own).
    explicit TestDatabase(bool withSchema = true);
    ~TestDatabase();

    // The database file (a plain path: the embedded engine opens it).
    const std::string& Path() const { return path_; }
    // The temporary folder that holds it (free for the test's other files).
    const std::string& Dir() const { return dir_; }

    // Sets conn up for this database (name "Morvane", user SYSDBA, WIN1252,
    // LoginPrompt off) without connecting.
    void Configure(dbx::TSQLConnection& conn, int lockTimeout = 5) const;
    // A connection, configured and open.
    std::unique_ptr<dbx::TSQLConnection> Connect(int lockTimeout = 5) const;

    // Runs one statement on a connection of its own (committed; closed again
    // so that another process can open the file). Returns rows affected.
    int Exec(const std::string& sql) const;
    // The first column of the first row in the layer's text form; "" for no
    // row or null.
    std::string Scalar(const std::string& sql) const;
    // SELECT COUNT(*) FROM <from>.
    int Count(const std::string& from) const;

private:
    std::string dir_, path_;
};

// Another program holding rows: the statement (an UPDATE) runs on a
// connection of its own in a transaction left open until Release() or the
// object's end, which roll it back.
class RowLock : private rtl::NonCopyable {
public:
    RowLock(const TestDatabase& db, const std::string& update);
    ~RowLock();
    void Release();

private:
    std::unique_ptr<dbx::TSQLConnection> conn_;
    dbx::TDBXTransaction* transaction_ = nullptr;
};

// What Open said when it failed (the connection then closed), or "" when it
// connected.
std::string OpenError(dbx::TSQLConnection& c);
// The same where Open must fail: connecting is a test failure.
std::string OpenFailure(dbx::TSQLConnection& c);

}  // namespace testsupport
