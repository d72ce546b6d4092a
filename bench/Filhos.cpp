// The in-process figures over one opened window (interno).
#include "bench/Bench.h"

#include <fcntl.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QEvent>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "data/DiarioRemocoes.h"
#include "data/udmterminal.h"
#include "forms/ufTerminal.h"
#include "funcoes/Funcoes.h"
#include "platform/rtl/Paths.h"
#include "platform/vcl/Forms.h"
#include "tools/CifraReferencia.h"

namespace bench {

long MemoriaKb(std::string_view campo) {
    std::ifstream in("/proc/self/status");
    std::string linha;
    while (std::getline(in, linha))
        if (linha.size() > campo.size() && linha.compare(0, campo.size(), campo) == 0 && linha[campo.size()] == ':')
            return std::stol(linha.substr(campo.size() + 1));
    return -1;
}

namespace {

// The program's folder: morvane.ini is read beside the executable.
void PoeNaPasta(const std::string& pasta) { rtl::SetExeFileNameForTests(pasta + "/terminais"); }

}  // namespace

namespace {

// The three statements of a removal alone, on the window's connection, as
// the data module runs them: one transaction, three statements, commit.
void TresComandos(dbx::TSQLConnection& conexao, int termId) {
    const std::string n = std::to_string(termId);
    const rtl::TStringList comandos[] = {
        {"DELETE FROM TERMINAL_CONF", "WHERE TRCF_TERM_ID = " + n, "AND TRCF_TERM_EMPR_ID = 0"},
        {"DELETE FROM TERMINAL_Z", "WHERE TERZ_TERM_ID = " + n, "AND TERZ_TERM_EMPR_ID = 0"},
        {"DELETE FROM TERMINAL", "WHERE TERM_ID = " + n, "AND TERM_EMPR_ID = 0"},
    };
    dbx::TSQLQuery qry;
    qry.SQLConnection = &conexao;
    dbx::TDBXTransaction* t = conexao.BeginTransaction();
    for (const auto& c : comandos) {
        qry.SQL = c;
        qry.ExecSQL();
        qry.SQL.Clear();
    }
    conexao.CommitFreeAndNil(t);
}

// About the size of a terminal's entry with its configuration and Z rows.
constexpr std::size_t kTamanhoEntrada = 2048;

// The journal's two flushes alone: a file of an entry's size written in the
// journal's folder, then the time of fsync on it and on the folder.
double DuasDescargas(const std::string& pasta, std::size_t tamanho) {
    const std::string caminho = pasta + "/.bench-descarga";
    const int fd = open(caminho.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) throw std::runtime_error("cannot write in " + pasta);
    const std::string texto(tamanho, 'x');
    if (write(fd, texto.data(), texto.size()) != static_cast<ssize_t>(texto.size()))
        throw std::runtime_error("short write in " + pasta);
    const int dir = open(pasta.c_str(), O_RDONLY | O_DIRECTORY);
    const double t0 = Agora();
    fsync(fd);
    fsync(dir);
    const double t = Agora() - t0;
    close(dir);
    close(fd);
    unlink(caminho.c_str());
    return t;
}

// Counts paints of a widget, so that a repaint that painted nothing is caught.
class ContaPinturas : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++n;
        return false;
    }
    long n = 0;
};

}  // namespace

// The in-process figures over one window opened on the given folder's
// database (a copy: rows are removed). One line per repetition and figure:
// "<figure> <measured> <reference>".
int Interno(int argc, char** argv, const std::string& pasta, int vezes, const std::string& so) {
    PoeNaPasta(pasta);
    // The removals' journal beside the copy of the database.
    setenv("XDG_DATA_HOME", (pasta + "/dados").c_str(), 1);
    std::filesystem::create_directories(data::PastaDoDiario());
    vcl::Application.Initialize(argc, argv);
    forms::CarregaRecursos();
    vcl::Application.MainFormOnTaskBar = true;
    vcl::Application.CreateForm(forms::fTerminal);
    forms::TfTerminal& janela = *forms::fTerminal;
    janela.show();
    if (!QTest::qWaitForWindowExposed(&janela)) throw std::runtime_error("window not exposed");
    QApplication::processEvents();
    data::TdmTerminal& dm = *data::dmTerminal;
    datasnap::TClientDataSet& cds = dm.cdsTerminal;
    vcl::TDBGrid& grade = *janela.grdTerminal;
    const int total = cds.RecordCount();
    if (total < 1000) throw std::runtime_error("the in-process figures need at least 1000 rows");

    // 3. After-open pass against fetching: the list opened without its
    // pass (fetch), then the same pass over the whole list on one thread,
    // the grid bound throughout. The open makes it block by block while the
    // query's thread fetches, so this is the work it adds at the most.
    for (int r = 0; r < (so.empty() || so == "passagem" ? vezes : 0); ++r) {
        const auto passagem = cds.OpenRewrite;
        cds.Close();
        cds.OpenRewrite = {};
        const double t0 = Agora();
        cds.Open();
        const double t1 = Agora();
        cds.DisableControls();
        cds.RewriteTexts(passagem.fields, passagem.rewrite, 1);
        cds.EnableControls();
        dm.cdsTerminalAfterOpen(cds);
        const double t2 = Agora();
        cds.OpenRewrite = passagem;
        if (cds.ChangeCount() != cds.RecordCount()) throw std::runtime_error("the pass left rows unchanged");
        QApplication::processEvents();
        std::printf("passagem %.9f %.9f\n", (t2 - t1) / cds.RecordCount(), (t1 - t0) / cds.RecordCount());
    }

    // 4. Removal: from the Yes (the data set's Delete, which btnExcluirClick
    // calls on Yes) until the grid has taken the row out and repainted,
    // against the three statements alone for a terminal of the same kind
    // (ten rows on: the builder gives every tenth terminal its rows).
    int colunaId = -1;
    for (int c = 0; c < grade.ColumnCount(); ++c)
        if (grade.Columns(c).Field() == &dm.cdsTerminalTERM_ID) colunaId = c;
    if (colunaId < 0) throw std::runtime_error("the grid has no TERM_ID column");
    // Company 0's terminals only (the first two thirds): the others are
    // never removed.
    // A removal takes a few milliseconds and two flushes to disk, whose time
    // varies: at least 75 of them, so that the median is the usual one.
    const int remocoes = std::max(vezes, 75);
    for (int r = 0; r < (so.empty() || so == "remocao" ? remocoes : 0); ++r) {
        const int linha = 5000 + 20 * (r % 3000);
        const int alvoId = dm.cdsTerminalTERM_ID.AsIntegerAt(linha + 10);
        if (dm.cdsTerminalTERM_EMPR_ID.AsIntegerAt(linha) != 0 || dm.cdsTerminalTERM_EMPR_ID.AsIntegerAt(linha + 10) != 0)
            throw std::runtime_error("the removal's rows are not company 0's");
        cds.SetRecNo(linha + 1);
        QApplication::processEvents();
        const int antes = cds.RecordCount();
        // What the user must see afterwards: the row that followed, on the
        // cursor's line.
        const QString seguinte = QString::number(dm.cdsTerminalTERM_ID.AsIntegerAt(linha + 1));
        double ui = 0, direto = 0, apagar = 0, descargas = 0;
        auto pelaJanela = [&] {
            const double t0 = Agora();
            cds.Delete();
            apagar = Agora() - t0;
            QApplication::processEvents();
            ui = Agora() - t0;
        };
        auto sozinhos = [&] {
            const double t0 = Agora();
            TresComandos(dm.dbTerminal, alvoId);
            direto = Agora() - t0;
            descargas = DuasDescargas(data::PastaDoDiario(), kTamanhoEntrada);
        };
        if (r % 2) { sozinhos(); pelaJanela(); } else { pelaJanela(); sozinhos(); }
        if (cds.RecordCount() != antes - 1 || grade.RowCount() != antes - 1 || grade.CurrentRow() != linha ||
            grade.currentIndex().siblingAtColumn(colunaId).data().toString() != seguinte)
            throw std::runtime_error("the row did not leave the grid");
        // The entry's budget: twice the statements, plus its two flushes.
        std::printf("remocao %.9f %.9f\n", ui, 2 * direto + descargas);
        std::printf("remocao-base %.9f %.9f\n", direto, descargas);
        // Not a figure: where the removal's time goes (the data set's
        // Delete with the statements, then the grid's events and paint).
        std::printf("remocao-partes %.9f %.9f\n", apagar, ui - apagar);
    }

    // 5. Painting a screenful: the grid's viewport repainted with the
    // status drawing, against the same grid with the hook removed.
    if (so.empty() || so == "pintura") {
        cds.First();
        QApplication::processEvents();
        ContaPinturas conta;
        grade.viewport()->installEventFilter(&conta);
        auto gancho = grade.OnDrawColumnCell;
        const int n = 40;
        auto pinta = [&](bool comGancho) {
            grade.OnDrawColumnCell = comGancho ? gancho : nullptr;
            const long antes = conta.n;
            const double t0 = Agora();
            for (int i = 0; i < n; ++i) grade.viewport()->repaint();
            const double t = (Agora() - t0) / n;
            if (conta.n - antes != n) throw std::runtime_error("repaint did not paint");
            return t;
        };
        pinta(true);
        pinta(false);
        for (int r = 0; r < vezes; ++r) {
            double com, sem;
            if (r % 2) { sem = pinta(false); com = pinta(true); } else { com = pinta(true); sem = pinta(false); }
            std::printf("pintura %.9f %.9f\n", com, sem);
        }
        grade.OnDrawColumnCell = gancho;
        grade.viewport()->removeEventFilter(&conta);
    }

    // 6. Cipher: deciphering against a plain hexadecimal decode of the same
    // texts, the same lengths as the stored columns (6 to 40 characters).
    if (so.empty() || so == "cifra") {
        std::mt19937 gerador(7);
        std::vector<std::string> cifras;
        std::size_t bytes = 0;
        for (int i = 0; i < 50000; ++i) {
            std::string plano(6 + gerador() % 35, ' ');
            for (char& ch : plano) ch = char(32 + gerador() % 95);
            cifras.push_back(cifra_ref::Cifrar(plano, std::uint8_t(gerador() % 256)));
            bytes += cifras.back().size();
        }
        funcoes::TFuncoes& f = *janela.funcBasico;
        auto decifra = [&] {
            std::size_t soma = 0;
            const double t0 = Agora();
            for (const auto& c : cifras) soma += f.CriptoTexto("D", c).size();
            const double t = Agora() - t0;
            if (soma * 2 + cifras.size() * 2 != bytes) throw std::runtime_error("deciphered lengths wrong");
            return double(bytes) / t;
        };
        auto hex = [&] {
            std::size_t soma = 0;
            const double t0 = Agora();
            for (const auto& c : cifras) soma += HexDecode(c).size();
            const double t = Agora() - t0;
            if (soma * 2 != bytes) throw std::runtime_error("decoded lengths wrong");
            return double(bytes) / t;
        };
        decifra();
        hex();
        for (int r = 0; r < vezes; ++r) {
            double d, h;
            if (r % 2) { h = hex(); d = decifra(); } else { d = decifra(); h = hex(); }
            std::printf("cifra %.3f %.3f\n", d, h);
        }
    }
    std::fflush(stdout);
    vcl::Application.Finalize();
    return 0;
}

std::string HexDecode(std::string_view s) {
    auto v = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        throw std::invalid_argument("not hexadecimal");
    };
    std::string out;
    out.reserve(s.size() / 2);
    for (std::size_t i = 0; i + 1 < s.size(); i += 2) out.push_back(char(v(s[i]) << 4 | v(s[i + 1])));
    return out;
}

}  // namespace bench
