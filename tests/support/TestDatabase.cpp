#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/dbx/FbTools.h"
#include "tools/Esquema.h"

namespace testsupport {

TestDatabase::TestDatabase(bool withSchema) {
    dir_ = MakeTempDir("terminais-db-");
    path_ = dir_ + "/teste.fdb";
    try {
        if (withSchema) {
            esquema::CriarBanco(path_);
        } else {
            dbx::fb::CreateDatabase(path_, "SYSDBA", "", "WIN1252");
        }
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        throw;
    }
}

TestDatabase::~TestDatabase() {
    try {
        dbx::fb::DropDatabase(path_, "SYSDBA", "");
    } catch (...) {
        // Still attached somewhere (a test that leaked a connection): the
        // file goes with the folder below all the same.
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void TestDatabase::Configure(dbx::TSQLConnection& conn, int lockTimeout) const {
    esquema::ConfigurarEmbutido(conn, path_, lockTimeout);
}

std::unique_ptr<dbx::TSQLConnection> TestDatabase::Connect(int lockTimeout) const {
    auto c = std::make_unique<dbx::TSQLConnection>();
    Configure(*c, lockTimeout);
    c->Open();
    return c;
}

int TestDatabase::Exec(const std::string& sql) const {
    auto c = Connect();
    dbx::TSQLQuery q;
    q.SQLConnection = c.get();
    q.SQL.SetText(sql);
    return q.ExecSQL();
}

std::string TestDatabase::Scalar(const std::string& sql) const {
    auto c = Connect();
    dbx::TSQLQuery q;
    q.SQLConnection = c.get();
    q.SQL.SetText(sql);
    q.Open();
    std::string v = q.Eof() ? std::string() : q.Fields(0).AsString();
    q.Close();
    return v;
}

int TestDatabase::Count(const std::string& from) const {
    return std::stoi(Scalar("SELECT COUNT(*) FROM " + from));
}

RowLock::RowLock(const TestDatabase& db, const std::string& update) : conn_(db.Connect()) {
    transaction_ = conn_->BeginTransaction();
    dbx::TSQLQuery q;
    q.SQLConnection = conn_.get();
    q.SQL = {update};
    q.ExecSQL();
}

RowLock::~RowLock() {
    try {
        Release();
    } catch (...) {
    }
}

void RowLock::Release() {
    if (transaction_) conn_->RollbackFreeAndNil(transaction_);
    conn_.reset();
}

std::string OpenError(dbx::TSQLConnection& c) {
    try {
        c.Open();
    } catch (const rtl::EDatabaseError& e) {
        EXPECT_FALSE(c.Connected());
        return e.Message;
    }
    return {};
}

std::string OpenFailure(dbx::TSQLConnection& c) {
    const std::string e = OpenError(c);
    if (e.empty()) ADD_FAILURE() << "connected";
    return e;
}

}  // namespace testsupport
