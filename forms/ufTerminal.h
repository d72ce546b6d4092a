#pragma once
// TfTerminal: the borderless terminal window with its own title bar, the
// terminal grid with its status drawing, and the remove button.
#include <memory>

#include "forms/ufProgresso.h"
#include "platform/vcl/Component.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/DBGrids.h"
#include "platform/vcl/Forms.h"

namespace data {
class TdmTerminal;
class TConexaoAdiantada;
}
namespace funcoes { class TFuncoes; }

namespace forms {

class TfTerminal : public vcl::TForm {
public:
    TfTerminal();
    // With what main started before the window: FormCreate hands it to the
    // data module it creates.
    explicit TfTerminal(data::TConexaoAdiantada adiantada);
    ~TfTerminal() override;

    // Header.
    vcl::TPanel* pnlTop;
    vcl::TImage* imgTop;
    vcl::TLabel* lblCaption;
    vcl::TSpeedButton* btnFechar;
    vcl::TLabel* lblVersao;
    vcl::TSpeedButton* btnMaximizar;
    vcl::TSpeedButton* btnMinimizar;
    // Footer.
    vcl::TPanel* pnl10;
    vcl::TImage* img2;
    vcl::TPngSpeedButton* btnExcluir;
    // Body.
    vcl::TDBGrid* grdTerminal;
    // The utility component, owned by the window.
    funcoes::TFuncoes* funcBasico;

    void FormCreate();
    void FormShow();
    void FormClose(vcl::TCloseAction& action);
    void btnSairClick2();
    void btnMaximizarClick2();
    void btnMinimizarClick2();
    // The press of a button on imgTop: the left one hands the window's move
    // to the window system.
    void img1MouseMove2(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, int x, int y);
    void grdTerminalDrawColumnCell(const QRect& rect, int dataCol, vcl::TColumn& column,
                                   vcl::TGridDrawState state);
    void btnExcluirClick();

private:
    // The line under the removal's question that names the terminal; empty
    // when the list has no row as fetched to remove.
    rtl::AnsiString TerminalDaPergunta() const;

    // Owner of the window's non-visual components (the utility component
    // and the data module), freed with the window.
    vcl::TComponent componentes_;
    // The data module FormCreate made (the global dmTerminal points at it
    // too); null before.
    data::TdmTerminal* dmTerminal_ = nullptr;
    // Says how many terminals are read while a long list loads; goes when
    // the window shows.
    std::unique_ptr<forms::TProgressoDaLista> progresso_;
    // Until FormCreate hands it over.
    std::unique_ptr<data::TConexaoAdiantada> adiantada_;
};

// The utility component's values as the window's stored form assigns them
// after construction, in the form's order (Integracao through its write,
// which only resets the cache). The window's constructor sets them here.
void AtribuiValoresDoFormulario(funcoes::TFuncoes& funcoes);

// Loads the window's pictures and the program icon (once is enough; again is harmless).
void CarregaRecursos();

// The main window.
extern TfTerminal* fTerminal;

}  // namespace forms
