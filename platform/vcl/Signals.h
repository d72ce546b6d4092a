#pragma once
// SIGTERM, SIGINT and SIGHUP end the program as its close button does (the
// main form's close handler discards the list's pending changes, the forms
// go with their data modules and connections), then the process by the same
// signal with its default action, so that the parent sees it killed by it.
// Within a second also when the one thread is stuck inside the database
// client at that moment (rtl/Process.h).
namespace vcl {

// Call once, once the QApplication exists (Application.CreateQApplication
// or Initialize), and before the first attach: the database client then
// calls the program's handlers from its own (with none there, its own would
// shut the connections down and leave the process running).
void EndOnTerminationSignals();

// Ends now, as a signal taken up in the event loop would, when one has come
// already; otherwise does nothing. Before the main form first shows: a
// window mapped and gone at once can leave the window manager holding it,
// and the next window with the same X id unmanaged.
void EndIfTerminationSignalled();

}  // namespace vcl
