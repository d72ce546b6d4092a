// Connection settings: the driver and client checks, the parameters the
// driver understands, the connections file, the login seam, and the
// password never showing in an error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include <ibase.h>
#include <iberror.h>

#include "platform/dbx/FbTools.h"
#include "platform/dbx/SqlExpr.h"
#include "tests/support/TestDatabase.h"

using testsupport::OpenFailure;
using testsupport::TestDatabase;

namespace {

// Fixture that gives each test its own TestDatabase and clears the two process-wide settings these
// tests change, the login handler and the variable that names the connections file. TearDown also
// runs after a failed ASSERT. The handler must not outlive its test, because it holds references
// to that test's locals.
class Conexao : public ::testing::Test {
protected:
    void TearDown() override {
        dbx::SetLoginPromptHandler(nullptr);
        unsetenv("TERMINAIS_DBXCONNECTIONS");
    }
    // Returns the first column of the first row as text, or an empty string when there is no row.
    // An error from Open passes through to the caller, which the dialect test relies on.
    std::string Scalar(dbx::TSQLConnection& c, const std::string& sql) {
        dbx::TSQLQuery q;
        q.SQLConnection = &c;
        q.SQL.Add(sql);
        q.Open();
        return q.Eof() ? std::string() : q.Fields(0).AsString();
    }
    TestDatabase db;
};

}  // namespace

TEST_F(Conexao, ConexaoConfiguradaAbreEFecha) {
    dbx::TSQLConnection c;
    EXPECT_FALSE(c.Connected());
    EXPECT_EQ(c.DriverName, "InterBase (Core Lab)");
    db.Configure(c);
    c.SetConnected(true);
    EXPECT_TRUE(c.Connected());
    EXPECT_EQ(Scalar(c, "SELECT CURRENT_USER FROM RDB$DATABASE"), "SYSDBA");
    c.SetConnected(false);
    EXPECT_FALSE(c.Connected());
    // Nothing is configured between the two opens, so this one succeeds only if closing keeps the
    // parameters.
    c.Open();  // again, with the same settings
    EXPECT_TRUE(c.Connected());
}

TEST_F(Conexao, CadaErroDeConfiguracaoTemSuaMensagem) {
    // Each case starts from a working configuration and breaks one thing, so the error can only
    // come from that change. The message is searched for as a part of the error, since the client
    // adds text of its own around it.
    struct Case {
        const char* what;
        std::function<void(dbx::TSQLConnection&)> change;
        const char* message;  // contained in the error
    };
    const Case cases[] = {
        {"empty connection name", [](auto& c) { c.SetConnectionName(""); }, "Connection name missing"},
        {"empty driver", [](auto& c) { c.DriverName = ""; }, "Missing DriverName property"},
        {"unknown driver", [](auto& c) { c.DriverName = "MSSQL"; }, "Unknown driver 'MSSQL'"},
        {"client that cannot be loaded", [](auto& c) { c.VendorLib = "libcliente_ausente.so"; },
         "libcliente_ausente.so"},
        {"library that is not a client", [](auto& c) { c.VendorLib = "libc.so.6"; }, "libc.so.6"},
        {"missing database file", [&](auto& c) { c.Params.SetValues("Database", db.Dir() + "/nao_existe.fdb"); },
         "nao_existe.fdb"},
        {"lock timeout out of range", [](auto& c) { c.Params.SetValues("LockTimeout", "0"); }, "LockTimeout"},
        {"lock timeout not a number", [](auto& c) { c.Params.SetValues("LockTimeout", "cinco"); }, "LockTimeout"},
        {"dialect out of range", [](auto& c) { c.Params.SetValues("SQLDialect", "4"); }, "SQLDialect"},
        {"unknown character set", [](auto& c) { c.Params.SetValues("ServerCharSet", "KLINGON"); }, "KLINGON"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A new connection for each case keeps one broken setting from carrying over into the
        // next.
        dbx::TSQLConnection c;
        db.Configure(c);
        k.change(c);
        const std::string msg = OpenFailure(c);
        EXPECT_NE(msg.find(k.message), std::string::npos) << msg;
    }
}

TEST_F(Conexao, NomeDeConexaoVazioEsvaziaParams) {
    dbx::TSQLConnection c;
    db.Configure(c);
    // Without this check the count of zero at the end could pass on a list that was empty from the
    // start.
    ASSERT_GT(c.Params.Count(), 0);
    c.SetConnectionName("Outro");
    EXPECT_GT(c.Params.Count(), 0) << "a non-empty name leaves the parameters alone";
    c.SetConnectionName("");
    EXPECT_EQ(c.Params.Count(), 0);
    EXPECT_EQ(c.ConnectionName(), "");
}

TEST_F(Conexao, DriversEClientesFirebirdEInterBaseSaoAceitos) {
    // Every driver is paired with every library, 4 x 5 = 20 opens. The Windows library names, in
    // either case, must open just as the shared object does, so settings that carry them keep
    // working.
    for (const char* driver : {"InterBase (Core Lab)", "INTERBASE", "Firebird", "DevartFirebird"}) {
        for (const char* lib : {"fbclient.dll", "gds32.dll", "GDS32.DLL", "", "libfbclient.so.2"}) {
            SCOPED_TRACE(std::string(driver) + " / " + lib);
            dbx::TSQLConnection c;
            db.Configure(c);
            c.DriverName = driver;
            c.VendorLib = lib;
            EXPECT_NO_THROW(c.Open());
            EXPECT_TRUE(c.Connected());
        }
    }
}

TEST_F(Conexao, OsParametrosChegamAoAnexo) {
    // The role is created and granted before c opens, because a connection takes its role when it
    // attaches.
    db.Exec("CREATE ROLE GERENTE");
    db.Exec("GRANT GERENTE TO SYSDBA");
    dbx::TSQLConnection c;
    db.Configure(c);
    c.Params.SetValues("RoleName", "GERENTE");
    // A parameter the driver does not know must not stop the connection from opening.
    c.Params.SetValues("OutraOpcao", "ignorada");
    c.Open();
    EXPECT_EQ(Scalar(c, "SELECT CURRENT_ROLE FROM RDB$DATABASE"), "GERENTE");
    // Asks the server which character set this attachment really uses, instead of reading Params
    // back. The filter on CURRENT_CONNECTION picks the asking attachment's own row, and TRIM
    // removes the blanks that pad the system name column.
    const std::string charsetSql =
        "SELECT TRIM(C.RDB$CHARACTER_SET_NAME) FROM MON$ATTACHMENTS A JOIN RDB$CHARACTER_SETS C "
        "ON C.RDB$CHARACTER_SET_ID = A.MON$CHARACTER_SET_ID WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION";
    EXPECT_EQ(Scalar(c, charsetSql), "WIN1252");

    dbx::TSQLConnection utf8;
    db.Configure(utf8);
    utf8.Params.SetValues("ServerCharSet", "UTF8");
    utf8.Open();
    EXPECT_EQ(Scalar(utf8, charsetSql), "UTF8");

    // Dialect 1 reads double quotes as a string; dialect 3 as a name.
    dbx::TSQLConnection d1;
    db.Configure(d1);
    d1.Params.SetValues("SQLDialect", "1");
    d1.Open();
    EXPECT_EQ(Scalar(d1, "SELECT \"abc\" FROM RDB$DATABASE"), "abc");
    // The same text on c, whose dialect was not changed, is read as a column called abc, which
    // does not exist, so the server refuses it.
    EXPECT_THROW(Scalar(c, "SELECT \"abc\" FROM RDB$DATABASE"), dbx::EDBXError);
}

TEST_F(Conexao, LugarDoArquivoDeConexoes) {
    const char* saved[] = {std::getenv("TERMINAIS_DBXCONNECTIONS"), std::getenv("XDG_CONFIG_HOME"),
                           std::getenv("HOME")};
    // The values are copied because a later setenv or unsetenv may invalidate what getenv
    // returned. The old pointers are afterwards compared with null only, to tell a variable that
    // was unset from one that was empty.
    const std::string keep[] = {saved[0] ? saved[0] : "", saved[1] ? saved[1] : "", saved[2] ? saved[2] : ""};
    setenv("HOME", "/home/operador", 1);
    // Both variables take precedence over HOME, so they must be absent for the first check. Each
    // later step sets a stronger one and leaves the weaker ones in place, which proves the order:
    // own variable, then XDG_CONFIG_HOME, then HOME.
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("TERMINAIS_DBXCONNECTIONS");
    EXPECT_EQ(dbx::TSQLConnection::ConnectionsFile(), "/home/operador/.config/terminais/dbxconnections.ini");
    setenv("XDG_CONFIG_HOME", "/etc/xdg-op", 1);
    EXPECT_EQ(dbx::TSQLConnection::ConnectionsFile(), "/etc/xdg-op/terminais/dbxconnections.ini");
    setenv("TERMINAIS_DBXCONNECTIONS", "/srv/conexoes.ini", 1);
    EXPECT_EQ(dbx::TSQLConnection::ConnectionsFile(), "/srv/conexoes.ini");
    auto restore = [](const char* name, const char* was, const std::string& value) {
        if (was) setenv(name, value.c_str(), 1); else unsetenv(name);
    };
    restore("TERMINAIS_DBXCONNECTIONS", saved[0], keep[0]);
    restore("XDG_CONFIG_HOME", saved[1], keep[1]);
    restore("HOME", saved[2], keep[2]);
}

TEST_F(Conexao, LoadParamsOnConnectTomaAEntradaDoArquivoDeConexoes) {
    const std::string file = db.Dir() + "/dbxconnections.ini";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before any connection reads it. The wanted entry stands between two others and the lines end
    // in CR LF, so the reader must find the right section and drop the CR.
    std::ofstream(file) << "[Outra]\r\nDatabase=/nao/e/esta.fdb\r\n\r\n"
                           "[Morvane]\r\nDriverName=Firebird\r\nVendorLib=gds32.dll\r\n"
                           "Database=" << db.Path() << "\r\nUser_Name=LEITOR\r\nServerCharSet=WIN1252\r\n"
                           "[Sem Driver]\r\nDriverName=\r\nDatabase=" << db.Path() << "\r\n";
    setenv("TERMINAIS_DBXCONNECTIONS", file.c_str(), 1);

    dbx::TSQLConnection c;
    db.Configure(c);
    // Wrong values are planted for the database, the user and the library. The open succeeds as
    // LEITOR only if the entry replaces them, and the checks below show that the loaded values
    // stay in the connection.
    c.Params.SetValues("Database", "/caminho/errado.fdb");
    c.Params.SetValues("User_Name", "OUTRO");
    c.VendorLib = "libcliente_ausente.so";
    c.LoadParamsOnConnect = true;
    c.Open();
    EXPECT_EQ(Scalar(c, "SELECT CURRENT_USER FROM RDB$DATABASE"), "LEITOR");
    EXPECT_EQ(c.Params.Values("Database"), db.Path());
    EXPECT_EQ(c.DriverName, "Firebird");
    EXPECT_EQ(c.VendorLib, "gds32.dll");

    dbx::TSQLConnection semDriver;
    db.Configure(semDriver);
    // This entry has a DriverName line with no value. The empty value replaces the configured
    // driver instead of being skipped, so the open fails as it does for a driver cleared by hand.
    semDriver.SetConnectionName("Sem Driver");
    semDriver.LoadParamsOnConnect = true;
    EXPECT_NE(OpenFailure(semDriver).find("Missing DriverName property"), std::string::npos);

    dbx::TSQLConnection ausente;
    db.Configure(ausente);
    // A name with no entry in the file is an error that quotes the name. It does not fall back to
    // the parameters already set, which would have opened.
    ausente.SetConnectionName("Ausente");
    ausente.LoadParamsOnConnect = true;
    EXPECT_NE(OpenFailure(ausente).find("Ausente"), std::string::npos);
}

TEST_F(Conexao, LoginPromptPerguntaAoTratadorInstalado) {
    struct Seen { int calls = 0; std::string database, user, password; } seen;
    bool accept = true;
    // Records what it is offered before overwriting the user and password. It captures by
    // reference, so changing accept later changes the answer of this same handler.
    dbx::SetLoginPromptHandler([&](const std::string& database, std::string& user, std::string& password) {
        ++seen.calls;
        seen.database = database;
        seen.user = user;
        seen.password = password;
        user = "OPERADOR";
        password = "digitada";
        return accept;
    });

    dbx::TSQLConnection c;
    db.Configure(c);
    // A stored password is set so that the empty one seen by the handler proves it is withheld
    // from the dialog.
    c.Params.SetValues("Password", "do_arquivo");
    c.LoginPrompt = true;
    c.Open();
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.database, "Morvane");
    EXPECT_EQ(seen.user, "SYSDBA");
    EXPECT_EQ(seen.password, "") << "the dialog starts with an empty password";
    EXPECT_EQ(Scalar(c, "SELECT CURRENT_USER FROM RDB$DATABASE"), "OPERADOR");
    EXPECT_EQ(c.Params.Values("User_Name"), "SYSDBA") << "what was typed is not stored";

    accept = false;
    dbx::TSQLConnection cancelled;
    db.Configure(cancelled);
    cancelled.LoginPrompt = true;
    EXPECT_NE(OpenFailure(cancelled).find("Login cancelled"), std::string::npos);
    EXPECT_EQ(seen.calls, 2);

    dbx::TSQLConnection noPrompt;
    db.Configure(noPrompt);
    // The handler is still installed and would still refuse, so a successful open and an unchanged
    // count both show that it was not asked.
    noPrompt.LoginPrompt = false;
    noPrompt.Open();
    EXPECT_EQ(seen.calls, 2);

    dbx::SetLoginPromptHandler(nullptr);
    dbx::TSQLConnection noHandler;
    db.Configure(noHandler);
    // With no handler to ask, LoginPrompt does not block the open.
    noHandler.LoginPrompt = true;
    EXPECT_NO_THROW(noHandler.Open());
}

TEST_F(Conexao, ErrosTrazemTextoECodigosDoClienteMasNuncaASenha) {
    const std::string password = "Segredo42xy";
    dbx::TSQLConnection c;
    db.Configure(c);
    c.Params.SetValues("Password", password);
    c.Open();
    dbx::TSQLQuery q;
    q.SQLConnection = &c;
    // Using the password as a column name makes the server quote it back in its error. Firebird
    // folds unquoted names to upper case, so the search below ignores case.
    q.SQL.Add("SELECT " + password + " FROM RDB$DATABASE");
    try {
        q.Open();
        FAIL() << "opened";
    } catch (const dbx::EDBXError& e) {
        EXPECT_NE(e.Message.find("Column unknown"), std::string::npos) << e.Message;
        EXPECT_EQ(rtl::UpperCase(e.Message).find(rtl::UpperCase(password)), std::string::npos) << e.Message;
        EXPECT_TRUE(e.HasCode(isc_dsql_error)) << e.Message;
        EXPECT_FALSE(e.IsLockConflict());
        EXPECT_FALSE(e.IsLoginFailure());
    }
    EXPECT_FALSE(q.Active());
}

TEST(TiraSenha, TiraASenhaEmQualquerCaixaEDeixaAsCurtas) {
    struct Case { const char* text; const char* secret; const char* expected; };
    // The mask is eight asterisks for a secret of seven letters, so it does not give away the
    // length. A one-letter secret is left alone, since masking it would turn "a b a" into mostly
    // asterisks.
    const Case cases[] = {
        {"login as SYSDBA/Segredo failed", "Segredo", "login as SYSDBA/******** failed"},
        {"Column unknown SEGREDO, segredo", "Segredo", "Column unknown ********, ********"},
        {"nothing here", "Segredo", "nothing here"},
        {"a b a", "a", "a b a"},
        {"", "Segredo", ""},
    };
    for (const Case& k : cases) EXPECT_EQ(dbx::fb::Scrub(k.text, k.secret), k.expected) << k.text;
}
