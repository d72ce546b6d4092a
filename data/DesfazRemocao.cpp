/*
 * Turns a written journal entry of a terminal's removal back into rows of the database. The text
 * from LeArquivoEntrada goes to LeEntrada, where Leitor cuts it into statements and tokens and
 * Comando walks them by a narrow grammar, rebuilding the SQL from the tokens it accepts.
 * RestauraEntrada then runs that rebuilt SQL in one transaction, after checking that the tables
 * written are ones a removal reaches in this database. Reading and restoring are separate steps,
 * so an entry is refused as a whole before the first row is written. Entries that do not fit are
 * refused by throwing ERecusa.
 */
#include "data/DesfazRemocao.h"
#include "data/DiarioRemocoes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <tuple>

namespace data {

namespace {

using Tabela = TTabelaDoTerminal;
constexpr const auto& kTabelas = kTabelasDoTerminal;

// An entry is a few megabytes at most (rows of a terminal, long values
// in pieces); anything far larger is not one.
constexpr std::size_t kMaiorEntrada = 256u << 20;

// The messages here hold single-byte Windows-1252 characters written as hex escapes, so an edit
// must keep them as escapes whatever the encoding of the source.
[[noreturn]] void Recusa(int linha, const std::string& porque) {
    throw ERecusa("linha " + std::to_string(linha) + ": " + porque);
}

// ---- tokens ----------------------------------------------------------

struct Token {
    // Introdutor is a word that starts with an underscore, the character set before a hex literal.
    // Sinal covers the punctuation, with "||" as one token. Quotes are already taken off in valor
    // but kept in grafia, so a text that holds a semicolon cannot be mistaken for the sign.
    enum Tipo { Nome, Texto, Hex, Introdutor, Numero, Palavra, Sinal, Comentario } tipo;
    std::string grafia;   // as written
    std::string valor;    // a name, a text or the bytes of a hex literal; a word in upper case
    int linha = 0;
};

// The cast matters: bytes above 0x7F are negative where char is signed, and std::isalpha is
// undefined for those.
bool Letra(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool Digito(char c) { return c >= '0' && c <= '9'; }
// The -1 for other characters is what Proximo tests to refuse a literal.
int ValorHex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads the entry's statements: the text is cut into tokens from `pos`
// up to and with the statement's ';' (or the end). Line comments are
// taken only between statements, by the caller.
class Leitor {
public:
    // The text is viewed and not copied, so it has to outlive the reader.
    explicit Leitor(std::string_view t) : t_(t) {}

    bool Fim() const { return pos_ >= t_.size(); }
    int Linha() const { return linha_; }
    // What ends a statement: ';', or '^' between SET TERM lines.
    void Terminador(const std::string& t) { terminador_ = t; }
    // LeEntrada also reads this to know whether it stands inside a run of blocks.
    const std::string& Terminador() const { return terminador_; }

    // Blank space and, between statements, whole comment lines. Returns
    // the comment lines met.
    std::vector<std::pair<int, std::string>> PulaEntreComandos() {
        std::vector<std::pair<int, std::string>> comentarios;
        for (;;) {
            PulaBrancos();
            if (Fim()) break;
            // A "--" counts as a comment at the very start of a line only. Anywhere else its two
            // minus signs come out as tokens, which the grammar then refuses, since a value takes
            // one sign at most.
            if (t_.substr(pos_, 2) == "--" && (pos_ == 0 || t_[pos_ - 1] == '\n')) {
                const std::size_t fim = t_.find('\n', pos_);
                const std::size_t ate = fim == std::string_view::npos ? t_.size() : fim;
                std::string linha(t_.substr(pos_, ate - pos_));
                // An entry with CRLF line ends gives the same comment text as one with LF.
                if (!linha.empty() && linha.back() == '\r') linha.pop_back();
                comentarios.push_back({linha_, linha});
                // The position stops on the newline itself, so that PulaBrancos passes over it and
                // counts the line.
                pos_ = ate;
                continue;
            }
            break;
        }
        return comentarios;
    }

    // The tokens of one statement, its ';' left out. `fechou` is false when
    // the text ended first.
    std::vector<Token> Comando(bool& fechou) {
        std::vector<Token> v;
        // Set at once, so that the early return at the end of the text reports an unclosed
        // statement.
        fechou = false;
        for (;;) {
            PulaBrancos();
            if (Fim()) return v;
            Token k = Proximo();
            // The terminator must be a Sinal token, so one inside quotes or a comment does not end
            // the statement. Under "^" the semicolons of a block are kept as ordinary tokens,
            // which LeBloco expects.
            if (k.tipo == Token::Sinal && k.grafia == terminador_) {
                fechou = true;
                return v;
            }
            v.push_back(std::move(k));
        }
    }

private:
    // The line count moves here and nowhere else. It stays right because Aspas and the comment
    // branch of Proximo refuse a newline inside a token; a token allowed to span lines would have
    // to count them too.
    void PulaBrancos() {
        while (pos_ < t_.size() && (t_[pos_] == ' ' || t_[pos_] == '\t' || t_[pos_] == '\r' || t_[pos_] == '\n')) {
            if (t_[pos_] == '\n') ++linha_;
            ++pos_;
        }
    }

    // Precondition: not at the end of the text, since the first character is read unchecked.
    // Comando tests Fim just before the call.
    Token Proximo() {
        Token k{Token::Sinal, {}, {}, linha_};
        const char c = t_[pos_];
        const std::size_t inicio = pos_;
        if (c == '"') {
            k.tipo = Token::Nome;
            k.valor = Aspas('"');
        } else if (c == '\'') {
            k.tipo = Token::Texto;
            k.valor = Aspas('\'');
        } else if ((c == 'x' || c == 'X') && pos_ + 1 < t_.size() && t_[pos_ + 1] == '\'') {
            // Steps over the x, because Aspas takes the current character to be the opening quote.
            ++pos_;
            k.tipo = Token::Hex;
            const std::string digitos = Aspas('\'');
            // Two digits make one byte: 4142 becomes the bytes 0x41 0x42, while 414 is refused
            // here before the loop could read past its end.
            if (digitos.size() % 2) Recusa(k.linha, "literal hexadecimal de tamanho \xEDmpar");
            for (std::size_t i = 0; i < digitos.size(); i += 2) {
                const int a = ValorHex(digitos[i]), b = ValorHex(digitos[i + 1]);
                if (a < 0 || b < 0) Recusa(k.linha, "literal hexadecimal com um d\xEDgito que n\xE3o \xE9 hexadecimal");
                k.valor += static_cast<char>(a * 16 + b);
            }
        } else if (Digito(c)) {
            k.tipo = Token::Numero;
            while (pos_ < t_.size() && Digito(t_[pos_])) ++pos_;
            // A fraction or an exponent is taken, not both, and it needs a digit right after the
            // point or the e. So 12.50 and 2e0 are single tokens, while in 1.5e3 the e is left
            // over and refused below.
            if (pos_ + 1 < t_.size() && t_[pos_] == '.' && Digito(t_[pos_ + 1])) {
                ++pos_;
                while (pos_ < t_.size() && Digito(t_[pos_])) ++pos_;
            } else if (pos_ + 1 < t_.size() && (t_[pos_] == 'e' || t_[pos_] == 'E') && Digito(t_[pos_ + 1])) {
                ++pos_;
                while (pos_ < t_.size() && Digito(t_[pos_])) ++pos_;
            }
            // Without this, 12ABC would fall apart into a number and a word with nothing between
            // them in the entry, and be rebuilt with a space.
            if (pos_ < t_.size() && Letra(t_[pos_])) Recusa(k.linha, "n\xFAmero mal formado");
        } else if (Letra(c)) {
            // The dollar sign is accepted after the first character, as in the names of system
            // tables. The value is put in upper case so that keywords match however they are
            // written.
            k.tipo = c == '_' ? Token::Introdutor : Token::Palavra;
            while (pos_ < t_.size() && (Letra(t_[pos_]) || Digito(t_[pos_]) || t_[pos_] == '$')) ++pos_;
            for (char d : t_.substr(inicio, pos_ - inicio))
                k.valor += static_cast<char>(std::toupper(static_cast<unsigned char>(d)));
        } else if (c == '/' && pos_ + 1 < t_.size() && t_[pos_ + 1] == '*') {
            k.tipo = Token::Comentario;
            const std::size_t fim = t_.find("*/", pos_ + 2);
            if (fim == std::string_view::npos) Recusa(k.linha, "/* sem o seu */");
            // Keeps the line count true, as this branch jumps over the comment without going
            // through PulaBrancos.
            for (std::size_t i = pos_; i < fim; ++i)
                if (t_[i] == '\n') Recusa(k.linha, "/* ... */ em mais de uma linha");
            pos_ = fim + 2;
        } else if (c == '|' && pos_ + 1 < t_.size() && t_[pos_ + 1] == '|') {
            pos_ += 2;
        } else if (c && std::strchr("(),;=*-:^", c)) {
            // The test of c itself keeps a zero byte out of this branch: strchr would find it as
            // the end of the list of signs.
            ++pos_;
        } else {
            // The point is not among the signs, so a stray one ends here, as does a byte above
            // 0x7F outside quotes.
            Recusa(k.linha, "caractere que o di\xE1rio n\xE3o escreve");
        }
        k.grafia = std::string(t_.substr(inicio, pos_ - inicio));
        return k;
    }

    // A quoted name or text, its doubled quotes made single. One line.
    std::string Aspas(char aspa) {
        const int linha = linha_;
        std::string s;
        for (++pos_;; ++pos_) {
            // An entry cut off inside quotes gets the same message as one whose statement has no
            // terminator, with the line where the quote opened.
            if (pos_ >= t_.size())
                throw ERecusa("a entrada acaba no meio de um comando (linha " + std::to_string(linha) + ")");
            if (t_[pos_] == '\n' || t_[pos_] == '\r') Recusa(linha, "texto entre aspas sem fim na linha");
            if (t_[pos_] != aspa) {
                s += t_[pos_];
                continue;
            }
            // A doubled quote stands for one: 'a''b' gives a'b, and '' alone gives an empty text,
            // because the second quote has no third after it.
            if (pos_ + 1 < t_.size() && t_[pos_ + 1] == aspa) {
                s += aspa;
                ++pos_;
                continue;
            }
            ++pos_;
            return s;
        }
    }

    std::string_view t_;
    std::size_t pos_ = 0;
    int linha_ = 1;
    std::string terminador_ = ";";
};

// ---- statements ------------------------------------------------------

// Walks one statement's tokens by the journal's grammar; each accepted
// token goes into the statement that will run.
class Comando {
public:
    // Holds a reference to the tokens, which must stay alive while this object is used. The line
    // given is used in messages when the tokens have run out.
    Comando(const std::vector<Token>& v, int linha, bool dialeto1) : v_(v), linha_(linha), dialeto1_(dialeto1) {}

    bool Acabou() const { return i_ >= v_.size(); }
    // Null past the last token, so callers test the pointer before they look at the type.
    const Token* Olha(std::size_t adiante = 0) const { return i_ + adiante < v_.size() ? &v_[i_ + adiante] : nullptr; }
    bool EhPalavra(const char* p) const {
        const Token* k = Olha();
        return k && k->tipo == Token::Palavra && k->valor == p;
    }
    bool EhSinal(const char* s) const {
        const Token* k = Olha();
        return k && k->tipo == Token::Sinal && k->grafia == s;
    }
    void Palavra(const char* p) {
        if (!EhPalavra(p)) Falha(std::string("esperava ") + p);
        Toma();
    }
    void Sinal(const char* s) {
        if (!EhSinal(s)) Falha(std::string("esperava \"") + s + "\"");
        Toma();
    }
    // A name as the journal writes it: double-quoted, or bare on a
    // dialect-1 database.
    bool EhNome() const {
        // For dialect 1 the spelling is tested and not the upper-cased value, so a bare name in
        // lower case is refused. Keywords such as SUBSTRING also pass as names there; LeUpdate
        // tells them apart by comparing with the column just read.
        const Token* k = Olha();
        if (!k) return false;
        if (!dialeto1_) return k->tipo == Token::Nome;
        if (k->tipo != Token::Palavra || k->grafia.empty() || !std::isupper(static_cast<unsigned char>(k->grafia[0])))
            return false;
        for (char ch : k->grafia)
            if (!(std::isupper(static_cast<unsigned char>(ch)) || Digito(ch) || ch == '_' || ch == '$')) return false;
        return true;
    }
    std::string Nome() {
        if (!EhNome()) Falha(dialeto1_ ? "esperava um nome" : "esperava um nome entre aspas");
        // The value has the quotes taken off, so the same table or column compares equal in both
        // dialects. The quotes remain in the rebuilt text, which uses the spelling.
        return Toma().valor;
    }
    // Moves past one token and appends its spelling to the statement that will run. There is no
    // bounds check here: callers look with Olha, or a test built on it, first. The reference
    // points into the token vector and stays good while that vector does.
    const Token& Toma() {
        const Token& k = v_[i_++];
        // Comments are left out of the rebuilt SQL, and the spacing flag stays as the token before
        // them set it.
        if (k.tipo == Token::Comentario) return k;
        // A minus here is always a number's sign, a colon a variable's: each
        // stays beside what follows.
        if (!texto_.empty() && !ultimoMenos_) texto_ += ' ';
        // The tokens - and 5 come out as -5, and : and V1 as :V1, while all others are joined by
        // one space whatever stood between them in the entry. That single spacing lets LeUpdate
        // compare values by their text.
        ultimoMenos_ = k.tipo == Token::Sinal && (k.grafia == "-" || k.grafia == ":");
        texto_ += k.grafia;
        return k;
    }
    void Fim() {
        // Without this check a statement could carry extra tokens after a valid beginning, and
        // they would be dropped in silence.
        if (!Acabou()) Falha("sobra depois do fim do comando");
    }
    // Points at the token not yet taken, so the check has to fail before Toma is called for the
    // message to name the right one.
    [[noreturn]] void Falha(const std::string& porque) const {
        const Token* k = Olha();
        Recusa(k ? k->linha : linha_, porque + (k ? " em \"" + Curto(k->grafia) + "\"" : std::string(" no fim")));
    }
    const std::string& Texto() const { return texto_; }
    std::size_t Tamanho() const { return texto_.size(); }

    // A value exactly as the journal writes one. Returns its token when it
    // is a single integer (for the terminal's number), else null; the bytes
    // of a text or byte literal go to `bytes`.
    struct Valor {
        bool nulo = false;
        bool inteiro = false;
        long long numero = 0;
        // Tells an empty literal from a value that has no bytes at all, as both leave bytes empty.
        bool bytesLidos = false;
        std::string bytes;
    };
    // Takes the tokens of exactly one value and throws if they have another shape. No name,
    // function call or subquery is accepted as a value, apart from the fixed POWER form below.
    Valor LeValor() {
        Valor v;
        const Token* k = Olha();
        if (!k) Falha("esperava um valor");
        if (k->tipo == Token::Palavra) {
            if (k->valor == "NULL") {
                Toma();
                v.nulo = true;
                return v;
            }
            if (k->valor == "TRUE" || k->valor == "FALSE") {
                Toma();
                return v;
            }
            if (k->valor == "DATE" || k->valor == "TIME" || k->valor == "TIMESTAMP") {
                Toma();
                const Token* t = Olha();
                // The shape is checked digit by digit, not the calendar: month 13 passes here and
                // is left to the database to refuse.
                if (!t || t->tipo != Token::Texto || !DataHora(k->valor, t->valor)) Falha("data ou hora mal formada");
                Toma();
                return v;
            }
            Falha("valor que o di\xE1rio n\xE3o escreve");
        }
        if (k->tipo == Token::Texto) {
            // Plain text is limited to printable ASCII, 0x20 to 0x7E. Other bytes have to come as
            // hex, where their meaning does not hang on the connection's character set.
            for (unsigned char c : k->valor)
                if (c < 0x20 || c >= 0x7F) Falha("texto que o di\xE1rio escreveria em hexadecimal");
            v.bytesLidos = true;
            v.bytes = Toma().valor;
            return v;
        }
        if (k->tipo == Token::Hex) {
            v.bytesLidos = true;
            v.bytes = Toma().valor;
            return v;
        }
        if (k->tipo == Token::Introdutor) {
            // An underscore alone is also cut as an Introdutor token, so the name after it is
            // checked here.
            if (k->valor.size() < 2) Falha("conjunto de caracteres sem nome");
            Toma();
            const Token* h = Olha();
            if (!h || h->tipo != Token::Hex) Falha("esperava um literal hexadecimal");
            v.bytesLidos = true;
            v.bytes = Toma().valor;
            return v;
        }
        // Numbers: [-]digits[.digits], [-]0e0, or an integer times a power
        // of two with the short form in a comment.
        bool negativo = false;
        if (EhSinal("-")) {
            Toma();
            negativo = true;
        }
        k = Olha();
        if (!k || k->tipo != Token::Numero) Falha("esperava um n\xFAmero");
        const std::string n = Toma().grafia;
        const bool exp = n.find_first_of("eE") != std::string::npos;
        // Zero is the one number allowed in exponent form; the 2e0 of POWER is read separately
        // below.
        if (exp && n != "0e0" && n != "0E0") Falha("n\xFAmero que o di\xE1rio n\xE3o escreve");
        // Eighteen digits always fit a long long, so stoll cannot overflow. A longer number is
        // still accepted as a value, but inteiro stays false, and it cannot pass as a terminal's
        // number.
        if (!exp && n.find('.') == std::string::npos && n.size() <= 18) {
            v.inteiro = true;
            v.numero = std::stoll(n) * (negativo ? -1 : 1);
        }
        if (EhSinal("*")) {
            if (exp || n.find('.') != std::string::npos) Falha("n\xFAmero que o di\xE1rio n\xE3o escreve");
            // The number read so far is a factor and not the value. For 5 * POWER(2e0, -3) the
            // value is 0.625, so numero must not be taken for it.
            v.inteiro = false;
            Toma();
            Palavra("POWER");
            Sinal("(");
            const Token* b = Olha();
            if (!b || b->tipo != Token::Numero || (b->grafia != "2e0" && b->grafia != "2E0"))
                Falha("esperava 2e0");
            Toma();
            Sinal(",");
            if (EhSinal("-")) Toma();
            const Token* e = Olha();
            if (!e || e->tipo != Token::Numero || e->grafia.find_first_not_of("0123456789") != std::string::npos)
                Falha("esperava um expoente inteiro");
            Toma();
            Sinal(")");
            // The short form is optional and is not compared with the product; Toma leaves it out
            // of the SQL.
            if (const Token* c = Olha(); c && c->tipo == Token::Comentario) Toma();
        }
        return v;
    }

private:
    static std::string Curto(const std::string& s) { return s.size() > 40 ? s.substr(0, 40) + "..." : s; }

    // In the pattern a 9 stands for any digit, and other characters must match themselves. The
    // lengths have to be equal, so a time with fewer decimals is refused.
    static bool Forma(std::string_view s, std::string_view molde) {
        if (s.size() != molde.size()) return false;
        for (std::size_t i = 0; i < s.size(); ++i)
            if (molde[i] == '9' ? !Digito(s[i]) : s[i] != molde[i]) return false;
        return true;
    }
    static bool DataHora(const std::string& tipo, const std::string& s) {
        if (tipo == "DATE") return Forma(s, "9999-99-99");
        if (tipo == "TIME") return Forma(s, "99:99:99.9999");
        return Forma(s, "9999-99-99 99:99:99.9999");
    }

    const std::vector<Token>& v_;
    std::size_t i_ = 0;
    int linha_;
    bool dialeto1_;
    std::string texto_;
    bool ultimoMenos_ = false;
};

// The header: "-- Terminais: removal of terminal N of company 0 from DB at
// YYYY-MM-DD HH:MM:SS by USER. ..."
bool LeCabecalho(const std::string& linha, TEntradaLida& e) {
    // The number may be negative, and at most nine digits are read so that stoi stays within an
    // int. A line that ends right after the number is refused too, as the company must follow.
    static constexpr std::string_view kInicio = "-- Terminais: removal of terminal ";
    if (linha.rfind(kInicio, 0) != 0) return false;
    std::size_t p = kInicio.size();
    const bool negativo = p < linha.size() && linha[p] == '-';
    if (negativo) ++p;
    const std::size_t fimNumero = linha.find_first_not_of("0123456789", p);
    if (fimNumero == p || fimNumero == std::string::npos || fimNumero - p > 9) return false;
    e.terminal = std::stoi(linha.substr(p, fimNumero - p)) * (negativo ? -1 : 1);
    static constexpr std::string_view kEmpresa = " of company 0 from ";
    if (linha.compare(fimNumero, kEmpresa.size(), kEmpresa) != 0) return false;
    const std::size_t banco = fimNumero + kEmpresa.size();
    // The database is what stands before the last " at <time> by ".
    for (std::size_t at = linha.rfind(" at "); at != std::string::npos && at >= banco;
         at = at ? linha.rfind(" at ", at - 1) : std::string::npos) {
        // The offsets from the start of " at ": 4 characters, then 19 of date and time up to 23,
        // then 4 of " by ", so the user starts at 27. The length test comes first and guards the
        // compare, which throws when its start lies beyond the line.
        const std::string quando = linha.substr(at + 4, 19);
        if (quando.size() != 19 || linha.compare(at + 23, 4, " by ") != 0) continue;
        bool forma = true;
        for (std::size_t i = 0; i < 19; ++i) {
            const char m = "9999-99-99 99:99:99"[i];
            forma = forma && (m == '9' ? Digito(quando[i]) : quando[i] == m);
        }
        // A path or later words may contain " at " as well. A match without a well-formed time
        // after it is passed over, and the search goes on to the left, down to where the
        // database's name starts.
        if (!forma) continue;
        e.banco = linha.substr(banco, at - banco);
        e.quando = quando;
        const std::size_t usuario = at + 27;
        const std::size_t ponto = linha.rfind(". isql-fb");
        // The user runs up to the last ". isql-fb", or to the end of the line when that is not
        // found after the name.
        e.usuario = linha.substr(usuario, ponto == std::string::npos || ponto < usuario ? std::string::npos
                                                                                       : ponto - usuario);
        return !e.banco.empty();
    }
    return false;
}

// Null for a table outside the removal's own list, which callers use as the plain yes or no.
const Tabela* DasTres(const std::string& nome) {
    for (const Tabela& t : kTabelas)
        if (nome == t.nome) return &t;
    return nullptr;
}

// What is known while an entry is read.
struct Leitura {
    // A reference to the result being built in LeEntrada, so what the statement readers record
    // lands there directly.
    TEntradaLida& e;
    // Each row the entry inserts: its table and its values as written, so
    // that a piece appended later is known to go to one of them.
    std::vector<std::pair<std::string, std::map<std::string, std::string>>> inseridas;
    bool voltas = false;   // an UPDATE back was read: no rows after it
    std::string tabela;    // the table the last statement writes

    // Kept as a list and searched in order, so the tables stay in the order in which the entry
    // first writes them.
    void ContaLinha(const std::string& nome) {
        for (auto& [t, n] : e.linhas)
            if (t == nome) {
                ++n;
                return;
            }
        e.linhas.push_back({nome, 1});
    }
};

// A value, or in an EXECUTE BLOCK one of its variables (":V1").
Comando::Valor LeValorOuVariavel(Comando& c, const std::set<std::string>& variaveis, std::string& grafia) {
    // The spelling is whatever Toma appends from this point on, with the joining space then cut
    // off. It is the normalised form, so two values that differ only in spacing give the same
    // text.
    const std::size_t antes = c.Tamanho();
    Comando::Valor v;
    if (!variaveis.empty() && c.EhSinal(":")) {
        c.Toma();
        const Token* k = c.Olha();
        if (!k || k->tipo != Token::Palavra || !variaveis.count(k->valor)) c.Falha("vari\xE1vel que o bloco n\xE3o declara");
        c.Toma();
        // A variable is declared from a hex literal, so it counts as bytes where LeUpdate asks for
        // a piece.
        v.bytesLidos = true;
    } else {
        v = c.LeValor();
    }
    grafia = c.Texto().substr(antes);
    while (!grafia.empty() && grafia.front() == ' ') grafia.erase(0, 1);
    return v;
}

// INSERT INTO T (A, ...) VALUES (v, ...)
void LeInsert(Comando& c, Leitura& l, const std::set<std::string>& variaveis) {
    TEntradaLida& e = l.e;
    // The literal is split in two because a hex escape swallows every hex digit that follows: \xF5
    // directly before "es" would take in the e. The other split messages are split for the same
    // reason.
    if (l.voltas) c.Falha("linha depois das atualiza\xE7\xF5" "es de volta");
    c.Palavra("INSERT");
    c.Palavra("INTO");
    const std::string tabela = c.Nome();
    l.tabela = tabela;
    c.Sinal("(");
    std::vector<std::string> colunas;
    for (;;) {
        colunas.push_back(c.Nome());
        if (c.EhSinal(")")) break;
        c.Sinal(",");
    }
    c.Sinal(")");
    c.Palavra("VALUES");
    c.Sinal("(");
    std::map<std::string, Comando::Valor> valores;
    std::map<std::string, std::string> grafias;
    // Runs over the columns, so a missing value fails at the comma and an extra one at the closing
    // parenthesis.
    for (std::size_t i = 0; i < colunas.size(); ++i) {
        if (i) c.Sinal(",");
        std::string grafia;
        Comando::Valor v = LeValorOuVariavel(c, variaveis, grafia);
        // A repeated column would leave it unclear which value the checks below have looked at.
        if (!valores.emplace(colunas[i], std::move(v)).second) c.Falha("coluna repetida");
        grafias[colunas[i]] = grafia;
    }
    c.Sinal(")");
    // The removal's own tables hold the terminal's rows of company 0 only.
    if (const Tabela* t = DasTres(tabela)) {
        // Both columns must be present and be written as plain integers. With a header for
        // terminal 12, a row with terminal 13, with company 5 or with 12.0 in place of 12 is
        // refused.
        const auto term = valores.find(t->terminal), empr = valores.find(t->empresa);
        if (term == valores.end() || empr == valores.end() || !term->second.inteiro || !empr->second.inteiro ||
            term->second.numero != e.terminal || empr->second.numero != 0)
            c.Falha("linha de " + tabela + " que n\xE3o \xE9 do terminal " + std::to_string(e.terminal) +
                    " da empresa 0");
        if (tabela == "TERMINAL") {
            // The current row is counted further down, so any TERMINAL found here is an earlier
            // one.
            for (const auto& [t2, n] : e.linhas)
                if (t2 == "TERMINAL") c.Falha("segunda linha de TERMINAL");
            if (const auto cod = valores.find("TERM_CODIGO"); cod != valores.end() && cod->second.bytesLidos) {
                e.codigo = cod->second.bytes;
                e.temCodigo = true;
            }
        }
    } else if (e.linhas.empty()) {
        // Rows of other tables can come only after a row of the removal's own tables, whose
        // terminal and company have been checked.
        c.Falha("a primeira linha n\xE3o \xE9 a do terminal");
    }
    l.ContaLinha(tabela);
    l.inseridas.push_back({tabela, std::move(grafias)});
}

// UPDATE T SET C = C || v | C = SUBSTRING(C FROM 1 FOR n) || v  (a piece of
// a row the entry inserted), or SET C = v, ... (a row a SET NULL or SET
// DEFAULT rule changed, set back); WHERE K = v AND ...
TTipoComando LeUpdate(Comando& c, Leitura& l, const std::set<std::string>& variaveis) {
    // Returns Acrescenta for a piece and Volta for a row set back. RestauraEntrada checks the two
    // against different lists of tables, so the difference decides what an entry may touch.
    c.Palavra("UPDATE");
    const std::string tabela = c.Nome();
    l.tabela = tabela;
    c.Palavra("SET");
    bool pedaco = false, volta = false;
    for (bool primeira = true; primeira || c.EhSinal(","); primeira = false) {
        if (!primeira) c.Sinal(",");
        const std::string coluna = c.Nome();
        c.Sinal("=");
        std::string grafia;
        // The token after the next tells the forms apart: C || v has "||" there, SUBSTRING( has
        // the parenthesis, and the rest is read as a plain value.
        const Token* depois = c.Olha(1);
        if (c.EhNome() && c.Olha()->valor == coluna && depois && depois->grafia == "||") {
            c.Toma();
            c.Sinal("||");
            if (!LeValorOuVariavel(c, variaveis, grafia).bytesLidos) c.Falha("esperava um peda\xE7o de texto ou de bytes");
            pedaco = true;
        } else if (c.EhPalavra("SUBSTRING") && depois && depois->grafia == "(") {
            c.Toma();
            c.Sinal("(");
            // The column cut must be the one assigned, so a piece extends a value and cannot copy
            // from another column.
            if (c.Nome() != coluna) c.Falha("acrescenta a outra coluna");
            c.Palavra("FROM");
            const Comando::Valor de = c.LeValor();
            if (!de.inteiro || de.numero != 1) c.Falha("esperava FROM 1");
            c.Palavra("FOR");
            const Comando::Valor ate = c.LeValor();
            if (!ate.inteiro || ate.numero < 0) c.Falha("esperava um tamanho");
            c.Sinal(")");
            c.Sinal("||");
            if (!LeValorOuVariavel(c, variaveis, grafia).bytesLidos) c.Falha("esperava um peda\xE7o de texto ou de bytes");
            pedaco = true;
        } else {
            // A row set back is written outside blocks, with its values in place.
            if (!variaveis.empty()) c.Falha("o bloco s\xF3 acrescenta um peda\xE7o");
            c.LeValor();
            volta = true;
        }
    }
    // One statement is one kind or the other, since each has its own rules on tables and order
    // below.
    if (pedaco && volta) c.Falha("mistura um peda\xE7o com uma atualiza\xE7\xE3o de volta");
    c.Palavra("WHERE");
    std::map<std::string, std::string> chave;
    for (bool primeira = true; primeira || c.EhPalavra("AND"); primeira = false) {
        if (!primeira) c.Palavra("AND");
        const std::string coluna = c.Nome();
        c.Sinal("=");
        std::string grafia;
        const std::size_t antes = c.Tamanho();
        // A comparison with NULL matches no row in SQL, so such an UPDATE would change nothing
        // without an error.
        if (c.LeValor().nulo) c.Falha("chave nula");
        grafia = c.Texto().substr(antes);
        while (!grafia.empty() && grafia.front() == ' ') grafia.erase(0, 1);
        if (!chave.emplace(coluna, grafia).second) c.Falha("coluna repetida");
    }
    if (pedaco) {
        if (l.voltas) c.Falha("peda\xE7o depois das atualiza\xE7\xF5" "es de volta");
        // Only onto a row this entry put back.
        bool achou = false;
        // The columns of the key must all match within the same inserted row, and by their
        // spelling: a key 12 matches an inserted 12, not 12.0. One matching row is enough.
        for (const auto& [t, valores] : l.inseridas) {
            if (t != tabela) continue;
            bool igual = true;
            for (const auto& [coluna, grafia] : chave) {
                const auto v = valores.find(coluna);
                igual = igual && v != valores.end() && v->second == grafia;
            }
            achou = achou || igual;
        }
        if (!achou) c.Falha("peda\xE7o de uma linha que a entrada n\xE3o insere");
        return TTipoComando::Acrescenta;
    }
    // Rows of these tables are put back whole by INSERT, so no UPDATE of existing ones is
    // accepted.
    if (DasTres(tabela)) c.Falha("atualiza\xE7\xE3o de volta numa tabela da remo\xE7\xE3o");
    // From here on LeInsert refuses rows and the branch above refuses pieces, so the updates back
    // come last in an entry.
    l.voltas = true;
    l.ContaLinha(tabela);
    return TTipoComando::Volta;
}

// EXECUTE BLOCK AS DECLARE V1 BLOB SUB_TYPE 0 = x'..'; ... BEGIN <INSERT or
// UPDATE piece>; END
TTipoComando LeBloco(Comando& c, Leitura& l) {
    c.Palavra("EXECUTE");
    c.Palavra("BLOCK");
    c.Palavra("AS");
    std::set<std::string> variaveis;
    while (c.EhPalavra("DECLARE")) {
        c.Toma();
        const Token* k = c.Olha();
        // The names must run V1, V2, V3 in order: with one variable already read, the next must be
        // V2. This also rules out a name declared twice.
        if (!k || k->tipo != Token::Palavra || k->valor != "V" + std::to_string(variaveis.size() + 1))
            c.Falha("vari\xE1vel que o di\xE1rio n\xE3o declara");
        variaveis.insert(c.Toma().valor);
        c.Palavra("BLOB");
        c.Palavra("SUB_TYPE");
        const Token* z = c.Olha();
        if (!z || z->tipo != Token::Numero || z->grafia != "0") c.Falha("esperava SUB_TYPE 0");
        c.Toma();
        c.Sinal("=");
        const Token* h = c.Olha();
        if (!h || h->tipo != Token::Hex) c.Falha("esperava um literal hexadecimal");
        c.Toma();
        c.Sinal(";");
    }
    // Besides being refused, an empty set could not work further on: LeValorOuVariavel takes it to
    // mean that no block is being read.
    if (variaveis.empty()) c.Falha("bloco sem vari\xE1vel");
    c.Palavra("BEGIN");
    TTipoComando tipo;
    if (c.EhPalavra("INSERT")) {
        LeInsert(c, l, variaveis);
        tipo = TTipoComando::Insere;
    } else if (c.EhPalavra("UPDATE")) {
        tipo = LeUpdate(c, l, variaveis);
        if (variaveis.size() != 1) c.Falha("um peda\xE7o tem uma vari\xE1vel");
    } else {
        c.Falha("bloco que o di\xE1rio n\xE3o escreve");
    }
    // The semicolon after the inner statement and the END go into the rebuilt text too, as the
    // server receives the whole block as one command.
    c.Sinal(";");
    c.Palavra("END");
    return tipo;
}

}  // namespace

// The order enforced is the header, SET NAMES, an optional SET SQL DIALECT 1, SET BAIL ON, the
// rows and COMMIT. The SET lines and the COMMIT are checked but not stored, so comandos holds row
// statements alone and the transaction belongs to RestauraEntrada.
TEntradaLida LeEntrada(std::string_view texto) {
    TEntradaLida e;
    Leitura l{e, {}, false, {}};
    Leitor leitor(texto);
    bool cabecalho = false, nomes = false, bail = false, commit = false;
    for (;;) {
        for (const auto& [linha, comentario] : leitor.PulaEntreComandos()) {
            if (commit) Recusa(linha, "texto depois do COMMIT");
            // The first comment line must be the header; later ones are passed over until the
            // COMMIT, after which even a comment is refused.
            if (!cabecalho) {
                if (!LeCabecalho(comentario, e)) Recusa(linha, "o cabe\xE7" "alho do di\xE1rio n\xE3o est\xE1 aqui");
                cabecalho = true;
            }
        }
        if (leitor.Fim()) break;
        const int linha = leitor.Linha();
        if (!cabecalho) Recusa(linha, "o cabe\xE7" "alho do di\xE1rio n\xE3o est\xE1 aqui");
        if (commit) Recusa(linha, "texto depois do COMMIT");
        bool fechou = false;
        const std::vector<Token> tokens = leitor.Comando(fechou);
        if (!fechou) throw ERecusa("a entrada acaba no meio de um comando (linha " + std::to_string(linha) + ")");
        // The dialect is taken as known at this point. It can change only before the first row, so
        // the rows are all read with the same rule for names.
        Comando c(tokens, linha, e.dialeto1);
        const bool emBloco = leitor.Terminador() == "^";
        // True once a row has been stored; NAMES, SQL and BAIL are then refused.
        const bool linhas = !e.comandos.empty();
        if (c.EhPalavra("SET")) {
            c.Toma();
            if (c.EhPalavra("NAMES") && !linhas && !nomes) {
                c.Toma();
                c.Palavra("WIN1252");
                nomes = true;
            } else if (c.EhPalavra("SQL") && nomes && !bail && !linhas && !e.dialeto1) {
                c.Toma();
                c.Palavra("DIALECT");
                const Token* k = c.Olha();
                if (!k || k->grafia != "1") c.Falha("SET que o di\xE1rio n\xE3o escreve");
                c.Toma();
                e.dialeto1 = true;
            } else if (c.EhPalavra("BAIL") && nomes && !bail && !linhas) {
                c.Toma();
                c.Palavra("ON");
                bail = true;
            } else if (c.EhPalavra("TERM") && bail) {
                // SET TERM ^ ; before a run of blocks, SET TERM ; ^ after it.
                c.Toma();
                if (!emBloco) {
                    c.Sinal("^");
                    // Takes effect from the next statement. The line SET TERM ^ ; was itself still
                    // closed by the semicolon, and the line that switches back is closed by "^".
                    leitor.Terminador("^");
                } else {
                    c.Sinal(";");
                    leitor.Terminador(";");
                }
            } else {
                c.Falha("SET que o di\xE1rio n\xE3o escreve");
            }
            c.Fim();
            continue;
        }
        // Inside a run of blocks a COMMIT is not taken here and falls through to the refusal
        // below, so the entry has to switch the terminator back first.
        if (c.EhPalavra("COMMIT") && !emBloco) {
            c.Toma();
            c.Fim();
            commit = true;
            continue;
        }
        if (!bail) Recusa(linha, "linhas antes de SET NAMES WIN1252 e SET BAIL ON");
        TTipoComando tipo;
        std::string tabela;
        if (emBloco) {
            if (!c.EhPalavra("EXECUTE")) c.Falha("comando que o di\xE1rio n\xE3o escreve entre SET TERM");
            tipo = LeBloco(c, l);
        } else if (c.EhPalavra("INSERT")) {
            LeInsert(c, l, {});
            tipo = TTipoComando::Insere;
        } else if (c.EhPalavra("UPDATE")) {
            tipo = LeUpdate(c, l, {});
        } else {
            c.Falha("comando que o di\xE1rio n\xE3o escreve");
        }
        c.Fim();
        tabela = l.tabela;
        // Stores the text rebuilt from the accepted tokens, not the slice of the file.
        e.comandos.push_back({tabela, c.Texto(), tipo});
    }
    if (!cabecalho) throw ERecusa("a entrada est\xE1 vazia ou n\xE3o tem o cabe\xE7" "alho do di\xE1rio");
    // An entry cut off exactly between two statements looks complete up to there; the missing
    // COMMIT is what shows it.
    if (!commit) throw ERecusa("a entrada acaba antes do seu COMMIT");
    if (leitor.Terminador() != ";") throw ERecusa("a entrada acaba sem o seu SET TERM ; ^");
    bool terminal = false;
    for (const auto& [t, n] : e.linhas) terminal = terminal || t == "TERMINAL";
    if (!terminal) throw ERecusa("a entrada n\xE3o tem a linha do terminal em TERMINAL");
    return e;
}

namespace {

// After the entry's ".sql", what became of it.
constexpr std::string_view kRestaurada = ".restored";
// Each ending has to match one used in LeNomeEntrada's list, which turns it into a state.
constexpr std::string_view kDesnecessaria = ".not-needed";
constexpr std::string_view kIncerta = ".outcome-unknown";

}  // namespace

// Reads a name such as yyyymmdd-hhmmss-terminal-12-2.sql.restored: the ending gives the state, the
// first 15 characters the moment, then terminal 12 and number 2. On a name that does not fit, some
// fields may already be filled, so callers must look at valido first.
TNomeEntrada LeNomeEntrada(std::string_view nome) {
    TNomeEntrada n;
    for (auto [marca, estado] : {std::pair{kRestaurada, TEstadoEntrada::Restaurada},
                                 std::pair{kDesnecessaria, TEstadoEntrada::Desnecessaria},
                                 std::pair{kIncerta, TEstadoEntrada::Incerta}}) {
        if (nome.ends_with(marca)) {
            nome.remove_suffix(marca.size());
            n.estado = estado;
            // One ending at most is taken off; a name with two of them then fails the test for
            // .sql.
            break;
        }
    }
    if (!nome.ends_with(".sql")) return n;
    nome.remove_suffix(4);
    // yyyymmdd-hhmmss-terminal-N[-k], N perhaps negative
    static constexpr std::string_view kMeio = "-terminal-";
    // The length is tested first, because substr throws when its start lies beyond the end. The
    // shortest name that fits has 26 characters: 15, then 10 for the middle part and one digit.
    if (nome.size() < 15 + kMeio.size() + 1 || nome.substr(15, kMeio.size()) != kMeio) return n;
    for (std::size_t i = 0; i < 15; ++i)
        if (i == 8 ? nome[i] != '-' : !Digito(nome[i])) return n;
    std::string_view resto = nome.substr(15 + kMeio.size());
    // A leading minus is the terminal's sign and is removed before the search for the next dash,
    // so -12-2 is read as terminal -12, number 2.
    const bool negativo = resto.starts_with("-");
    if (negativo) resto.remove_prefix(1);
    const std::size_t traco = resto.find('-');
    const std::string_view numero = resto.substr(0, traco);
    const std::string_view seguinte = traco == std::string_view::npos ? std::string_view{} : resto.substr(traco + 1);
    auto inteiro = [](std::string_view s, int& v) {
        if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string_view::npos) return false;
        v = std::stoi(std::string(s));
        return true;
    };
    if (!inteiro(numero, n.terminal)) return n;
    if (negativo) n.terminal = -n.terminal;
    // A dash must be followed by a number of 2 or more, so endings such as 12- and 12-1 are not
    // entries.
    if (traco != std::string_view::npos && (!inteiro(seguinte, n.numero) || n.numero < 2)) return n;
    n.momento = std::string(nome.substr(0, 15));
    n.valido = true;
    return n;
}

std::string NomeRestaurada(std::string_view nome) { return std::string(nome) + std::string(kRestaurada); }

std::vector<TItemDiario> EntradasDoDiario(const std::string& pasta) {
    std::vector<TItemDiario> v;
    std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(pasta.c_str()), closedir);
    // A folder that cannot be opened, as when none exists yet, gives an empty list and no error.
    if (!d) return v;
    while (const dirent* e = readdir(d.get())) {
        const std::string nome = e->d_name;
        if (nome.empty() || nome[0] == '.') continue;   // ., .. and the temporary files
        TNomeEntrada n = LeNomeEntrada(nome);
        if (!n.valido) continue;
        v.push_back({pasta + "/" + nome, std::move(n)});
    }
    // The moment has a fixed width, so comparing it as text gives the order of time. Terminal and
    // number are compared as integers, which puts -10 after -2. The path settles what is left, so
    // the order does not depend on readdir.
    std::sort(v.begin(), v.end(), [](const TItemDiario& a, const TItemDiario& b) {
        return std::tie(a.nome.momento, a.nome.terminal, a.nome.numero, a.caminho) <
               std::tie(b.nome.momento, b.nome.terminal, b.nome.numero, b.caminho);
    });
    return v;
}

std::string LeArquivoEntrada(const std::string& caminho) {
    // O_NOFOLLOW makes the open fail if the last part of the path is a symbolic link. O_NONBLOCK
    // keeps the open from waiting for a writer when the path is a FIFO, so that the check of the
    // file type can be reached.
    const int fd = open(caminho.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw ERecusa(caminho + ": " + std::strerror(errno));
    // Closes the descriptor on the way out, also when the reading throws.
    struct Fecha {
        int fd;
        ~Fecha() { close(fd); }
    } fecha{fd};
    return LeArquivoEntrada(fd, caminho);
}

// For a descriptor the caller already holds and goes on owning. The path is used in messages
// alone; the checks are made on the open file, so a rename in between does not affect them.
std::string LeArquivoEntrada(int fd, const std::string& caminho) {
    struct stat st{};
    if (fstat(fd, &st) != 0) throw ERecusa(caminho + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) throw ERecusa(caminho + ": n\xE3o \xE9 um arquivo comum");
    // Another user's file could hold anything: only the operator's own.
    if (st.st_uid != geteuid()) throw ERecusa(caminho + ": o arquivo pertence a outro usu\xE1rio");
    if (static_cast<std::size_t>(st.st_size) > kMaiorEntrada) throw ERecusa(caminho + ": grande demais para uma entrada");
    std::string texto;
    char buf[1 << 16];
    // Reads with pread from offset 0, so the descriptor's own position neither matters nor moves.
    for (off_t at = 0;;) {
        const ssize_t n = pread(fd, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw ERecusa(caminho + ": " + std::strerror(errno));
        if (n == 0) break;
        at += n;
        texto.append(buf, static_cast<std::size_t>(n));
        // Checked again while reading, because the file may grow after fstat gave its size.
        if (texto.size() > kMaiorEntrada) throw ERecusa(caminho + ": grande demais para uma entrada");
    }
    return texto;
}

// Finds which tables a removal can reach by following the delete rules declared in this database,
// starting from the removal's own tables. The result depends on the database connected to, not on
// the entry.
TTabelasRestauraveis TabelasRestauraveis(dbx::TSQLConnection& conexao) {
    // Foreign keys whose delete rule reaches the child's rows, by parent:
    // a CASCADE deletes them (they go back as rows, and their own children
    // with them), a SET NULL or SET DEFAULT changes them (they are set back).
    dbx::TSQLQuery q;
    // Runs on the connection as it stands; RestauraEntrada calls this after opening its
    // transaction.
    q.SQLConnection = &conexao;
    q.SQL = {
        "SELECT TRIM(PK.RDB$RELATION_NAME), TRIM(FK.RDB$RELATION_NAME), TRIM(RC.RDB$DELETE_RULE)",
        "FROM RDB$REF_CONSTRAINTS RC",
        "JOIN RDB$RELATION_CONSTRAINTS FK ON FK.RDB$CONSTRAINT_NAME = RC.RDB$CONSTRAINT_NAME",
        "JOIN RDB$RELATION_CONSTRAINTS PK ON PK.RDB$CONSTRAINT_NAME = RC.RDB$CONST_NAME_UQ",
        "WHERE TRIM(RC.RDB$DELETE_RULE) IN ('CASCADE', 'SET NULL', 'SET DEFAULT')",
    };
    q.Open();
    struct Regra {
        std::string filha;
        bool cascata;
    };
    std::multimap<std::string, Regra> regras;
    for (; !q.Eof(); q.Next())
        regras.emplace(q.Fields(0).AsString(), Regra{q.Fields(1).AsString(), q.Fields(2).AsString() == "CASCADE"});
    q.Close();
    TTabelasRestauraveis t;
    for (const Tabela& tr : kTabelas) t.linhas.push_back(tr.nome);
    // The list grows while it is walked, so tables added by a cascade have their own children
    // looked up later: if A cascades to B and B to C, both B and C are added. It must go by index,
    // as push_back may move the elements.
    for (std::size_t i = 0; i < t.linhas.size(); ++i) {
        const auto [de, ate] = regras.equal_range(t.linhas[i]);
        for (auto it = de; it != ate; ++it) {
            std::vector<std::string>& lista = it->second.cascata ? t.linhas : t.voltas;
            // Leaving out tables already listed is also what ends the loop when keys form a cycle
            // or a table refers to itself. Children in voltas are not followed, since their rows
            // are changed and not deleted.
            if (std::find(lista.begin(), lista.end(), it->second.filha) == lista.end()) lista.push_back(it->second.filha);
        }
    }
    return t;
}

void RestauraEntrada(dbx::TSQLConnection& conexao, const TEntradaLida& entrada) {
    if (!conexao.Connected()) conexao.Open();
    // Snapshot isolation gives the checks and the writes below one view of the database, the
    // transaction's own changes apart.
    dbx::TDBXTransaction* transacao = conexao.BeginTransaction(dbx::TDBXIsolation::SnapShot);
    try {
        const TTabelasRestauraveis tabelas = TabelasRestauraveis(conexao);
        // All statements are checked before the first one runs. A table can stand in one list and
        // not in the other, so the kind of statement picks the list.
        for (const TComandoEntrada& c : entrada.comandos) {
            const std::vector<std::string>& lista =
                c.tipo == TTipoComando::Volta ? tabelas.voltas : tabelas.linhas;
            if (std::find(lista.begin(), lista.end(), c.tabela) == lista.end())
                throw ERecusa("a entrada escreve na tabela " + c.tabela +
                              ", que a remo\xE7\xE3o n\xE3o alcan\xE7" "a neste banco");
        }
        {
            dbx::TSQLQuery q;
            q.SQLConnection = &conexao;
            q.SQL = {"SELECT COUNT(*) FROM TERMINAL WHERE TERM_ID = ? AND TERM_EMPR_ID = 0"};
            q.Params(0).SetAsInteger(entrada.terminal);
            q.Open();
            // Counts the row that the entry would insert. Any found means that the terminal is
            // there already, and the entry is refused before it writes.
            const int ha = q.Fields(0).AsInteger();
            q.Close();
            if (ha != 0)
                throw ERecusa("o terminal " + std::to_string(entrada.terminal) +
                              " da empresa 0 est\xE1 no banco outra vez");
        }
        dbx::TSQLQuery q;
        q.SQLConnection = &conexao;
        // Keeps the entry's order, which matters: a piece is appended to a row that an earlier
        // statement inserted.
        for (const TComandoEntrada& c : entrada.comandos) {
            q.SQL = {c.texto};
            try {
                q.ExecSQL();
            } catch (const rtl::EDatabaseError& e) {
                // Thrown inside the outer try, so the rows already inserted are rolled back below
                // before the refusal reaches the caller.
                throw ERecusa("o banco recusou uma linha de " + c.tabela + ": " + e.Message);
            }
        }
        conexao.CommitFreeAndNil(transacao);
    } catch (...) {
        // Rolls back only while the transaction is still held.
        if (transacao) {
            try {
                conexao.RollbackFreeAndNil(transacao);
            } catch (...) {
                // A lost connection already ended the transaction on the server.
            }
        }
        // Passes on the first error. One raised by the rollback has been swallowed above, so it
        // cannot hide the reason for the failure.
        throw;
    }
}

}  // namespace data
