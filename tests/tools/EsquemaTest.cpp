// The fixture and the schema: the statement splitter, the tables and keys
// that the program relies on, the database's character set.
#include <gtest/gtest.h>

#include "tests/support/TestDatabase.h"
#include "tools/Esquema.h"

using testsupport::TestDatabase;

TEST(Esquema, QuebraNosPontoEVirgulaQueTerminamALinhaEPulaComentarios) {
    const auto cmds = esquema::Comandos(
        "-- comment;\r\nCREATE TABLE A (\r\n  X INTEGER\r\n);\r\n\r\n"
        "INSERT INTO A VALUES (';');\nSELECT 1 FROM RDB$DATABASE;   \n  -- tail\nLAST");
    ASSERT_EQ(cmds.size(), 4u);
    EXPECT_EQ(cmds[0], "CREATE TABLE A (\n  X INTEGER\n)");
    EXPECT_EQ(cmds[1], "INSERT INTO A VALUES (';')");
    EXPECT_EQ(cmds[2], "SELECT 1 FROM RDB$DATABASE");
    EXPECT_EQ(cmds[3], "LAST");
}

TEST(Esquema, CriaCadaTabelaComWin1252ComoPadrao) {
    TestDatabase db;
    for (const char* table : {"EMPRESA", "TERMINAL", "TERMINAL_CONF", "TERMINAL_Z", "CONF_SISTEMA", "CONF_OMIE"})
        EXPECT_EQ(db.Count(table), 0) << table;
    EXPECT_EQ(db.Scalar("SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE"), "WIN1252");
}

TEST(Esquema, TerminalNaoPrecisaDeEmpresaMasSeusFilhosPrecisamDoTerminal) {
    TestDatabase db;
    // A terminal of a company without an EMPRESA row is storable.
    EXPECT_EQ(db.Exec("INSERT INTO TERMINAL (TERM_ID, TERM_EMPR_ID, TERM_ATIVO) VALUES (1, 99, 1)"), 1);
    EXPECT_THROW(db.Exec("INSERT INTO TERMINAL_CONF (TRCF_ID, TRCF_TERM_ID, TRCF_TERM_EMPR_ID) VALUES (1, 2, 99)"),
                 rtl::EDatabaseError);
    EXPECT_THROW(db.Exec("INSERT INTO TERMINAL_Z (TERZ_ID, TERZ_TERM_ID, TERZ_TERM_EMPR_ID) VALUES (1, 2, 99)"),
                 rtl::EDatabaseError);
    EXPECT_EQ(db.Exec("INSERT INTO TERMINAL_Z (TERZ_ID, TERZ_TERM_ID, TERZ_TERM_EMPR_ID) VALUES (1, 1, 99)"), 1);
    // The key is (TERM_ID, TERM_EMPR_ID): the same number in another company is another terminal.
    EXPECT_EQ(db.Exec("INSERT INTO TERMINAL (TERM_ID, TERM_EMPR_ID) VALUES (1, 0)"), 1);
    EXPECT_THROW(db.Exec("INSERT INTO TERMINAL (TERM_ID, TERM_EMPR_ID) VALUES (1, 0)"), rtl::EDatabaseError);
    // A terminal with rows in TERMINAL_Z cannot go before them.
    EXPECT_THROW(db.Exec("DELETE FROM TERMINAL WHERE TERM_ID = 1 AND TERM_EMPR_ID = 99"), rtl::EDatabaseError);
    // Credentials hang off a system configuration row.
    EXPECT_THROW(db.Exec("INSERT INTO CONF_OMIE (COOM_CSIS_ID, COOM_CSIS_EMPR_ID, COOM_APP_KEY) VALUES (1, 0, 'k')"),
                 rtl::EDatabaseError);
    EXPECT_EQ(db.Exec("INSERT INTO CONF_SISTEMA (CSIS_ID, CSIS_EMPR_ID, CSIS_FLG_INTEGRACAO) VALUES (1, 0, NULL)"), 1);
    EXPECT_EQ(db.Exec("INSERT INTO CONF_OMIE (COOM_CSIS_ID, COOM_CSIS_EMPR_ID, COOM_APP_KEY, COOM_SECRET_KEY) "
                      "VALUES (1, 0, 'k', 's')"), 1);
}
