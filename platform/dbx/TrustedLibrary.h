#pragma once
// A library named by a configuration file runs as the user who loads it, so
// it is loaded only when nobody else could have put it there: the name holds
// nothing the loader would expand, the file exists (a bare name is looked up
// as the loader looks it up), and the file and every folder on its real path
// belong to the user or to root and may be written by nobody else (a folder
// with the sticky bit, such as /tmp, may be writable by all: nobody can
// rename or replace what belongs to another there).
//
// The file checked is the file loaded: its descriptor stays open, and the
// loader is given /proc/self/fd/N, so that nothing swapped in between the
// check and the load is ever run.
#include <string>

namespace dbx::fb {

// What to hand to dlopen for vendorLib, read from the file namedBy.
class TrustedLibrary {
public:
    // Raises rtl::EDatabaseError "Not loading the client library 'vendorLib'
    // named in namedBy: <why>" when namedBy or the library fails the rule.
    TrustedLibrary(const std::string& vendorLib, const std::string& namedBy);
    // Closes the descriptor unless Keep() was called.
    ~TrustedLibrary();
    TrustedLibrary(const TrustedLibrary&) = delete;
    TrustedLibrary& operator=(const TrustedLibrary&) = delete;

    // "/proc/self/fd/N", for dlopen.
    const std::string& LoadName() const { return loadName_; }
    // The library's real path, as checked.
    const std::string& RealPath() const { return realPath_; }
    // Once dlopen has been given LoadName(), the descriptor must stay open
    // for the life of the process: the loader matches a later load by that
    // name, and a reused number would name another file.
    void Keep() { kept_ = true; }

private:
    int fd_ = -1;
    bool kept_ = false;
    std::string loadName_, realPath_;
};

// Where the loader would find a bare library name (no "/"): the folders of
// the program's RPATH, LD_LIBRARY_PATH and RUNPATH, then the loader's cache
// (/etc/ld.so.cache), then the system's folders. Empty when none holds it.
std::string FindAsLoader(const std::string& name);

}  // namespace dbx::fb
