#include "platform/vcl/Signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include "platform/rtl/Process.h"
#include "platform/vcl/Forms.h"

namespace vcl {

namespace {

// Ends the program as its close does, then the process by the signal.
void TakeUpTerminationSignal() {
    const int sig = rtl::TakeTerminationSignal();
    if (!sig) return;
    try {
        Application.EndNow();
    } catch (...) {
        // Ending regardless.
    }
    rtl::RaiseDefaultAction(sig);
}

}  // namespace

void EndOnTerminationSignals() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !rtl::InstallTerminationSignals()) return;
    // The handler writes to the pipe; every loop, a modal dialog's or the
    // message pump's of a long operation included, hears it.
    auto* notifier = new QSocketNotifier(rtl::TerminationSignalFd(), QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, [] { TakeUpTerminationSignal(); });
}

void EndIfTerminationSignalled() {
    if (rtl::TerminationSignalsInstalled()) TakeUpTerminationSignal();
}

}  // namespace vcl
