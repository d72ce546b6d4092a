#pragma once
// Why a removal failed, in the operator's words: the second line under the
// removal's fixed message, so that the operator knows whether to wait, try
// again or call someone.
#include <exception>
#include <functional>
#include <string>

#include "platform/rtl/SysUtils.h"

namespace data {

using rtl::AnsiString;

// The reason line for the error a removal caught: a row another program
// holds, or another removal of the same terminal that came first (the
// server reports both as the same conflict: `sumiu` says whether the
// terminal is gone from the database now, and is asked only then); a server
// that could not be reached; a stored value the connection's character set
// cannot carry; otherwise the error's own text, without the password.
// Windows-1252.
AnsiString MotivoDaFalha(const std::exception& erro, const std::string& senha, const std::function<bool()>& sumiu);

}  // namespace data
