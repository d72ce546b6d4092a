// EDBXError: what an error from the client says about its cause.
#include <ibase.h>
#include <iberror.h>

#include <algorithm>

#include "platform/dbx/SqlExpr.h"

namespace dbx {

bool EDBXError::HasCode(std::intptr_t code) const {
    return std::find(ErrorCodes.begin(), ErrorCodes.end(), code) != ErrorCodes.end();
}

bool EDBXError::IsLockConflict() const {
    return HasCode(isc_deadlock) || HasCode(isc_update_conflict) || HasCode(isc_lock_conflict) ||
           HasCode(isc_lock_timeout);
}

bool EDBXError::IsLoginFailure() const { return HasCode(isc_login); }

bool EDBXError::IsUpdateConflict() const { return HasCode(isc_update_conflict); }

bool EDBXError::IsTransliterationFailure() const { return HasCode(isc_transliteration_failed); }

bool EDBXError::IsConnectionLost() const {
    for (std::intptr_t code : {isc_network_error, isc_net_read_err, isc_net_write_err, isc_lost_db_connection,
                               isc_conn_lost, isc_shutdown, isc_att_shutdown})
        if (HasCode(code)) return true;
    return false;
}

}  // namespace dbx
