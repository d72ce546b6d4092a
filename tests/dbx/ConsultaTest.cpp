// Queries: every column type with its text form, nulls, text bytes arriving
// untouched, fields by name and position, persistent fields, ExecSQL counts,
// and each statement committed in its own transaction.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbx/FbRaw.h"
#include "platform/dbx/SqlExpr.h"
#include "tests/support/TestDatabase.h"

using dbx::TFieldType;
using testsupport::TestDatabase;

namespace {

// Fixture that opens a connection to a fresh TestDatabase and attaches the query q to it. Tests
// set the statement through Sql or directly on q.SQL, while db.Exec and db.Count prepare and
// inspect data apart from the query under test.
class Consulta : public ::testing::Test {
protected:
    void SetUp() override {
        conn = db.Connect();
        q.SQLConnection = conn.get();
    }
    // Replaces the whole statement, closing the query first so that a result left open by the
    // previous statement is ended. It also serves after an Open that failed.
    void Sql(const std::string& text) {
        q.Close();
        q.SQL.Clear();
        q.SQL.SetText(text);
    }
    // The order of these members matters: they are destroyed in reverse, so the query ends before
    // its connection and the connection before the database.
    TestDatabase db;
    std::unique_ptr<dbx::TSQLConnection> conn;
    dbx::TSQLQuery q;
};

// The three NUMERIC columns have different precisions because Firebird stores them in different
// widths: (4,1) in 16 bits, (9,2) in 32 and (18,4) in 64. Each width has to be scaled correctly.
const char* kTypes =
    "CREATE TABLE TIPOS (ID INTEGER NOT NULL, S SMALLINT, I INTEGER, B BIGINT, N NUMERIC(9,2), "
    "N4 NUMERIC(18,4), SS NUMERIC(4,1), D DOUBLE PRECISION, F FLOAT, C CHAR(5), V VARCHAR(126), "
    "TS TIMESTAMP, DT DATE, TM TIME, BO BOOLEAN, BL BLOB SUB_TYPE TEXT)";

// A one-call reader (TSQLField::Try...) against IsNull and its As... call:
// false for null; otherwise the same value, or the same kind of error.
template <class T, class Tenta, class Le>
void ComoIsNullEAs(const dbx::TSQLField& f, Tenta tenta, Le le) {
    T v{};
    if (f.IsNull()) {
        EXPECT_FALSE(tenta(f, v));
        return;
    }
    try {
        // The As... call runs first and sets the expectation. If it throws, the handler for that
        // exception type requires the Try... call to throw the same type.
        const T esperado = le(f);
        EXPECT_TRUE(tenta(f, v));
        EXPECT_EQ(v, esperado);
    } catch (const rtl::EConvertError&) {
        EXPECT_THROW(tenta(f, v), rtl::EConvertError);
    } catch (const rtl::EDatabaseError&) {
        EXPECT_THROW(tenta(f, v), rtl::EDatabaseError);
    }
}

}  // namespace

TEST_F(Consulta, CadaTipoComSuaFormaDeTexto) {
    db.Exec(kTypes);
    // Row 1 holds limits and awkward values: the ends of the integer ranges, a leap day, a
    // fraction of a second, and -0.5, whose whole part is zero. Row 2 holds zeros, empty texts and
    // the last storable day, and row 3 is null in every selected column.
    db.Exec("INSERT INTO TIPOS VALUES (1, -32768, 2147483647, -9223372036854775808, -1234567.89, "
            "12345678901234.5678, -0.5, 0.1, 2.5, 'ab', 'texto', '2024-02-29 23:59:58.1234', '2001-01-05', "
            "'07:08:09', TRUE, 'um blob')");
    db.Exec("INSERT INTO TIPOS VALUES (2, 0, 0, 0, -0.05, 0, 0, -1.5e20, 0, '', '', "
            "'1900-01-01 00:00:00', '9999-12-31', '00:00:00', FALSE, '')");
    db.Exec("INSERT INTO TIPOS (ID) VALUES (3)");
    Sql("SELECT S, I, B, N, N4, SS, D, F, C, V, TS, DT, TM, BO, BL FROM TIPOS ORDER BY ID");
    q.Open();

    // The expected texts use a decimal comma and day/month/year. Numerics show every digit of
    // their scale, so zero in N4 is "0,0000", while floats show only what they need. CHAR(5) keeps
    // its padding, so 'ab' has three blanks after it, and the .1234 of the timestamp is left out
    // of the text.
    struct Col { const char* name; TFieldType type; int scale; const char* row1; const char* row2; };
    const Col cols[] = {
        {"S", TFieldType::ftSmallint, 0, "-32768", "0"},
        {"I", TFieldType::ftInteger, 0, "2147483647", "0"},
        {"B", TFieldType::ftLargeint, 0, "-9223372036854775808", "0"},
        {"N", TFieldType::ftFMTBcd, 2, "-1234567,89", "-0,05"},
        {"N4", TFieldType::ftFMTBcd, 4, "12345678901234,5678", "0,0000"},
        {"SS", TFieldType::ftFMTBcd, 1, "-0,5", "0,0"},
        {"D", TFieldType::ftFloat, 0, "0,1", "-1,5E20"},
        {"F", TFieldType::ftFloat, 0, "2,5", "0"},
        {"C", TFieldType::ftString, 0, "ab   ", "     "},
        {"V", TFieldType::ftString, 0, "texto", ""},
        {"TS", TFieldType::ftTimeStamp, 0, "29/02/2024 23:59:58", "01/01/1900 00:00:00"},
        {"DT", TFieldType::ftDate, 0, "05/01/2001", "31/12/9999"},
        {"TM", TFieldType::ftTime, 0, "07:08:09", "00:00:00"},
        {"BO", TFieldType::ftBoolean, 0, "True", "False"},
        {"BL", TFieldType::ftBlob, 0, "um blob", ""},
    };
    // Must be an ASSERT, because the loop below uses the field index to read cols.
    ASSERT_EQ(q.FieldCount(), static_cast<int>(std::size(cols)));
    for (int row = 0; row < 3; ++row) {
        ASSERT_FALSE(q.Eof()) << row;
        for (int i = 0; i < q.FieldCount(); ++i) {
            const Col& c = cols[i];
            dbx::TSQLField& f = q.Fields(i);
            SCOPED_TRACE(std::string(c.name) + " row " + std::to_string(row + 1));
            EXPECT_EQ(f.FieldName(), c.name);
            EXPECT_EQ(f.Index(), i);
            EXPECT_EQ(f.DataType(), c.type);
            EXPECT_EQ(f.Scale(), c.scale);
            EXPECT_EQ(&q.FieldByName(c.name), &f);
            if (row == 2) {
                EXPECT_TRUE(f.IsNull());
                EXPECT_EQ(f.AsString(), "");
                EXPECT_EQ(f.AsStringView(), "");
                // The blob is left out of the check that a null reads as the integer 0.
                if (c.type != TFieldType::ftBlob) {
                    EXPECT_EQ(f.AsInteger(), 0);
                }
            } else {
                EXPECT_FALSE(f.IsNull());
                EXPECT_EQ(f.AsString(), row == 0 ? c.row1 : c.row2);
                EXPECT_EQ(f.AsStringView(), f.AsString());
            }
            // The three comparisons run on every cell, including types that cannot be converted,
            // so the Try... calls are checked for errors as well as for values.
            ComoIsNullEAs<std::int32_t>(f, [](auto& x, auto& v) { return x.TryInteger(v); },
                                        [](auto& x) { return x.AsInteger(); });
            ComoIsNullEAs<dbx::TSQLTimeStamp>(f, [](auto& x, auto& v) { return x.TrySQLTimeStamp(v); },
                                              [](auto& x) { return x.AsSQLTimeStamp(); });
            ComoIsNullEAs<std::string>(f, [](auto& x, auto& v) {
                // The view is copied into a string, so that the comparison works on its own bytes.
                // For a null, s stays empty and the result is false.
                std::string_view s;
                const bool tem = x.TryStringView(s);
                v = std::string(s);
                return tem;
            }, [](auto& x) { return std::string(x.AsStringView()); });
        }
        if (row == 0) {
            EXPECT_EQ(q.FieldByName("S").AsInteger(), -32768);
            EXPECT_EQ(q.FieldByName("B").AsLargeInt(), INT64_MIN);
            // The value does not fit in 32 bits, and the call raises an error instead of cutting
            // it down.
            EXPECT_THROW(q.FieldByName("B").AsInteger(), rtl::EDatabaseError);
            EXPECT_DOUBLE_EQ(q.FieldByName("N").AsFloat(), -1234567.89);
            // The fraction is cut off, not rounded: -1234567.89 gives -1234567, where rounding
            // would give -1234568.
            EXPECT_EQ(q.FieldByName("N").AsInteger(), -1234567);
            EXPECT_DOUBLE_EQ(q.FieldByName("D").AsFloat(), 0.1);
            EXPECT_EQ(q.FieldByName("BO").AsInteger(), 1);
            EXPECT_EQ(q.FieldByName("C").Size(), 5);
            EXPECT_EQ(q.FieldByName("V").Size(), 126);
            // The last member counts ten-thousandths of a second, so .1234 is 1234.
            const dbx::TSQLTimeStamp ts{2024, 2, 29, 23, 59, 58, 1234};
            EXPECT_EQ(q.FieldByName("TS").AsSQLTimeStamp(), ts);
            // The parentheses keep the macro from splitting the braces at their commas. The time
            // members not listed are zero, as for a plain date.
            EXPECT_EQ(q.FieldByName("DT").AsSQLTimeStamp(), (dbx::TSQLTimeStamp{2001, 1, 5}));
            EXPECT_THROW(q.FieldByName("I").AsSQLTimeStamp(), rtl::EDatabaseError);
            // Text that is no number is a conversion error, whereas asking an integer for a
            // timestamp, just above, is a database error.
            EXPECT_THROW(q.FieldByName("V").AsInteger(), rtl::EConvertError);
        }
        q.Next();
    }
    EXPECT_TRUE(q.Eof());
    q.Next();  // past the end stays there
    EXPECT_TRUE(q.Eof());
}

TEST_F(Consulta, OsBytesDoTextoChegamIntactos) {
    // 126 characters, every byte from 0x80 to 0xFF (those Windows-1252 leaves
    // unassigned included), apostrophes doubled in the literal.
    std::string text;
    for (int i = 0; i < 126; ++i) text += static_cast<char>(0x80 + i % 128);
    std::string literal;
    for (char ch : text) { literal += ch; if (ch == '\'') literal += '\''; }
    db.Exec("INSERT INTO TERMINAL (TERM_ID, TERM_EMPR_ID, TERM_CODIGO) VALUES (1, 0, '" + literal + "')");
    db.Exec("INSERT INTO TERMINAL (TERM_ID, TERM_EMPR_ID, TERM_CODIGO) VALUES (2, 0, 'A\xE7\xE3o ')");
    // Both lengths are asked of the server to prove one byte per character. Had the text been
    // converted to UTF-8 on its way in, these bytes would take two or more each and the octet
    // count would exceed 126.
    Sql("SELECT TERM_CODIGO, OCTET_LENGTH(TERM_CODIGO), CHAR_LENGTH(TERM_CODIGO) FROM TERMINAL ORDER BY TERM_ID");
    q.Open();
    EXPECT_EQ(q.Fields(0).AsString(), text);
    EXPECT_EQ(q.Fields(0).AsStringView(), text);
    EXPECT_EQ(q.Fields(1).AsInteger(), 126);
    EXPECT_EQ(q.Fields(2).AsInteger(), 126);
    q.Next();
    EXPECT_EQ(q.Fields(0).AsString(), "A\xE7\xE3o ") << "trailing blank of a VARCHAR kept";
    // Too long for the column: the server refuses it.
    EXPECT_THROW(db.Exec("INSERT INTO TERMINAL (TERM_ID, TERM_EMPR_ID, TERM_CODIGO) VALUES (3, 0, '" +
                         std::string(127, 'x') + "')"),
                 dbx::EDBXError);
}

TEST_F(Consulta, AsLinhasSaoUnidasComCrLf) {
    // With a blank instead of a line break between the lines, FROM would become part of the SQL
    // comment and the statement would be incomplete.
    q.SQL.Add("SELECT 1 AS UM -- a comment ends at the line break");
    q.SQL.Add("FROM RDB$DATABASE");
    EXPECT_EQ(q.Text(), "SELECT 1 AS UM -- a comment ends at the line break\r\nFROM RDB$DATABASE");
    q.Open();
    EXPECT_EQ(q.FieldByName("UM").AsInteger(), 1);
}

TEST_F(Consulta, MuitasLinhasSoParaFrente) {
    // One block inserts ids 0 to 4999 on the server, with TERM_ATIVO 0 for even ids and 1 for odd
    // ones. The sum checked at the end is therefore 2500.
    db.Exec("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 5000) DO BEGIN "
            "INSERT INTO TERMINAL (TERM_ID, TERM_EMPR_ID, TERM_ATIVO) VALUES (:I, 0, MOD(:I, 2)); I = I + 1; END END");
    Sql("SELECT TERM_ID, TERM_ATIVO FROM TERMINAL ORDER BY TERM_ID");
    q.Open();
    // The field is looked up once, before the loop. The reference must stay valid and follow the
    // current row through every Next.
    dbx::TSQLField& id = q.FieldByName("term_id");  // names match without regard to case
    int n = 0;
    long long sum = 0;
    // n advances together with Next, so comparing it with the id catches a row skipped, repeated
    // or out of order.
    for (; !q.Eof(); q.Next(), ++n) {
        ASSERT_EQ(id.AsInteger(), n);
        sum += q.Fields(1).AsInteger();
    }
    EXPECT_EQ(n, 5000);
    EXPECT_EQ(sum, 2500);
}

TEST_F(Consulta, BuscaDeCamposEErrosDaConsulta) {
    // The condition is never true, so the result has a column but no rows. Field lookup must work
    // from the columns alone.
    Sql("SELECT 1 AS A FROM RDB$DATABASE WHERE 1 = 0");
    q.Open();
    EXPECT_TRUE(q.Active());
    EXPECT_TRUE(q.Eof()) << "an empty result";
    // FindField answers an unknown name with null, while FieldByName raises an error.
    EXPECT_EQ(q.FindField("B"), nullptr);
    try {
        q.FieldByName("B");
        FAIL();
    } catch (const rtl::EDatabaseError& e) {
        EXPECT_EQ(e.Message, "Field 'B' not found");
    }
    EXPECT_THROW(q.Fields(1), rtl::EDatabaseError);
    q.Close();
    EXPECT_FALSE(q.Active());

    struct Case { std::string sql; const char* message; };
    // A text that is empty or only blanks counts as no statement. The UPDATE is valid SQL but
    // returns no rows to read, so Open refuses it. The others fail in the server, and their errors
    // are caught by the same base type.
    const Case cases[] = {
        {"", "No SQL statement available"},
        {"   ", "No SQL statement available"},
        {"UPDATE TERMINAL SET TERM_ATIVO = 1", "Cursor not returned from Query"},
        {"SELECT NADA FROM TERMINAL", "Column unknown"},
        {"SELEC 1 FROM RDB$DATABASE", "Token unknown"},
        {"SELECT * FROM TABELA_AUSENTE", "TABELA_AUSENTE"},
    };
    for (const Case& k : cases) {
        Sql(k.sql);
        try {
            q.Open();
            ADD_FAILURE() << k.sql;
        } catch (const rtl::EDatabaseError& e) {
            EXPECT_NE(e.Message.find(k.message), std::string::npos) << k.sql << ": " << e.Message;
        }
        // A failed Open must leave the query closed, whatever the cause, so the next case can
        // start from it.
        EXPECT_FALSE(q.Active());
    }

    // A query with no connection assigned raises an ordinary error from both calls.
    dbx::TSQLQuery orphan;
    orphan.SQL.Add("SELECT 1 FROM RDB$DATABASE");
    EXPECT_THROW(orphan.Open(), rtl::EDatabaseError);
    EXPECT_THROW(orphan.ExecSQL(), rtl::EDatabaseError);
}

TEST_F(Consulta, CamposPersistentesLigamPeloNome) {
    db.Exec("INSERT INTO EMPRESA (EMPR_ID, EMPR_RAZAO_SOCIAL) VALUES (0, 'Matriz')");
    db.Exec("INSERT INTO TERMINAL (TERM_ID, TERM_EMPR_ID, TERM_CODIGO, TERM_ATIVO) VALUES (7, 0, 'C', 1)");
    // The fields are added in an order different from the SELECT list. Index 0 is therefore
    // TERM_ATIVO although it is the third column selected, which proves that values are matched by
    // name and positions follow the order of AddField.
    dbx::TSQLField* ativo = q.AddField("TERM_ATIVO", TFieldType::ftInteger);
    dbx::TSQLField* razao = q.AddField("EMPR_RAZAO_SOCIAL", TFieldType::ftString, 50, 0);
    dbx::TSQLField* id = q.AddField("TERM_ID", TFieldType::ftInteger, 0,
                                    dbx::pfInUpdate | dbx::pfInWhere | dbx::pfInKey);
    q.SQL.Add("SELECT TERM_ID, TERM_CODIGO, TERM_ATIVO, EP.EMPR_RAZAO_SOCIAL");
    q.SQL.Add("FROM TERMINAL TM INNER JOIN EMPRESA EP ON (EP.EMPR_ID = TM.TERM_EMPR_ID)");
    // The second round shows that the field pointers, sizes and flags survive Close and are bound
    // again by the next Open.
    for (int round = 0; round < 2; ++round) {
        q.Open();
        ASSERT_EQ(q.FieldCount(), 3) << "only the persistent fields";
        EXPECT_EQ(&q.Fields(0), ativo);
        EXPECT_EQ(q.FindField("TERM_CODIGO"), nullptr);
        EXPECT_EQ(ativo->AsInteger(), 1);
        EXPECT_EQ(id->AsInteger(), 7);
        EXPECT_EQ(razao->AsString(), "Matriz");
        EXPECT_EQ(razao->Size(), 50);
        EXPECT_EQ(razao->ProviderFlags, 0u);
        EXPECT_EQ(id->ProviderFlags, unsigned(dbx::pfInUpdate | dbx::pfInWhere | dbx::pfInKey));
        q.Close();
    }
    EXPECT_THROW(ativo->AsInteger(), rtl::EDatabaseError) << "closed";

    dbx::TSQLQuery missing;
    missing.SQLConnection = conn.get();
    // A persistent field with no matching column makes Open itself fail, before any row is read.
    missing.AddField("TERM_USER_ID", TFieldType::ftInteger);
    missing.SQL.Add("SELECT TERM_ID FROM TERMINAL");
    try { missing.Open(); FAIL(); } catch (const rtl::EDatabaseError& e) {
        EXPECT_EQ(e.Message, "Field 'TERM_USER_ID' not found");
    }
    EXPECT_FALSE(missing.Active());

    dbx::TSQLQuery mismatch;
    mismatch.SQLConnection = conn.get();
    // The declared type is also checked at Open: TERM_CODIGO holds text, so declaring it an
    // integer is refused.
    mismatch.AddField("TERM_CODIGO", TFieldType::ftInteger);
    mismatch.SQL.Add("SELECT TERM_CODIGO FROM TERMINAL");
    try { mismatch.Open(); FAIL(); } catch (const rtl::EDatabaseError& e) {
        EXPECT_NE(e.Message.find("Type mismatch for field 'TERM_CODIGO'"), std::string::npos) << e.Message;
    }
}

TEST_F(Consulta, ExecSqlDevolveAsLinhasAfetadasEConfirma) {
    struct Case { const char* sql; int affected; };
    // The order matters, since each case works on the rows left by the last. Insert 1; then 1 + 10
    // = 11 and 2 are added, which counts 2; ids 1 and 2 are below 10, so the update counts 2; 99
    // matches nothing; 11 is deleted. Ids 1 and 2 remain, and the checks below count on that.
    const Case cases[] = {
        {"INSERT INTO EMPRESA (EMPR_ID) VALUES (1)", 1},
        {"INSERT INTO EMPRESA (EMPR_ID) SELECT EMPR_ID + 10 FROM EMPRESA UNION ALL SELECT 2 FROM RDB$DATABASE", 2},
        {"UPDATE EMPRESA SET EMPR_RAZAO_SOCIAL = 'X' WHERE EMPR_ID < 10", 2},
        {"DELETE FROM EMPRESA WHERE EMPR_ID = 99", 0},
        {"DELETE FROM EMPRESA WHERE EMPR_ID = 11", 1},
        {"CREATE TABLE OUTRA (X INTEGER)", 0},
    };
    // The counter belongs to the connection and may already have moved, so only the difference is
    // compared.
    const std::uint64_t before = conn->StatementCount();
    for (const Case& k : cases) {
        Sql(k.sql);
        EXPECT_EQ(q.ExecSQL(), k.affected) << k.sql;
    }
    EXPECT_EQ(conn->StatementCount() - before, std::size(cases)) << "one prepared statement each";
    // Each one committed as it completed: another connection sees them.
    EXPECT_EQ(db.Count("EMPRESA WHERE EMPR_RAZAO_SOCIAL = 'X'"), 2);
    // A count of zero still proves something: the query would fail if the new table had not been
    // committed.
    EXPECT_EQ(db.Count("OUTRA"), 0);
    // A failing statement leaves nothing behind and the connection usable.
    Sql("INSERT INTO EMPRESA (EMPR_ID) VALUES (1)");
    // Id 1 is already there, so the server refuses the duplicate. The count stays at 2 and no
    // transaction is left open.
    EXPECT_THROW(q.ExecSQL(), dbx::EDBXError);
    EXPECT_EQ(db.Count("EMPRESA"), 2);
    EXPECT_FALSE(conn->InTransaction());
}

TEST_F(Consulta, OpenConfirmaAoFechar) {
    // A selectable block that writes: what it wrote is committed when the
    // query closes, not before.
    Sql("EXECUTE BLOCK RETURNS (X INTEGER) AS BEGIN "
        "INSERT INTO EMPRESA (EMPR_ID) VALUES (5); X = 1; SUSPEND; END");
    q.Open();
    // SUSPEND hands over the row after the INSERT has run, so at this point the write is done but
    // not committed, and the count made elsewhere is still zero.
    EXPECT_EQ(q.Fields(0).AsInteger(), 1);
    EXPECT_EQ(db.Count("EMPRESA"), 0);
    q.Close();
    EXPECT_EQ(db.Count("EMPRESA"), 1);
}

TEST_F(Consulta, FecharAConexaoFechaSuasConsultasEOpenReconecta) {
    Sql("SELECT 1 FROM RDB$DATABASE");
    q.Open();
    // Closing the connection closes the query but leaves its SQL and its link to the connection,
    // so q.Open needs nothing set again.
    conn->Close();
    EXPECT_FALSE(q.Active());
    q.Open();  // connects again with the same settings
    EXPECT_TRUE(conn->Connected());
    EXPECT_EQ(q.Fields(0).AsInteger(), 1);
}

TEST(TextoDeData, FormasBrasileiras) {
    // Day, month, hour, minute and second all have one digit, so each form must add the leading
    // zeros.
    const dbx::TSQLTimeStamp t{2009, 3, 7, 5, 4, 3, 0};
    EXPECT_EQ(dbx::DateToText(t), "07/03/2009");
    EXPECT_EQ(dbx::TimeToText(t), "05:04:03");
    EXPECT_EQ(dbx::TimeStampToText(t), "07/03/2009 05:04:03");
}

// The layer decodes dates and times itself (the client's calls cost two
// floating-point state switches each): every day the server can store and
// times across the whole day decode as the client library decodes them.
TEST(DatasDecodificadas, ComoOClienteAsDecodifica) {
    dbx::fb::Client& c = dbx::fb::LoadClient("");
    // The client supplies the day numbers of both ends, and the loop then visits each day between
    // them, about 3.65 million.
    const ISC_DATE primeiro = c.util->encodeDate(1, 1, 1), ultimo = c.util->encodeDate(9999, 12, 31);
    int diferentes = 0;
    for (ISC_DATE d = primeiro; d <= ultimo; ++d) {
        unsigned y, m, dd, ey, em, ed;
        dbx::DecodeDate(d, y, m, dd);
        c.util->decodeDate(d, &ey, &em, &ed);
        // The counter moves only when a day differs, because && evaluates its right side only
        // then. The first five differences are printed and the total is checked after the loop, so
        // a systematic error does not flood the output.
        if ((y != ey || m != em || dd != ed) && ++diferentes <= 5)
            ADD_FAILURE() << d << ": " << y << "-" << m << "-" << dd << " against " << ey << "-" << em << "-" << ed;
    }
    EXPECT_EQ(diferentes, 0);
    // The unit is a ten-thousandth of a second, so a day has 24 x 3600 x 10000 = 864000000 of
    // them. A step of 9973, just under one second, makes the fraction change along with the
    // seconds, minutes and hours.
    for (ISC_TIME t = 0; t < 864000000u; t += 9973) {
        // The second value is 23:59:59.9999, the last unit of the day, which the step does not
        // land on.
        for (ISC_TIME u : {t, 863999999u}) {
            unsigned h, mi, s, f, eh, emi, es, ef;
            dbx::DecodeTime(u, h, mi, s, f);
            c.util->decodeTime(u, &eh, &emi, &es, &ef);
            ASSERT_EQ((std::vector<unsigned>{h, mi, s, f}), (std::vector<unsigned>{eh, emi, es, ef})) << u;
        }
    }
}
