// The version-resource reader over arbitrary bytes: it must stay inside the
// buffer (AddressSanitizer sees every byte past its end, libFuzzer hands the
// input in a buffer of exactly its size) and leave the result alone when it
// finds no version.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/win/VersionInfo.h"
#include "tests/fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint16_t out[4] = {0xA1A1, 0xB2B2, 0xC3C3, 0xD4D4};
    const std::uint16_t before[4] = {0xA1A1, 0xB2B2, 0xC3C3, 0xD4D4};
    const bool found = win::ReadFixedFileVersion(data, size, out);
    if (!found) FUZZ_CHECK(std::memcmp(out, before, sizeof out) == 0);
    // The same bytes give the same answer: nothing depends on state.
    std::uint16_t again[4] = {0, 0, 0, 0};
    const bool found2 = win::ReadFixedFileVersion(data, size, again);
    FUZZ_CHECK(found == found2);
    if (found) FUZZ_CHECK(std::memcmp(out, again, sizeof out) == 0);
    // Any prefix too short for the DOS header has no version.
    if (size < 0x40) FUZZ_CHECK(!found);
    return 0;
}
