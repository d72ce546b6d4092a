#pragma once
// A program folder for one test: a throwaway database, the executable's
// place pointed into the database's folder, and a morvane.ini written there.
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/rtl/Paths.h"
#include "tests/support/FbServer.h"
#include "tests/support/TestDatabase.h"
#include "tools/CifraReferencia.h"

namespace ambiente {

// Replaces every "{DB}" in text by the database path.
inline std::string ComBanco(std::string text, const std::string& db) {
    for (size_t at; (at = text.find("{DB}")) != std::string::npos;) text.replace(at, 4, db);
    return text;
}

inline std::string IniPadrao() {
    return "[DBConfig]\r\n"
           "DriverName=InterBase (Core Lab)\r\n"
           "Database={DB}\r\n"
           "User_Name=SYSDBA\r\n"
           "Password=masterkey\r\n"
           "ServerCharSet=WIN1252\r\n";
}

class Ambiente {
public:
    Ambiente() {
        rtl::SetExeFileNameForTests(db.Dir() + "/terminais");
        testsupport::RecordSecret("masterkey");
        // The removals' journal goes beside the database, never into the
        // home of whoever runs the suite.
        setenv("XDG_DATA_HOME", (db.Dir() + "/dados").c_str(), 1);
    }
    ~Ambiente() {
        rtl::SetExeFileNameForTests({});
        unsetenv("XDG_DATA_HOME");
    }
    // Where this test's removals are journaled.
    std::string PastaDoDiario() const { return db.Dir() + "/dados/terminais/removals"; }

    void EscreveIni(const std::string& text) const {
        std::ofstream(db.Dir() + "/morvane.ini", std::ios::binary) << ComBanco(text, db.Path());
    }
    void EscreveIniPadrao() const { EscreveIni(IniPadrao()); }

    void Empresa(int id, const std::string& nome) const {
        db.Exec("INSERT INTO EMPRESA (EMPR_ID, EMPR_RAZAO_SOCIAL) VALUES (" + std::to_string(id) + ", '" + nome + "')");
    }
    // Stores a terminal with its three texts enciphered by the reference
    // cipher (null stays null).
    void Terminal(int id, int empresa, const char* codigo, const char* validador, const char* hardware,
                  const char* ativo = "1") const {
        auto cifra = [](const char* plain) {
            return plain ? "'" + Aspas(cifra_ref::Cifrar(plain)) + "'" : std::string("NULL");
        };
        db.Exec("INSERT INTO TERMINAL (TERM_ID, TERM_EMPR_ID, TERM_CODIGO, TERM_VALIDADOR, TERM_HARDWARE, "
                "TERM_ATIVO, TERM_DTA_CADASTRO, TERM_USER_ID) VALUES (" +
                std::to_string(id) + ", " + std::to_string(empresa) + ", " + cifra(codigo) + ", " +
                cifra(validador) + ", " + cifra(hardware) + ", " + ativo + ", TIMESTAMP '2026-03-04 05:06:07', 9)");
    }
    // Stores a terminal with raw stored texts.
    void TerminalBruto(int id, int empresa, const std::string& codigo, const std::string& validador,
                       const std::string& hardware) const {
        db.Exec("INSERT INTO TERMINAL (TERM_ID, TERM_EMPR_ID, TERM_CODIGO, TERM_VALIDADOR, TERM_HARDWARE, "
                "TERM_ATIVO) VALUES (" +
                std::to_string(id) + ", " + std::to_string(empresa) + ", '" + Aspas(codigo) + "', '" +
                Aspas(validador) + "', '" + Aspas(hardware) + "', 1)");
    }
    void Conf(int id, int term, int empresa) const {
        db.Exec("INSERT INTO TERMINAL_CONF (TRCF_ID, TRCF_TERM_ID, TRCF_TERM_EMPR_ID, TRCF_CHAVE) VALUES (" +
                std::to_string(id) + ", " + std::to_string(term) + ", " + std::to_string(empresa) + ", 'k')");
    }
    void Z(int id, int term, int empresa) const {
        db.Exec("INSERT INTO TERMINAL_Z (TERZ_ID, TERZ_TERM_ID, TERZ_TERM_EMPR_ID, TERZ_NUMERO) VALUES (" +
                std::to_string(id) + ", " + std::to_string(term) + ", " + std::to_string(empresa) + ", 1)");
    }

    static std::string Aspas(std::string s) {
        for (size_t at = 0; (at = s.find('\'', at)) != std::string::npos; at += 2) s.insert(at, 1, '\'');
        return s;
    }

    testsupport::TestDatabase db;
};

}  // namespace ambiente
