// terminais-servidor-teste: the suite's Firebird server (FbServer) with the
// small shop of Loja.h in database "loja", for the end-to-end tests. Prints
// "banco=<connection string>" and "senha=<password>", one per line, then
// keeps the server running until its standard input closes, and stops it.
// The password goes only to whoever reads this program's output; it is
// recorded for the suite's check of the test output.
#include <cstdio>
#include <iostream>
#include <string>

#include "tests/support/FbServer.h"
#include "tests/support/Loja.h"

int main() {
    try {
        testsupport::FbServer server;
        server.Start();
        testsupport::CriaLoja(server, "loja");
        std::cout << "banco=" << server.ConnectionStringFor("loja") << "\n"
                  << "senha=" << server.Password() << "\n"
                  << std::flush;
        std::string linha;
        while (std::getline(std::cin, linha)) {
        }
        server.Stop();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "terminais-servidor-teste: " << e.what() << "\n";
        return 1;
    }
}
