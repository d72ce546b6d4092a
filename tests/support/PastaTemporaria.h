#pragma once
// Temporary folders for the tests: a fresh one by name, and one that goes,
// with everything in it, when its test ends.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "platform/rtl/NonCopyable.h"

namespace testsupport {

// A fresh temporary folder (mkdtemp under $TMPDIR or /tmp).
inline std::string MakeTempDir(const std::string& prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed for " + templ);
    return templ;
}

class PastaTemporaria : private rtl::NonCopyable {
public:
    explicit PastaTemporaria(const std::string& prefixo) : caminho_(MakeTempDir(prefixo)) {}
    ~PastaTemporaria() {
        std::error_code ec;
        std::filesystem::remove_all(caminho_, ec);
    }
    const std::string& Caminho() const { return caminho_; }
    // A file of the folder with these bytes; gives its path.
    std::string Grava(const std::string& nome, const std::vector<unsigned char>& bytes) const {
        const std::string path = caminho_ + "/" + nome;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

private:
    std::string caminho_;
};

}  // namespace testsupport
