// The in-memory data set on its own (CreateDataSet, no provider): states,
// cursor, editing, deletion, the change log and what a data source hears.
#include <gtest/gtest.h>

#include <mutex>
#include <set>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/datasnap/DBClient.h"

using namespace datasnap;

namespace {

// A small list: number, name (up to 10), code (up to 20), a timestamp.
struct Lista : ::testing::Test {
    TClientDataSet cds;
    TIntegerField id{cds, "ID"};
    TStringField nome{cds, "NOME", 10};
    TStringField codigo{cds, "CODIGO", 20};
    TSQLTimeStampField quando{cds, "QUANDO"};

    void AddRow(int n, const std::string& name, const std::string& code = "") {
        cds.Append();
        id.SetAsInteger(n);
        nome.SetAsString(name);
        if (!code.empty()) codigo.SetAsString(code);
        cds.Post();
    }
    // One row taken as fetched: no pending changes.
    void FetchedRow(int n, const std::string& name, const std::string& code) {
        cds.CreateDataSet();
        AddRow(n, name, code);
        cds.MergeChangeLog();
    }
    // Rows 1..n named "r1".."rn", taken as fetched: no pending changes.
    void Fetched(int n) {
        cds.CreateDataSet();
        for (int i = 1; i <= n; ++i) AddRow(i, "r" + std::to_string(i));
        cds.MergeChangeLog();
        cds.First();
    }
    // One edit of the current row, posted: each field gets its text, or
    // is cleared (nullopt).
    struct Escrita {
        TField& campo;
        std::optional<std::string> texto;
    };
    void Edita(std::initializer_list<Escrita> escritas) {
        cds.Edit();
        for (const Escrita& e : escritas) {
            if (e.texto) e.campo.SetAsString(*e.texto);
            else e.campo.Clear();
        }
        cds.Post();
    }
    std::vector<int> Ids() const {
        std::vector<int> v;
        for (int r = 0; r < cds.RecordCount(); ++r) v.push_back(id.AsIntegerAt(r));
        return v;
    }
};

std::string MessageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const rtl::Exception& e) {
        return e.Message;
    }
    return "(no error)";
}

}  // namespace

TEST_F(Lista, CamposGuardamAOrdemDeCriacaoEOsPadroes) {
    ASSERT_EQ(cds.FieldCount(), 4);
    EXPECT_EQ(&cds.Fields(0), &id);
    EXPECT_EQ(&cds.Fields(3), &quando);
    EXPECT_EQ(codigo.Index(), 2);
    EXPECT_EQ(&cds.FieldByName("nome"), &nome);
    EXPECT_EQ(cds.FindField("NADA"), nullptr);
    EXPECT_EQ(MessageOf([&] { cds.FieldByName("NADA"); }), "Field 'NADA' not found");

    EXPECT_EQ(id.GetDisplayWidth(), 10);
    EXPECT_EQ(nome.GetDisplayWidth(), 10);
    EXPECT_EQ(codigo.GetDisplayWidth(), 20);
    codigo.DisplayWidth = 40;
    EXPECT_EQ(codigo.GetDisplayWidth(), 40);
    EXPECT_EQ(id.Alignment, TAlignment::taRightJustify);
    EXPECT_EQ(nome.Alignment, TAlignment::taLeftJustify);
    EXPECT_EQ(nome.GetDisplayLabel(), "NOME");
    nome.DisplayLabel = "Nome";
    EXPECT_EQ(nome.GetDisplayLabel(), "Nome");
    EXPECT_EQ(nome.Size(), 10);
    EXPECT_EQ(id.DataType(), TFieldType::ftInteger);
}

TEST_F(Lista, RecusasTrazemOsTextosDaPlataforma) {
    const std::string closed = "Cannot perform this operation on a closed dataset";
    const std::string empty = "Cannot perform this operation on an empty dataset";
    const std::string notEditing = "Dataset not in edit or insert mode";
    struct Case {
        const char* what;
        bool open;   // CreateDataSet first (an empty open list)
        std::function<void(Lista&)> action;
        std::string message;
    } cases[] = {
        {"Edit closed", false, [](Lista& t) { t.cds.Edit(); }, closed},
        {"Insert closed", false, [](Lista& t) { t.cds.Insert(); }, closed},
        {"Append closed", false, [](Lista& t) { t.cds.Append(); }, closed},
        {"Post closed", false, [](Lista& t) { t.cds.Post(); }, closed},
        {"Delete closed", false, [](Lista& t) { t.cds.Delete(); }, closed},
        {"Next closed", false, [](Lista& t) { t.cds.Next(); }, closed},
        {"write closed", false, [](Lista& t) { t.id.SetAsInteger(1); }, notEditing},
        {"Delete empty", true, [](Lista& t) { t.cds.Delete(); }, empty},
        {"write in browse", true, [](Lista& t) { t.nome.SetAsString("x"); }, notEditing},
        {"clear in browse", true, [](Lista& t) { t.nome.Clear(); }, notEditing},
        {"integer text", true,
         [](Lista& t) { t.cds.Append(); t.id.SetAsString("12a"); }, "'12a' is not a valid integer value"},
        {"timestamp text", true,
         [](Lista& t) { t.cds.Append(); t.quando.SetAsString("31/02/2024"); },
         "'31/02/2024' is not a valid date and time"},
        {"Open without provider", false, [](Lista& t) { t.cds.Open(); }, "Missing data provider or data packet"},
        {"Open with an empty provider", false,
         [](Lista& t) {
             TDataSetProvider p;
             t.cds.Provider = &p;
             t.cds.Open();
         },
         "Missing data provider or data packet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cds.Close();
        cds.Provider = nullptr;
        if (c.open) cds.CreateDataSet();
        EXPECT_EQ(MessageOf([&] { c.action(*this); }), c.message);
    }
    cds.Close();
    cds.Provider = nullptr;
    EXPECT_FALSE(cds.Active());
    cds.Cancel();   // nothing to cancel: no error
    EXPECT_EQ(cds.RecordCount(), 0);
    EXPECT_EQ(cds.RecNo(), 0);
}

TEST_F(Lista, PercursoDoCursor) {
    cds.CreateDataSet();
    EXPECT_TRUE(cds.Bof());
    EXPECT_TRUE(cds.Eof());
    EXPECT_EQ(cds.RecNo(), 0);
    EXPECT_TRUE(id.IsNull());

    Fetched(4);
    EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(cds.RecNo(), 1);
    EXPECT_TRUE(cds.Bof());
    EXPECT_FALSE(cds.Eof());

    std::vector<int> seen;
    for (cds.First(); !cds.Eof(); cds.Next()) seen.push_back(id.AsInteger());
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(cds.RecNo(), 4);   // Next past the end stays on the last row

    cds.Prior();
    EXPECT_EQ(cds.RecNo(), 3);
    EXPECT_FALSE(cds.Eof());
    EXPECT_FALSE(cds.Bof());
    EXPECT_EQ(cds.MoveBy(-10), -2);
    EXPECT_TRUE(cds.Bof());
    EXPECT_EQ(cds.MoveBy(-1), 0);
    EXPECT_EQ(cds.MoveBy(2), 2);
    EXPECT_EQ(nome.AsString(), "r3");
    cds.Last();
    EXPECT_TRUE(cds.Eof());
    EXPECT_EQ(cds.MoveBy(1), 0);
    cds.SetRecNo(2);
    EXPECT_EQ(cds.RecNo(), 2);
    EXPECT_FALSE(cds.Eof());
    cds.SetRecNo(9);   // out of range: stays
    EXPECT_EQ(cds.RecNo(), 2);

    // Painting reads any row without moving.
    EXPECT_EQ(nome.DisplayTextAt(3), "r4");
    EXPECT_EQ(id.AsIntegerAt(0), 1);
    EXPECT_TRUE(codigo.IsNullAt(0));
    EXPECT_TRUE(id.IsNullAt(7));
    EXPECT_EQ(cds.RecNo(), 2);
}

TEST_F(Lista, EditarGravarCancelarEMoverGravaAEdicaoPendente) {
    Fetched(3);
    cds.Edit();
    EXPECT_EQ(cds.State(), TDataSetState::dsEdit);
    EXPECT_FALSE(cds.Modified());
    nome.SetAsString("novo");
    EXPECT_TRUE(cds.Modified());
    EXPECT_EQ(nome.AsString(), "novo");
    EXPECT_EQ(nome.DisplayTextAt(0), "novo");   // the grid shows the pending edit
    cds.Cancel();
    EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(nome.AsString(), "r1");

    cds.Edit();
    nome.SetAsString("um");
    codigo.Clear();
    cds.Next();   // posts
    EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(cds.RecNo(), 2);
    EXPECT_EQ(nome.DisplayTextAt(0), "um");

    cds.Edit();
    cds.Next();   // nothing written: the edit is dropped, not logged
    EXPECT_EQ(cds.ChangeCount(), 1);

    cds.Edit();
    nome.SetAsString("tres");
    cds.Post();
    EXPECT_EQ(nome.AsString(), "tres");
    cds.Post();   // in browse: nothing to do
    EXPECT_EQ(cds.ChangeCount(), 2);

    // A value longer than the field is cut to its size.
    cds.Edit();
    nome.SetAsString("0123456789ABCDEF");
    cds.Post();
    EXPECT_EQ(nome.AsString(), "0123456789");

    // Integer and timestamp conversions.
    cds.Edit();
    id.SetAsString("42");
    quando.SetAsString("29/02/2024 13:45:07");
    cds.Post();
    EXPECT_EQ(id.AsInteger(), 42);
    EXPECT_EQ(id.AsString(), "42");
    EXPECT_EQ(quando.AsSQLTimeStamp(), (TSQLTimeStamp{2024, 2, 29, 13, 45, 7, 0}));
    cds.Edit();
    id.SetAsString("");
    cds.Post();
    EXPECT_TRUE(id.IsNull());
    EXPECT_EQ(id.AsInteger(), 0);
    EXPECT_EQ(id.DisplayText(), "");
}

TEST_F(Lista, InserirAcrescentarESeuCancelamento) {
    Fetched(3);
    cds.SetRecNo(2);
    cds.Insert();
    EXPECT_EQ(cds.State(), TDataSetState::dsInsert);
    EXPECT_EQ(cds.RecordCount(), 4);
    EXPECT_EQ(cds.RecNo(), 2);   // at the current place
    EXPECT_TRUE(id.IsNull());
    EXPECT_EQ(cds.UpdateStatus(), TUpdateStatus::usInserted);
    id.SetAsInteger(10);
    cds.Post();
    EXPECT_EQ(Ids(), (std::vector<int>{1, 10, 2, 3}));
    EXPECT_EQ(cds.RecNo(), 2);

    cds.Append();
    EXPECT_EQ(cds.RecNo(), 5);
    id.SetAsInteger(20);
    cds.Cancel();   // the added row goes
    EXPECT_EQ(Ids(), (std::vector<int>{1, 10, 2, 3}));
    EXPECT_EQ(cds.RecNo(), 4);

    // An untouched insert is cancelled by moving away from it.
    cds.First();
    cds.Insert();
    EXPECT_FALSE(cds.Modified());
    cds.Next();
    EXPECT_EQ(Ids(), (std::vector<int>{1, 10, 2, 3}));
    // A written one is posted.
    cds.Append();
    id.SetAsInteger(30);
    cds.First();
    EXPECT_EQ(Ids(), (std::vector<int>{1, 10, 2, 3, 30}));

    // Edit on an empty list inserts a row to edit.
    cds.CreateDataSet();
    cds.Edit();
    EXPECT_EQ(cds.State(), TDataSetState::dsInsert);
    EXPECT_EQ(cds.RecordCount(), 1);
}

TEST_F(Lista, ExcluirVaiParaALinhaSeguinteEBeforeDeletePodeImpedir) {
    Fetched(4);
    std::vector<std::string> events;
    cds.BeforeDelete = [&](TClientDataSet&) { events.push_back("before " + std::to_string(id.AsInteger())); };
    cds.AfterDelete = [&](TClientDataSet&) { events.push_back("after " + std::to_string(id.AsInteger())); };

    cds.SetRecNo(2);
    cds.Delete();
    EXPECT_EQ(Ids(), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(id.AsInteger(), 3);   // the following row
    cds.Last();
    cds.Delete();
    EXPECT_EQ(id.AsInteger(), 3);   // the new last
    EXPECT_EQ(events, (std::vector<std::string>{"before 2", "after 3", "before 4", "after 3"}));

    // A handler that aborts: the row stays where it was, the cursor too.
    events.clear();
    cds.BeforeDelete = [&](TClientDataSet&) { rtl::Abort(); };
    cds.First();
    EXPECT_THROW(cds.Delete(), rtl::EAbort);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 3}));
    EXPECT_EQ(cds.RecNo(), 1);
    EXPECT_EQ(cds.ChangeCount(), 2);
    EXPECT_TRUE(events.empty());

    // Delete posts a pending edit first; the handler sees the posted row.
    int seen = 0;
    cds.BeforeDelete = [&](TClientDataSet&) { seen = id.AsInteger(); };
    cds.Edit();
    id.SetAsInteger(77);
    cds.Delete();
    EXPECT_EQ(seen, 77);
    EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Ids(), (std::vector<int>{3}));

    // Delete during an insert only cancels the insert.
    seen = -1;
    cds.Insert();
    id.SetAsInteger(5);
    cds.Delete();
    EXPECT_EQ(seen, -1);
    EXPECT_EQ(Ids(), (std::vector<int>{3}));
    EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);

    cds.Delete();
    EXPECT_TRUE(cds.IsEmpty());
    EXPECT_TRUE(cds.Eof());
    EXPECT_EQ(cds.RecNo(), 0);
    EXPECT_EQ(MessageOf([&] { cds.Delete(); }), "Cannot perform this operation on an empty dataset");
}

TEST_F(Lista, RegistroDeAlteracoesECancelUpdatesRestauramAListaComoVeio) {
    Fetched(5);
    EXPECT_EQ(cds.ChangeCount(), 0);
    EXPECT_EQ(cds.UpdateStatus(), TUpdateStatus::usUnmodified);

    cds.SetRecNo(2);
    cds.Edit();
    id.SetAsInteger(200);
    nome.SetAsString("dois");
    cds.Post();
    EXPECT_EQ(cds.UpdateStatus(), TUpdateStatus::usModified);
    // The old values are the fetched ones: what a removal must select by.
    EXPECT_EQ(id.OldAsInteger(), 2);
    EXPECT_EQ(nome.OldAsString(), "r2");
    EXPECT_FALSE(id.OldIsNull());
    // Edited again: still the fetched values, one change.
    cds.Edit();
    nome.SetAsString("de novo, mais longo");
    cds.Post();
    EXPECT_EQ(nome.AsString(), "de novo, m");
    EXPECT_EQ(id.OldAsInteger(), 2);
    EXPECT_EQ(cds.ChangeCount(), 1);

    cds.SetRecNo(4);
    cds.Delete();   // row 4
    cds.First();
    cds.Delete();   // row 1
    cds.SetRecNo(2);
    cds.Insert();
    id.SetAsInteger(99);
    cds.Post();
    EXPECT_TRUE(id.OldIsNull());   // never fetched
    EXPECT_EQ(id.OldAsInteger(), 0);
    EXPECT_EQ(cds.UpdateStatus(), TUpdateStatus::usInserted);
    cds.Append();
    id.SetAsInteger(98);
    cds.Post();
    cds.Delete();   // an added row deleted leaves no trace in the log
    EXPECT_EQ(Ids(), (std::vector<int>{200, 99, 3, 5}));
    EXPECT_EQ(cds.ChangeCount(), 4);   // one modified, two deleted, one inserted

    // A pending edit is dropped too.
    cds.Edit();
    id.SetAsInteger(-1);
    cds.CancelUpdates();
    EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(cds.ChangeCount(), 0);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4, 5}));
    for (int r = 0; r < 5; ++r) EXPECT_EQ(nome.DisplayTextAt(r), "r" + std::to_string(r + 1));
    EXPECT_EQ(cds.RecNo(), 1);
    EXPECT_EQ(cds.UpdateStatus(), TUpdateStatus::usUnmodified);

    // The restored list edits and restores again like the first time.
    Edita({{nome, "x"}});
    cds.CancelUpdates();
    EXPECT_EQ(nome.AsString(), "r1");
}

TEST_F(Lista, TextosCompartilhadosFicamCertosAposEdicoesParciais) {
    FetchedRow(1, "empresa", "cod-um");
    // Only the code changes: the name is read from the fetched record.
    Edita({{codigo, "c"}});
    EXPECT_EQ(nome.AsString(), "empresa");
    EXPECT_EQ(codigo.AsString(), "c");
    // The name changes back and forth; a shorter rewrite goes in place.
    Edita({{nome, "outra"}, {codigo, "codigo maior agora"}});
    EXPECT_EQ(nome.AsString(), "outra");
    EXPECT_EQ(codigo.AsString(), "codigo maior agora");
    Edita({{nome, "empresa"}, {codigo, std::nullopt}});
    EXPECT_EQ(nome.AsString(), "empresa");
    EXPECT_TRUE(codigo.IsNull());
    EXPECT_EQ(codigo.OldAsString(), "cod-um");
    cds.CancelUpdates();
    EXPECT_EQ(codigo.AsString(), "cod-um");
}

// Edit copies nothing: an edited row reads its record until a field is
// written, and Post keeps what was not written, also from a record that
// holds changed values of its own.
TEST_F(Lista, EdicaoLeORegistroAteUmCampoSerEscrito) {
    FetchedRow(1, "empresa", "cod-um");
    Edita({{nome, "nome novo"}});   // the row's own text, not the fetched one
    struct Caso {
        const char* nome;
        std::function<void()> edita;
        std::vector<std::string> depois;   // NOME, CODIGO, ID as text, after Post
    };
    const Caso casos[] = {
        {"only the code, the changed name kept", [&] { codigo.SetAsString("c2"); }, {"nome novo", "c2", "1"}},
        {"a failed number leaves the number", [&] {
             EXPECT_THROW(id.SetAsString("abc"), rtl::EConvertError);
             EXPECT_EQ(id.AsInteger(), 1);
         }, {"nome novo", "c2", "1"}},
        {"a longer code, the name kept", [&] { codigo.SetAsString("um codigo bem longo"); },
         {"nome novo", "um codigo bem longo", "1"}},
        {"the number only", [&] { id.SetAsInteger(7); }, {"nome novo", "um codigo bem longo", "7"}},
        {"the name back to the fetched one", [&] { nome.SetAsString("empresa"); },
         {"empresa", "um codigo bem longo", "7"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        cds.Edit();
        EXPECT_EQ(std::string(nome.AsStringView()), nome.AsString());
        EXPECT_EQ(std::string(id.AsStringView()), id.AsString());
        c.edita();
        cds.Post();
        EXPECT_EQ((std::vector<std::string>{nome.AsString(), codigo.AsString(), id.AsString()}), c.depois);
    }
    EXPECT_EQ(nome.OldAsString(), "empresa");
    EXPECT_EQ(codigo.OldAsString(), "cod-um");
    // Cancel drops what was written in the edit.
    cds.Edit();
    codigo.SetAsString("nunca");
    EXPECT_EQ(codigo.AsString(), "nunca");
    cds.Cancel();
    EXPECT_EQ(codigo.AsString(), "um codigo bem longo");
    cds.CancelUpdates();
    EXPECT_EQ((std::vector<std::string>{nome.AsString(), codigo.AsString(), id.AsString()}),
              (std::vector<std::string>{"empresa", "cod-um", "1"}));
}

namespace {

// Records what a data source hears, with the row count at that moment.
struct Recorder : TDataLink {
    TClientDataSet* ds = nullptr;
    std::vector<std::string> log;
    void Add(const std::string& s) { log.push_back(s + " n=" + std::to_string(ds->RecordCount())); }
    void ActiveChanged() override { Add("active"); }
    void RecordsReset() override { Add("reset"); }
    void RecordInserted(int row) override { Add("inserted " + std::to_string(row)); }
    void RecordRemoved(int row) override { Add("removed " + std::to_string(row)); }
    void RecordChanged(int row) override { Add("changed " + std::to_string(row)); }
    void CursorMoved(int o, int n) override { Add("moved " + std::to_string(o) + ">" + std::to_string(n)); }
    void StateChanged() override { Add("state"); }
    std::vector<std::string> Take() { return std::exchange(log, {}); }
};

// The list with a data source on it and a recorder linked to the source.
struct Ligada : Lista {
    Ligada() {
        rec.ds = &cds;
        ds.AddLink(&rec);
        ds.SetDataSet(&cds);
    }
    // The link is declared first so that it outlives the source: the source's
    // destructor tells its links, and a link already gone would be called dead.
    Recorder rec;
    TDataSource ds;
};

using V = std::vector<std::string>;

}  // namespace

TEST_F(Ligada, LigacoesDeDadosOuvemCadaMudancaDepoisDeFeita) {
    EXPECT_EQ(rec.Take(), (std::vector<std::string>{"active n=0"}));
    Fetched(3);
    rec.Take();

    struct Step {
        const char* what;
        std::function<void()> action;
        V heard;
    } steps[] = {
        {"Next", [&] { cds.Next(); }, V{"moved 0>1 n=3"}},
        {"Edit", [&] { cds.Edit(); }, V{"state n=3"}},
        {"write", [&] { nome.SetAsString("b"); }, V{"changed 1 n=3"}},
        {"Post", [&] { cds.Post(); }, V{"changed 1 n=3", "state n=3"}},
        {"Insert", [&] { cds.Insert(); }, V{"inserted 1 n=4", "moved 2>1 n=4", "state n=4"}},
        {"Cancel insert", [&] { cds.Cancel(); }, V{"removed 1 n=3", "moved -1>1 n=3", "state n=3"}},
        {"Append", [&] { cds.Append(); }, V{"inserted 3 n=4", "moved 1>3 n=4", "state n=4"}},
        {"Prior with untouched insert",
         [&] { cds.Prior(); }, V{"removed 3 n=3", "moved -1>2 n=3", "state n=3", "moved 2>1 n=3"}},
        {"Delete", [&] { cds.Delete(); }, V{"removed 1 n=2", "moved -1>1 n=2"}},
        {"Last, no move", [&] { cds.Last(); }, V{}},
        {"Edit, Cancel", [&] { cds.Edit(); cds.Cancel(); }, V{"state n=2", "changed 1 n=2", "state n=2"}},
        {"CancelUpdates", [&] { cds.CancelUpdates(); }, V{"reset n=3"}},
        {"Close", [&] { cds.Close(); }, V{"active n=0"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.action();
        EXPECT_EQ(rec.Take(), s.heard);
    }

    // A source bound after the fact hears that everything is new; one
    // unbound hears nothing more.
    cds.CreateDataSet();
    rec.Take();
    ds.SetDataSet(nullptr);
    EXPECT_EQ(rec.Take(), (V{"active n=0"}));
    cds.Append();
    EXPECT_TRUE(rec.Take().empty());
}

TEST_F(Ligada, ControlesDesligadosOuvemUmAvisoNoFim) {
    Fetched(3);
    rec.Take();

    struct Case {
        const char* what;
        std::function<void()> inside;
        V heard;   // at the outermost EnableControls
    } cases[] = {
        {"nothing done", [] {}, V{}},
        {"a pass over every row",
         [&] {
             for (cds.First(); !cds.Eof(); cds.Next()) {
                 cds.Edit();
                 nome.SetAsString("x");
                 cds.Post();
             }
         },
         V{"reset n=3"}},
        {"a removal", [&] { cds.Delete(); }, V{"reset n=2"}},
        {"closed and opened again", [&] { cds.Close(); cds.CreateDataSet(); }, V{"active n=0"}},
    };
    int scrolls = 0;
    cds.AfterScroll = [&](TClientDataSet&) { ++scrolls; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cds.DisableControls();
        cds.DisableControls();
        c.inside();
        cds.EnableControls();
        EXPECT_TRUE(cds.ControlsDisabled());
        EXPECT_TRUE(rec.Take().empty());
        cds.EnableControls();
        EXPECT_FALSE(cds.ControlsDisabled());
        EXPECT_EQ(rec.Take(), c.heard);
    }
    // Events still fire while the controls are disabled.
    EXPECT_GT(scrolls, 0);
    // An unmatched EnableControls is harmless.
    cds.EnableControls();
    cds.Append();
    EXPECT_FALSE(rec.Take().empty());
}

namespace {

// Two identical lists: rows as fetched, one already changed, one added in
// memory, nulls, and a pending edit on the first row.
struct ListaReescrita {
    TClientDataSet cds;
    TIntegerField id{cds, "ID"};
    TStringField nome{cds, "NOME", 10};
    TStringField codigo{cds, "CODIGO", 6};
    explicit ListaReescrita(int linhas) {
        cds.CreateDataSet();
        for (int i = 1; i <= linhas; ++i) {
            cds.Append();
            id.SetAsInteger(i);
            nome.SetAsString("r" + std::to_string(i));
            if (i % 2) codigo.SetAsString("k" + std::to_string(i));
            cds.Post();
        }
        cds.MergeChangeLog();
        if (linhas < 4) return;
        cds.SetRecNo(2);
        cds.Edit();
        nome.SetAsString("x2");
        cds.Post();
        cds.Append();
        id.SetAsInteger(99);
        nome.SetAsString("novo");
        cds.Post();
        cds.SetRecNo(1);
        cds.Edit();
        nome.SetAsString("e1");   // pending: posted before the pass
    }
    // Everything a caller can see of the list.
    std::vector<std::string> Estado() {
        std::vector<std::string> v{"n=" + std::to_string(cds.RecordCount()),
                                   "changes=" + std::to_string(cds.ChangeCount()),
                                   "recno=" + std::to_string(cds.RecNo()), "bof=" + std::to_string(cds.Bof()),
                                   "eof=" + std::to_string(cds.Eof()),
                                   "state=" + std::to_string(int(cds.State()))};
        for (int r = 0; r < cds.RecordCount(); ++r)
            for (TField* f : {static_cast<TField*>(&id), static_cast<TField*>(&nome), static_cast<TField*>(&codigo)})
                v.push_back(std::to_string(r) + " " + f->FieldName() + "=" +
                            (f->IsNullAt(r) ? std::string("null") : f->DisplayTextAt(r)));
        return v;
    }
    std::vector<std::string> Situacoes() {
        std::vector<std::string> v;
        for (int r = 1; r <= cds.RecordCount(); ++r) {
            cds.SetRecNo(r);
            v.push_back(std::to_string(int(cds.UpdateStatus())) + " old=" + nome.OldAsString());
        }
        return v;
    }
};

// The rewrite of both ways: some texts left alone, one too long for its
// field, a null one written.
bool Reescreve(std::size_t campo, std::string_view texto, AnsiString& novo) {
    if (texto == "r3" || texto == "k5" || (campo == 1 && texto == "k3")) return false;
    novo = campo == 0 ? "N" + std::string(texto) : texto.empty() ? std::string("vazio-longo") : "K" + std::string(texto);
    return true;
}
bool PorLinha(std::size_t, std::size_t campo, std::string_view texto, AnsiString& novo) {
    return Reescreve(campo, texto, novo);
}

}  // namespace

// RewriteTexts leaves the list exactly as a walk that edits, writes and posts
// every row does: values, the change log, the cursor, and what CancelUpdates
// brings back; the links hear one reset.
TEST(Reescrita, ComoEditarEGravarCadaLinha) {
    for (int linhas : {0, 1, 6}) {
        SCOPED_TRACE(std::to_string(linhas) + " rows");
        ListaReescrita andando(linhas), reescrita(linhas);
        const std::vector<TField*> campos{&andando.nome, &andando.codigo};
        andando.cds.DisableControls();
        for (andando.cds.First(); !andando.cds.Eof(); andando.cds.Next()) {
            andando.cds.Edit();
            for (std::size_t k = 0; k < campos.size(); ++k) {
                AnsiString novo;
                if (Reescreve(k, campos[k]->AsStringView(), novo)) campos[k]->SetAsString(novo);
            }
            andando.cds.Post();
        }
        andando.cds.EnableControls();

        Recorder rec;
        TDataSource fonte;
        rec.ds = &reescrita.cds;
        fonte.AddLink(&rec);
        fonte.SetDataSet(&reescrita.cds);
        rec.Take();
        int eventos = 0;
        reescrita.cds.AfterScroll = [&](TClientDataSet&) { ++eventos; };
        reescrita.cds.AfterPost = [&](TClientDataSet&) { ++eventos; };
        reescrita.cds.RewriteTexts({&reescrita.nome, &reescrita.codigo}, PorLinha);
        // The pending edit's post, heard and fired as any post, then the pass.
        const std::string n = " n=" + std::to_string(reescrita.cds.RecordCount());
        std::vector<std::string> ouvido{"reset" + n};
        if (linhas >= 4) ouvido.insert(ouvido.begin(), {"changed 0" + n, "state" + n});
        EXPECT_EQ(rec.Take(), ouvido);
        EXPECT_EQ(eventos, linhas < 4 ? 0 : 1);
        reescrita.cds.AfterScroll = nullptr;
        reescrita.cds.AfterPost = nullptr;

        EXPECT_EQ(reescrita.Estado(), andando.Estado());
        EXPECT_EQ(reescrita.Situacoes(), andando.Situacoes());
        andando.cds.CancelUpdates();
        reescrita.cds.CancelUpdates();
        EXPECT_EQ(reescrita.Estado(), andando.Estado());
    }
}

// A long list rewritten by several threads ends exactly as by one: without
// a failure, and with rewrites that raise (in one part, or in two, where the
// first row in the list's order is the one that counts), every row before
// the failing one rewritten and every row from it on as it was.
TEST(Reescrita, EmVariasTarefasComoNumaSo) {
    constexpr int kLinhas = 5000;
    struct Caso {
        const char* nome;
        std::set<int> falham;   // rows (from 0) whose first field raises
    };
    const std::vector<Caso> casos = {{"none fails", {}},
                                     {"a row in the third part", {2600}},
                                     // the later row raises first: it starts a part
                                     {"a row late in a part, and one early in a later part", {1240, 3751}},
                                     {"the first row", {0}}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        std::vector<std::vector<std::string>> estados, situacoes;
        std::vector<std::string> erros;
        for (unsigned tarefas : {1u, 4u, 7u}) {
            ListaReescrita lista(kLinhas);
            try {
                lista.cds.RewriteTexts({&lista.nome, &lista.codigo},
                                       [&](std::size_t linha, std::size_t campo, std::string_view t, AnsiString& novo) {
                                           if (campo == 0 && c.falham.count(int(linha)))
                                               throw rtl::EConvertError("linha " + std::to_string(linha));
                                           return Reescreve(campo, t, novo);
                                       },
                                       tarefas);
                erros.push_back("");
            } catch (const rtl::EConvertError& e) {
                erros.push_back(e.Message);
            }
            estados.push_back(lista.Estado());
            situacoes.push_back(lista.Situacoes());
        }
        for (std::size_t i = 1; i < estados.size(); ++i) {
            EXPECT_EQ(erros[i], erros[0]) << i;
            EXPECT_EQ(estados[i], estados[0]) << i;
            EXPECT_EQ(situacoes[i], situacoes[0]) << i;
        }
        if (c.falham.empty()) EXPECT_EQ(erros[0], "");
        else EXPECT_EQ(erros[0], "linha " + std::to_string(*c.falham.begin()));
    }
}

TEST(Reescrita, UmaFalhaParaNaLinhaEOsCamposSaoDestaListaEDeTexto) {
    ListaReescrita lista(3);
    const std::vector<std::string> antes = lista.Estado();
    EXPECT_THROW(lista.cds.RewriteTexts({&lista.nome}, [](std::size_t, std::size_t, std::string_view t, AnsiString& novo) {
        if (t == "r2") throw rtl::EConvertError("falhou");
        novo = "N" + std::string(t);
        return true;
    }), rtl::EConvertError);
    EXPECT_EQ(lista.nome.DisplayTextAt(0), "Nr1");
    EXPECT_EQ(lista.nome.DisplayTextAt(1), "r2");
    EXPECT_EQ(lista.nome.DisplayTextAt(2), "r3");
    EXPECT_EQ(lista.cds.ChangeCount(), 1);
    EXPECT_EQ(lista.cds.RecNo(), 2);
    EXPECT_FALSE(lista.cds.Eof());
    EXPECT_EQ(lista.cds.State(), TDataSetState::dsBrowse);

    ListaReescrita outra(1);
    auto nada = [](std::size_t, std::size_t, std::string_view, AnsiString&) { return false; };
    const std::string recusa = "RewriteTexts takes this data set's text fields";
    EXPECT_EQ(MessageOf([&] { lista.cds.RewriteTexts({&outra.nome}, nada); }), recusa);
    EXPECT_EQ(MessageOf([&] { lista.cds.RewriteTexts({&lista.id}, nada); }), recusa);
    lista.cds.Close();
    EXPECT_EQ(MessageOf([&] { lista.cds.RewriteTexts({&lista.nome}, nada); }),
              "Cannot perform this operation on a closed dataset");
}

TEST_F(Lista, AfterScrollSegueCadaMovimento) {
    Fetched(3);
    int scrolls = 0;
    cds.AfterScroll = [&](TClientDataSet&) { ++scrolls; };
    cds.Next();
    cds.Last();
    cds.First();
    cds.SetRecNo(2);
    EXPECT_EQ(scrolls, 4);
}

// The terminal list's record: four integers, a timestamp, the company name
// and three texts that the after-open pass rewrites shorter.
TEST(ListaGrande, LinhasDeTerminalCabemNoOrcamentoDeMemoria) {
    TClientDataSet cds;
    TIntegerField ativo(cds, "TERM_ATIVO"), termId(cds, "TERM_ID"), empr(cds, "TERM_EMPR_ID");
    TStringField razao(cds, "EMPR_RAZAO_SOCIAL", 50);
    TStringField cod(cds, "TERM_CODIGO", 126), val(cds, "TERM_VALIDADOR", 126), hard(cds, "TERM_HARDWARE", 126);
    TSQLTimeStampField cadastro(cds, "TERM_DTA_CADASTRO");
    TIntegerField user(cds, "TERM_USER_ID");
    cds.CreateDataSet();
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        cds.Append();
        ativo.SetAsInteger(i % 2);
        termId.SetAsInteger(i);
        empr.SetAsInteger(i % 3);
        razao.SetAsString("Comercio de Alimentos Ltda");        // 26
        cod.SetAsString(std::string(42, 'A'));                   // enciphered, 20 characters
        val.SetAsString(std::string(30, 'B'));
        hard.SetAsString(std::string(62, 'C'));
        cadastro.SetAsSQLTimeStamp({2023, 5, 17, 10, 30, 0, 0});
        user.SetAsInteger(7);
        cds.Post();
    }
    cds.MergeChangeLog();   // as fetched
    for (cds.First(); !cds.Eof(); cds.Next()) {
        cds.Edit();
        cod.SetAsString(std::string(20, 'a'));
        val.SetAsString(std::string(14, 'b'));
        hard.SetAsString(std::string(30, 'c'));
        cds.Post();
    }
    EXPECT_EQ(cds.ChangeCount(), n);
    EXPECT_EQ(razao.DisplayTextAt(n - 1), "Comercio de Alimentos Ltda");
    EXPECT_EQ(hard.DisplayTextAt(n - 1), std::string(30, 'c'));
    cds.Last();
    EXPECT_EQ(hard.OldAsString(), std::string(62, 'C'));
    EXPECT_LE(cds.MemoryUsage() / n, 400u);
}

// Components freed in either order: whoever goes first lets the others know.
TEST(TemposDeVida, FontesLigacoesEDataSetsLiberadosEmQualquerOrdem) {
    struct Link : TDataLink {
        TDataSource* source = nullptr;
        TDataSource* gone = nullptr;
        std::vector<bool> active;   // what the link found at each ActiveChanged
        void ActiveChanged() override { active.push_back(source->DataSet() && source->DataSet()->Active()); }
        void DataSourceDestroyed(TDataSource* s) override { gone = s; }
    } link;
    auto cds = std::make_unique<TClientDataSet>();
    TIntegerField a(*cds, "A");
    auto source = std::make_unique<TDataSource>();
    link.source = source.get();
    source->AddLink(&link);
    source->SetDataSet(cds.get());
    cds->CreateDataSet();
    cds.reset();
    EXPECT_EQ(source->DataSet(), nullptr);
    EXPECT_EQ(link.active, (std::vector<bool>{false, true, false}));
    TDataSource* const raw = source.get();
    source.reset();
    EXPECT_EQ(link.gone, raw);

    // A field freed while its data set is open closes it.
    TClientDataSet ds;
    auto f = std::make_unique<TIntegerField>(ds, "A");
    TStringField b(ds, "B", 4);
    ds.CreateDataSet();
    EXPECT_THROW(TIntegerField(ds, "C"), rtl::EDatabaseError);
    f.reset();
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(ds.FieldCount(), 1);
    EXPECT_EQ(b.Index(), 0);
}
