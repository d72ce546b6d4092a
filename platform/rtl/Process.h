#pragma once
// The process's own ending and its memory: SIGTERM, SIGINT and SIGHUP, and
// core files.
//
// Termination signals. The Firebird client installs handlers of its own for
// SIGINT and SIGTERM on its first attach: they shut every connection down
// and leave the process running. The program decides instead. Its handler
// only notes the signal: one byte on a pipe that the window layer's event
// loop watches (TerminationSignalFd), which then ends the program as its
// close does and the process by the same signal with its default action
// (RaiseDefaultAction), so the parent sees it killed by that signal.
//
// A watchdog thread makes that happen within a second. When the main
// thread has not taken the signal up after a fifth of a second it is
// stuck, typically inside the database client (an attach to a server that
// does not answer, a lock wait): the watchdog cancels what the registered
// canceller can cancel, and at the deadline it ends the process at once. An
// uncommitted transaction is rolled back by the engine or the server when
// its process is gone, so nothing half-done is left.
namespace rtl {

// Installs the handlers for SIGTERM, SIGINT and SIGHUP and starts the
// watchdog; once per process (later calls do nothing). False when the pipe
// or the thread could not be made: the signals then keep their default
// action, which ends the process too.
bool InstallTerminationSignals() noexcept;

// Notes which of the three signals the process is ignoring now (started
// under nohup, a script's background job): those stay ignored once the
// handlers are installed. InstallTerminationSignals notes them itself when
// nothing did before; call it first where the database client may attach
// (and replace them) before the handlers go in. Once per process.
void NoteIgnoredTerminationSignals() noexcept;
bool TerminationSignalsInstalled() noexcept;

// The read end of the pipe; readable once a signal has come (-1 before
// InstallTerminationSignals).
int TerminationSignalFd() noexcept;

// The signal that came, or 0. Empties the pipe and tells the watchdog that
// the main thread is ending the program: from then on only the deadline
// applies.
int TakeTerminationSignal() noexcept;

// Whether one of the three signals has come, taken up or not: the program
// is ending, and shows nothing new.
bool TerminationSignalCame() noexcept;

// Puts the program's handlers back for any of the three signals whose
// handler something else has replaced (the database client, on its first
// attach). Cheap; does nothing before InstallTerminationSignals.
void ReclaimTerminationSignals() noexcept;

// Ends the process by sig with its default action. Does not return.
[[noreturn]] void RaiseDefaultAction(int sig) noexcept;

// Called from the watchdog thread when the main thread has not taken a
// signal up in time: cancels what runs in the database client. It must be
// safe to call from another thread.
void SetTerminationCanceller(void (*cancel)() noexcept) noexcept;

// Core files. Makes the process not dumpable (no core file, no attaching
// debugger of another user), for a process that holds a password in
// memory. The environment variable TERMINAIS_DUMPABLE=1 keeps it dumpable,
// for developers who debug it. Returns whether the process is now not
// dumpable.
bool KeepMemoryOutOfCoreFiles() noexcept;

}  // namespace rtl
