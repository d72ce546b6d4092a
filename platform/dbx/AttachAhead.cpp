// Attaching ahead: an attach made on a thread of its own and taken over by
// the connection that adopted it; with a statement, the thread goes on to
// open it and fetch its first rows, which that connection's first open of
// the statement takes over.
#include <algorithm>

#include "platform/dbx/FbClient.h"
#include "platform/rtl/Process.h"

namespace dbx::fb {

using Firebird::IMessageMetadata;
using Firebird::IStatus;

namespace {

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

AttachAheadWork::AttachAheadWork(AttachSettings s, OpenAheadSettings open) : settings_(std::move(s)) {
    // The client replaces the termination signals' dispositions on its
    // first attach, which may now come before the program installs its own.
    rtl::NoteIgnoredTerminationSignals();
    worker_ = std::thread([this, open = std::move(open)] { Run(open); });
}

void AttachAheadWork::Run(const OpenAheadSettings& open) {
    struct Done {
        AttachAheadWork& w;
        ~Done() {
            {
                std::lock_guard lock(w.doneMutex_);
                w.done_ = true;
            }
            w.doneCv_.notify_all();
        }
    } done{*this};
    // Nothing may leave the thread (std::terminate would end the process):
    // whatever fails is the connection's failure, raised where it takes
    // this over, and what was made is let go of.
    try {
        result_ = Attach(settings_);
        if (open.text.empty()) return;
        result_.opened = Open(result_, open, settings_.dialect);
        if (result_.opened) FetchAhead(*result_.opened, open.bytes, stop_);
    } catch (...) {
        error_ = std::current_exception();
        Release(result_);
        result_ = {};
    }
}

void AttachAheadWork::Finish() {
    stop_ = true;
    if (worker_.joinable()) worker_.join();
}

AttachAheadWork::~AttachAheadWork() {
    Finish();
    if (!taken_) Release(result_);
}

void AttachAheadWork::Wait() {
    std::unique_lock lock(doneMutex_);
    doneCv_.wait(lock, [&] { return done_; });
}

std::optional<Attached> AttachAheadWork::Take(const AttachSettings& s) {
    Finish();
    if (taken_) return std::nullopt;
    taken_ = true;
    if (!(settings_ == s)) {
        Release(result_);
        return std::nullopt;
    }
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
    return std::move(result_);
}

}  // namespace dbx::fb
