#pragma once
// Builds a database from db/schema.sql: for the demo builder and the test
// fixtures. The schema file holds statements that each end with ';' at the
// end of a line; lines starting with "--" are comments.
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbx/SqlExpr.h"

namespace esquema {

// The schema file of the source tree (compile definition), or the file that
// the environment variable TERMINAIS_SCHEMA names.
std::string CaminhoDoEsquema();

std::string LerArquivo(const std::string& path);   // raises rtl::Exception when unreadable
std::vector<std::string> Comandos(std::string_view script);

// Runs every statement of the schema file on the connection, each one
// committed as it completes.
void Aplicar(dbx::TSQLConnection& conn, const std::string& schemaPath = CaminhoDoEsquema());

// Sets the connection up for a database file opened by the embedded engine
// (user SYSDBA, WIN1252); does not connect.
void ConfigurarEmbutido(dbx::TSQLConnection& conn, const std::string& databaseFile, int lockTimeout = 5);

// Creates the file with default character set WIN1252 and the schema.
void CriarBanco(const std::string& databaseFile, const std::string& schemaPath = CaminhoDoEsquema());

}  // namespace esquema
