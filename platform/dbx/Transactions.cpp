// Transactions: the explicit one a connection runs (begin, commit,
// rollback) and the ones the connection's queries start for themselves.
#include "platform/dbx/FbClient.h"

namespace dbx {

using namespace Firebird;
using rtl::EDatabaseError;

ITransaction* TSQLConnection::Impl::currentTransaction() const {
    return explicitTransaction ? explicitTransaction->handle : nullptr;
}

ITransaction* TSQLConnection::Impl::startTransaction(TDBXIsolation isolation) {
    const std::vector<unsigned char> tpb = fb::TransactionParams(lockTimeout, isolation == TDBXIsolation::SnapShot);
    fb::Status st(*client);
    ITransaction* t = attachment->startTransaction(st.get(), static_cast<unsigned>(tpb.size()), tpb.data());
    st.check(secret);
    return t;
}

void TSQLConnection::Impl::closeQueriesOn(ITransaction* t) noexcept {
    // Copy: Close unregisters the query.
    const std::vector<TSQLQuery*> queries = openQueries;
    for (TSQLQuery* q : queries)
        if (!t || q->impl().transaction == t) {
            try { q->Close(); } catch (...) {}
        }
}

TDBXTransaction* TSQLConnection::BeginTransaction(TDBXIsolation isolation) {
    return impl_->guardLost([&] { return DoBeginTransaction(isolation); });
}

TDBXTransaction* TSQLConnection::DoBeginTransaction(TDBXIsolation isolation) {
    impl_->connect();
    if (impl_->explicitTransaction)
        throw EDatabaseError("A transaction is already active on this connection");
    auto t = std::make_unique<FbTransaction>();
    t->handle = impl_->startTransaction(isolation);
    impl_->explicitTransaction = std::move(t);
    return impl_->explicitTransaction.get();
}

static FbTransaction* OwnTransaction(TSQLConnection::Impl& impl, TDBXTransaction* t) {
    if (!t) throw EDatabaseError("No transaction given");
    if (impl.explicitTransaction.get() != t)
        throw EDatabaseError("The transaction does not belong to this connection");
    return impl.explicitTransaction.get();
}

void TSQLConnection::CommitFreeAndNil(TDBXTransaction*& t) {
    impl_->guardLost([&] { DoCommit(t); });
}

void TSQLConnection::DoCommit(TDBXTransaction*& t) {
    FbTransaction* ft = OwnTransaction(*impl_, t);
    ITransaction* h = ft->handle;
    if (h) impl_->closeQueriesOn(h);
    std::unique_ptr<FbTransaction> keep = std::move(impl_->explicitTransaction);
    t = nullptr;
    if (!h) throw EDatabaseError("The transaction is no longer active");
    fb::Status st(*impl_->client);
    h->commit(st.get());
    if (st.failed()) {
        // A failed commit leaves the transaction open; end it so that its
        // locks go with it, and report the commit's failure.
        std::string text = fb::FormatStatus(*impl_->client, st.get(), impl_->secret);
        std::vector<std::intptr_t> codes = fb::StatusCodes(st.get());
        fb::Status st2(*impl_->client);
        h->rollback(st2.get());
        if (st2.failed()) h->release();
        throw EDBXError(std::move(text), std::move(codes));
    }
}

void TSQLConnection::RollbackFreeAndNil(TDBXTransaction*& t) {
    impl_->guardLost([&] { DoRollback(t); });
}

void TSQLConnection::DoRollback(TDBXTransaction*& t) {
    FbTransaction* ft = OwnTransaction(*impl_, t);
    ITransaction* h = ft->handle;
    if (h) impl_->closeQueriesOn(h);
    std::unique_ptr<FbTransaction> keep = std::move(impl_->explicitTransaction);
    t = nullptr;
    if (!h) return;
    fb::Status st(*impl_->client);
    h->rollback(st.get());
    if (st.failed()) {
        h->release();
        st.raise(impl_->secret);
    }
}

bool TSQLConnection::InTransaction() const { return impl_->currentTransaction() != nullptr; }

}  // namespace dbx
