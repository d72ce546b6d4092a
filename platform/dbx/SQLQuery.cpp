// TSQLQuery: preparing its statement, matching the columns to its fields,
// fetching, and running statements that return no rows.
#include <ibase.h>

#include <algorithm>
#include <cstring>
#include <system_error>

#include "platform/dbx/FbClient.h"
#include "platform/dbx/SqlExprImpl.h"

namespace dbx {

using namespace Firebird;
using rtl::EDatabaseError;

namespace {

// The scale is the count of decimal digits OpenOn has worked out, zero for non-integer storage. A
// LONG column with scale 2 gives ftFMTBcd, with scale 0 ftInteger. A type without a case gives
// ftUnknown, which Compatible then refuses for a field declared with a definite type.
TFieldType TypeOf(unsigned sqlType, int scale) {
    switch (sqlType) {
    case SQL_SHORT: return scale ? TFieldType::ftFMTBcd : TFieldType::ftSmallint;
    case SQL_LONG: return scale ? TFieldType::ftFMTBcd : TFieldType::ftInteger;
    case SQL_INT64: return scale ? TFieldType::ftFMTBcd : TFieldType::ftLargeint;
    case SQL_FLOAT: case SQL_DOUBLE: case SQL_D_FLOAT: return TFieldType::ftFloat;
    case SQL_TEXT: case SQL_VARYING: case kSqlNull: return TFieldType::ftString;
    case SQL_TIMESTAMP: return TFieldType::ftTimeStamp;
    case SQL_TYPE_DATE: return TFieldType::ftDate;
    case SQL_TYPE_TIME: return TFieldType::ftTime;
    case kSqlBoolean: return TFieldType::ftBoolean;
    case SQL_BLOB: return TFieldType::ftBlob;
    default: return TFieldType::ftUnknown;
    }
}

const char* TypeName(TFieldType t) {
    switch (t) {
    case TFieldType::ftSmallint: return "Smallint";
    case TFieldType::ftInteger: return "Integer";
    case TFieldType::ftLargeint: return "Largeint";
    case TFieldType::ftFMTBcd: return "FMTBcd";
    case TFieldType::ftFloat: return "Float";
    case TFieldType::ftString: return "String";
    case TFieldType::ftDate: return "Date";
    case TFieldType::ftTime: return "Time";
    case TFieldType::ftTimeStamp: return "TimeStamp";
    case TFieldType::ftBoolean: return "Boolean";
    case TFieldType::ftBlob: return "Blob";
    default: return "Unknown";
    }
}

// Compatible tests these groups for 1, the numbers, alone. Sharing group 3 does not make a date
// and a time interchangeable.
int Family(TFieldType t) {
    switch (t) {
    case TFieldType::ftSmallint: case TFieldType::ftInteger: case TFieldType::ftLargeint:
    case TFieldType::ftFMTBcd: case TFieldType::ftFloat: return 1;
    case TFieldType::ftString: return 2;
    case TFieldType::ftDate: case TFieldType::ftTime: case TFieldType::ftTimeStamp: return 3;
    case TFieldType::ftBoolean: return 4;
    case TFieldType::ftBlob: return 5;
    default: return 0;
    }
}

// A persistent field accepts a column of its own family; a timestamp field
// also a date, and a text field a blob (read as its text).
bool Compatible(TFieldType declared, TFieldType actual) {
    if (declared == actual) return true;
    if (declared == TFieldType::ftUnknown) return true;
    // Numbers match in both directions, so a field declared ftInteger may be bound to a scaled or
    // floating column.
    if (Family(declared) == 1 && Family(actual) == 1) return true;
    // One way only: a field declared ftDate is refused a timestamp column.
    if (declared == TFieldType::ftTimeStamp && actual == TFieldType::ftDate) return true;
    if (declared == TFieldType::ftString && actual == TFieldType::ftBlob) return true;
    return false;
}

}  // namespace

TSQLQuery::TSQLQuery() : impl_(std::make_unique<Impl>()) {}

TSQLQuery::~TSQLQuery() {
    // Nothing may escape a destructor, and ending the transaction inside Close can fail. The kept
    // statement goes afterwards, because Close itself may have just put one there.
    try { Close(); } catch (...) {}
    impl_->forgetKept(fb::Reach::Server);
}

AnsiString TSQLQuery::TextOf(const rtl::TStringList& sql) {
    AnsiString s;
    for (int i = 0; i < sql.Count(); ++i) {
        // The separator goes between lines, not after the last: "select 1" and "from t" give
        // "select 1\r\nfrom t". The exact text matters, since kept statements are matched by
        // comparing it.
        if (i) s += "\r\n";
        s += sql[i];
    }
    return s;
}

AnsiString TSQLQuery::Text() const { return TextOf(SQL); }

bool TSQLQuery::Active() const { return impl_->active; }
// A closed query counts as at its end, so a loop on Eof stops at once instead of calling Next,
// which raises.
bool TSQLQuery::Eof() const { return !impl_->active || impl_->eof; }

TSQLField* TSQLQuery::AddField(const AnsiString& name, TFieldType type, int size, unsigned providerFlags) {
    if (impl_->active) throw EDatabaseError("Cannot add field '" + name + "' to an open query");
    // The first persistent field replaces those an Open had made by itself, and pointers to these
    // become invalid. Later calls append, and the returned pointer survives the vector's growth
    // because the vector holds owning pointers, not the fields.
    if (!persistent_) fields_.clear();
    persistent_ = true;
    auto f = std::make_unique<TSQLField>();
    f->owner_ = this;
    f->name_ = name;
    f->type_ = type;
    f->size_ = size;
    f->index_ = static_cast<int>(fields_.size());
    f->ProviderFlags = providerFlags;
    fields_.push_back(std::move(f));
    return fields_.back().get();
}

int TSQLQuery::FieldCount() const { return static_cast<int>(fields_.size()); }

TSQLField& TSQLQuery::Fields(int i) {
    if (i < 0 || i >= FieldCount()) throw EDatabaseError("Field index out of range");
    return *fields_[static_cast<size_t>(i)];
}

TSQLField* TSQLQuery::FindField(std::string_view name) {
    // The first match wins: of two columns with the same name, the second can be reached through
    // Fields(i) but not by name.
    for (auto& f : fields_)
        if (rtl::SameText(f->name_, name)) return f.get();
    return nullptr;
}

TSQLField& TSQLQuery::FieldByName(std::string_view name) {
    if (TSQLField* f = FindField(name)) return *f;
    throw EDatabaseError("Field '" + AnsiString(name) + "' not found");
}

namespace {

// Drops what a statement holds on every path out of a failed Open or
// ExecSQL.
struct StatementGuard {
    // Either the query's own state or the local one of ExecOn. The guard must be declared after
    // that local state, so that it runs before the state is destroyed.
    TSQLQuery::Impl& q;
    bool armed = true;
    ~StatementGuard() {
        if (armed) q.drop(fb::Reach::Server);
    }
};

TSQLConnection& ConnectionFor(TSQLQuery& q) {
    if (!q.SQLConnection) throw EDatabaseError("Missing SQLConnection property");
    TSQLConnection& c = *q.SQLConnection;
    if (!c.Connected()) c.Open();
    return c;
}

}  // namespace

// Brings the state back to closed from any stage of a partial Open, so it must cope with handles
// never filled. It touches neither the kept statement nor the connection's list of open queries;
// those are the callers' concern.
void TSQLQuery::Impl::drop(fb::Reach reach) noexcept {
    // The thread stops and is waited for before the cursor goes.
    ahead.reset();
    opened.reset();   // rows only: its handles are this query's now
    if (client) {
        fb::Status st(*client);
        // Dependents go first: the cursor before its statement, and both before the transaction
        // they ran in.
        fb::End(cursor, st, reach);
        outMeta.reset();
        fb::End(statement, st, reach);
        fb::End(ownTransaction, st, reach);
    }
    input.Reset();
    // A borrowed pointer, to the own transaction ended above or to the connection's explicit one,
    // which stays alive.
    transaction = nullptr;
    active = false;
    eof = true;
}

void TSQLQuery::Impl::forgetKept(fb::Reach reach) noexcept {
    // A set kept.on means this state is listed in that connection's keptQueries. The entry and the
    // pointer are removed together, or the list would keep a pointer to a state that may be gone.
    if (!kept.on) return;
    std::erase(kept.on->keptQueries, this);
    fb::Status st(*kept.on->client);
    fb::End(kept.statement, st, reach);
    kept.input.Reset();
    kept.on = nullptr;
    kept.text.clear();
}

static void CheckText(const AnsiString& text) {
    if (rtl::Trim(text).empty()) throw EDatabaseError("No SQL statement available");
}

// Outside an explicit transaction a statement runs in one of its own.
static ITransaction* TransactionFor(TSQLConnection::Impl& ci, fb::Ref<ITransaction>& own) {
    // Here own stays empty. Callers test it afterwards to know whether the transaction is theirs
    // to commit.
    if (ITransaction* t = ci.currentTransaction()) return t;
    own = ci.startTransaction();
    return own.get();
}

static fb::Ref<IStatement> PrepareOn(TSQLConnection::Impl& ci, ITransaction* t, const AnsiString& text) {
    fb::Status st(*ci.client);
    fb::Ref<IStatement> s = fb::Prepare(st, ci.attachment.get(), t, text, ci.dialect);
    // Counted before the status is checked, so a preparation reported as failed counts as well.
    ++ci.statementCount;
    st.check(ci.secret);
    return s;
}

void TSQLQuery::Open() {
    // Opening an open query does nothing: it neither runs the statement again nor moves from the
    // current row.
    if (impl_->active) return;
    TSQLConnection& conn = ConnectionFor(*this);
    conn.impl().guardLost([&] { OpenOn(conn); });
}

void TSQLQuery::OpenOn(TSQLConnection& conn) {
    TSQLConnection::Impl& ci = conn.impl();
    Impl& q = *impl_;
    const AnsiString text = Text();
    StatementGuard guard{q};
    CheckText(text);
    q.client = ci.client;
    q.connection = &ci.self;
    // A result opened ahead is taken over in two steps: transaction, statement and metadata now,
    // cursor and status once fields and parameters are accepted. If something raises in between,
    // taken is destroyed before the guard runs, having been declared after it, so the cursor in it
    // goes before the statement.
    std::unique_ptr<fb::OpenedAhead> taken = ci.takeOpenedAhead(text);
    fb::Status st(*ci.client);
    if (taken) {
        q.ownTransaction = std::move(taken->transaction);
        q.transaction = q.ownTransaction.get();
        q.statement = std::move(taken->statement);
        ++ci.statementCount;
        q.outMeta = std::move(taken->outMeta);
    } else {
        q.transaction = TransactionFor(ci, q.ownTransaction);
        Impl::Kept& k = q.kept;
        // The slot is shared with ExecSQL. The statement is moved out of it, so a failure later in
        // this Open drops the statement and the next Open prepares again; Close puts it back.
        if (KeepPrepared && k.statement && k.on == &ci && k.text == text) {
            q.statement = std::move(k.statement);
            q.forgetKept(fb::Reach::Server);   // only its place in the connection's list is left
        } else {
            q.statement = PrepareOn(ci, q.transaction, text);
        }
        q.outMeta.reset(q.statement->getOutputMetadata(st.get()));
        st.check(ci.secret);
    }
    const unsigned n = q.outMeta->getCount(st.get());
    // A plain UPDATE has no output columns, for example. It has been prepared at this point but
    // not run, so refusing it changes no data.
    if (n == 0) throw EDatabaseError("Cursor not returned from Query");

    struct Column {
        AnsiString name;
        unsigned type, offset, nullOffset, length;
        int scale;
        TFieldType ft;
        int size, subType;
        unsigned charSet;
    };
    std::vector<Column> cols(n);
    for (unsigned i = 0; i < n; ++i) {
        Column& c = cols[i];
        const char* alias = q.outMeta->getAlias(st.get(), i);
        c.name = alias ? alias : "";
        // The lowest bit says that the column may be null and is not part of the type: a nullable
        // SQL_LONG arrives as 497 and becomes 496, which the switches on the type can match.
        c.type = q.outMeta->getType(st.get(), i) & ~1u;
        c.offset = q.outMeta->getOffset(st.get(), i);
        c.nullOffset = q.outMeta->getNullOffset(st.get(), i);
        c.length = q.outMeta->getLength(st.get(), i);
        // The server gives the scale as a power of ten: a NUMERIC(9,2) column reports -2, kept
        // here as 2 decimals.
        c.scale = -q.outMeta->getScale(st.get(), i);
        if (!IsIntegerType(c.type)) c.scale = 0;
        const unsigned cs = q.outMeta->getCharSet(st.get(), i) & 0xFF;
        c.charSet = cs;
        c.subType = q.outMeta->getSubType(st.get(), i);
        const unsigned bpc = cs == 4 ? 4 : cs == 3 ? 3 : 1;  // UTF8, UNICODE_FSS
        // The length is in bytes, the size in characters: a VARCHAR(10) in UTF8 has length 40, and
        // 40 / 4 gives 10.
        c.size = (c.type == SQL_TEXT || c.type == SQL_VARYING) ? static_cast<int>(c.length / bpc) : 0;
        c.ft = TypeOf(c.type, c.scale);
        st.check(ci.secret);
    }
    // Sets only what depends on the statement's layout. Name, type, size and index are left to the
    // caller, since on a persistent field they come from its declaration.
    auto bind = [&](TSQLField& f, const Column& c, int column) {
        f.owner_ = this;
        f.sqlType_ = c.type;
        f.offset_ = c.offset;
        f.nullOffset_ = c.nullOffset;
        f.length_ = c.length;
        f.scale_ = c.scale;
        f.subType_ = c.subType;
        f.charSet_ = c.charSet;
        f.column_ = column;
    };
    if (persistent_) {
        for (auto& f : fields_) {
            // Matching is by name, so the fields' order need not follow the columns', and columns
            // without a field are ignored.
            auto it = std::find_if(cols.begin(), cols.end(),
                                   [&](const Column& c) { return rtl::SameText(c.name, f->name_); });
            if (it == cols.end()) throw EDatabaseError("Field '" + f->name_ + "' not found");
            if (!Compatible(f->type_, it->ft))
                throw EDatabaseError("Type mismatch for field '" + f->name_ + "', expecting: " +
                                     TypeName(f->type_) + " actual: " + TypeName(it->ft));
            // Zero means no declared size. The size taken here stays on the field, so a later Open
            // with a column of another length does not change it.
            if (f->size_ == 0) f->size_ = it->size;
            bind(*f, *it, static_cast<int>(it - cols.begin()));
        }
    } else {
        // Fields made by an earlier Open end here; pointers to them must not be held across opens.
        fields_.clear();
        for (unsigned i = 0; i < n; ++i) {
            auto f = std::make_unique<TSQLField>();
            f->name_ = cols[i].name;
            f->type_ = cols[i].ft;
            f->size_ = cols[i].size;
            f->index_ = static_cast<int>(i);
            bind(*f, cols[i], static_cast<int>(i));
            fields_.push_back(std::move(f));
        }
    }

    q.buffer.assign(q.outMeta->getMessageLength(st.get()), 0);
    st.check(ci.secret);
    // row points at the current row wherever it lies: in this buffer, among the rows opened ahead
    // or in a chunk of the reading thread. It is set after assign, which may move the buffer's
    // memory.
    q.row = q.buffer.data();
    // Done for a cursor opened ahead too, although that one is already running, so the parameters
    // given go through the same step on both paths.
    q.input.Fill(st, q.statement.get(), params_, ci.secret);
    if (taken) {
        q.cursor = std::move(taken->cursor);
        q.fetchStatus = std::move(taken->status);
    } else {
        q.cursor.reset(q.statement->openCursor(st.get(), q.transaction, q.input.Metadata(), q.input.Data(),
                                               q.outMeta.get(), 0));
        st.check(ci.secret);
    }
    q.active = true;
    q.eof = false;
    // Separate from the local st because it outlives this call: the reading thread and later calls
    // of Next report through it.
    if (!q.fetchStatus) q.fetchStatus = std::make_unique<fb::Status>(*ci.client);
    // The first row is fetched here, or was fetched ahead, so that an error
    // there is Open's.
    bool fetched = false;
    if (taken) {
        q.opened = std::move(taken);
        // False means that the rows fetched ahead are used up while their cursor has not ended, so
        // the first row comes from the cursor below.
        fetched = q.nextOpened();
    }
    if (!fetched) {
        const int r = q.cursor->fetchNext(st.get(), q.buffer.data());
        st.check(ci.secret);
        // An empty result is not an error: the query is then open and at its end.
        q.eof = r != IStatus::RESULT_OK;
    }
    guard.armed = false;
    // Kept apart from SQL, which the caller may change while the query is open; Close files the
    // statement under the text it was prepared from.
    q.openText = text;
    // Listed only after the last step that can fail for the statement itself, so a failed Open
    // leaves no entry behind.
    ci.openQueries.push_back(this);
    // The thread reads on from the cursor while the rows opened ahead are
    // still being read; not once those reached the end, whose status the
    // thread would write over.
    if (FetchAhead && !q.eof && !(q.opened && q.opened->ended)) {
        q.ahead = std::make_unique<RowsAhead>(static_cast<unsigned>(q.buffer.size()), FetchAheadChunkRows);
        try {
            q.ahead->Start(q.cursor.get(), *q.fetchStatus);
        } catch (const std::system_error&) {
            q.ahead.reset();   // no thread to be had: the rows are read as they are asked for
        }
    }
}

void TSQLQuery::Next() {
    Impl& q = *impl_;
    if (!q.active) throw EDatabaseError("Cannot perform this operation on a closed dataset");
    if (q.eof) return;
    // The sources are tried in the order of their rows: those opened ahead, then the thread's
    // chunks, then the cursor directly. A true result settles this call, with a row or with the
    // end.
    if (q.opened && q.connection->impl().guardLost([&] { return q.nextOpened(); })) return;
    if (q.ahead) return q.nextAhead();
    fb::Status& st = *q.fetchStatus;
    // This overwrites the buffer, and with it the row shown so far. row already points there,
    // because keepRowInBuffer restores it when another source runs out.
    const int r = q.cursor->fetchNext(st.get(), q.buffer.data());
    // A row fetched needs no look at the status; only the end or a failure does.
    if (r != IStatus::RESULT_OK && st.failed())
        q.connection->impl().guardLost([&] { st.raise(q.connection->impl().secret); });
    q.eof = r != IStatus::RESULT_OK;
}

void TSQLQuery::Impl::keepRowInBuffer() noexcept {
    // Called before the memory holding the current row is freed, so that row stays readable at the
    // end. The test avoids copying the buffer onto itself, which memcpy does not allow.
    if (row != buffer.data()) std::memcpy(buffer.data(), row, buffer.size());
    row = buffer.data();
}

bool TSQLQuery::Impl::nextOpened() {
    fb::OpenedAhead& a = *opened;
    if (a.taken < a.Count()) {
        // Uses the old count for the address, then advances it: with taken 2 and rows of 40 bytes,
        // row points at byte 80 and taken becomes 3.
        row = a.rows.data() + a.taken++ * a.rowLength;
        return true;
    }
    // Past the rows fetched ahead: their memory goes, and the cursor goes
    // on from there, or it had ended, at its end or at a failure.
    keepRowInBuffer();
    // Copied first, because a refers to the object the next line destroys.
    const bool ended = a.ended;
    opened.reset();
    if (!ended) return false;
    // A failure met while fetching ahead is raised only now, after the rows before it have been
    // handed out.
    if (fetchStatus->failed()) fetchStatus->raise(connection->impl().secret);
    eof = true;
    return true;
}

void TSQLQuery::Impl::nextAhead() {
    if (const unsigned char* r = ahead->Next()) {
        row = r;
        return;
    }
    // The thread has stopped at the end or at the engine's error; a
    // further Next fetches as without reading ahead.
    const bool failed = ahead->Failed();
    // The row lies in memory of the reader, so it is copied before the reader is reset. The reset
    // also comes before the status is raised, so the thread is done with it.
    keepRowInBuffer();
    ahead.reset();
    if (failed) {
        TSQLConnection::Impl& ci = connection->impl();
        ci.guardLost([&] { fetchStatus->raise(ci.secret); });
    }
    eof = true;
}

void TSQLQuery::Close() {
    Impl& q = *impl_;
    if (!q.active) return;
    TSQLConnection::Impl& ci = q.connection->impl();
    std::erase(ci.openQueries, this);
    // With rows opened ahead still held, the statement is not kept and goes the ordinary way
    // through drop.
    if (KeepPrepared && q.statement && !q.opened) {
        // The cursor closed, the statement stays prepared for the next Open.
        q.ahead.reset();
        fb::Status st(*q.client);
        // Only a statement whose cursor closed without failure is kept; otherwise it is still in
        // q.statement and drop ends it.
        if (fb::End(q.cursor, st)) {
            // There is one slot, and ExecSQL may have filled it; what it holds is ended before
            // being replaced.
            q.forgetKept(fb::Reach::Server);
            Impl::Kept& k = q.kept;
            k.statement = std::move(q.statement);
            k.text = q.openText;
            k.on = &ci;
            ci.keptQueries.push_back(&q);
        }
    }
    // The own transaction ends by committing, after the statement.
    fb::Ref<ITransaction> own = std::move(q.ownTransaction);
    // The own transaction was moved out beforehand, so drop ends the statement but leaves the
    // transaction to be committed below.
    q.drop(fb::Reach::Server);
    // Fields made by Open die with Close, and pointers to them too. Persistent ones live on,
    // marked as unbound.
    if (!persistent_) fields_.clear();
    else for (auto& f : fields_) f->column_ = -1;
    // Empty when the query ran in the connection's explicit transaction, whose end is left to the
    // caller.
    if (own) {
        fb::Status st(*q.client);
        fb::CommitOrRollback(own, st, ci.secret);
    }
}

int TSQLQuery::ExecSQL() {
    TSQLConnection& conn = ConnectionFor(*this);
    return conn.impl().guardLost([&] { return ExecOn(conn); });
}

int TSQLQuery::ExecOn(TSQLConnection& conn) {
    TSQLConnection::Impl& ci = conn.impl();
    Impl::Kept& k = impl_->kept;
    const AnsiString text = Text();
    CheckText(text);
    // ExecSQL runs beside any open cursor of this query, on a statement of
    // its own.
    if (k.statement && (k.on != &ci || k.text != text)) impl_->forgetKept(fb::Reach::Server);
    Impl run;   // this run's own transaction, rolled back when it fails
    // Set before the transaction is started, because drop ends handles only when it has a client.
    run.client = ci.client;
    run.transaction = TransactionFor(ci, run.ownTransaction);
    StatementGuard guard{run};
    if (!k.statement) {
        // Stored in the slot before it runs, so a failed execution, say on a locked row, leaves it
        // prepared and a retry needs no new preparation. If preparing fails, the slot stays empty.
        k.statement = PrepareOn(ci, run.transaction, text);
        k.text = text;
        k.on = &ci;
        ci.keptQueries.push_back(impl_.get());
    }
    fb::Status st(*ci.client);
    k.input.Fill(st, k.statement.get(), params_, ci.secret);
    k.statement->execute(st.get(), run.transaction, k.input.Metadata(), k.input.Data(), nullptr, nullptr);
    st.check(ci.secret);
    const ISC_UINT64 affected = k.statement->getAffectedRecords(st.get());
    st.check(ci.secret);
    if (run.ownTransaction) fb::CommitOrRollback(run.ownTransaction, st, ci.secret);
    guard.armed = false;
    // Capped rather than wrapped: 3000000000 affected rows are returned as 2147483647.
    return static_cast<int>(std::min<ISC_UINT64>(affected, INT32_MAX));
}

}  // namespace dbx
