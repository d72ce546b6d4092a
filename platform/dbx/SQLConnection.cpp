// TSQLConnection: its parameters, the connection registry, attaching to the
// database and letting go of it.
#include <ibase.h>

#include <charconv>
#include <cstdlib>
#include <system_error>

#include "platform/dbx/FbClient.h"
#include "platform/dbx/SqlExprImpl.h"
#include "platform/win/IniFiles.h"

namespace dbx {

using namespace Firebird;
using rtl::EDatabaseError;

namespace {
// Contains "interbase" once lowered, so a connection whose DriverName is left alone passes the
// driver check in settings().
const char* kDefaultDriver = "InterBase (Core Lab)";
}  // namespace

TSQLConnection::TSQLConnection() : DriverName(kDefaultDriver), impl_(std::make_unique<Impl>(*this)) {}

TSQLConnection::~TSQLConnection() { impl_->disconnect(); }

const AnsiString& TSQLConnection::ConnectionName() const { return impl_->connectionName; }

// An empty name also drops the parameters; any other name leaves Params as they are until
// connect() reads the section, if LoadParamsOnConnect is set.
void TSQLConnection::SetConnectionName(const AnsiString& v) {
    impl_->connectionName = v;
    if (v.empty()) Params.Clear();
}

bool TSQLConnection::Connected() const { return static_cast<bool>(impl_->attachment); }

void TSQLConnection::SetConnected(bool v) {
    if (v == Connected()) return;
    if (v) impl_->connect();
    else impl_->disconnect();
}

std::uint64_t TSQLConnection::StatementCount() const { return impl_->statementCount; }
std::uint64_t TSQLConnection::OpenedAheadCount() const { return impl_->openedAheadTaken; }

// A variable set to an empty string counts as unset. With XDG_CONFIG_HOME=/cfg and no override,
// the result is /cfg/terminais/dbxconnections.ini.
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

// A missing or blank parameter gives def; anything else must be a whole number within lo..hi. For
// LockTimeout, "5s" is refused because from_chars stops short of the end, and "0" because it is
// below 1.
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

// Reads the properties as they stand without attaching, so AttachAhead can use it as well as
// connect(). The character set is trimmed, the password is not.
TSQLConnection::Impl::Settings TSQLConnection::Impl::settings() const {
    if (self.DriverName.empty()) throw EDatabaseError("Missing DriverName property");
    if (!ContainsNoCase(self.DriverName, "interbase") && !ContainsNoCase(self.DriverName, "firebird"))
        throw EDatabaseError("Unknown driver '" + self.DriverName +
                             "': this database layer drives Firebird/InterBase only");

    const rtl::TStringList& p = self.Params;
    Settings s;
    fb::AttachSettings& a = s.attach;
    a.dialect = static_cast<unsigned>(ParamInt(p, "SQLDialect", 3, 1, 3));
    s.lockTimeout = ParamInt(p, "LockTimeout", 5, 1, 32767);
    a.vendorLib = self.VendorLib;
    a.vendorLibSource = self.VendorLibSource;
    a.database = p.Values("Database");
    a.user = p.Values("User_Name");
    a.password = p.Values("Password");
    a.role = p.Values("RoleName");
    a.charSet = rtl::Trim(p.Values("ServerCharSet"));
    return s;
}

// The attachment and the fields that go with it are assigned only after the attach has succeeded,
// so an exception on the way leaves Connected() false. Params already replaced from the registry
// are not put back.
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
        // A key absent from the section leaves the property the program set in force.
        auto take = [&](const char* key, AnsiString& into) {
            if (ini.ValueExists(connectionName, key)) into = ini.ReadString(connectionName, key, {});
        };
        take("DriverName", self.DriverName);
        take("GetDriverFunc", self.GetDriverFunc);
        take("LibraryName", self.LibraryName);
        take("VendorLib", self.VendorLib);
        if (ini.ValueExists(connectionName, "VendorLib")) self.VendorLibSource = file;
    }

    Settings s = settings();
    if (self.LoginPrompt) {
        if (auto handler = LoginHandler()) {
            // The typed password replaces the configured one even when empty, and is put into s,
            // not into Params.
            AnsiString typedPassword;
            if (!handler(connectionName, s.attach.user, typedPassword)) throw EDatabaseError("Login cancelled");
            s.attach.password = typedPassword;
        }
    }

    std::optional<fb::Attached> ahead;
    if (adopted) {
        // Taken once, whatever it gives: a failure is not met again.
        const TAttachAhead work = std::move(adopted);
        ahead = work.work_->Take(s.attach);
    }
    fb::Attached a = ahead ? std::move(*ahead) : fb::Attach(s.attach);
    attachment = std::move(a.attachment);
    client = a.client;
    openedAhead = std::move(a.opened);
    dialect = s.attach.dialect;
    lockTimeout = s.lockTimeout;
    secret = s.attach.password;
}

// Gives an empty result while a login dialog or the registry could still change the settings. That
// is no error: connect() then attaches by itself.
TAttachAhead TSQLConnection::AttachAhead(const AnsiString& openAhead, std::size_t aheadBytes) const {
    if (LoginPrompt || LoadParamsOnConnect || Connected() || impl_->connectionName.empty()) return {};
    Impl::Settings s;
    try {
        s = impl_->settings();
    } catch (const std::exception&) {
        return {};   // the connect says why
    }
    fb::OpenAheadSettings open;
    if (!rtl::Trim(openAhead).empty()) {
        open.text = openAhead;
        // As the query's own transaction outside an explicit one.
        open.transaction = fb::TransactionParams(s.lockTimeout);
        open.bytes = aheadBytes;
    }
    TAttachAhead ahead;
    try {
        ahead.work_ = std::make_unique<fb::AttachAheadWork>(std::move(s.attach), std::move(open));
    } catch (const std::system_error&) {
        return {};   // no thread: the connect attaches itself
    }
    return ahead;
}

void TSQLConnection::Adopt(TAttachAhead ahead) { impl_->adopted = std::move(ahead); }

// Gives out the prepared result at most once, to the first request. If the text differs at all, or
// there is a current transaction, the result is released and null returned: it was opened in a
// transaction of its own, which would not see the current one's uncommitted changes. Only a result
// handed over is counted.
std::unique_ptr<fb::OpenedAhead> TSQLConnection::Impl::takeOpenedAhead(const AnsiString& text) {
    std::unique_ptr<fb::OpenedAhead> o = std::move(openedAhead);
    if (o && (o->text != text || currentTransaction())) {
        o->Release(fb::Reach::Server);
        o.reset();
    }
    if (o) ++openedAheadTaken;
    return o;
}

// Defined here, where AttachAheadWork is a complete type, because unique_ptr cannot destroy an
// incomplete one.
TAttachAhead::TAttachAhead() = default;
TAttachAhead::TAttachAhead(TAttachAhead&&) noexcept = default;
TAttachAhead& TAttachAhead::operator=(TAttachAhead&&) noexcept = default;
TAttachAhead::~TAttachAhead() = default;

void TAttachAhead::Settle() const {
    if (work_) work_->Wait();
}

// What depends on the attachment goes first, while the server can still be asked to end it:
// queries, kept queries, the opened-ahead result, the transaction. The attachment itself comes
// last.
void TSQLConnection::Impl::disconnect() noexcept {
    if (!attachment) return;
    closeQueriesOn(nullptr);
    // The loop walks a copy, so it stays valid even if forgetKept changes keptQueries.
    for (TSQLQuery::Impl* q : std::vector(keptQueries)) q->forgetKept(fb::Reach::Server);
    if (openedAhead) openedAhead->Release(fb::Reach::Server);
    openedAhead.reset();
    fb::Status st(*client);
    // End rolls the transaction back, so work not committed by now is lost. Its answer is not
    // needed: even after a refusal the handle is empty, and the detach still follows.
    if (explicitTransaction) fb::End(explicitTransaction->handle, st);
    fb::End(attachment, st);
    secret.clear();
}

void TSQLConnection::Impl::dropLostAttachment() noexcept {
    if (!attachment) return;
    // Nothing can reach the server: release the handles without asking it.
    const std::vector<TSQLQuery*> queries = openQueries;
    for (TSQLQuery* q : queries) q->impl().drop(fb::Reach::Gone);
    openQueries.clear();
    for (TSQLQuery::Impl* q : std::vector(keptQueries)) q->forgetKept(fb::Reach::Gone);
    if (openedAhead) openedAhead->Release(fb::Reach::Gone);
    openedAhead.reset();
    if (explicitTransaction) explicitTransaction->handle.reset();
    // From here Connected() is false, so the connection can be opened again. Dropping the
    // reference forgets the attachment first, which keeps CancelOperations from reaching it.
    attachment.reset();
    secret.clear();
}

}  // namespace dbx
