#include "platform/dbx/SqlExpr.h"

#include <ibase.h>
#include <iberror.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/dbx/FbClient.h"
#include "platform/win/IniFiles.h"

namespace dbx {

using namespace Firebird;
using rtl::EDatabaseError;

// ---------------------------------------------------------------- errors

bool EDBXError::HasCode(std::intptr_t code) const {
    return std::find(ErrorCodes.begin(), ErrorCodes.end(), code) != ErrorCodes.end();
}

bool EDBXError::IsLockConflict() const {
    return HasCode(isc_deadlock) || HasCode(isc_update_conflict) || HasCode(isc_lock_conflict) ||
           HasCode(isc_lock_timeout);
}

bool EDBXError::IsLoginFailure() const { return HasCode(isc_login); }

bool EDBXError::IsConnectionLost() const {
    for (std::intptr_t code : {isc_network_error, isc_net_read_err, isc_net_write_err, isc_lost_db_connection,
                               isc_conn_lost, isc_shutdown, isc_att_shutdown})
        if (HasCode(code)) return true;
    return false;
}

// ---------------------------------------------------------------- text forms

static AnsiString Two(int v) {
    char b[16];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

AnsiString DateToText(const TSQLTimeStamp& t) {
    char b[32];
    std::snprintf(b, sizeof b, "%02d/%02d/%04d", t.Day, t.Month, t.Year);
    return b;
}

AnsiString TimeToText(const TSQLTimeStamp& t) {
    return Two(t.Hour) + ":" + Two(t.Minute) + ":" + Two(t.Second);
}

AnsiString TimeStampToText(const TSQLTimeStamp& t) { return DateToText(t) + " " + TimeToText(t); }

// ---------------------------------------------------------------- login seam

namespace {
std::mutex gLoginMutex;
TLoginPromptFunc gLoginHandler;

TLoginPromptFunc LoginHandler() {
    std::lock_guard l(gLoginMutex);
    return gLoginHandler;
}

const char* kDefaultDriver = "InterBase (Core Lab)";
}  // namespace

void SetLoginPromptHandler(TLoginPromptFunc handler) {
    std::lock_guard l(gLoginMutex);
    gLoginHandler = std::move(handler);
}

// ---------------------------------------------------------------- transaction


// ---------------------------------------------------------------- connection

TSQLConnection::TSQLConnection() : DriverName(kDefaultDriver), impl_(std::make_unique<Impl>(*this)) {}

TSQLConnection::~TSQLConnection() { impl_->disconnect(); }

const AnsiString& TSQLConnection::ConnectionName() const { return impl_->connectionName; }

void TSQLConnection::SetConnectionName(const AnsiString& v) {
    impl_->connectionName = v;
    if (v.empty()) Params.Clear();
}

bool TSQLConnection::Connected() const { return impl_->attachment != nullptr; }

void TSQLConnection::SetConnected(bool v) {
    if (v == Connected()) return;
    if (v) impl_->connect();
    else impl_->disconnect();
}

std::uint64_t TSQLConnection::StatementCount() const { return impl_->statementCount; }

AnsiString TSQLConnection::ConnectionsFile() {
    if (const char* e = std::getenv("TERMINAIS_DBXCONNECTIONS"); e && *e) return e;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
        return AnsiString(x) + "/terminais/dbxconnections.ini";
    const char* home = std::getenv("HOME");
    return AnsiString(home ? home : "") + "/.config/terminais/dbxconnections.ini";
}

static bool ContainsNoCase(std::string_view hay, std::string_view needle) {
    return rtl::LowerCase(hay).find(rtl::LowerCase(needle)) != std::string::npos;
}

static int ParamInt(const rtl::TStringList& params, std::string_view name, int def, int lo, int hi) {
    if (params.IndexOfName(name) < 0) return def;
    const AnsiString text = rtl::Trim(params.Values(name));
    if (text.empty()) return def;
    int v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size() || v < lo || v > hi)
        throw EDatabaseError("Invalid value '" + text + "' for parameter " + AnsiString(name) +
                             " (" + std::to_string(lo) + ".." + std::to_string(hi) + ")");
    return v;
}

void TSQLConnection::Impl::connect() {
    if (attachment) return;
    if (connectionName.empty()) throw EDatabaseError("Connection name missing");

    if (self.LoadParamsOnConnect) {
        // The layer's own connection registry: [name] sections of name=value
        // lines, driver settings among them.
        const AnsiString file = ConnectionsFile();
        win::TIniFile ini(file);
        if (!ini.SectionExists(connectionName))
            throw EDatabaseError("Connection '" + connectionName + "' not found in " + file);
        rtl::TStringList lines;
        ini.ReadSectionValues(connectionName, lines);
        self.Params.Clear();
        for (const auto& l : lines) self.Params.Add(l);
        auto take = [&](const char* key, AnsiString& into) {
            if (ini.ValueExists(connectionName, key)) into = ini.ReadString(connectionName, key, {});
        };
        take("DriverName", self.DriverName);
        take("GetDriverFunc", self.GetDriverFunc);
        take("LibraryName", self.LibraryName);
        take("VendorLib", self.VendorLib);
        if (ini.ValueExists(connectionName, "VendorLib")) self.VendorLibSource = file;
    }

    if (self.DriverName.empty()) throw EDatabaseError("Missing DriverName property");
    if (!ContainsNoCase(self.DriverName, "interbase") && !ContainsNoCase(self.DriverName, "firebird"))
        throw EDatabaseError("Unknown driver '" + self.DriverName +
                             "': this database layer drives Firebird/InterBase only");

    const rtl::TStringList& p = self.Params;
    const unsigned sqlDialect = static_cast<unsigned>(ParamInt(p, "SQLDialect", 3, 1, 3));
    const int timeout = ParamInt(p, "LockTimeout", 5, 1, 32767);
    const AnsiString database = p.Values("Database");
    AnsiString user = p.Values("User_Name");
    AnsiString password = p.Values("Password");
    const AnsiString role = p.Values("RoleName");
    const AnsiString charSet = rtl::Trim(p.Values("ServerCharSet"));

    if (self.LoginPrompt) {
        if (auto handler = LoginHandler()) {
            AnsiString typedPassword;
            if (!handler(connectionName, user, typedPassword)) throw EDatabaseError("Login cancelled");
            password = typedPassword;
        }
    }

    fb::Client& c = fb::LoadClient(self.VendorLib, self.VendorLibSource);
    fb::Status st(c);
    IXpbBuilder* dpb = c.util->getXpbBuilder(st.get(), IXpbBuilder::DPB, nullptr, 0);
    st.check(password);
    if (!user.empty()) dpb->insertString(st.get(), isc_dpb_user_name, user.c_str());
    if (!password.empty()) dpb->insertString(st.get(), isc_dpb_password, password.c_str());
    if (!role.empty()) dpb->insertString(st.get(), isc_dpb_sql_role_name, role.c_str());
    if (!charSet.empty()) dpb->insertString(st.get(), isc_dpb_lc_ctype, charSet.c_str());
    dpb->insertInt(st.get(), isc_dpb_sql_dialect, static_cast<int>(sqlDialect));
    if (st.failed()) { dpb->dispose(); st.raise(password); }

    IAttachment* att = fb::AttachDatabase(c, st, database, dpb);
    dpb->dispose();
    if (st.failed()) st.raise(password);

    client = &c;
    attachment = att;
    dialect = sqlDialect;
    lockTimeout = timeout;
    secret = password;
}

void TSQLConnection::Impl::disconnect() noexcept {
    if (!attachment) return;
    closeQueriesOn(nullptr);
    fb::Status st(*client);
    if (explicitTransaction && explicitTransaction->handle) {
        explicitTransaction->handle->rollback(st.get());
        if (st.failed()) explicitTransaction->handle->release();
        explicitTransaction->handle = nullptr;
    }
    fb::ForgetAttachment(attachment);
    attachment->detach(st.get());
    if (st.failed()) attachment->release();
    attachment = nullptr;
    secret.clear();
}

void TSQLConnection::Impl::dropLostAttachment() noexcept {
    if (!attachment) return;
    // Nothing can reach the server: release the handles without asking it.
    const std::vector<TSQLQuery*> queries = openQueries;
    for (TSQLQuery* q : queries) {
        TSQLQuery::Impl& qi = q->impl();
        if (qi.cursor) { qi.cursor->release(); qi.cursor = nullptr; }
        if (qi.outMeta) { qi.outMeta->release(); qi.outMeta = nullptr; }
        if (qi.statement) { qi.statement->release(); qi.statement = nullptr; }
        if (qi.ownTransaction && qi.transaction) qi.transaction->release();
        qi.transaction = nullptr;
        qi.ownTransaction = false;
        qi.active = false;
        qi.eof = true;
    }
    openQueries.clear();
    if (explicitTransaction && explicitTransaction->handle) {
        explicitTransaction->handle->release();
        explicitTransaction->handle = nullptr;
    }
    fb::ForgetAttachment(attachment);
    attachment->release();
    attachment = nullptr;
    secret.clear();
}

ITransaction* TSQLConnection::Impl::currentTransaction() const {
    return explicitTransaction ? explicitTransaction->handle : nullptr;
}

ITransaction* TSQLConnection::Impl::startTransaction() {
    const std::vector<unsigned char> tpb = fb::TransactionParams(lockTimeout);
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

TDBXTransaction* TSQLConnection::BeginTransaction() {
    return impl_->guardLost([&] { return DoBeginTransaction(); });
}

TDBXTransaction* TSQLConnection::DoBeginTransaction() {
    impl_->connect();
    if (impl_->explicitTransaction)
        throw EDatabaseError("A transaction is already active on this connection");
    auto t = std::make_unique<FbTransaction>();
    t->handle = impl_->startTransaction();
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

// ---------------------------------------------------------------- field

namespace {

constexpr unsigned kSqlBoolean = 32764;
constexpr unsigned kSqlNull = 32766;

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
    if (Family(declared) == 1 && Family(actual) == 1) return true;
    if (declared == TFieldType::ftTimeStamp && actual == TFieldType::ftDate) return true;
    if (declared == TFieldType::ftString && actual == TFieldType::ftBlob) return true;
    return false;
}

std::int64_t Pow10(int n) {
    std::int64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

AnsiString ScaledToText(std::int64_t v, int digits) {
    if (digits <= 0) return std::to_string(v);
    const bool neg = v < 0;
    const std::uint64_t a = neg ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    const std::uint64_t p = static_cast<std::uint64_t>(Pow10(digits));
    AnsiString frac = std::to_string(a % p);
    frac.insert(0, static_cast<size_t>(digits) - frac.size(), '0');
    // The decimal separator of the operator's settings (pt-BR).
    return (neg ? "-" : "") + std::to_string(a / p) + "," + frac;
}

AnsiString FloatToText(double d) {
    if (std::isnan(d)) return "NAN";
    if (std::isinf(d)) return d > 0 ? "INF" : "-INF";
    char b[64];
    std::snprintf(b, sizeof b, "%.15g", d);
    AnsiString s = b, out;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '.') out += ',';
        else if (c == 'e') {
            out += 'E';
            size_t j = i + 1;
            if (j < s.size() && (s[j] == '+' || s[j] == '-')) { if (s[j] == '-') out += '-'; ++j; }
            while (j + 1 < s.size() && s[j] == '0') ++j;
            out += s.substr(j);
            break;
        } else out += c;
    }
    return out;
}

}  // namespace

const unsigned char* TSQLField::data() const {
    if (!owner_ || column_ < 0) throw EDatabaseError("Field '" + name_ + "' is not bound to an open query");
    const auto& impl = owner_->impl();
    if (!impl.active) throw EDatabaseError("Field '" + name_ + "': the query is closed");
    return impl.buffer.data();
}

bool TSQLField::IsNull() const {
    const unsigned char* b = data();
    if (owner_->impl().eof) return true;
    std::int16_t n;
    std::memcpy(&n, b + nullOffset_, sizeof n);
    return n != 0;
}

template <typename T> static T Read(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

static std::int64_t RawInt(unsigned sqlType, const unsigned char* p) {
    switch (sqlType) {
    case SQL_SHORT: return Read<std::int16_t>(p);
    case SQL_LONG: return Read<std::int32_t>(p);
    case SQL_INT64: return Read<std::int64_t>(p);
    default: return 0;
    }
}

std::string_view TSQLField::AsStringView() const {
    if (IsNull()) return {};
    const unsigned char* p = data() + offset_;
    if (sqlType_ == SQL_TEXT) return {reinterpret_cast<const char*>(p), length_};
    if (sqlType_ == SQL_VARYING) {
        const auto n = Read<std::uint16_t>(p);
        return {reinterpret_cast<const char*>(p + 2), n};
    }
    text_ = AsString();
    return text_;
}

static bool IsIntegerType(unsigned t) { return t == SQL_SHORT || t == SQL_LONG || t == SQL_INT64; }

AnsiString TSQLField::AsString() const {
    if (IsNull()) return {};
    const unsigned char* p = data() + offset_;
    switch (sqlType_) {
    case SQL_TEXT: case SQL_VARYING: return AnsiString(AsStringView());
    case SQL_SHORT: case SQL_LONG: case SQL_INT64: return ScaledToText(RawInt(sqlType_, p), scale_);
    case SQL_FLOAT: case SQL_DOUBLE: case SQL_D_FLOAT: return FloatToText(AsFloat());
    case SQL_TYPE_DATE: return DateToText(AsSQLTimeStamp());
    case SQL_TYPE_TIME: return TimeToText(AsSQLTimeStamp());
    case SQL_TIMESTAMP: return TimeStampToText(AsSQLTimeStamp());
    case kSqlBoolean: return *p ? "True" : "False";
    case SQL_BLOB: {
        auto& impl = owner_->impl();
        TSQLConnection::Impl& ci = owner_->SQLConnection->impl();
        fb::Status st(*impl.client);
        ISC_QUAD id = Read<ISC_QUAD>(p);
        IBlob* blob = ci.attachment->openBlob(st.get(), impl.transaction, &id, 0, nullptr);
        st.check(ci.secret);
        AnsiString out;
        char seg[8192];
        for (;;) {
            unsigned got = 0;
            int r = blob->getSegment(st.get(), sizeof seg, seg, &got);
            if (r == IStatus::RESULT_OK || r == IStatus::RESULT_SEGMENT) out.append(seg, got);
            else break;
        }
        if (st.failed()) { blob->release(); st.raise(ci.secret); }
        blob->close(st.get());
        if (st.failed()) blob->release();
        return out;
    }
    default: throw EDatabaseError("Field '" + name_ + "' has a type this layer cannot read");
    }
}

std::int64_t TSQLField::AsLargeInt() const {
    if (IsNull()) return 0;
    const unsigned char* p = data() + offset_;
    if (IsIntegerType(sqlType_)) return RawInt(sqlType_, p) / Pow10(scale_);
    switch (sqlType_) {
    case SQL_FLOAT: case SQL_DOUBLE: case SQL_D_FLOAT: return static_cast<std::int64_t>(std::llround(AsFloat()));
    case kSqlBoolean: return *p ? 1 : 0;
    case SQL_TEXT: case SQL_VARYING: {
        const AnsiString t = rtl::Trim(AsStringView());
        std::int64_t v = 0;
        auto [e, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        if (t.empty() || ec != std::errc() || e != t.data() + t.size())
            throw rtl::EConvertError("'" + t + "' is not a valid integer value");
        return v;
    }
    default: throw EDatabaseError("Field '" + name_ + "' cannot be read as an integer");
    }
}

std::int32_t TSQLField::AsInteger() const {
    if (sqlType_ == SQL_TEXT || sqlType_ == SQL_VARYING) {
        if (IsNull()) return 0;
        return rtl::StrToInt(rtl::Trim(AsStringView()));
    }
    const std::int64_t v = AsLargeInt();
    if (v < INT32_MIN || v > INT32_MAX)
        throw EDatabaseError("Field '" + name_ + "': value " + std::to_string(v) + " out of integer range");
    return static_cast<std::int32_t>(v);
}

double TSQLField::AsFloat() const {
    if (IsNull()) return 0;
    const unsigned char* p = data() + offset_;
    switch (sqlType_) {
    case SQL_SHORT: case SQL_LONG: case SQL_INT64:
        return static_cast<double>(RawInt(sqlType_, p)) / static_cast<double>(Pow10(scale_));
    case SQL_FLOAT: return Read<float>(p);
    case SQL_DOUBLE: case SQL_D_FLOAT: return Read<double>(p);
    case kSqlBoolean: return *p ? 1 : 0;
    case SQL_TEXT: case SQL_VARYING: {
        AnsiString t = rtl::Trim(AsStringView());
        std::replace(t.begin(), t.end(), ',', '.');
        char* end = nullptr;
        const double d = std::strtod(t.c_str(), &end);
        if (t.empty() || *end) throw rtl::EConvertError("'" + t + "' is not a valid floating point value");
        return d;
    }
    default: throw EDatabaseError("Field '" + name_ + "' cannot be read as a number");
    }
}

TSQLTimeStamp TSQLField::AsSQLTimeStamp() const {
    TSQLTimeStamp r;
    if (IsNull()) return r;
    const unsigned char* p = data() + offset_;
    IUtil* util = owner_->impl().client->util;
    unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, f = 0;
    switch (sqlType_) {
    case SQL_TYPE_DATE: util->decodeDate(Read<ISC_DATE>(p), &y, &mo, &d); break;
    case SQL_TYPE_TIME: util->decodeTime(Read<ISC_TIME>(p), &h, &mi, &s, &f); break;
    case SQL_TIMESTAMP: {
        const auto ts = Read<ISC_TIMESTAMP>(p);
        util->decodeDate(ts.timestamp_date, &y, &mo, &d);
        util->decodeTime(ts.timestamp_time, &h, &mi, &s, &f);
        break;
    }
    default: throw EDatabaseError("Field '" + name_ + "' cannot be read as a date and time");
    }
    r.Year = static_cast<int>(y); r.Month = static_cast<int>(mo); r.Day = static_cast<int>(d);
    r.Hour = static_cast<int>(h); r.Minute = static_cast<int>(mi); r.Second = static_cast<int>(s);
    r.Fractions = static_cast<int>(f);
    return r;
}

// ---------------------------------------------------------------- query

TSQLQuery::TSQLQuery() : impl_(std::make_unique<Impl>()) {}

TSQLQuery::~TSQLQuery() {
    try { Close(); } catch (...) {}
}

AnsiString TSQLQuery::Text() const {
    AnsiString s;
    for (int i = 0; i < SQL.Count(); ++i) {
        if (i) s += "\r\n";
        s += SQL[i];
    }
    return s;
}

bool TSQLQuery::Active() const { return impl_->active; }
bool TSQLQuery::Eof() const { return !impl_->active || impl_->eof; }

TSQLField* TSQLQuery::AddField(const AnsiString& name, TFieldType type, int size, unsigned providerFlags) {
    if (impl_->active) throw EDatabaseError("Cannot add field '" + name + "' to an open query");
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
    for (auto& f : fields_)
        if (rtl::SameText(f->name_, name)) return f.get();
    return nullptr;
}

TSQLField& TSQLQuery::FieldByName(std::string_view name) {
    if (TSQLField* f = FindField(name)) return *f;
    throw EDatabaseError("Field '" + AnsiString(name) + "' not found");
}

namespace {

// Everything a statement holds, released on every path out of a failed
// Open or ExecSQL.
struct StatementGuard {
    TSQLQuery::Impl& q;
    bool armed = true;
    ~StatementGuard() {
        if (!armed) return;
        if (!q.client) { q.active = false; q.eof = true; return; }
        fb::Status st(*q.client);
        if (q.cursor) { q.cursor->close(st.get()); if (st.failed()) q.cursor->release(); q.cursor = nullptr; }
        if (q.outMeta) { q.outMeta->release(); q.outMeta = nullptr; }
        if (q.statement) { q.statement->free(st.get()); if (st.failed()) q.statement->release(); q.statement = nullptr; }
        if (q.ownTransaction && q.transaction) {
            q.transaction->rollback(st.get());
            if (st.failed()) q.transaction->release();
        }
        q.transaction = nullptr;
        q.ownTransaction = false;
        q.active = false;
        q.eof = true;
    }
};

TSQLConnection& ConnectionFor(TSQLQuery& q) {
    if (!q.SQLConnection) throw EDatabaseError("Missing SQLConnection property");
    TSQLConnection& c = *q.SQLConnection;
    if (!c.Connected()) c.Open();
    return c;
}

}  // namespace

static void Prepare(TSQLQuery& query, TSQLQuery::Impl& q, TSQLConnection::Impl& ci, const AnsiString& text) {
    if (rtl::Trim(text).empty()) throw EDatabaseError("No SQL statement available");
    q.client = ci.client;
    q.connection = &ci.self;
    q.transaction = ci.currentTransaction();
    q.ownTransaction = q.transaction == nullptr;
    if (q.ownTransaction) q.transaction = ci.startTransaction();
    fb::Status st(*ci.client);
    q.statement = ci.attachment->prepare(st.get(), q.transaction, static_cast<unsigned>(text.size()),
                                         text.c_str(), ci.dialect, IStatement::PREPARE_PREFETCH_METADATA);
    ++ci.statementCount;
    st.check(ci.secret);
    (void)query;
}

void TSQLQuery::Open() {
    if (impl_->active) return;
    TSQLConnection& conn = ConnectionFor(*this);
    conn.impl().guardLost([&] { OpenOn(conn); });
}

void TSQLQuery::OpenOn(TSQLConnection& conn) {
    TSQLConnection::Impl& ci = conn.impl();
    Impl& q = *impl_;
    const AnsiString text = Text();
    StatementGuard guard{q};
    Prepare(*this, q, ci, text);
    fb::Status st(*ci.client);

    q.outMeta = q.statement->getOutputMetadata(st.get());
    st.check(ci.secret);
    const unsigned n = q.outMeta->getCount(st.get());
    if (n == 0) throw EDatabaseError("Cursor not returned from Query");

    struct Column { AnsiString name; unsigned type, offset, nullOffset, length; int scale; TFieldType ft; int size; };
    std::vector<Column> cols(n);
    for (unsigned i = 0; i < n; ++i) {
        Column& c = cols[i];
        const char* alias = q.outMeta->getAlias(st.get(), i);
        c.name = alias ? alias : "";
        c.type = q.outMeta->getType(st.get(), i) & ~1u;
        c.offset = q.outMeta->getOffset(st.get(), i);
        c.nullOffset = q.outMeta->getNullOffset(st.get(), i);
        c.length = q.outMeta->getLength(st.get(), i);
        c.scale = -q.outMeta->getScale(st.get(), i);
        if (!IsIntegerType(c.type)) c.scale = 0;
        const unsigned cs = q.outMeta->getCharSet(st.get(), i) & 0xFF;
        const unsigned bpc = cs == 4 ? 4 : cs == 3 ? 3 : 1;  // UTF8, UNICODE_FSS
        c.size = (c.type == SQL_TEXT || c.type == SQL_VARYING) ? static_cast<int>(c.length / bpc) : 0;
        c.ft = TypeOf(c.type, c.scale);
        st.check(ci.secret);
    }
    auto bind = [&](TSQLField& f, const Column& c, int column) {
        f.owner_ = this;
        f.sqlType_ = c.type;
        f.offset_ = c.offset;
        f.nullOffset_ = c.nullOffset;
        f.length_ = c.length;
        f.scale_ = c.scale;
        f.column_ = column;
    };
    if (persistent_) {
        for (auto& f : fields_) {
            auto it = std::find_if(cols.begin(), cols.end(),
                                   [&](const Column& c) { return rtl::SameText(c.name, f->name_); });
            if (it == cols.end()) throw EDatabaseError("Field '" + f->name_ + "' not found");
            if (!Compatible(f->type_, it->ft))
                throw EDatabaseError("Type mismatch for field '" + f->name_ + "', expecting: " +
                                     TypeName(f->type_) + " actual: " + TypeName(it->ft));
            if (f->size_ == 0) f->size_ = it->size;
            bind(*f, *it, static_cast<int>(it - cols.begin()));
        }
    } else {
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
    q.cursor = q.statement->openCursor(st.get(), q.transaction, nullptr, nullptr, q.outMeta, 0);
    st.check(ci.secret);
    q.active = true;
    q.eof = false;
    if (!q.fetchStatus) q.fetchStatus = std::make_unique<fb::Status>(*ci.client);
    const int r = q.cursor->fetchNext(st.get(), q.buffer.data());
    st.check(ci.secret);
    q.eof = r != IStatus::RESULT_OK;
    guard.armed = false;
    ci.openQueries.push_back(this);
}

void TSQLQuery::Next() {
    Impl& q = *impl_;
    if (!q.active) throw EDatabaseError("Cannot perform this operation on a closed dataset");
    if (q.eof) return;
    fb::Status& st = *q.fetchStatus;
    const int r = q.cursor->fetchNext(st.get(), q.buffer.data());
    if (st.failed()) q.connection->impl().guardLost([&] { st.raise(q.connection->impl().secret); });
    q.eof = r != IStatus::RESULT_OK;
}

void TSQLQuery::Close() {
    Impl& q = *impl_;
    if (!q.active) return;
    TSQLConnection::Impl& ci = q.connection->impl();
    std::erase(ci.openQueries, this);
    fb::Status st(*q.client);
    q.cursor->close(st.get());
    if (st.failed()) q.cursor->release();
    q.cursor = nullptr;
    q.outMeta->release();
    q.outMeta = nullptr;
    q.statement->free(st.get());
    if (st.failed()) q.statement->release();
    q.statement = nullptr;
    q.active = false;
    q.eof = true;
    ITransaction* t = q.transaction;
    const bool own = q.ownTransaction;
    q.transaction = nullptr;
    q.ownTransaction = false;
    if (!persistent_) fields_.clear();
    else for (auto& f : fields_) f->column_ = -1;
    if (own && t) {
        t->commit(st.get());
        if (st.failed()) {
            std::string text = fb::FormatStatus(*q.client, st.get(), ci.secret);
            std::vector<std::intptr_t> codes = fb::StatusCodes(st.get());
            fb::Status st2(*q.client);
            t->rollback(st2.get());
            if (st2.failed()) t->release();
            throw EDBXError(std::move(text), std::move(codes));
        }
    }
}

int TSQLQuery::ExecSQL() {
    TSQLConnection& conn = ConnectionFor(*this);
    return conn.impl().guardLost([&] { return ExecOn(conn); });
}

int TSQLQuery::ExecOn(TSQLConnection& conn) {
    TSQLConnection::Impl& ci = conn.impl();
    // ExecSQL runs beside any open cursor of this query on its own statement.
    Impl q;
    const AnsiString text = Text();
    StatementGuard guard{q};
    Prepare(*this, q, ci, text);
    fb::Status st(*ci.client);
    q.statement->execute(st.get(), q.transaction, nullptr, nullptr, nullptr, nullptr);
    st.check(ci.secret);
    const ISC_UINT64 affected = q.statement->getAffectedRecords(st.get());
    st.check(ci.secret);
    q.statement->free(st.get());
    st.check(ci.secret);
    q.statement = nullptr;
    if (q.ownTransaction) {
        q.transaction->commit(st.get());
        st.check(ci.secret);
        q.transaction = nullptr;
        q.ownTransaction = false;
    }
    guard.armed = false;
    return static_cast<int>(std::min<ISC_UINT64>(affected, INT32_MAX));
}

}  // namespace dbx
