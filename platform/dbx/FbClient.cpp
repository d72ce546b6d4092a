// Attaching and the attachments the layer keeps, status texts, database
// files.
#include "platform/dbx/FbClient.h"

#include <ibase.h>
#include <iberror.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/rtl/Process.h"
#include "platform/win/CodePage.h"

namespace dbx::fb {

using namespace Firebird;

std::string FormatStatus(Client& c, IStatus* st, const std::string& secret) {
    // formatStatus leaves the text unterminated when it fills the buffer.
    constexpr unsigned kSize = 2048;
    char buf[kSize + 1];
    unsigned n = c.util->formatStatus(buf, kSize, st);
    if (n > kSize) n = kSize;
    buf[n] = '\0';
    // Its texts come in the locale's character set: the messages of the
    // system (strerror's) that the engine quotes.
    std::string text = win::AnsiFromLocale(std::string_view(buf, std::strlen(buf)));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return Scrub(std::move(text), secret);
}

std::vector<std::intptr_t> StatusCodes(IStatus* st) {
    std::vector<std::intptr_t> codes;
    const intptr_t* v = st->getErrors();
    if (!v) return codes;
    for (size_t i = 0; v[i] != isc_arg_end;) {
        const intptr_t kind = v[i];
        if (kind == isc_arg_gds) codes.push_back(v[i + 1]);
        i += (kind == isc_arg_cstring) ? 3 : 2;
    }
    return codes;
}

std::string Scrub(std::string text, const std::string& secret) {
    // A password of one or two characters is found in almost any text by
    // chance; such a password is not echoed by anything, so only longer ones
    // are looked for. Servers echo identifiers upper-cased, so the match
    // ignores ASCII case.
    if (secret.size() < 3) return text;
    const std::string hay = rtl::UpperCase(text), needle = rtl::UpperCase(secret);
    std::string out;
    size_t from = 0, pos;
    while ((pos = hay.find(needle, from)) != std::string::npos) {
        out.append(text, from, pos - from);
        out += "********";
        from = pos + needle.size();
    }
    out.append(text, from, std::string::npos);
    return out;
}

bool IsRemoteDatabase(const std::string& database) {
    // inet://host/path and the like.
    const size_t scheme = database.find("://");
    if (scheme != std::string::npos && scheme > 0 &&
        std::all_of(database.begin(), database.begin() + static_cast<std::ptrdiff_t>(scheme),
                    [](unsigned char ch) { return std::isalnum(ch) != 0; }))
        return true;
    // host:path, host/port:path; an absolute path names no host, even with a
    // colon in it.
    const size_t colon = database.find(':');
    return colon != std::string::npos && colon > 0 && database[0] != '/';
}

std::string AttachmentConfig(const std::string& database) {
    if (IsRemoteDatabase(database)) return "Providers=Remote";
    return "Providers=Engine12\nDefaultDbCachePages=256";
}

namespace {

std::mutex gAttachmentsMutex;
std::vector<std::pair<Client*, IAttachment*>> gAttachments;

}  // namespace

ParamBlock LoginBlock(Status& st, const std::string& user, const std::string& password,
                      const std::string& database) {
    ParamBlock dpb(st, password);
    dpb.Text(isc_dpb_user_name, user).Text(isc_dpb_password, password);
    dpb.Text(isc_dpb_config, AttachmentConfig(database));
    return dpb;
}

Ref<IAttachment> AttachDatabase(Status& st, const std::string& database, ParamBlock& dpb,
                                const std::string& password) {
    Client& c = st.client();
    Ref<IAttachment> att(c.provider->attachDatabase(st.get(), database.c_str(), dpb.Length(), dpb.Buffer()));
    // The client installs its own SIGINT and SIGTERM handlers on its first
    // attach, successful or not.
    rtl::ReclaimTerminationSignals();
    st.check(password);
    std::lock_guard lock(gAttachmentsMutex);
    gAttachments.emplace_back(&c, att.get());
    return att;
}

namespace {
std::atomic<std::uint64_t> gAttachCount{0};
}  // namespace

Ref<Firebird::IStatement> Prepare(Status& st, IAttachment* attachment, Firebird::ITransaction* t,
                                  const std::string& text, unsigned dialect) {
    return Ref<Firebird::IStatement>(attachment->prepare(st.get(), t, static_cast<unsigned>(text.size()), text.c_str(),
                                                         dialect, Firebird::IStatement::PREPARE_PREFETCH_METADATA));
}

Attached Attach(const AttachSettings& s) {
    Client& c = LoadClient(s.vendorLib, s.vendorLibSource);
    Status st(c);
    ParamBlock dpb = LoginBlock(st, s.user, s.password, s.database);
    dpb.Text(isc_dpb_sql_role_name, s.role).Text(isc_dpb_lc_ctype, s.charSet);
    dpb.Int(isc_dpb_sql_dialect, static_cast<int>(s.dialect));
    ++gAttachCount;
    return Attached{&c, AttachDatabase(st, s.database, dpb, s.password), nullptr};
}

void ForgetAttachment(IAttachment* att) noexcept {
    std::lock_guard lock(gAttachmentsMutex);
    std::erase_if(gAttachments, [att](const auto& a) { return a.second == att; });
}

void CancelOperations() noexcept {
    try {
        std::lock_guard lock(gAttachmentsMutex);
        for (auto& [client, att] : gAttachments) {
            Status st(*client);
            att->cancelOperation(st.get(), fb_cancel_raise);
        }
    } catch (...) {
        // Nothing to cancel reports an error; the deadline follows anyway.
    }
}

void CreateDatabase(const std::string& database, const std::string& user,
                    const std::string& password, const std::string& charSet,
                    unsigned pageSize, const std::string& vendorLib) {
    Status st(LoadClient(vendorLib));
    ParamBlock dpb = LoginBlock(st, user, password, database);
    dpb.Text(isc_dpb_set_db_charset, charSet).Text(isc_dpb_lc_ctype, charSet);
    if (pageSize) dpb.Int(isc_dpb_page_size, static_cast<int>(pageSize));
    dpb.Int(isc_dpb_sql_dialect, 3);
    Ref<IAttachment> att(st.client().provider->createDatabase(st.get(), database.c_str(), dpb.Length(),
                                                              dpb.Buffer()));
    rtl::ReclaimTerminationSignals();
    st.check(password);
    if (!End(att, st)) st.raise(password);
}

void DropDatabase(const std::string& database, const std::string& user,
                  const std::string& password, const std::string& vendorLib) {
    Status st(LoadClient(vendorLib));
    ParamBlock dpb = LoginBlock(st, user, password, database);
    Ref<IAttachment> att(st.client().provider->attachDatabase(st.get(), database.c_str(), dpb.Length(),
                                                              dpb.Buffer()));
    rtl::ReclaimTerminationSignals();
    st.check(password);
    att->dropDatabase(st.get());
    if (st.failed()) st.raise(password);
    att.ended();
}

}  // namespace dbx::fb

namespace dbx {

std::uint64_t TSQLConnection::AttachCount() { return fb::gAttachCount.load(); }

}  // namespace dbx
