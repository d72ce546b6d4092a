// The login hook: the program's login dialog, set once and read by every
// connection with LoginPrompt on.
#include <mutex>

#include "platform/dbx/SqlExprImpl.h"

namespace dbx {

namespace {
std::mutex gLoginMutex;
TLoginPromptFunc gLoginHandler;
}  // namespace

TLoginPromptFunc LoginHandler() {
    std::lock_guard l(gLoginMutex);
    return gLoginHandler;
}

void SetLoginPromptHandler(TLoginPromptFunc handler) {
    std::lock_guard l(gLoginMutex);
    gLoginHandler = std::move(handler);
}

}  // namespace dbx
