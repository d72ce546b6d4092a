// Attaching ahead: one attach at a time, made on a thread of its own and
// taken over by the next connect; with a statement, the thread goes on to
// open it and fetch its first rows, which the connection's first open of
// that statement takes over.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/dbx/FbClient.h"
#include "platform/rtl/Process.h"

namespace dbx::fb {

using Firebird::IMessageMetadata;
using Firebird::IStatus;

namespace {

struct Ahead {
    std::mutex mutex;            // who starts, who takes over
    bool started = false;
    AttachSettings settings;
    std::thread worker;
    std::atomic<bool> stop{false};   // the fetching ahead ends at the next row
    // The worker's end, for those who wait without taking over.
    std::mutex doneMutex;
    std::condition_variable doneCv;
    bool done = false;
    // Written by the worker; read once it has been joined.
    Attached result;
    std::exception_ptr error;
};

// Never destroyed: a process that ends while an attach runs ahead ends with
// it, where destroying a running std::thread at exit would abort.
Ahead& TheAhead() {
    static Ahead* const a = new Ahead;
    return *a;
}

struct Finished {
    AttachSettings settings;
    Attached result;
    std::exception_ptr error;
};

// Stops the fetching ahead, waits for the thread and takes what it left;
// the next one may start.
std::optional<Finished> Finish() {
    Ahead& a = TheAhead();
    std::lock_guard lock(a.mutex);
    if (!a.started) return std::nullopt;
    a.stop = true;
    a.worker.join();
    Finished f{std::move(a.settings), std::move(a.result), std::exchange(a.error, nullptr)};
    a.settings = {};
    a.stop = false;
    a.started = false;
    return f;
}

void Release(Attached& a) noexcept {
    if (!a.attachment) return;
    if (a.opened) a.opened->Release(Reach::Server);
    Status st(*a.client);
    End(a.attachment, st);
}

// What a query's open does before its rows: its own transaction, the
// statement prepared as the query prepares it, its cursor. Anything amiss
// (a failure, parameters to be given, no rows to return) leaves nothing:
// the query's own open then meets it and reports it as it always does.
std::unique_ptr<OpenedAhead> Open(const Attached& at, const OpenAheadSettings& open, unsigned dialect) {
    auto o = std::make_unique<OpenedAhead>();
    o->client = at.client;
    o->text = open.text;
    Status st(*at.client);
    auto failed = [&] {
        if (!st.failed()) return false;
        o->Release(Reach::Server);
        return true;
    };
    o->transaction.reset(at.attachment->startTransaction(st.get(), static_cast<unsigned>(open.transaction.size()),
                                                         open.transaction.data()));
    if (failed()) return nullptr;
    o->statement = Prepare(st, at.attachment.get(), o->transaction.get(), open.text, dialect);
    if (failed()) return nullptr;
    const Ref<IMessageMetadata> in(o->statement->getInputMetadata(st.get()));
    if (failed()) return nullptr;
    const unsigned inputs = in ? in->getCount(st.get()) : 0;
    if (failed()) return nullptr;
    o->outMeta.reset(o->statement->getOutputMetadata(st.get()));
    if (failed()) return nullptr;
    const unsigned outputs = o->outMeta ? o->outMeta->getCount(st.get()) : 0;
    if (failed()) return nullptr;
    if (inputs != 0 || outputs == 0) {
        o->Release(Reach::Server);
        return nullptr;
    }
    o->rowLength = o->outMeta->getMessageLength(st.get());
    if (failed()) return nullptr;
    o->cursor.reset(o->statement->openCursor(st.get(), o->transaction.get(), nullptr, nullptr, o->outMeta.get(), 0));
    if (failed()) return nullptr;
    o->status = std::make_unique<Status>(*at.client);
    return o;
}

// Fetches until the rows end or fail, about `bytes` of them are in, or the
// connect stops it; the first row always.
void FetchAhead(OpenedAhead& o, std::size_t bytes, const std::atomic<bool>& stop) {
    const std::size_t len = o.rowLength;
    // Reserved once: only the pages the rows reach are ever touched, and
    // nothing is copied as they come in.
    o.rows.reserve(std::max(bytes, len));
    while (o.rows.empty() || (o.rows.size() + len <= bytes && !stop.load(std::memory_order_relaxed))) {
        const std::size_t at = o.rows.size();
        o.rows.resize(at + len);
        const int r = o.cursor->fetchNext(o.status->get(), o.rows.data() + at);
        if (r != IStatus::RESULT_OK) {
            o.rows.resize(at);
            o.ended = true;
            return;
        }
    }
}

}  // namespace

void OpenedAhead::Release(Reach reach) noexcept {
    if (!client) return;
    Status st(*client);
    End(cursor, st, reach);
    outMeta.reset();
    End(statement, st, reach);
    End(transaction, st, reach);
}

bool StartAttachAhead(AttachSettings s, OpenAheadSettings open) {
    // The client replaces the termination signals' dispositions on its
    // first attach, which may now come before the program installs its own.
    rtl::NoteIgnoredTerminationSignals();
    Ahead& a = TheAhead();
    std::lock_guard lock(a.mutex);
    if (a.started) return false;
    a.settings = s;
    {
        std::lock_guard done(a.doneMutex);
        a.done = false;
    }
    try {
        a.worker = std::thread([&a, s = std::move(s), open = std::move(open)] {
            struct Done {
                Ahead& a;
                ~Done() {
                    {
                        std::lock_guard lock(a.doneMutex);
                        a.done = true;
                    }
                    a.doneCv.notify_all();
                }
            } done{a};
            try {
                a.result = Attach(s);
            } catch (...) {
                a.error = std::current_exception();
                return;
            }
            if (open.text.empty()) return;
            try {
                a.result.opened = Open(a.result, open, s.dialect);
                if (a.result.opened) FetchAhead(*a.result.opened, open.bytes, a.stop);
            } catch (const std::bad_alloc&) {
                // The query's open does it all again, and says so if it fails.
                if (a.result.opened) a.result.opened->Release(Reach::Server);
                a.result.opened.reset();
            }
        });
    } catch (const std::system_error&) {
        a.settings = {};
        return false;
    }
    a.started = true;
    return true;
}

std::optional<Attached> TakeAttachedAhead(const AttachSettings& s) {
    std::optional<Finished> f = Finish();
    if (!f) return std::nullopt;
    if (!(f->settings == s)) {
        Release(f->result);
        return std::nullopt;
    }
    if (f->error) std::rethrow_exception(f->error);
    return std::move(f->result);
}

void WaitAttachAhead() {
    Ahead& a = TheAhead();
    std::unique_lock lock(a.doneMutex);
    a.doneCv.wait(lock, [&] { return a.done; });
}

void DropAttachedAhead() noexcept {
    if (std::optional<Finished> f = Finish()) Release(f->result);
}

}  // namespace dbx::fb
