#pragma once
// A small shop on a test server: company 0 with terminals 1 to 3, each with
// one configuration row and one Z row, the code enciphered by the reference
// cipher ("T1", "T2", "T3").
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dbx/SqlExpr.h"
#include "platform/rtl/NonCopyable.h"
#include "platform/rtl/Paths.h"
#include "tests/support/FbServer.h"
#include "tests/support/PastaTemporaria.h"
#include "tools/CifraReferencia.h"

namespace testsupport {

inline void CriaLoja(FbServer& server, const std::string& name) {
    server.CreateDatabase(name);
    dbx::TSQLConnection c;
    server.Configure(c, name);
    c.Open();
    dbx::TSQLQuery q;
    q.SQLConnection = &c;
    auto exec = [&](const std::string& sql) {
        q.SQL = {sql};
        q.ExecSQL();
    };
    exec("INSERT INTO EMPRESA (EMPR_ID, EMPR_RAZAO_SOCIAL) VALUES (0, 'Matriz')");
    for (int id = 1; id <= 3; ++id) {
        const std::string n = std::to_string(id);
        exec("INSERT INTO TERMINAL (TERM_ID, TERM_EMPR_ID, TERM_CODIGO, TERM_ATIVO) VALUES (" + n + ", 0, '" +
             cifra_ref::Cifrar("T" + n) + "', 1)");
        exec("INSERT INTO TERMINAL_CONF (TRCF_ID, TRCF_TERM_ID, TRCF_TERM_EMPR_ID) VALUES (" + n + ", " + n + ", 0)");
        exec("INSERT INTO TERMINAL_Z (TERZ_ID, TERZ_TERM_ID, TERZ_TERM_EMPR_ID) VALUES (" + n + ", " + n + ", 0)");
    }
    c.Close();
}

// The program of a window test against the shop: its executable's place in
// a fresh folder, with a morvane.ini there that names the shop on the
// server. The folder goes, and the executable's place is put back, with
// the object.
class ProgramaNaLoja : private rtl::NonCopyable {
public:
    explicit ProgramaNaLoja(FbServer& server) : server_(server) {}
    ~ProgramaNaLoja() {
        if (dir_.empty()) return;
        rtl::SetExeFileNameForTests({});
        std::filesystem::remove_all(dir_);
    }
    // Makes the shop ("loja") and the folder.
    void Prepara(const std::string& prefixo) {
        CriaLoja(server_, "loja");
        dir_ = MakeTempDir(prefixo);
        rtl::SetExeFileNameForTests(dir_ + "/terminais");
    }
    void EscreveIni(const std::string& senha, int lockTimeout) const {
        std::ofstream(dir_ + "/morvane.ini", std::ios::binary)
            << "[DBConfig]\r\nDriverName=InterBase (Core Lab)\r\nDatabase=" << server_.ConnectionStringFor("loja")
            << "\r\nUser_Name=" << server_.User() << "\r\nPassword=" << senha
            << "\r\nServerCharSet=WIN1252\r\nLockTimeout=" << lockTimeout << "\r\n";
    }
    const std::string& Dir() const { return dir_; }

private:
    FbServer& server_;
    std::string dir_;
};

}  // namespace testsupport
