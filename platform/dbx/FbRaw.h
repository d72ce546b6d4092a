#pragma once
// The Firebird client at the level of its own interfaces: the loaded
// library, status vectors, owning references and the one way each is let go
// of, parameter blocks. The layer is built on it. Outside the layer only
// what measures or checks against the client itself includes it: the
// benchmark's bare fetch (the floor the layer is measured against) and the
// tests that compare the layer's own conversions with the client's.
#include <firebird/Interface.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/dbx/SqlExpr.h"
#include "platform/rtl/NonCopyable.h"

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
class Status : private rtl::NonCopyable {
public:
    explicit Status(Client& c);
    ~Status();

    Firebird::CheckStatusWrapper* operator&() { return &wrapper_; }
    Firebird::CheckStatusWrapper* get() { return &wrapper_; }
    Client& client() const { return client_; }
    bool failed() const;
    void check(const std::string& secret = {});
    [[noreturn]] void raise(const std::string& secret = {});
    void clear() { wrapper_.init(); }

private:
    Client& client_;
    Firebird::IStatus* status_;
    Firebird::CheckStatusWrapper wrapper_;
};

// Call before an attachment is detached or released, so that
// CancelOperations no longer reaches it (nothing for one it never knew).
void ForgetAttachment(Firebird::IAttachment* att) noexcept;

// What letting go of a handle costs the client alone: its reference
// released (an attachment forgotten first), a builder disposed.
inline void Drop(Firebird::IReferenceCounted* p) noexcept { p->release(); }
inline void Drop(Firebird::IDisposable* p) noexcept { p->dispose(); }
inline void Drop(Firebird::IAttachment* p) noexcept {
    ForgetAttachment(p);
    p->release();
}

// An owning reference to one of the client's interfaces: moved, never
// copied; what it still holds when it goes is dropped without asking the
// server (End is the polite way).
template <class T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* p) noexcept : p_(p) {}
    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    Ref& operator=(Ref&& o) noexcept {
        if (this != &o) reset(std::exchange(o.p_, nullptr));
        return *this;
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() { reset(); }

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    // Drops what it holds and takes p.
    void reset(T* p = nullptr) noexcept {
        if (T* old = std::exchange(p_, p)) Drop(old);
    }
    // The server ended the object (a close, free, commit, rollback or
    // detach that succeeded releases the interface itself).
    void ended() noexcept { p_ = nullptr; }

private:
    T* p_ = nullptr;
};

// What asking the server to end an object means for each kind.
inline void AskToEnd(Firebird::IResultSet* p, Firebird::CheckStatusWrapper* st) { p->close(st); }
inline void AskToEnd(Firebird::IBlob* p, Firebird::CheckStatusWrapper* st) { p->close(st); }
inline void AskToEnd(Firebird::IStatement* p, Firebird::CheckStatusWrapper* st) { p->free(st); }
inline void AskToEnd(Firebird::ITransaction* p, Firebird::CheckStatusWrapper* st) { p->rollback(st); }
inline void AskToEnd(Firebird::IAttachment* p, Firebird::CheckStatusWrapper* st) {
    ForgetAttachment(p);
    p->detach(st);
}

// Whether the server may be asked anything: not once the attachment is lost.
enum class Reach { Server, Gone };

// The one way a handle is let go of. With the server in reach it is asked
// to end the object (a cursor or blob closed, a statement freed, a
// transaction rolled back, an attachment detached); when it refuses, or
// cannot be reached, only the client's reference goes. False when the
// server refused: st then holds its error.
template <class T>
bool End(Ref<T>& r, Status& st, Reach reach = Reach::Server) noexcept {
    if (!r) return true;
    if (reach == Reach::Gone) {
        r.reset();
        return true;
    }
    st.clear();
    AskToEnd(r.get(), st.get());
    if (st.failed()) {
        r.reset();
        return false;
    }
    r.ended();
    return true;
}

// Commits t. A failed commit leaves the transaction open: it is rolled back
// (its locks go with it) and the commit's failure raised, secret scrubbed.
void CommitOrRollback(Ref<Firebird::ITransaction>& t, Status& st, const std::string& secret);

// A parameter block under construction (an attachment's, by default). The
// builder goes on every path out, a failed insert included; the first
// failure is raised, secret scrubbed, when the block is read or checked.
class ParamBlock {
public:
    ParamBlock(Status& st, const std::string& secret, unsigned kind = Firebird::IXpbBuilder::DPB);
    // An empty text inserts nothing.
    ParamBlock& Text(unsigned char tag, const std::string& value);
    ParamBlock& Int(unsigned char tag, int value);
    void Check();
    const unsigned char* Buffer();
    unsigned Length();

private:
    Status& st_;
    std::string secret_;
    Ref<Firebird::IXpbBuilder> builder_;
};

// The per-attachment configuration (isc_dpb_config) of every attachment the
// layer makes: the providers the client may try and, for a database opened
// in this process, the engine's page cache. That cache is this process's
// memory; the list is read once, front to back, and a removal touches a few
// pages, so the cache is the size the engine gives a Classic attachment
// (256 pages) instead of SuperServer's 2048, which a list of 100,000
// terminals would fill (16 MB at 8 kB pages) for nothing.
std::string AttachmentConfig(const std::string& database);

// The transaction parameters every transaction of the layer uses: waiting
// on locks for at most lockTimeout seconds (1..32767); snapshot:
// concurrency isolation, otherwise read committed with record versions.
std::vector<unsigned char> TransactionParams(int lockTimeout, bool snapshot = false);

}  // namespace dbx::fb
