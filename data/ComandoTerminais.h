#pragma once
// The terminal-list statement (qryTerminal's SQL), line by line: every
// terminal of every company with an EMPRESA row, in the server's order: no
// filter, no ordering. Free of Qt and of the data module, so that the tests
// of the layers below can run the very statement.

namespace data {

inline constexpr const char* kComandoTerminais[] = {
    "SELECT TERM_ID, ",
    "       TERM_EMPR_ID, ",
    "       TERM_CODIGO, ",
    "       TERM_VALIDADOR, ",
    "       TERM_HARDWARE, ",
    "       TERM_ATIVO, ",
    "       TERM_DTA_CADASTRO, ",
    "       TERM_USER_ID,",
    "       EP.EMPR_RAZAO_SOCIAL",
    "FROM TERMINAL TM",
    "INNER JOIN EMPRESA EP ON",
    "    (EP.EMPR_ID = TM.TERM_EMPR_ID)",
};

}  // namespace data
