#pragma once
// The fixed file version of a Windows module (EXE, DLL, BPL), read from its
// RT_VERSION resource without loading it. Works on any byte buffer: a file
// that is not a PE image, or one that is damaged, simply has no version.
#include <cstddef>
#include <cstdint>
#include <string>

namespace win {

// Parses a PE image (PE32 or PE32+) held in data[0, size) and fills out with
// the file version from VS_FIXEDFILEINFO, most significant part first:
// HIWORD(dwFileVersionMS), LOWORD(dwFileVersionMS), HIWORD(dwFileVersionLS),
// LOWORD(dwFileVersionLS). Returns false (out untouched) when the buffer is
// not a PE image, has no version resource, or any structure on the way is
// out of bounds or malformed. Never reads outside the buffer.
bool ReadFixedFileVersion(const unsigned char* data, std::size_t size, std::uint16_t out[4]);

// "a.b.c.d" for the file at path (8-bit path, used as given), or "0.0.0.0"
// when the file is missing, unreadable or carries no fixed version block.
std::string FileVersionText(const std::string& path);

}  // namespace win
