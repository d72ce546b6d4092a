#include "data/MotivoDaFalha.h"

#include "platform/dbx/FbTools.h"
#include "platform/dbx/SqlExpr.h"

namespace data {

AnsiString MotivoDaFalha(const std::exception& erro, const std::string& senha, const std::function<bool()>& sumiu) {
    if (const auto* e = dynamic_cast<const dbx::EDBXError*>(&erro)) {
        if (e->IsLockConflict() || e->IsUpdateConflict()) {
            bool foi = false;
            try {
                foi = sumiu && sumiu();
            } catch (...) {
                // Not known: the row is held, as the conflict says.
            }
            if (foi)
                return "Outra remo\xE7\xE3o deste terminal veio antes desta: ele j\xE1 n\xE3o est\xE1 no banco de dados.";
            return "O terminal est\xE1 em uso por outro programa; espere que ele o libere e tente de novo.";
        }
        if (e->IsConnectionLost())
            return "N\xE3o foi poss\xEDvel falar com o servidor do banco de dados; nada foi exclu\xED"
                   "do. Verifique a rede e o servidor e tente de novo.";
        if (e->IsTransliterationFailure())
            return "Um valor gravado deste terminal n\xE3o pode ser lido no conjunto de caracteres da conex\xE3o; "
                   "chame o respons\xE1vel pelo banco de dados.";
    }
    // The server's text comes a clause a line ("-" before the later ones):
    // one line here.
    std::string texto = dbx::fb::Scrub(erro.what(), senha), linha;
    std::size_t de = 0;
    while (de <= texto.size()) {
        std::size_t ate = texto.find_first_of("\r\n", de);
        if (ate == std::string::npos) ate = texto.size();
        std::string parte = texto.substr(de, ate - de);
        if (!parte.empty() && parte.front() == '-') parte.erase(0, 1);
        if (!parte.empty()) linha += (linha.empty() ? "" : "; ") + parte;
        de = ate + 1;
    }
    return linha;
}

}  // namespace data
