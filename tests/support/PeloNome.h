#pragma once
// Parameterised tests whose cases carry a `nome` (letters, digits and
// underscores): each test is named after its case.
#include <string>

#include <gtest/gtest.h>

namespace testsupport {

struct PeloNome {
    template <class Caso>
    std::string operator()(const ::testing::TestParamInfo<Caso>& i) const {
        return i.param.nome;
    }
};

}  // namespace testsupport
