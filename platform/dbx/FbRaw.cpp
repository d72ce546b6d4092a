// The client at the level of its interfaces: loading the library, status
// vectors, committing, parameter blocks, transaction parameters.
#include "platform/dbx/FbRaw.h"

#include <dlfcn.h>
#include <ibase.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "platform/dbx/FbClient.h"
#include "platform/dbx/TrustedLibrary.h"
#include "platform/rtl/Process.h"

namespace dbx::fb {

using namespace Firebird;

// Clients sit in a process-wide map keyed by file, so "" and "gds32.dll" share the entry for
// libfbclient.so.2. The returned reference stays valid because nothing erases entries and std::map
// does not move them when others are added. A load that fails leaves no entry, so the next call
// tries again.
Client& LoadClient(const std::string& vendorLib, const std::string& namedBy) {
    static std::mutex mutex;
    static std::map<std::string, Client> clients;
    std::string file = vendorLib;
    // The Windows names of the client mean this system's client.
    const std::string lower = rtl::LowerCase(vendorLib);
    const bool systemClient = lower.empty() || lower == "fbclient.dll" || lower == "gds32.dll";
    if (systemClient) file = "libfbclient.so.2";
    // Checked at every load: the files may have changed since the last one.
    std::optional<TrustedLibrary> trusted;
    if (!systemClient && !namedBy.empty()) trusted.emplace(vendorLib, namedBy);

    // Held from the lookup to the insertion, so two threads asking for the same library cannot
    // both load and register it.
    std::lock_guard lock(mutex);
    auto it = clients.find(file);
    if (it != clients.end()) return it->second;

    // RTLD_NOW makes unresolved symbols fail here, where the error can be reported, rather than at
    // some later call; RTLD_LOCAL keeps the client's symbols from resolving those of libraries
    // loaded afterwards.
    void* handle = dlopen(trusted ? trusted->LoadName().c_str() : file.c_str(), RTLD_NOW | RTLD_LOCAL);
    // Given to the loader, the number names this file for good.
    if (trusted) trusted->Keep();
    if (!handle) {
        // Reading dlerror clears it, so the text is copied at once. The loop below then shows the
        // real path in place of the LoadName.
        const char* why = dlerror();
        std::string text = why ? why : "";
        if (trusted) {
            for (size_t at; (at = text.find(trusted->LoadName())) != std::string::npos;)
                text.replace(at, trusted->LoadName().size(), trusted->RealPath());
        }
        throw rtl::EDatabaseError("Unable to load the database client library '" + vendorLib +
                                  "'" + (text.empty() ? std::string() : ": " + text));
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

// The wrapper writes into status_, so status_ has to stay declared before wrapper_ in the class:
// members are initialised in declaration order.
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
    // Text and codes are taken before init, which empties the vector they come from. After the
    // throw the same Status can serve another call.
    std::string text = FormatStatus(client_, status_, secret);
    std::vector<std::intptr_t> codes = StatusCodes(status_);
    wrapper_.init();
    throw EDBXError(std::move(text), std::move(codes));
}

void CommitOrRollback(Ref<ITransaction>& t, Status& st, const std::string& secret) {
    st.clear();
    t->commit(st.get());
    if (!st.failed()) {
        t.ended();
        return;
    }
    // The rollback gets a status of its own, since End clears the one it is given and st must
    // still hold the commit's error for raise. End empties t even when the rollback is refused.
    Status rollback(st.client());
    End(t, rollback);
    st.raise(secret);
}

ParamBlock::ParamBlock(Status& st, const std::string& secret, unsigned kind)
    : st_(st), secret_(secret), builder_(st.client().util->getXpbBuilder(st.get(), kind, nullptr, 0)) {
    st_.check(secret_);
}

ParamBlock& ParamBlock::Text(unsigned char tag, const std::string& value) {
    if (!value.empty()) builder_->insertString(st_.get(), tag, value.c_str());
    return *this;
}

ParamBlock& ParamBlock::Int(unsigned char tag, int value) {
    builder_->insertInt(st_.get(), tag, value);
    return *this;
}

void ParamBlock::Check() { st_.check(secret_); }

const unsigned char* ParamBlock::Buffer() {
    Check();
    return builder_->getBuffer(st_.get());
}

unsigned ParamBlock::Length() {
    Check();
    return builder_->getBufferLength(st_.get());
}

std::vector<unsigned char> TransactionParams(int lockTimeout, bool snapshot) {
    // Values out of range are pulled in, not refused: 0 becomes 1 and 40000 becomes 32767.
    const auto t = static_cast<std::uint32_t>(std::clamp(lockTimeout, 1, 32767));
    // Waiting with a bound: a row held by another connection fails within
    // lockTimeout seconds instead of freezing the caller. Never nowait: the
    // server refuses lock_timeout together with it.
    std::vector<unsigned char> tpb = {isc_tpb_version3, isc_tpb_write};
    if (snapshot) {
        tpb.push_back(isc_tpb_concurrency);
    } else {
        // With rec_version a reader gets the latest committed version of a row that has an
        // uncommitted change. It qualifies read committed only, so the snapshot branch has no
        // counterpart.
        tpb.push_back(isc_tpb_read_committed);
        tpb.push_back(isc_tpb_rec_version);
    }
    // The timeout is written as its tag, its length (4) and the value, lowest byte first: 300 is
    // 0x12C, giving 0x2C, 0x01, 0, 0.
    tpb.insert(tpb.end(), {static_cast<unsigned char>(isc_tpb_wait), static_cast<unsigned char>(isc_tpb_lock_timeout),
                           4, static_cast<unsigned char>(t & 0xFF), static_cast<unsigned char>((t >> 8) & 0xFF),
                           static_cast<unsigned char>((t >> 16) & 0xFF), static_cast<unsigned char>((t >> 24) & 0xFF)});
    return tpb;
}

}  // namespace dbx::fb
