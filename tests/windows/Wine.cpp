/*
 * Runs Windows programs under Wine in a private prefix and brings their answers back to the tests.
 * Start comes first: it checks the tools, makes a temporary folder and fills the globals the other
 * functions depend on; Stop ends the server and deletes the folder. Programs go through Spawn with
 * their output discarded, so results come back as exit statuses or, for Probe, as lines in a file.
 */
#include "tests/windows/Wine.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/EsperaFilho.h"

extern char** environ;

namespace wine {

namespace {

// Empty until Start sets them. The work folder and the prefix lie inside g_dir, so removing that
// one removes all three.
std::string g_dir, g_work, g_prefix;
Tools g_tools;

// Runs argv with extra environment entries; waits at most timeoutSeconds,
// then kills it. Returns the exit status (-1 when killed or not started).
int Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int timeoutSeconds) {
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        // The equals sign is part of the comparison, so LANG= does not match LANGUAGE=.
        for (const std::string& mine : env)
            if (entry.compare(0, entry.find('=') + 1, mine, 0, mine.find('=') + 1) == 0) replaced = true;
        if (!replaced) envs.push_back(entry);
    }
    // The last setting of a variable counts; an empty one is left unset.
    for (size_t i = 0; i < env.size(); ++i) {
        const std::string name = env[i].substr(0, env[i].find('=') + 1);
        bool later = false;
        for (size_t j = i + 1; j < env.size(); ++j) later = later || env[j].compare(0, name.size(), name) == 0;
        if (!later && env[i].size() > name.size()) envs.push_back(env[i]);
    }
    // The pointers lead into argv and envs, which must stay unchanged until posix_spawnp returns.
    // argv needs at least the program's name.
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (std::string& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    bool morto = false;
    const int status =
        testsupport::EsperaFilho(pid, std::chrono::seconds(timeoutSeconds), std::chrono::milliseconds(5), &morto);
    if (morto) return -1;
    // A child ended by a signal has no exit status and gives -1 too.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> WineEnv(const std::vector<std::string>& locale) {
    // The empty entries unset what the caller's environment may hold, and locale goes after them
    // so that it wins. Disabling mscoree and mshtml keeps wineboot from asking to install Mono and
    // Gecko.
    std::vector<std::string> env = {"WINEPREFIX=" + g_prefix, "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml=",
                                    "DISPLAY=", "WAYLAND_DISPLAY=", "LANG=", "LC_ALL=", "LANGUAGE=", "LC_CTYPE=",
                                    "LC_MESSAGES="};
    for (const std::string& v : locale) env.push_back(v);
    return env;
}

std::string Found(const char* name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string d; std::getline(dirs, d, ':');) {
        const std::string p = d + "/" + name;
        if (::access(p.c_str(), X_OK) == 0) return p;
    }
    return {};
}

}  // namespace

std::string Hex(std::string_view bytes) {
    // The dot keeps a place for an empty string in a command whose parts are separated by spaces.
    if (bytes.empty()) return ".";
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

std::string Unhex(std::string_view hex) {
    std::string out;
    if (hex == "." || hex == "-") return out;
    // c | 0x20 folds upper case to lower, so B and b both give 11. The input must be hex digits.
    auto v = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(v(hex[i]) * 16 + v(hex[i + 1])));
    return out;
}

// path must be absolute: Wine maps drive Z: to the Unix root, so /tmp/a becomes Z:\tmp\a.
std::string WindowsPath(const std::string& path) {
    std::string w = "Z:" + path;
    for (char& c : w)
        if (c == '/') c = '\\';
    return w;
}

const std::string& WorkDir() { return g_work; }
const Tools& Toolchain() { return g_tools; }

bool Run(const std::vector<std::string>& argv) { return Spawn(argv, {}, 120) == 0; }

bool RunWindows(const std::vector<std::string>& argv) {
    std::vector<std::string> full = {"wine"};
    full.insert(full.end(), argv.begin(), argv.end());
    return Spawn(full, WineEnv({"LANG=pt_BR.UTF-8"}), 240) == 0;
}

// Gives one answer for each command, in order, even when the probe dies. The first command without
// an answer is marked !crash and a new batch starts after it: with five commands and a death on
// the third, the answers get two lines and !crash, and the second batch holds the last two. A
// timeout is treated alike.
std::vector<std::string> Probe(const std::vector<std::string>& commands, const std::vector<std::string>& locale) {
    static int batch = 0;
    std::vector<std::string> answers;
    size_t from = 0;
    while (from < commands.size()) {
        const std::string base = g_work + "/batch" + std::to_string(++batch);
        {
            std::ofstream out(base + ".in", std::ios::binary);
            for (size_t i = from; i < commands.size(); ++i) out << commands[i] << "\n";
        }
        std::remove((base + ".out").c_str());
        // The status is not looked at, as the number of output lines tells how far the probe came.
        // The input file was closed at the end of the block above, so it is complete by now.
        Spawn({"wine", PROBE_EXE, WindowsPath(base + ".in"), WindowsPath(base + ".out")}, WineEnv(locale), 240);
        std::ifstream in(base + ".out", std::ios::binary);
        size_t got = 0;
        for (std::string line; from + got < commands.size() && std::getline(in, line); ++got) answers.push_back(line);
        from += got;
        if (from < commands.size()) {
            answers.push_back("!crash");
            // Moves on by one command even when there was no output, so the loop ends.
            ++from;
        }
    }
    return answers;
}

// Returns an empty string on success, otherwise the reason. The tools are checked before the
// temporary folder is made, so a missing one leaves nothing behind.
std::string Start() {
    for (const char* tool : {"wine", "wineboot", "wineserver"})
        if (Found(tool).empty()) return std::string(tool) + " is not installed (tools/install-deps.sh brings it)";
    if (::access(PROBE_EXE, R_OK) != 0) return "the probe was not built (mingw-w64 missing at configure time)";
    g_tools = {Found("x86_64-w64-mingw32-windres"), Found("x86_64-w64-mingw32-ld"), Found("i686-w64-mingw32-windres"),
               Found("i686-w64-mingw32-ld")};
    if (g_tools.windres64.empty() || g_tools.ld64.empty() || g_tools.windres32.empty() || g_tools.ld32.empty())
        return "the mingw-w64 binutils are not installed (tools/install-deps.sh brings them)";
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char templ[] = "/tmp/terminais-wine.XXXXXX";
    if (::mkdtemp(templ) == nullptr) return "no temporary folder";
    g_dir = templ;
    g_prefix = g_dir + "/prefix";
    g_work = g_dir + "/work";
    std::filesystem::create_directories(g_work);
    std::filesystem::create_directories(g_prefix);
    // A server of our own that stays up for the whole run, so each probe
    // starts in a fraction of a second.
    if (Spawn({"wineserver", "-p"}, WineEnv({"LANG=C.UTF-8"}), 60) != 0) return "wineserver did not start";
    if (Spawn({"wineboot", "-i"}, WineEnv({"LANG=C.UTF-8"}), 240) != 0) return "wineboot could not make the prefix";
    return {};
}

void Stop() {
    // g_prefix is set before the server is started, so an empty one means there is nothing to
    // stop.
    if (g_prefix.empty()) return;
    Spawn({"wineserver", "-k"}, WineEnv({"LANG=C.UTF-8"}), 60);
    // Waits until the server has ended, before its files are removed.
    Spawn({"wineserver", "-w"}, WineEnv({"LANG=C.UTF-8"}), 60);
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
}

}  // namespace wine
