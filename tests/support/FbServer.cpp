#include "tests/support/FbServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

#include "platform/dbx/FbTools.h"
#include "tests/support/EsperaFilho.h"
#include "tests/support/TestDatabase.h"
#include "tools/Esquema.h"

namespace testsupport {

namespace fs = std::filesystem;

namespace {

const char* kFirebirdLib = "/usr/lib/x86_64-linux-gnu/firebird/3.0";
const char* kIsql = "/usr/bin/isql-fb";

std::string RandomPassword() {
    static const char alphabet[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::random_device rd;
    std::uniform_int_distribution<size_t> d(0, sizeof alphabet - 2);
    std::string s = "Pw";
    for (int i = 0; i < 18; ++i) s += alphabet[d(rd)];
    return s;
}

int FreePort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) throw std::runtime_error("socket() failed");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(s);
        throw std::runtime_error("no free port on 127.0.0.1");
    }
    close(s);
    return ntohs(a.sin_port);
}

bool PortAccepts(int port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs argv with FIREBIRD pointing at root, stdin from `input`, output into
// logFile. Returns the child's pid (wait == false) or its exit status.
int Spawn(const std::vector<std::string>& argv, const std::string& root, const std::string& input,
          const std::string& logFile, bool wait) {
    // Everything the child needs is made before fork: the client's threads
    // may hold locks (the environment's, the allocator's) at that moment.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "FIREBIRD=", 9) == 0 || std::strncmp(*e, "FIREBIRD_LOCK=", 14) == 0) continue;
        env.emplace_back(*e);
    }
    env.push_back("FIREBIRD=" + root);
    env.push_back("FIREBIRD_LOCK=" + root + "/lock");
    std::vector<char*> envp, args;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int out = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (out < 0) throw std::runtime_error("cannot write " + logFile);
    int in[2];
    if (pipe(in) != 0) { close(out); throw std::runtime_error("pipe() failed"); }
    signal(SIGPIPE, SIG_IGN);  // a child that dies early must not take the test with it
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) { close(out); close(in[0]); close(in[1]); throw std::runtime_error("fork() failed"); }
    if (pid == 0) {
        // Dies with the test process, so a crashed test leaves no server.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        dup2(in[0], 0);
        close(in[0]);
        close(in[1]);
        dup2(out, 1);
        dup2(out, 2);
        if (chdir(root.c_str()) != 0) _exit(126);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    close(out);
    close(in[0]);
    size_t off = 0;
    while (off < input.size()) {
        ssize_t n = write(in[1], input.data() + off, input.size() - off);
        if (n <= 0) break;
        off += static_cast<size_t>(n);
    }
    close(in[1]);
    if (!wait) return pid;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace

bool InCI() {
    const char* ci = std::getenv("CI");
    return ci && (std::strcmp(ci, "true") == 0 || std::strcmp(ci, "1") == 0);
}

void RecordSecret(const std::string& secret) {
    const char* file = std::getenv("TERMINAIS_TEST_SECRETS");
    if (!file || !*file || secret.empty()) return;
    // One write with O_APPEND: tests run in parallel processes.
    const int fd = open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string line = secret + "\n";
    [[maybe_unused]] const ssize_t n = write(fd, line.data(), line.size());
    close(fd);
}

bool FbServer::Available() {
    return access(ServerBinary(), X_OK) == 0 && access(kIsql, X_OK) == 0 &&
           access((std::string(kFirebirdLib) + "/plugins/libEngine12.so").c_str(), R_OK) == 0;
}

FbServer::FbServer() : password_(RandomPassword()) { RecordSecret(password_); }

FbServer::~FbServer() {
    Stop();
    if (!root_.empty()) {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
}

void FbServer::Prepare() {
    if (prepared_) return;
    root_ = MakeTempDir("terminais-fbserver-");
    port_ = FreePort();
    for (const char* entry : {"plugins", "lib", "firebird.msg"})
        fs::create_symlink(fs::path(kFirebirdLib) / entry, fs::path(root_) / entry);
    // The character sets module is copied: the server does not install the
    // character sets of a symlinked intl folder ("CHARACTER SET WIN1252 is
    // not installed"), while the embedded engine does.
    fs::create_directory(root_ + "/intl");
    for (const char* entry : {"libfbintl.so", "fbintl.conf"})
        fs::copy_file(fs::path(kFirebirdLib) / "intl" / entry, fs::path(root_) / "intl" / entry);
    fs::create_directory(root_ + "/lock");
    fs::create_directory(root_ + "/data");
    WriteConf();
    std::ofstream(root_ + "/plugins.conf");
    std::ofstream(root_ + "/databases.conf");
    // A security database of its own: the Srp user manager makes its table
    // on first use, so an empty database and one CREATE USER are enough.
    // The statements go through stdin so the password lands in no file.
    const std::string script = "create database '" + root_ + "/security3.fdb';\n"
                               "create user " + user_ + " password '" + password_ +
                               "' using plugin Srp;\ncommit;\n";
    const std::string log = root_ + "/isql.log";
    const int rc = Spawn({kIsql, "-q", "-user", user_}, root_, script, log, true);
    if (rc != 0)
        throw std::runtime_error("creating the server's security database failed: " + Slurp(log));
    prepared_ = true;
}

void FbServer::WriteConf() {
    std::ofstream conf(root_ + "/firebird.conf");
    conf << "RemoteServicePort = " << port_ << "\n"
         << "RemoteBindAddress = 127.0.0.1\n"
         << "SecurityDatabase = " << root_ << "/security3.fdb\n"
         << "ServerMode = Super\n"
         << "AuthServer = Srp\n"
         << "UserManager = Srp\n"
         << extraConf_;
}

void FbServer::Start() {
    if (pid_ > 0) return;
    Prepare();
    const std::string log = root_ + "/server.log";
    // The free port was free when it was picked; another process may take it
    // before the server binds it. Until the server has once listened, a lost
    // race picks another port; after that the port stays (Restart).
    for (int attempt = 1;; ++attempt) {
        pid_ = Spawn({ServerBinary()}, root_, {}, log, false);
        if (WaitListening(log)) break;
        if (listened_ || attempt == 3)
            throw std::runtime_error("the Firebird server exited at start: " + Slurp(log));
        port_ = FreePort();
        WriteConf();
    }
    listened_ = true;
}

bool FbServer::WaitListening(const std::string& log) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!PortAccepts(port_)) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            Stop();
            throw std::runtime_error("the Firebird server did not listen on port " +
                                     std::to_string(port_) + ": " + Slurp(log));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Someone listens; make sure it is still ours.
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

void FbServer::Stop() {
    if (pid_ <= 0) return;
    // The server shuts down on SIGTERM, but waits for attached clients for a
    // long time; a stop is an outage as far as the tests care, so after a
    // short grace it is killed (the database files stay consistent).
    kill(pid_, SIGTERM);
    EsperaFilho(pid_, std::chrono::seconds(3), std::chrono::milliseconds(20));
    pid_ = -1;
}

void FbServer::Restart() {
    Stop();
    Start();
}

std::string FbServer::DatabasePathFor(const std::string& name) const {
    return root_ + "/data/" + name + ".fdb";
}

std::string FbServer::ConnectionStringFor(const std::string& name) const {
    return "127.0.0.1/" + std::to_string(port_) + ":" + DatabasePathFor(name);
}

void FbServer::CreateDatabase(const std::string& name, bool withSchema) {
    Start();
    dbx::fb::CreateDatabase(ConnectionStringFor(name), user_, password_, "WIN1252");
    if (withSchema) {
        dbx::TSQLConnection conn;
        Configure(conn, name);
        conn.Open();
        esquema::Aplicar(conn);
    }
}

void FbServer::Configure(dbx::TSQLConnection& conn, const std::string& name, int lockTimeout) const {
    esquema::ConfigurarEmbutido(conn, ConnectionStringFor(name), lockTimeout);
    conn.Params.SetValues("User_Name", user_);
    conn.Params.SetValues("Password", password_);
}

}  // namespace testsupport
