// The tools: the reference cipher (against vectors worked out by hand from
// the stored format) and the demo database builder.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <set>

#include "tests/support/TestDatabase.h"
#include "tools/CifraReferencia.h"
#include "tools/Esquema.h"

namespace {

// A failed decode is recorded by EXPECT_TRUE rather than ASSERT_TRUE, because a function that
// returns a value cannot use the ASSERT macros. The caller goes on with whatever plain holds, so a
// later comparison may fail as well.
std::string Decifra(const std::string& c) {
    std::string plain;
    EXPECT_TRUE(cifra_ref::Decifrar(c, plain)) << c;
    return plain;
}

}  // namespace

TEST(CifraReferencia, VetoresCalculadosAMao) {
    // plain is a std::string and not a char pointer because one case is a single zero byte, which
    // a C string would read as empty.
    struct Case { std::string plain; std::uint8_t seed; const char* cipher; };
    // Each cipher byte feeds the next one. For "AB" with seed 0x10: 0x10 + 0x41 = 0x51, xor 'A' =
    // 0x10; then 0x10 + 0x42 = 0x52, xor 'B' = 0x10. The seed itself comes first, which gives
    // 101010. An empty text has no seed either.
    const Case cases[] = {
        {"", 0x10, ""},
        {"A", 0x10, "1010"},
        {"AB", 0x10, "101010"},
        // The key starts over after its seventh letter.
        {"AAAAAAAA", 0x00, "000003070C080F1719"},
        // The sum is reduced modulo 255: byte 0 after 255, byte 255 after 0.
        {std::string(1, '\0'), 0xFF, "FF41"},
        {"\xFF", 0x00, "0041"},
        {"\xE7", 0x0A, "0AB0"},  // (0x0A + 0xE7) mod 255 = 0xF1, xor 'A'
    };
    for (const Case& k : cases) EXPECT_EQ(cifra_ref::Cifrar(k.plain, k.seed, "ABCDEFG"), k.cipher) << k.cipher;
    std::string plain;
    ASSERT_TRUE(cifra_ref::Decifrar("000003070c080f1719", plain, "ABCDEFG"));
    EXPECT_EQ(plain, "AAAAAAAA") << "lower-case digits read the same";
    // 'G' is not a hexadecimal digit. The next case has an odd number of digits, so its last byte
    // is incomplete.
    EXPECT_FALSE(cifra_ref::Decifrar("10G0", plain, "ABCDEFG"));
    EXPECT_FALSE(cifra_ref::Decifrar("101", plain, "ABCDEFG"));
}

TEST(CifraReferencia, ChaveDaBuildFazIdaEVoltaDeCadaByteMenosOsCasosDoModulo) {
    const std::string_view key = cifra_ref::ChaveDaBuild();
    ASSERT_EQ(key.size(), 7u);
    for (char ch : key) EXPECT_TRUE(ch >= 'A' && ch <= 'Z');
    std::string all;
    // Bytes 0 and 255 are left out because they are equal modulo 255, so a round trip cannot tell
    // them apart. They are checked separately below.
    for (int b = 1; b <= 254; ++b) all += static_cast<char>(b);
    for (int seed : {0, 1, 127, 254, 255}) {
        const std::string c = cifra_ref::Cifrar(all, static_cast<std::uint8_t>(seed));
        // Two digits for the seed and two for each byte: 2 + 2 * 254 = 510.
        ASSERT_EQ(c.size(), 2 + 2 * all.size());
        EXPECT_EQ(c.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        EXPECT_EQ(Decifra(c), all) << seed;
    }
    // After 7, byte 0 and byte 255 both give the sum 7, and the decoder answers 255. After 255
    // both give 0, and there it answers 0.
    EXPECT_EQ(Decifra(cifra_ref::Cifrar(std::string(1, '\0'), 7)), "\xFF");
    EXPECT_EQ(Decifra(cifra_ref::Cifrar(std::string(1, '\0'), 255)), std::string(1, '\0'));
}

TEST(BancoDemo, MontaOBancoDemoERecusaSobrescrever) {
    const std::string dir = testsupport::MakeTempDir("terminais-demo-");
    const std::string file = dir + "/demo.fdb";
    // The quotes keep paths with spaces whole in the shell. The 12 is the number of terminals that
    // the joined query below must find.
    const std::string cmd = std::string("'") + TERMINAIS_DEMO + "' '" + file + "' 12 > '" + dir + "/out.txt'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    {
        // The inner block destroys the query and then the connection, so the file is no longer
        // held open here when the tool runs again.
        dbx::TSQLConnection c;
        esquema::ConfigurarEmbutido(c, file);
        c.Open();
        dbx::TSQLQuery q;
        q.SQLConnection = &c;
        // The inner join drops the terminal whose company has no EMPRESA row, so 12 rows come back
        // while the table holds 13.
        q.SQL.Add("SELECT TM.TERM_ID, TM.TERM_EMPR_ID, TM.TERM_CODIGO, TM.TERM_VALIDADOR, TM.TERM_HARDWARE, "
                  "TM.TERM_ATIVO FROM TERMINAL TM INNER JOIN EMPRESA EP ON (EP.EMPR_ID = TM.TERM_EMPR_ID)");
        q.Open();
        int rows = 0, emptyValidator = 0, nullValidator = 0;
        std::set<int> companies, statuses;
        std::set<std::string> codes;
        for (; !q.Eof(); q.Next(), ++rows) {
            companies.insert(q.Fields(1).AsInteger());
            statuses.insert(q.Fields(5).AsInteger());
            const std::string code = Decifra(q.Fields(2).AsString());
            EXPECT_FALSE(code.empty());
            codes.insert(code);
            // Null and empty validators are counted apart, so null is tested before the text is
            // read.
            if (q.Fields(3).IsNull()) ++nullValidator;
            else if (q.Fields(3).AsString().empty()) ++emptyValidator;
            else EXPECT_EQ(Decifra(q.Fields(3).AsString()).rfind("VAL-", 0), 0u);
            EXPECT_EQ(Decifra(q.Fields(4).AsString()).rfind("HW-", 0), 0u);
        }
        EXPECT_EQ(rows, 12);
        EXPECT_EQ(codes.size(), 12u);
        EXPECT_TRUE(codes.count("Caixa Balc\xE3o")) << "a Windows-1252 text among them";
        EXPECT_EQ(companies, (std::set<int>{0, 1}));
        EXPECT_EQ(statuses, (std::set<int>{0, 1}));
        EXPECT_EQ(emptyValidator, 1);
        EXPECT_EQ(nullValidator, 1);
        q.Close();
        q.SQL.Clear();
        // RDB$DATABASE has a single row, so the three counts arrive as three fields of one record.
        q.SQL.Add("SELECT (SELECT COUNT(*) FROM TERMINAL), (SELECT COUNT(*) FROM TERMINAL_CONF WHERE TRCF_TERM_EMPR_ID = 0), "
                  "(SELECT COUNT(*) FROM TERMINAL_Z WHERE TERZ_TERM_EMPR_ID = 0) FROM RDB$DATABASE");
        q.Open();
        EXPECT_EQ(q.Fields(0).AsInteger(), 13) << "plus one terminal of a company without a row";
        EXPECT_GT(q.Fields(1).AsInteger(), 0);
        EXPECT_GT(q.Fields(2).AsInteger(), 0);
    }
    const int again = std::system(cmd.c_str());
    EXPECT_NE(again, 0) << "an existing file is not touched";
    std::system(("rm -rf '" + dir + "'").c_str());
}
