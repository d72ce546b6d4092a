#include "forms/ufTerminal.h"

#include "data/udmterminal.h"
#include "funcoes/Funcoes.h"
#include "platform/vcl/Graphics.h"

#include <functional>

#include <QApplication>
#include <QIcon>

// Q_INIT_RESOURCE declares an external function, so it has to be expanded outside any namespace;
// inside forms it would not link.
static void IniciaRecursos() { Q_INIT_RESOURCE(ufTerminal); }

namespace forms {

// The resource has to be registered before any ":/forms/" path is loaded, which is why the
// constructor calls this first. An icon the application already has is kept.
void CarregaRecursos() {
    IniciaRecursos();
    // The program icon: the taskbar button's and the task dialog's.
    if (QApplication::windowIcon().isNull())
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/forms/terminais.png")));
}

// The constructor does not assign this; the destructor clears it only when it points at the window
// being destroyed.
TfTerminal* fTerminal = nullptr;

void AtribuiValoresDoFormulario(funcoes::TFuncoes& funcoes) {
    funcoes.Emp_ID = 0;
    funcoes.Usr_ID = 0;
    funcoes.Impressao = false;
    funcoes.WinTop = 0;
    funcoes.Caixa_Empr = false;
    funcoes.ecfImpressora = 0;
    funcoes.SetIntegracao(false);
    funcoes.IdProdutoMorvane = 0;
}

using vcl::akBottom;
using vcl::akLeft;
using vcl::akRight;
using vcl::akTop;
using vcl::FontPt;
using vcl::RGBToColor;
using vcl::TAlign;
using vcl::TBevelCut;

namespace {
const QString kTahoma = QStringLiteral("Tahoma");
const QString kSegoe = QStringLiteral("Segoe UI");
const QString kFundo = QStringLiteral(":/forms/fundo.jpg");
// Red is the lowest byte: 34 + 133 * 256 + 253 * 65536 = 16614690.
constexpr vcl::TColor kAtivo = RGBToColor(34, 133, 253);   // 16614690
constexpr vcl::TColor kInativo = RGBToColor(255, 0, 0);    // 255

// A flat speed button of the window's, its caption in black.
template <class Botao>
Botao* NovoBotao(QWidget* pai, const QRect& limites, vcl::TAnchors ancoras, const char* legenda, const QFont& fonte,
                 std::function<void()> clique) {
    auto* b = new Botao(pai);
    b->SetBounds(limites.x(), limites.y(), limites.width(), limites.height());
    b->SetAnchors(ancoras);
    b->SetFlat(true);
    b->SetCaption(legenda);
    b->SetFontSpec(fonte, Qt::black);
    b->OnClick = std::move(clique);
    return b;
}
}  // namespace

TfTerminal::TfTerminal(data::TConexaoAdiantada adiantada) : TfTerminal() {
    adiantada_ = std::make_unique<data::TConexaoAdiantada>(std::move(adiantada));
}

TfTerminal::TfTerminal() : componentes_(nullptr) {
    CarregaRecursos();
    setObjectName(QStringLiteral("fTerminal"));
    SetCaption("Terminais");
    SetBorderless(true);
    SetClientSize(800, 600);
    CenterOnDesktop = true;
    SetFontSpec(kTahoma, 8);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);

    // Header: painting order from the picture up.
    pnlTop = new vcl::TPanel(this);
    pnlTop->SetAlign(TAlign::alTop);
    pnlTop->SetBounds(0, 0, 800, 44);
    pnlTop->SetColor(QColor(128, 128, 128));
    pnlTop->SetBevels(TBevelCut::bvLowered, TBevelCut::bvSpace, 1);

    imgTop = new vcl::TImage(pnlTop);
    imgTop->SetAlign(TAlign::alClient);
    imgTop->SetBounds(2, 2, 796, 40);
    imgTop->LoadPicture(kFundo);
    imgTop->Stretch = true;
    // The drag starts at the press: the window system's move then takes the
    // grip from there and follows the held button.
    imgTop->OnMouseDown = [this](Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
        img1MouseMove2(b, s, x, y);
    };

    lblCaption = new vcl::TLabel(pnlTop);
    lblCaption->SetFontSpec(FontPt(kSegoe, 10, true), QColor(128, 0, 0));
    lblCaption->SetCaption("Terminais");
    lblCaption->SetBounds(8, 11, lblCaption->width(), lblCaption->height());

    btnFechar = NovoBotao<vcl::TSpeedButton>(pnlTop, {772, 2, 18, 19}, akTop | akRight, "X", FontPt(kTahoma, 8, true),
                                             [this] { btnSairClick2(); });

    lblVersao = new vcl::TLabel(pnlTop);
    lblVersao->SetFontSpec(FontPt(kSegoe, 8), Qt::black);
    lblVersao->SetRightAligned(true);
    lblVersao->SetCaption("1.0.0.0");
    lblVersao->SetBounds(792 - lblVersao->width(), 24, lblVersao->width(), lblVersao->height());
    lblVersao->SetAnchors(akTop | akRight);

    btnMaximizar = NovoBotao<vcl::TSpeedButton>(pnlTop, {744, 1, 18, 19}, akTop | akRight, "[ ]",
                                                FontPt(kTahoma, 7, true), [this] { btnMaximizarClick2(); });

    // Its top 10 px lie above the header and are cut off.
    btnMinimizar = NovoBotao<vcl::TSpeedButton>(pnlTop, {714, -10, 22, 26}, akTop | akRight, "_",
                                                FontPt(kTahoma, 15, true), [this] { btnMinimizarClick2(); });

    // Footer.
    pnl10 = new vcl::TPanel(this);
    pnl10->SetAlign(TAlign::alBottom);
    pnl10->SetBounds(0, 555, 800, 45);
    pnl10->SetColor(palette().color(QPalette::Button));
    pnl10->SetBevels(TBevelCut::bvRaised, TBevelCut::bvNone, 1);

    img2 = new vcl::TImage(pnl10);
    img2->SetBounds(0, -1, 800, 43);
    img2->SetAnchors(akLeft | akTop | akRight | akBottom);
    img2->LoadPicture(kFundo);
    img2->Stretch = true;

    btnExcluir = NovoBotao<vcl::TPngSpeedButton>(pnl10, {224, 6, 114, 29}, akLeft | akTop, "E&xcluir Terminal",
                                                 FontPt(kTahoma, 8), [this] { btnExcluirClick(); });
    btnExcluir->LoadGlyph(QStringLiteral(":/forms/excluir.png"));

    // Body.
    grdTerminal = new vcl::TDBGrid(this);
    grdTerminal->SetAlign(TAlign::alClient);
    grdTerminal->SetBounds(0, 44, 800, 511);
    grdTerminal->setFrameShape(QFrame::NoFrame);
    grdTerminal->SetGridFont(FontPt(kSegoe, 8));
    grdTerminal->DefaultDrawing = true;
    grdTerminal->OnDrawColumnCell = [this](const QRect& r, int c, vcl::TColumn& col, vcl::TGridDrawState s) {
        grdTerminalDrawColumnCell(r, c, col, s);
    };

    // The utility component with the window's stored values.
    funcBasico = new funcoes::TFuncoes(&componentes_);
    funcBasico->SetName("funcBasico");
    AtribuiValoresDoFormulario(*funcBasico);

    OnCreate = [this] { FormCreate(); };
    OnShow = [this] { FormShow(); };
    OnClose = [this](vcl::TCloseAction& a) { FormClose(a); };
}

TfTerminal::~TfTerminal() {
    // The grid outlives the data module by a moment (Qt frees child widgets
    // after the members): unbind it first.
    grdTerminal->SetDataSource(nullptr);
    // Null if FormCreate never ran, which delete accepts. After this funcBasico still holds the
    // address of the module's connection, so nothing may query through it; its own destructor does
    // not use it.
    delete dmTerminal_;
    // Another window's module may have taken over the global, which then must stay.
    if (data::dmTerminal == dmTerminal_) data::dmTerminal = nullptr;
    if (fTerminal == this) fTerminal = nullptr;
}

void TfTerminal::FormCreate() {
    data::TConexaoAdiantada adiantada;
    if (adiantada_) adiantada = std::move(*std::exchange(adiantada_, nullptr));
    dmTerminal_ = new data::TdmTerminal(&componentes_, std::move(adiantada));
    grdTerminal->SetDataSource(&dmTerminal_->dsTerminal);
    data::dmTerminal = dmTerminal_;
    funcBasico->SetConexao(&dmTerminal_->dbTerminal);
    dmTerminal_->RefFuncoes = funcBasico;
    dmTerminal_->cdsTerminal.Close();
    progresso_ = std::make_unique<forms::TProgressoDaLista>(&datasnap::RowsOpening);
    try {
        dmTerminal_->cdsTerminal.Open();
    } catch (...) {
        progresso_.reset();  // before the error box
        throw;
    }
}

void TfTerminal::FormShow() {
    progresso_.reset();
    lblCaption->SetCaption(Caption());
}

void TfTerminal::FormClose(vcl::TCloseAction& action) {
    // Edits not yet applied are discarded without asking.
    if (dmTerminal_ && dmTerminal_->cdsTerminal.Active()) dmTerminal_->cdsTerminal.CancelUpdates();
    action = vcl::TCloseAction::caFree;
}

void TfTerminal::btnSairClick2() { Close(); }

void TfTerminal::btnMaximizarClick2() {
    // Any state other than normal, minimized included, goes back to normal.
    if (WindowState() == vcl::TWindowState::wsNormal)
        SetWindowState(vcl::TWindowState::wsMaximized);
    else
        SetWindowState(vcl::TWindowState::wsNormal);
}

void TfTerminal::btnMinimizarClick2() { SetWindowState(vcl::TWindowState::wsMinimized); }

void TfTerminal::img1MouseMove2(Qt::MouseButtons buttons, Qt::KeyboardModifiers, int, int) {
    if (buttons == Qt::LeftButton) vcl::StartWindowMove(this);
}

void TfTerminal::grdTerminalDrawColumnCell(const QRect& rect, int dataCol, vcl::TColumn& column,
                                           vcl::TGridDrawState state) {
    // The column is recognised by its field, not its position or title, so reordering the columns
    // does no harm.
    if (!dmTerminal_ || column.Field() != &dmTerminal_->cdsTerminalTERM_ATIVO) return;
    const datasnap::TField& campo = *column.Field();
    // Values are read by the row being painted, which need not be the dataset's current record.
    const int linha = grdTerminal->DrawingRow();
    // A null status counts as 0 and shows as "Inativo"; values other than 0 and 1 get no special
    // drawing.
    const int status = campo.IsNullAt(linha) ? 0 : campo.AsIntegerAt(linha);

    vcl::TColor cor;
    const char* palavra;
    if (status == 1) {
        cor = kAtivo;
        palavra = "Ativo";
    } else if (status == 0) {
        cor = kInativo;
        palavra = "Inativo";
    } else {
        return;
    }

    vcl::TCanvas& canvas = grdTerminal->Canvas();
    // Colour and bold are set before the default drawing so that it picks them up; the word goes
    // on last, on top of it.
    canvas.Brush.Color = vcl::ToQColor(cor);
    canvas.Font.SetStyle(vcl::fsBold);
    grdTerminal->DefaultDrawColumnCell(rect, dataCol, column, state);
    // The indent follows the form's font size, not the grid's: at size 8 it is 8 - 4 = 4 pixels.
    canvas.TextOut(rect.left() + FontSize() - 4, rect.top() + 2, palavra);
}

rtl::AnsiString TfTerminal::TerminalDaPergunta() const {
    // The company column is hidden and numbers repeat across companies: the
    // question names the terminal the removal will take, by the number and
    // company it was fetched with, and its code as the list shows it. A row
    // only added in the grid has none.
    if (!dmTerminal_ || !dmTerminal_->cdsTerminal.Active() || dmTerminal_->cdsTerminal.IsEmpty()) return {};
    const auto& id = dmTerminal_->cdsTerminalTERM_ID;
    const auto& empresa = dmTerminal_->cdsTerminalTERM_EMPR_ID;
    if (id.OldIsNull() || empresa.OldIsNull()) return {};
    return "Terminal " + rtl::IntToStr(id.OldAsInteger()) + " \x97 " + dmTerminal_->cdsTerminalTERM_CODIGO.DisplayText() +
           ", empresa " + rtl::IntToStr(empresa.OldAsInteger());
}

void TfTerminal::btnExcluirClick() {
    rtl::AnsiString texto = "Os registros da tabela terminal e da terminal conf. ser\xE3o apagados!\r"
                       "Deseja Continuar?";
    if (const rtl::AnsiString terminal = TerminalDaPergunta(); !terminal.empty()) texto += "\r" + terminal;
    if (funcBasico->Mensagem(texto, 1, true) == 6) {
        dmTerminal_->cdsTerminal.Delete();
    }
}

}  // namespace forms
