#pragma once
// The fixed file version of a Windows module (EXE, DLL, BPL), read from its
// version resource without loading it, as GetFileVersionInfoSizeA,
// GetFileVersionInfoA and VerQueryValueA(..., "\", ...) give it. Works on
// any byte buffer: a file that is not a PE image, or one that is damaged,
// simply has no version, and no read ever leaves the buffer.
#include <cstddef>
#include <cstdint>
#include <string>

namespace win {

// The languages Windows prefers among a resource's languages: the user's
// (from LC_ALL, LC_MESSAGES or LANG) and the system's (from LC_ALL,
// LC_CTYPE or LANG), as language identifiers (pt_BR is 0x0416). A locale
// this machine does not have, or C/POSIX, counts as US English for the
// system and as the system's language for the user.
struct ResourceLanguages {
    std::uint16_t user = 0x0409, system = 0x0409;
};
ResourceLanguages ResourceLanguagesFromLocale();

// Parses a PE image (PE32 or PE32+) held in data[0, size) and fills out with
// the file version from VS_FIXEDFILEINFO, most significant part first:
// HIWORD(dwFileVersionMS), LOWORD(dwFileVersionMS), HIWORD(dwFileVersionLS),
// LOWORD(dwFileVersionLS). Only the version resource with id 1
// (VS_VERSION_INFO) counts; among its languages the one resource lookup
// picks: neutral, the user's, its primary language, the system's, its
// primary language, US English, then the first. Returns false (out
// untouched) when there is no such resource, it cannot be read, or it holds
// no fixed block (signature 0xFEEF04BD, 52 bytes). The root's key text and
// length are not checked, as Windows does not check them.
bool ReadFixedFileVersion(const unsigned char* data, std::size_t size, const ResourceLanguages& languages,
                          std::uint16_t out[4]);
// The same with the languages of this process's locale.
bool ReadFixedFileVersion(const unsigned char* data, std::size_t size, std::uint16_t out[4]);

// "a.b.c.d" for the file at path (the file system's name, used as given),
// or "0.0.0.0" when the file is missing, unreadable, not a regular file (a
// FIFO or a device answers at once), or carries no fixed version block.
std::string FileVersionText(const std::string& path);

}  // namespace win
