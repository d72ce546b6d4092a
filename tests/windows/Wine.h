#pragma once
// The Windows side of the comparison: one Wine prefix for the whole run,
// made in a temporary folder and removed at the end, and the probe run
// over many cases per process.
#include <string>
#include <vector>

namespace wine {

// Hexadecimal of bytes, "." when empty; "-" stands for a null pointer.
std::string Hex(std::string_view bytes);
std::string Unhex(std::string_view hex);
// Z:\... for a path of this machine.
std::string WindowsPath(const std::string& path);

// The folder of this run's corpus files (inside the temporary folder).
const std::string& WorkDir();

// Runs the probe over the commands, with the locale variables given (LANG,
// LC_ALL, LC_CTYPE, LC_MESSAGES: the others unset). One answer per command;
// a command that crashed the probe answers "!crash" and the probe goes on
// from the next one.
std::vector<std::string> Probe(const std::vector<std::string>& commands,
                               const std::vector<std::string>& locale = {"LANG=pt_BR.UTF-8"});

// A Windows program of the prefix (regedit, say) run under Wine with
// arguments; true when it exited 0.
bool RunWindows(const std::vector<std::string>& argv);

// A program of this machine (the mingw tools) run with arguments; true when
// it exited 0.
bool Run(const std::vector<std::string>& argv);

// Set up once by main: the tools and the prefix. Empty when all is well,
// else why the tier cannot run.
std::string Start();
void Stop();

// The tools, for the corpus builders.
struct Tools {
    std::string windres64, ld64, windres32, ld32;
};
const Tools& Toolchain();

}  // namespace wine
