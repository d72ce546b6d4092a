#pragma once
// HKEY_LOCAL_MACHINE pointed at a private file for the object's life (by
// TERMINAIS_REGISTRY_HKLM); there is no file until Grava writes one.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/rtl/NonCopyable.h"
#include "platform/win/Registry.h"

namespace testsupport {

class ArquivoDeRegistro : private rtl::NonCopyable {
public:
    // nome: what the file's name starts with, unique to the test program.
    explicit ArquivoDeRegistro(const std::string& nome)
        : path_(::testing::TempDir() + nome + "-" + std::to_string(::getpid()) + ".reg") {
        std::remove(path_.c_str());
        ::setenv(win::kRegistryFileEnv, path_.c_str(), 1);
    }
    ~ArquivoDeRegistro() {
        std::remove(path_.c_str());
        ::unsetenv(win::kRegistryFileEnv);
    }

    // The file's bytes from now on; nullopt: no file at all.
    void Grava(const std::optional<std::string>& bytes) const {
        std::remove(path_.c_str());
        if (!bytes) return;
        std::ofstream(path_, std::ios::binary) << *bytes;
    }

private:
    std::string path_;
};

}  // namespace testsupport
