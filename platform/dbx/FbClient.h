#pragma once
// The layer's private side: attaching, status texts and the Impl structs of
// the connection and the query. Nothing outside platform/dbx includes it.
#include <firebird/Interface.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dbx/FetchAhead.h"
#include "platform/dbx/FbRaw.h"
#include "platform/dbx/FbTools.h"
#include "platform/dbx/SqlExpr.h"

namespace dbx::fb {

// Attaches to `database` through the one provider its form calls for: a
// plain path the embedded engine only, a server's form the remote provider
// only. (The client's default list goes on from a plain path the engine
// cannot open to the loopback server, with the same user and password.)
// Also takes the termination signals back from the client (see
// rtl/Process.h) and records the attachment so that CancelOperations
// reaches it. Raises on failure, the password scrubbed.
Ref<Firebird::IAttachment> AttachDatabase(Status& st, const std::string& database, ParamBlock& dpb,
                                          const std::string& password);

// The block every attachment of the layer starts from: the user and the
// password (each when given) and the one provider the database's form calls
// for.
ParamBlock LoginBlock(Status& st, const std::string& user, const std::string& password,
                      const std::string& database);

// What an attachment is made from. Two connections whose settings are equal
// would get the same attachment.
struct AttachSettings {
    std::string vendorLib, vendorLibSource;
    std::string database, user, password, role, charSet;
    unsigned dialect = 3;
    bool operator==(const AttachSettings&) const = default;
};

// A statement opened ahead on an attachment made ahead, with the rows
// fetched so far: what TSQLQuery's open would have made and fetched.
struct OpenedAhead {
    Client* client = nullptr;
    std::string text;
    Ref<Firebird::ITransaction> transaction;   // the statement's own, as outside an explicit one
    Ref<Firebird::IStatement> statement;
    Ref<Firebird::IMessageMetadata> outMeta;
    Ref<Firebird::IResultSet> cursor;
    unsigned rowLength = 0;
    std::vector<unsigned char> rows;   // rowLength bytes each, in the cursor's order
    // The rows end after these: at the cursor's end, or at a failure, which
    // status then holds.
    bool ended = false;
    std::unique_ptr<Status> status;    // the fetches'

    std::size_t taken = 0;             // rows the query has read
    std::size_t Count() const { return rowLength ? rows.size() / rowLength : 0; }
    // Lets go of the handles: the cursor, its metadata, the statement, the
    // transaction (rolled back); asking the server only while it is in reach.
    void Release(Reach reach) noexcept;
};

struct Attached {
    Client* client = nullptr;
    Ref<Firebird::IAttachment> attachment;
    std::unique_ptr<OpenedAhead> opened;   // when AttachAhead was given a statement and opened it
};

// Prepares text as every statement of the layer is prepared (the
// connection's dialect, the output's metadata fetched with it); the
// failure is left in st.
Ref<Firebird::IStatement> Prepare(Status& st, Firebird::IAttachment* attachment, Firebird::ITransaction* t,
                                  const std::string& text, unsigned dialect);

// Loads the client the settings name and attaches. Raises on failure, the
// password scrubbed.
Attached Attach(const AttachSettings& s);

// What AttachAhead opens once it has attached.
struct OpenAheadSettings {
    std::string text;                         // empty: nothing
    std::vector<unsigned char> transaction;   // the parameters of the statement's own transaction
    // About how much of the rows are fetched into memory before anyone asks
    // (TSQLConnection::AttachAhead's aheadBytes).
    std::size_t bytes = 0;
};

// An attach made on a thread of its own (Attach(s)), which then opens
// `open` on the attachment (when it takes no parameters) and fetches its
// first rows. Its owner takes the result over once, or lets it go by
// destroying it. Everything the thread meets, an attach's failure or any
// other, is kept for the taking and raised there.
class AttachAheadWork {
public:
    // Raises std::system_error when no thread can be made.
    AttachAheadWork(AttachSettings s, OpenAheadSettings open);
    // Stops the fetching, waits for the thread and lets go of what nobody
    // took.
    ~AttachAheadWork();
    AttachAheadWork(const AttachAheadWork&) = delete;
    AttachAheadWork& operator=(const AttachAheadWork&) = delete;

    // Waits until the thread has done all it does by itself (attached,
    // opened and fetched); at once once taken.
    void Wait();
    // Stops the fetching and waits for the thread; then, when the settings
    // it was started with are s, the attachment with the statement it
    // opened and the rows fetched until now, or its failure raised; with
    // other settings it lets go of the attachment and gives nothing. Once:
    // afterwards it gives nothing.
    std::optional<Attached> Take(const AttachSettings& s);

private:
    void Run(const OpenAheadSettings& open);
    void Finish();

    const AttachSettings settings_;
    std::atomic<bool> stop_{false};   // the fetching ahead ends at the next row
    std::mutex doneMutex_;
    std::condition_variable doneCv_;
    bool done_ = false;
    bool taken_ = false;
    // Written by the thread; read once it has been joined.
    Attached result_;
    std::exception_ptr error_;
    std::thread worker_;
};

// The client's text for a status vector, with secret removed.
std::string FormatStatus(Client& c, Firebird::IStatus* st, const std::string& secret);
// The isc_* codes of a status vector, in order.
std::vector<std::intptr_t> StatusCodes(Firebird::IStatus* st);

}  // namespace dbx::fb

namespace dbx {

// The message a statement's parameters are sent in. Its layout follows the
// parameters' types (the server converts each value to what the statement
// takes), made again only when a type, or a text longer than its room, calls
// for it; a null is sent as the statement describes the parameter.
class InputMessage {
public:
    // Writes the values into the message for the statement. Raises when one
    // of the statement's parameters has no value or more are given.
    void Fill(fb::Status& st, Firebird::IStatement* statement, const std::deque<TParam>& params,
              const std::string& secret);
    // Null for a statement that takes no parameters.
    Firebird::IMessageMetadata* Metadata() const { return layout_.get(); }
    unsigned char* Data() { return layout_ ? buffer_.data() : nullptr; }
    // For another statement.
    void Reset() noexcept;

private:
    struct Slot {
        TParam::Kind kind;
        unsigned room;                 // a text's bytes
        unsigned offset, nullOffset;
    };
    void Lay(fb::Status& st, const std::deque<TParam>& params, const std::string& secret);
    bool Fits(const std::deque<TParam>& params) const;
    fb::Ref<Firebird::IMessageMetadata> described_;   // the statement's own
    unsigned count_ = 0;
    fb::Ref<Firebird::IMessageMetadata> layout_;
    std::vector<Slot> slots_;
    std::vector<unsigned char> buffer_;
};

// The explicit transaction behind a TDBXTransaction.
class FbTransaction : public TDBXTransaction {
public:
    fb::Ref<Firebird::ITransaction> handle;
};

struct TSQLConnection::Impl {
    explicit Impl(TSQLConnection& s) : self(s) {}
    TSQLConnection& self;
    AnsiString connectionName;
    fb::Client* client = nullptr;
    fb::Ref<Firebird::IAttachment> attachment;
    unsigned dialect = 3;
    int lockTimeout = 5;
    std::string secret;                // the password in use, for scrubbing only
    std::uint64_t statementCount = 0;
    std::uint64_t openedAheadTaken = 0;
    std::unique_ptr<FbTransaction> explicitTransaction;
    std::vector<TSQLQuery*> openQueries;
    std::vector<TSQLQuery::Impl*> keptQueries;   // keeping an ExecSQL statement prepared here
    // The statement AttachAhead opened, for the first open on the connection.
    std::unique_ptr<fb::OpenedAhead> openedAhead;
    // The attach adopted for the next connect (Adopt).
    TAttachAhead adopted;

    // What connect attaches with, read from the properties; raises for
    // settings it refuses.
    struct Settings {
        fb::AttachSettings attach;
        int lockTimeout = 5;
    };
    Settings settings() const;
    void connect();
    void disconnect() noexcept;
    // The explicit transaction's handle, or null outside one.
    Firebird::ITransaction* currentTransaction() const;
    fb::Ref<Firebird::ITransaction> startTransaction(TDBXIsolation isolation = TDBXIsolation::ReadCommitted);
    void closeQueriesOn(Firebird::ITransaction* t) noexcept;
    // The statement opened ahead, when it is `text` and no explicit
    // transaction is under way; let go of otherwise. Only the first open
    // after connecting asks.
    std::unique_ptr<fb::OpenedAhead> takeOpenedAhead(const AnsiString& text);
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
    fb::Ref<Firebird::IStatement> statement;
    fb::Ref<Firebird::IMessageMetadata> outMeta;
    fb::Ref<Firebird::IResultSet> cursor;
    // Started for this statement outside an explicit transaction: committed
    // at Close, rolled back when the statement fails.
    fb::Ref<Firebird::ITransaction> ownTransaction;
    Firebird::ITransaction* transaction = nullptr;  // the one in use: the own one or the explicit one
    InputMessage input;                             // the open statement's parameters
    std::vector<unsigned char> buffer;              // one row, as the client writes it
    std::unique_ptr<fb::Status> fetchStatus;        // reused by every fetch: no allocation per row
    const unsigned char* row = nullptr;             // the current row: the buffer, or a row read ahead
    bool active = false;
    bool eof = true;
    // The rows the statement opened ahead had fetched, while Next reads them.
    std::unique_ptr<fb::OpenedAhead> opened;
    AnsiString openText;   // the open statement's text (KeepPrepared keeps it under it)

    // ExecSQL's statement, kept prepared while the text and the connection
    // stay the same.
    struct Kept {
        TSQLConnection::Impl* on = nullptr;
        AnsiString text;
        fb::Ref<Firebird::IStatement> statement;
        InputMessage input;
    } kept;

    // Lets go of everything the open statement holds, in one order: the
    // thread reading ahead, the cursor, its metadata, the statement, the own
    // transaction (rolled back); asking the server only while it is in reach.
    void drop(fb::Reach reach) noexcept;
    // The next row fetched ahead with the open, or the end or failure that
    // came after them (raised); false past them, when the cursor has more.
    bool nextOpened();
    // The next row the thread read ahead, or the end or failure (raised).
    void nextAhead();
    // Before the memory of the rows read ahead goes: the fields go on
    // showing the current row, from the buffer.
    void keepRowInBuffer() noexcept;
    // Lets go of ExecSQL's statement, the same way.
    void forgetKept(fb::Reach reach) noexcept;

    // The thread reading ahead (FetchAhead). Last: it goes before the
    // cursor it fetches from on every path.
    std::unique_ptr<RowsAhead> ahead;
};

}  // namespace dbx
