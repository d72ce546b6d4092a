#include "platform/dbx/FbClient.h"

#include <dlfcn.h>
#include <ibase.h>
#include <iberror.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace dbx::fb {

using namespace Firebird;

Client& LoadClient(const std::string& vendorLib) {
    static std::mutex mutex;
    static std::map<std::string, Client> clients;
    std::string file = vendorLib;
    // The Windows names of the client mean this system's client.
    const std::string lower = rtl::LowerCase(vendorLib);
    if (lower.empty() || lower == "fbclient.dll" || lower == "gds32.dll") file = "libfbclient.so.2";

    std::lock_guard lock(mutex);
    auto it = clients.find(file);
    if (it != clients.end()) return it->second;

    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        throw rtl::EDatabaseError("Unable to load the database client library '" + vendorLib +
                                  "'" + (why ? std::string(": ") + why : std::string()));
    }
    using GetMaster = IMaster* (*)();
    auto get = reinterpret_cast<GetMaster>(dlsym(handle, "fb_get_master_interface"));
    if (!get) {
        dlclose(handle);
        throw rtl::EDatabaseError("The library '" + vendorLib +
                                  "' is not a Firebird client (no fb_get_master_interface)");
    }
    Client c;
    c.libraryFile = file;
    c.handle = handle;
    c.master = get();
    c.provider = c.master->getDispatcher();
    c.util = c.master->getUtilInterface();
    return clients.emplace(file, c).first->second;
}

Status::Status(Client& c)
    : client_(c), status_(c.master->getStatus()), wrapper_(status_) {}

Status::~Status() { status_->dispose(); }

bool Status::failed() const {
    return (status_->getState() & IStatus::STATE_ERRORS) != 0;
}

void Status::check(const std::string& secret) {
    if (failed()) raise(secret);
}

void Status::raise(const std::string& secret) {
    std::string text = FormatStatus(client_, status_, secret);
    std::vector<std::intptr_t> codes = StatusCodes(status_);
    wrapper_.init();
    throw EDBXError(std::move(text), std::move(codes));
}

std::string FormatStatus(Client& c, IStatus* st, const std::string& secret) {
    // formatStatus leaves the text unterminated when it fills the buffer.
    constexpr unsigned kSize = 2048;
    char buf[kSize + 1];
    unsigned n = c.util->formatStatus(buf, kSize, st);
    if (n > kSize) n = kSize;
    buf[n] = '\0';
    std::string text(buf, std::strlen(buf));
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

namespace {

IXpbBuilder* MakeDpb(Client& c, Status& st, const std::string& user, const std::string& password) {
    IXpbBuilder* dpb = c.util->getXpbBuilder(st.get(), IXpbBuilder::DPB, nullptr, 0);
    st.check(password);
    if (!user.empty()) dpb->insertString(st.get(), isc_dpb_user_name, user.c_str());
    if (!password.empty()) dpb->insertString(st.get(), isc_dpb_password, password.c_str());
    st.check(password);
    return dpb;
}

}  // namespace

void CreateDatabase(const std::string& database, const std::string& user,
                    const std::string& password, const std::string& charSet,
                    unsigned pageSize, const std::string& vendorLib) {
    Client& c = LoadClient(vendorLib);
    Status st(c);
    IXpbBuilder* dpb = MakeDpb(c, st, user, password);
    if (!charSet.empty()) {
        dpb->insertString(st.get(), isc_dpb_set_db_charset, charSet.c_str());
        dpb->insertString(st.get(), isc_dpb_lc_ctype, charSet.c_str());
    }
    if (pageSize) dpb->insertInt(st.get(), isc_dpb_page_size, static_cast<int>(pageSize));
    dpb->insertInt(st.get(), isc_dpb_sql_dialect, 3);
    if (st.failed()) { dpb->dispose(); st.raise(password); }
    IAttachment* att = c.provider->createDatabase(st.get(), database.c_str(),
                                                  dpb->getBufferLength(st.get()),
                                                  dpb->getBuffer(st.get()));
    dpb->dispose();
    st.check(password);
    att->detach(st.get());
    if (st.failed()) { att->release(); st.raise(password); }
}

void DropDatabase(const std::string& database, const std::string& user,
                  const std::string& password, const std::string& vendorLib) {
    Client& c = LoadClient(vendorLib);
    Status st(c);
    IXpbBuilder* dpb = MakeDpb(c, st, user, password);
    IAttachment* att = c.provider->attachDatabase(st.get(), database.c_str(),
                                                  dpb->getBufferLength(st.get()),
                                                  dpb->getBuffer(st.get()));
    dpb->dispose();
    st.check(password);
    att->dropDatabase(st.get());
    if (st.failed()) { att->release(); st.raise(password); }
}

std::vector<unsigned char> TransactionParams(int lockTimeout, bool snapshot) {
    const auto t = static_cast<std::uint32_t>(std::clamp(lockTimeout, 1, 32767));
    // Waiting with a bound: a row held by another connection fails within
    // lockTimeout seconds instead of freezing the caller. Never nowait: the
    // server refuses lock_timeout together with it.
    std::vector<unsigned char> tpb = {isc_tpb_version3, isc_tpb_write};
    if (snapshot) {
        tpb.push_back(isc_tpb_concurrency);
    } else {
        tpb.push_back(isc_tpb_read_committed);
        tpb.push_back(isc_tpb_rec_version);
    }
    tpb.insert(tpb.end(), {static_cast<unsigned char>(isc_tpb_wait), static_cast<unsigned char>(isc_tpb_lock_timeout),
                           4, static_cast<unsigned char>(t & 0xFF), static_cast<unsigned char>((t >> 8) & 0xFF),
                           static_cast<unsigned char>((t >> 16) & 0xFF), static_cast<unsigned char>((t >> 24) & 0xFF)});
    return tpb;
}

}  // namespace dbx::fb
