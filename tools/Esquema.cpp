#include "tools/Esquema.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/dbx/FbTools.h"

namespace esquema {

std::string CaminhoDoEsquema() {
    if (const char* e = std::getenv("TERMINAIS_SCHEMA"); e && *e) return e;
    return TERMINAIS_SCHEMA;
}

std::string LerArquivo(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw rtl::Exception("Cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Comandos(std::string_view script) {
    std::vector<std::string> out;
    std::string current;
    size_t pos = 0;
    while (pos <= script.size()) {
        size_t end = script.find('\n', pos);
        if (end == std::string_view::npos) end = script.size();
        std::string line(script.substr(pos, end - pos));
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string trimmed = rtl::Trim(line);
        if (trimmed.rfind("--", 0) == 0) continue;
        if (trimmed.empty() && current.empty()) continue;
        if (!trimmed.empty() && trimmed.back() == ';') {
            const std::string right = rtl::TrimRight(line);
            current += right.substr(0, right.size() - 1);
            if (!rtl::Trim(current).empty()) out.push_back(rtl::Trim(current));
            current.clear();
        } else {
            current += line;
            current += "\n";
        }
        if (end == script.size()) break;
    }
    if (!rtl::Trim(current).empty()) out.push_back(rtl::Trim(current));
    return out;
}

void Aplicar(dbx::TSQLConnection& conn, const std::string& schemaPath) {
    for (const std::string& stmt : Comandos(LerArquivo(schemaPath))) {
        dbx::TSQLQuery q;
        q.SQLConnection = &conn;
        q.SQL.SetText(stmt);
        q.ExecSQL();
    }
}

void ConfigurarEmbutido(dbx::TSQLConnection& conn, const std::string& databaseFile, int lockTimeout) {
    conn.SetConnectionName("Morvane");
    conn.DriverName = "InterBase (Core Lab)";
    conn.VendorLib = "fbclient.dll";
    conn.LoginPrompt = false;
    conn.Params.Clear();
    conn.Params.Add("Database=" + databaseFile);
    conn.Params.Add("User_Name=SYSDBA");
    conn.Params.Add("ServerCharSet=WIN1252");
    conn.Params.Add("LockTimeout=" + std::to_string(lockTimeout));
}

void CriarBanco(const std::string& databaseFile, const std::string& schemaPath) {
    const std::string script = LerArquivo(schemaPath);  // fail before creating anything
    (void)script;
    dbx::fb::CreateDatabase(databaseFile, "SYSDBA", "", "WIN1252");
    dbx::TSQLConnection conn;
    ConfigurarEmbutido(conn, databaseFile);
    conn.Open();
    Aplicar(conn, schemaPath);
}

}  // namespace esquema
