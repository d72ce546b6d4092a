#pragma once
// The exception boundary for every handler this layer dispatches (clicks,
// grid keys, form events). Qt treats an exception that crosses its event
// loop as undefined behaviour, so whatever a handler throws goes to
// Application.HandleException: the default error box, and the loop goes on.
// Kept apart from Forms.h so that the controls need not know the forms.

namespace vcl {

// Application.HandleException (Forms.cpp); call from inside a catch block.
void HandleCurrentException() noexcept;

template <class F>
void SafeCall(F&& f) noexcept {
    try {
        f();
    } catch (...) {
        HandleCurrentException();
    }
}

}  // namespace vcl
