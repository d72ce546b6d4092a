#pragma once
// The message pump seam: code below the window layer (the cipher) asks for
// waiting window messages to be processed without depending on Qt. The
// application object installs the hook; without one, nothing happens.
namespace rtl {

using TProcessMessagesHook = void (*)();

inline TProcessMessagesHook& ProcessMessagesHookSlot() {
    static TProcessMessagesHook hook = nullptr;
    return hook;
}
inline void SetProcessMessagesHook(TProcessMessagesHook hook) { ProcessMessagesHookSlot() = hook; }
inline void ProcessMessages() {
    if (TProcessMessagesHook hook = ProcessMessagesHookSlot()) hook();
}

}  // namespace rtl
