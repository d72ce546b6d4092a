#pragma once
// The layer's private side: the loaded Firebird client, status handling and
// the Impl structs of the connection and the query. Not for the program's
// code; tests/support, tools and bench reach the client through it.
#include <firebird/Interface.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dbx/SqlExpr.h"

namespace dbx::fb {

// One loaded client library. Loaded once per name and never unloaded: the
// client keeps threads and handlers of its own that must outlive every use.
struct Client {
    std::string libraryFile;   // what dlopen was given
    void* handle = nullptr;
    Firebird::IMaster* master = nullptr;
    Firebird::IProvider* provider = nullptr;
    Firebird::IUtil* util = nullptr;
};

// "fbclient.dll", "gds32.dll" and "" mean this system's client
// (libfbclient.so.2); any other name is loaded as given. Raises
// rtl::EDatabaseError naming the library when it cannot be loaded.
Client& LoadClient(const std::string& vendorLib);

// Owns an IStatus; check() raises EDBXError with the client's formatted text
// when the last call failed, with `secret` scrubbed from it.
class Status {
public:
    explicit Status(Client& c);
    ~Status();
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    Firebird::CheckStatusWrapper* operator&() { return &wrapper_; }
    Firebird::CheckStatusWrapper* get() { return &wrapper_; }
    bool failed() const;
    void check(const std::string& secret = {});
    [[noreturn]] void raise(const std::string& secret = {});
    void clear() { wrapper_.init(); }

private:
    Client& client_;
    Firebird::IStatus* status_;
    Firebird::CheckStatusWrapper wrapper_;
};

// The client's text for a status vector, with secret removed.
std::string FormatStatus(Client& c, Firebird::IStatus* st, const std::string& secret);
// The isc_* codes of a status vector, in order.
std::vector<std::intptr_t> StatusCodes(Firebird::IStatus* st);
// Replaces every occurrence of secret, in any ASCII case (when it is long
// enough to be told from ordinary text), by "********".
std::string Scrub(std::string text, const std::string& secret);

// Database files, for fixtures and tools: create with a default character
// set (and an optional page size), drop. `database` as attachDatabase takes
// it (a plain path is opened by the embedded engine).
void CreateDatabase(const std::string& database, const std::string& user,
                    const std::string& password, const std::string& charSet,
                    unsigned pageSize = 0, const std::string& vendorLib = {});
void DropDatabase(const std::string& database, const std::string& user,
                  const std::string& password, const std::string& vendorLib = {});

// The transaction parameters every transaction of the layer uses: read
// committed, record versions, waiting on locks for at most lockTimeout
// seconds (1..32767).
// snapshot: concurrency isolation; otherwise read committed.
std::vector<unsigned char> TransactionParams(int lockTimeout, bool snapshot = false);

}  // namespace dbx::fb

namespace dbx {

// The explicit transaction behind a TDBXTransaction.
class FbTransaction : public TDBXTransaction {
public:
    Firebird::ITransaction* handle = nullptr;
};

struct TSQLConnection::Impl {
    explicit Impl(TSQLConnection& s) : self(s) {}
    TSQLConnection& self;
    AnsiString connectionName;
    fb::Client* client = nullptr;
    Firebird::IAttachment* attachment = nullptr;
    unsigned dialect = 3;
    int lockTimeout = 5;
    std::string secret;                // the password in use, for scrubbing only
    std::uint64_t statementCount = 0;
    std::unique_ptr<FbTransaction> explicitTransaction;
    std::vector<TSQLQuery*> openQueries;

    void connect();
    void disconnect() noexcept;
    // The explicit transaction's handle, or null outside one.
    Firebird::ITransaction* currentTransaction() const;
    Firebird::ITransaction* startTransaction(TDBXIsolation isolation = TDBXIsolation::ReadCommitted);
    void closeQueriesOn(Firebird::ITransaction* t) noexcept;
    // Forgets an attachment whose server or network is gone, so that the
    // next use connects afresh instead of failing for ever.
    void dropLostAttachment() noexcept;
    // Runs f; a lost connection found on the way is dropped before the
    // error goes on.
    template <class F>
    auto guardLost(F&& f) -> decltype(f()) {
        try {
            return f();
        } catch (const EDBXError& e) {
            if (e.IsConnectionLost()) dropLostAttachment();
            throw;
        }
    }
};

struct TSQLQuery::Impl {
    TSQLConnection* connection = nullptr;       // the one the open statement runs on
    fb::Client* client = nullptr;
    Firebird::IStatement* statement = nullptr;
    Firebird::IResultSet* cursor = nullptr;
    Firebird::IMessageMetadata* outMeta = nullptr;
    Firebird::ITransaction* transaction = nullptr;  // the one in use
    bool ownTransaction = false;                    // committed at Close
    std::vector<unsigned char> buffer;              // one row, as the client writes it
    std::unique_ptr<fb::Status> fetchStatus;        // reused by every fetch: no allocation per row
    bool active = false;
    bool eof = true;
};

}  // namespace dbx
