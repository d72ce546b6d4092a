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
// rtl::EDatabaseError naming the library when it cannot be loaded or is not
// a Firebird client.
//
// namedBy is the configuration file the name was read from, when it was.
// Such a library is loaded only when that file and the library belong to
// the user or to root and nobody else may write them, as ssh treats its
// configuration: otherwise a file that others can write would run their
// code as this user. The error then names the file and why.
Client& LoadClient(const std::string& vendorLib, const std::string& namedBy = {});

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

// True for the forms that name a server (host:path, host/port:path,
// inet://...); a plain path, absolute or relative, or an alias, opens in
// this process.
bool IsRemoteDatabase(const std::string& database);

// Attaches to `database` through the one provider its form calls for: a
// plain path the embedded engine only, a server's form the remote provider
// only. (The client's default list goes on from a plain path the engine
// cannot open to the loopback server, with the same user and password.)
// Also takes the termination signals back from the client (see
// rtl/Process.h) and records the attachment so that CancelOperations
// reaches it. Returns null with st failed on failure; dpb is not disposed.
Firebird::IAttachment* AttachDatabase(Client& c, Status& st, const std::string& database,
                                      Firebird::IXpbBuilder* dpb);
// Call before an attachment from AttachDatabase is detached or released.
void ForgetAttachment(Firebird::IAttachment* att) noexcept;
// Cancels what runs on every recorded attachment (a statement, a lock
// wait). From any thread: the watchdog of rtl/Process.h calls it.
void CancelOperations() noexcept;

// The client's text for a status vector, with secret removed.
std::string FormatStatus(Client& c, Firebird::IStatus* st, const std::string& secret);
// The isc_* codes of a status vector, in order.
std::vector<std::intptr_t> StatusCodes(Firebird::IStatus* st);
// Replaces every occurrence of secret, in any ASCII case (when it is long
// enough to be told from ordinary text), by "********".
std::string Scrub(std::string text, const std::string& secret);

// Database files, for fixtures and tools: create with a default character
// set (and an optional page size), drop. `database` as AttachDatabase takes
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
