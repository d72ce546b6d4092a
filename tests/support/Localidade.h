#pragma once
// The process's locale for one test (setlocale, put back when it goes), and
// the locales the texts of the system are checked under: the texts that
// strerror gives there, as they must read on the screen.
#include <clocale>
#include <string>

namespace testsupport {

class NoLocal {
public:
    explicit NoLocal(const char* nome) : antes_(std::setlocale(LC_ALL, nullptr)) {
        ok_ = std::setlocale(LC_ALL, nome) != nullptr;
    }
    ~NoLocal() { std::setlocale(LC_ALL, antes_.c_str()); }
    NoLocal(const NoLocal&) = delete;
    NoLocal& operator=(const NoLocal&) = delete;
    bool Ok() const { return ok_; }

private:
    std::string antes_;
    bool ok_ = false;
};

struct Localidade {
    const char* nome;
    const char16_t* inexistente;  // ENOENT
    const char16_t* naoEPasta;    // ENOTDIR
};

// pt_BR is ISO-8859-1, the other two UTF-8.
inline const Localidade kLocalidades[] = {
    {"pt_BR.UTF-8", u"Arquivo ou diret\u00F3rio inexistente", u"N\u00E3o \u00E9 um diret\u00F3rio"},
    {"pt_BR", u"Arquivo ou diret\u00F3rio inexistente", u"N\u00E3o \u00E9 um diret\u00F3rio"},
    {"C.UTF-8", u"No such file or directory", u"Not a directory"},
};

}  // namespace testsupport
