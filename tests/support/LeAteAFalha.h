#pragma once
// Reading a query whose rows are numbered (its first field) on to the Next
// that raises, for the tests that stop something in the middle of a read.
#include <gtest/gtest.h>

#include <optional>

#include "platform/dbx/SqlExpr.h"

namespace testsupport {

// Reads on from row n, checking that each row's first field is its number,
// until a Next raises: that error, or nothing when the rows ended. n ends as
// the rows read.
inline std::optional<dbx::EDBXError> LeAteAFalha(dbx::TSQLQuery& q, int& n) {
    try {
        for (; !q.Eof(); q.Next()) {
            EXPECT_EQ(q.Fields(0).AsInteger(), n);
            ++n;
        }
    } catch (const dbx::EDBXError& e) {
        return e;
    }
    return std::nullopt;
}

}  // namespace testsupport
