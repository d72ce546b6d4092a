#pragma once
// A real Firebird server for the server tier: /usr/sbin/firebird on
// 127.0.0.1 with a free port of its own, its own root folder (firebird.conf,
// a security database of its own with SYSDBA and a random password) and its
// own lock folder. The destructor stops what Start started, also when the
// test failed; the child is also killed if the test process dies.
#include <string>

#include <gtest/gtest.h>

#include "platform/dbx/SqlExpr.h"
#include "platform/rtl/NonCopyable.h"

namespace testsupport {

// True when the environment says this is a CI run (CI=true).
bool InCI();

// Appends a password the tests use to the file named by TERMINAIS_TEST_SECRETS
// (when set), one per line, so that the suite's runner can check that none
// of them reached the test output.
void RecordSecret(const std::string& secret);

class FbServer : private rtl::NonCopyable {
public:
    FbServer();
    ~FbServer();

    static const char* ServerBinary() { return "/usr/sbin/firebird"; }
    // The server binary and isql-fb are installed.
    static bool Available();

    // Raise std::runtime_error with the server's output on failure. Start
    // returns once the port accepts connections; the port stays the same
    // across Restart.
    void Start();
    void Stop();
    void Restart();
    bool Running() const { return pid_ > 0; }

    int Port() const { return port_; }
    const std::string& User() const { return user_; }
    const std::string& Password() const { return password_; }
    const std::string& RootDir() const { return root_; }

    // A line added to the server's firebird.conf (before Start), e.g.
    // "WireCrypt = Disabled" for a test that reads the traffic.
    void AddConf(const std::string& line) { extraConf_ += line + "\n"; }

    // The file path of a database of this server (in its own data folder).
    std::string DatabasePathFor(const std::string& name) const;
    // "127.0.0.1/<port>:<path>", what Database takes for this server.
    std::string ConnectionStringFor(const std::string& name) const;
    // Creates the database through the server (WIN1252), with the schema
    // unless withSchema is false.
    void CreateDatabase(const std::string& name, bool withSchema = true);
    // Sets conn up for the database through the server, with the server's
    // credentials; does not connect.
    void Configure(dbx::TSQLConnection& conn, const std::string& name, int lockTimeout = 5) const;

private:
    void Prepare();
    void WriteConf();
    bool WaitListening(const std::string& log);
    bool listened_ = false;
    std::string root_, user_ = "SYSDBA", password_, extraConf_;
    int port_ = 0;
    int pid_ = -1;
    bool prepared_ = false;
};

}  // namespace testsupport

// In a test body: skips outside CI when no server is installed; in CI a
// missing server fails the test.
#define TESTSUPPORT_REQUIRE_SERVER()                                                   \
    do {                                                                               \
        if (!::testsupport::FbServer::Available()) {                                   \
            if (::testsupport::InCI()) FAIL() << "Firebird server not installed (CI)"; \
            GTEST_SKIP() << "Firebird server not installed";                           \
        }                                                                              \
    } while (0)
