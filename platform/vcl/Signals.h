#pragma once
// SIGTERM, SIGINT and SIGHUP end the program as its close button does (the
// main form's close handler discards the list's pending changes, the forms
// go with their data modules and connections), then the process by the same
// signal with its default action, so that the parent sees it killed by it.
// Within a second also when the one thread is stuck inside the database
// client at that moment (rtl/Process.h).
namespace vcl {

// Call once, after Application.Initialize.
void EndOnTerminationSignals();

}  // namespace vcl
