#include "platform/dbx/FbClient.h"

#include <dlfcn.h>
#include <ibase.h>
#include <iberror.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "platform/rtl/Process.h"

namespace dbx::fb {

using namespace Firebird;

namespace {

// ssh's rule for its configuration: the file belongs to the user or to root,
// and neither its group nor others may write it. Empty when it holds, else
// why not.
std::string WhyUnsafe(const struct stat& st, const std::string& name) {
    const uid_t me = geteuid();
    if (st.st_uid != me && st.st_uid != 0)
        return name + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return name + " may be written by users other than its owner (mode " + mode + ")";
    }
    return {};
}

// A library named by a configuration file: the file and the library must be
// the user's or root's and writable by nobody else.
void CheckNamedLibrary(const std::string& vendorLib, const std::string& namedBy) {
    const std::string refused = "Not loading the client library '" + vendorLib + "' named in " + namedBy + ": ";
    struct stat st {};
    if (stat(namedBy.c_str(), &st) != 0)
        throw rtl::EDatabaseError(refused + namedBy + " cannot be checked: " + std::strerror(errno));
    if (std::string why = WhyUnsafe(st, namedBy); !why.empty()) throw rtl::EDatabaseError(refused + why);
    // A bare name is the loader's to find in its folders; a path is the
    // file itself. A missing one is left to the
    // loader, whose message says so.
    if (vendorLib.find('/') == std::string::npos) return;
    if (stat(vendorLib.c_str(), &st) != 0) return;
    // Opening a FIFO or a device would hang or read without end.
    if (!S_ISREG(st.st_mode)) throw rtl::EDatabaseError(refused + "the library is not a regular file");
    if (std::string why = WhyUnsafe(st, "the library"); !why.empty()) throw rtl::EDatabaseError(refused + why);
}

}  // namespace

Client& LoadClient(const std::string& vendorLib, const std::string& namedBy) {
    static std::mutex mutex;
    static std::map<std::string, Client> clients;
    std::string file = vendorLib;
    // The Windows names of the client mean this system's client.
    const std::string lower = rtl::LowerCase(vendorLib);
    if (lower.empty() || lower == "fbclient.dll" || lower == "gds32.dll") file = "libfbclient.so.2";
    // Checked at every load: the files may have changed since the last one.
    else if (!namedBy.empty()) CheckNamedLibrary(vendorLib, namedBy);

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
    if (c.master) {
        c.provider = c.master->getDispatcher();
        c.util = c.master->getUtilInterface();
    }
    if (!c.master || !c.provider || !c.util) {
        dlclose(handle);
        throw rtl::EDatabaseError("The library '" + vendorLib +
                                  "' is not a Firebird client (fb_get_master_interface gave no interface)");
    }
    rtl::SetTerminationCanceller(&CancelOperations);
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

namespace {

std::mutex gAttachmentsMutex;
std::vector<std::pair<Client*, IAttachment*>> gAttachments;

// The per-attachment configuration: the providers the client may try.
void OneProvider(Status& st, IXpbBuilder* dpb, const std::string& database) {
    dpb->insertString(st.get(), isc_dpb_config,
                      IsRemoteDatabase(database) ? "Providers=Remote" : "Providers=Engine12");
}

IXpbBuilder* MakeDpb(Client& c, Status& st, const std::string& user, const std::string& password,
                     const std::string& database) {
    IXpbBuilder* dpb = c.util->getXpbBuilder(st.get(), IXpbBuilder::DPB, nullptr, 0);
    st.check(password);
    if (!user.empty()) dpb->insertString(st.get(), isc_dpb_user_name, user.c_str());
    if (!password.empty()) dpb->insertString(st.get(), isc_dpb_password, password.c_str());
    OneProvider(st, dpb, database);
    if (st.failed()) { dpb->dispose(); st.raise(password); }
    return dpb;
}

}  // namespace

IAttachment* AttachDatabase(Client& c, Status& st, const std::string& database, IXpbBuilder* dpb) {
    if (st.failed()) return nullptr;
    OneProvider(st, dpb, database);
    if (st.failed()) return nullptr;
    IAttachment* att = c.provider->attachDatabase(st.get(), database.c_str(), dpb->getBufferLength(st.get()),
                                                  dpb->getBuffer(st.get()));
    // The client installs its own SIGINT and SIGTERM handlers on its first
    // attach, successful or not.
    rtl::ReclaimTerminationSignals();
    if (st.failed()) return nullptr;
    std::lock_guard lock(gAttachmentsMutex);
    gAttachments.emplace_back(&c, att);
    return att;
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
    Client& c = LoadClient(vendorLib);
    Status st(c);
    IXpbBuilder* dpb = MakeDpb(c, st, user, password, database);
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
    rtl::ReclaimTerminationSignals();
    st.check(password);
    att->detach(st.get());
    if (st.failed()) { att->release(); st.raise(password); }
}

void DropDatabase(const std::string& database, const std::string& user,
                  const std::string& password, const std::string& vendorLib) {
    Client& c = LoadClient(vendorLib);
    Status st(c);
    IXpbBuilder* dpb = MakeDpb(c, st, user, password, database);
    IAttachment* att = c.provider->attachDatabase(st.get(), database.c_str(),
                                                  dpb->getBufferLength(st.get()),
                                                  dpb->getBuffer(st.get()));
    dpb->dispose();
    rtl::ReclaimTerminationSignals();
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
