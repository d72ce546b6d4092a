// Attaching ahead: one attach at a time, made on a thread of its own and
// taken over by the next connect.
#include <exception>
#include <mutex>
#include <thread>

#include "platform/dbx/FbClient.h"
#include "platform/rtl/Process.h"

namespace dbx::fb {

namespace {

struct Ahead {
    std::mutex mutex;            // who starts, who takes over
    bool started = false;
    AttachSettings settings;
    std::thread worker;
    // Written by the worker; read once it has been joined.
    Attached result;
    std::exception_ptr error;
};

// Never destroyed: a process that ends while an attach runs ahead ends with
// it, where destroying a running std::thread at exit would abort.
Ahead& TheAhead() {
    static Ahead* const a = new Ahead;
    return *a;
}

struct Finished {
    AttachSettings settings;
    Attached result;
    std::exception_ptr error;
};

// Waits for the attach under way, if any, and takes what it left; the next
// one may start.
std::optional<Finished> Finish() {
    Ahead& a = TheAhead();
    std::lock_guard lock(a.mutex);
    if (!a.started) return std::nullopt;
    a.worker.join();
    Finished f{std::move(a.settings), std::move(a.result), std::exchange(a.error, nullptr)};
    a.settings = {};
    a.started = false;
    return f;
}

void Release(Attached& a) noexcept {
    if (!a.attachment) return;
    Status st(*a.client);
    End(a.attachment, st);
}

}  // namespace

bool StartAttachAhead(AttachSettings s) {
    // The client replaces the termination signals' dispositions on its
    // first attach, which may now come before the program installs its own.
    rtl::NoteIgnoredTerminationSignals();
    Ahead& a = TheAhead();
    std::lock_guard lock(a.mutex);
    if (a.started) return false;
    a.settings = s;
    try {
        a.worker = std::thread([&a, s = std::move(s)] {
            try {
                a.result = Attach(s);
            } catch (...) {
                a.error = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        a.settings = {};
        return false;
    }
    a.started = true;
    return true;
}

std::optional<Attached> TakeAttachedAhead(const AttachSettings& s) {
    std::optional<Finished> f = Finish();
    if (!f) return std::nullopt;
    if (!(f->settings == s)) {
        Release(f->result);
        return std::nullopt;
    }
    if (f->error) std::rethrow_exception(f->error);
    return std::move(f->result);
}

void DropAttachedAhead() noexcept {
    if (std::optional<Finished> f = Finish()) Release(f->result);
}

}  // namespace dbx::fb
