#pragma once
// Shared pieces of the fault tests: a password of the test's own (recorded,
// so that the suite can look for it in its own output), a row-by-row picture
// of the tables a removal touches, and another process that holds a database
// file open.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/dbx/SqlExpr.h"
#include "platform/rtl/NonCopyable.h"
#include "tests/support/EsperaFilho.h"
#include "tests/support/FbServer.h"

extern char** environ;

namespace falhas {

// A fresh password for one test's morvane.ini; the suite checks that it
// shows up nowhere in its output.
inline std::string NovaSenha() {
    static const char letras[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::random_device rd;
    std::uniform_int_distribution<size_t> d(0, sizeof letras - 2);
    std::string s = "Sg";
    for (int i = 0; i < 16; ++i) s += letras[d(rd)];
    testsupport::RecordSecret(s);
    return s;
}

// The terminal's rows in the three tables a removal deletes from.
inline int LinhasDoTerminal(dbx::TSQLConnection& c, int terminal) {
    const std::string n = std::to_string(terminal);
    dbx::TSQLQuery q;
    q.SQLConnection = &c;
    q.SQL = {"SELECT (SELECT COUNT(*) FROM TERMINAL WHERE TERM_ID = " + n + ") + "
             "(SELECT COUNT(*) FROM TERMINAL_CONF WHERE TRCF_TERM_ID = " + n + ") + "
             "(SELECT COUNT(*) FROM TERMINAL_Z WHERE TERZ_TERM_ID = " + n + ") FROM RDB$DATABASE"};
    q.Open();
    const int linhas = q.Fields(0).AsInteger();
    q.Close();
    return linhas;
}

// Every row of the three tables the removal touches, in key order, each
// column in the layer's text form ("<null>" for null).
inline std::string Retrato(dbx::TSQLConnection& c) {
    const char* consultas[] = {
        "SELECT * FROM TERMINAL ORDER BY TERM_EMPR_ID, TERM_ID",
        "SELECT * FROM TERMINAL_CONF ORDER BY TRCF_ID",
        "SELECT * FROM TERMINAL_Z ORDER BY TERZ_ID",
    };
    std::string out;
    for (const char* sql : consultas) {
        dbx::TSQLQuery q;
        q.SQLConnection = &c;
        q.SQL = {sql};
        q.Open();
        out += std::string(sql) + "\n";
        for (; !q.Eof(); q.Next()) {
            for (int i = 0; i < q.FieldCount(); ++i)
                out += (i ? "|" : "") + (q.Fields(i).IsNull() ? std::string("<null>") : q.Fields(i).AsString());
            out += "\n";
        }
    }
    return out;
}

// isql-fb attached to a database file in a process of its own, until the
// object goes. The constructor returns once isql has answered a query, so
// the file is open in that process from then on.
class Detentor : private rtl::NonCopyable {
public:
    explicit Detentor(const std::string& banco, const std::string& saida) : saida_(saida) {
        int in[2];
        if (pipe(in) != 0) throw std::runtime_error("pipe() failed");
        posix_spawn_file_actions_t acoes;
        posix_spawn_file_actions_init(&acoes);
        posix_spawn_file_actions_adddup2(&acoes, in[0], 0);
        posix_spawn_file_actions_addclose(&acoes, in[1]);
        posix_spawn_file_actions_addopen(&acoes, 1, saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&acoes, 1, 2);
        const char* argv[] = {"/usr/bin/isql-fb", "-q", "-user", "SYSDBA", banco.c_str(), nullptr};
        const int rc = posix_spawn(&pid_, argv[0], &acoes, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&acoes);
        close(in[0]);
        if (rc != 0) {
            close(in[1]);
            pid_ = -1;
            throw std::runtime_error("cannot start isql-fb");
        }
        entrada_ = in[1];
        signal(SIGPIPE, SIG_IGN);
        const std::string sql = "SELECT 'anexado' || 'X' FROM RDB$DATABASE;\n";
        if (write(entrada_, sql.data(), sql.size()) != static_cast<ssize_t>(sql.size()))
            throw std::runtime_error("isql-fb took no input");
        // Waits for the answer (or for isql to give up), not for a time.
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (Saida().find("anexadoX") == std::string::npos) {
            int st = 0;
            if (waitpid(pid_, &st, WNOHANG) == pid_) {
                pid_ = -1;
                throw std::runtime_error("isql-fb ended: " + Saida());
            }
            if (std::chrono::steady_clock::now() > limite) throw std::runtime_error("isql-fb never answered");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~Detentor() { Solta(); }

    // Ends the other process: isql detaches and exits at the end of its input.
    void Solta() {
        if (entrada_ >= 0) close(entrada_);
        entrada_ = -1;
        if (pid_ <= 0) return;
        testsupport::EsperaFilho(pid_, std::chrono::seconds(30), std::chrono::milliseconds(10));
        pid_ = -1;
    }
    std::string Saida() const {
        std::ifstream f(saida_);
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    }

private:
    std::string saida_;
    pid_t pid_ = -1;
    int entrada_ = -1;
};

}  // namespace falhas
