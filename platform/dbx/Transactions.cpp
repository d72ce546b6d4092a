// Transactions: the explicit one a connection runs (begin, commit,
// rollback) and the ones the connection's queries start for themselves.
#include "platform/dbx/FbClient.h"

namespace dbx {

using namespace Firebird;
using rtl::EDatabaseError;

ITransaction* TSQLConnection::Impl::currentTransaction() const {
    return explicitTransaction ? explicitTransaction->handle.get() : nullptr;
}

fb::Ref<ITransaction> TSQLConnection::Impl::startTransaction(TDBXIsolation isolation) {
    const std::vector<unsigned char> tpb = fb::TransactionParams(lockTimeout, isolation == TDBXIsolation::SnapShot);
    fb::Status st(*client);
    fb::Ref<ITransaction> t(attachment->startTransaction(st.get(), static_cast<unsigned>(tpb.size()), tpb.data()));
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

// The transaction t stands for, taken from the connection (t is nulled):
// its queries closed first. Raises when t is not this connection's.
static std::unique_ptr<FbTransaction> TakeTransaction(TSQLConnection::Impl& impl, TDBXTransaction*& t) {
    FbTransaction* ft = OwnTransaction(impl, t);
    if (ft->handle) impl.closeQueriesOn(ft->handle.get());
    t = nullptr;
    return std::move(impl.explicitTransaction);
}

void TSQLConnection::DoCommit(TDBXTransaction*& t) {
    std::unique_ptr<FbTransaction> ft = TakeTransaction(*impl_, t);
    if (!ft->handle) throw EDatabaseError("The transaction is no longer active");
    fb::Status st(*impl_->client);
    fb::CommitOrRollback(ft->handle, st, impl_->secret);
}

void TSQLConnection::RollbackFreeAndNil(TDBXTransaction*& t) {
    impl_->guardLost([&] { DoRollback(t); });
}

void TSQLConnection::DoRollback(TDBXTransaction*& t) {
    std::unique_ptr<FbTransaction> ft = TakeTransaction(*impl_, t);
    fb::Status st(*impl_->client);
    if (!fb::End(ft->handle, st)) st.raise(impl_->secret);
}

bool TSQLConnection::InTransaction() const { return impl_->currentTransaction() != nullptr; }

}  // namespace dbx
