// terminais-bench-busca <database> <statement file>: the floor of the list's
// fetch, a process of its own that links nothing but the database client:
// the statement (the file's text up to its ";") through the Firebird OO API,
// every row fetched into one message buffer and nothing else done with it.
// Prints "linhas <rows>".
#include <firebird/Interface.h>
#include <ibase.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The raw client, not the layer's components: this process is the floor
// the layer is measured against, so it may not go through them. FbRaw.h is
// the layer's header for what works on the client itself.
#include "platform/dbx/FbRaw.h"

int main(int argc, char** argv) {
    using namespace Firebird;
    if (argc != 3) {
        std::fprintf(stderr, "usage: terminais-bench-busca <database> <statement file>\n");
        return 2;
    }
    try {
        std::ostringstream texto;
        texto << std::ifstream(argv[2]).rdbuf();
        std::string comando = texto.str();
        comando = comando.substr(0, comando.rfind(';'));
        dbx::fb::Client& c = dbx::fb::LoadClient("");
        dbx::fb::Status st(c);
        dbx::fb::ParamBlock dpb(st, {});
        // Attached as the program attaches: the same providers and page cache.
        dpb.Text(isc_dpb_user_name, "SYSDBA").Text(isc_dpb_lc_ctype, "WIN1252");
        dpb.Text(isc_dpb_config, dbx::fb::AttachmentConfig(argv[1]));
        IAttachment* att = c.provider->attachDatabase(&st, argv[1], dpb.Length(), dpb.Buffer());
        st.check();
        const std::vector<unsigned char> tpb = dbx::fb::TransactionParams(5);
        ITransaction* tra = att->startTransaction(&st, unsigned(tpb.size()), tpb.data());
        st.check();
        IStatement* stmt = att->prepare(&st, tra, 0, comando.c_str(), 3, IStatement::PREPARE_PREFETCH_METADATA);
        st.check();
        IMessageMetadata* meta = stmt->getOutputMetadata(&st);
        st.check();
        std::vector<unsigned char> buf(meta->getMessageLength(&st));
        IResultSet* rs = stmt->openCursor(&st, tra, nullptr, nullptr, meta, 0);
        st.check();
        long linhas = 0;
        while (rs->fetchNext(&st, buf.data()) == IStatus::RESULT_OK) ++linhas;
        st.check();
        rs->close(&st);
        stmt->free(&st);
        meta->release();
        tra->commit(&st);
        att->detach(&st);
        st.check();
        std::printf("linhas %ld\n", linhas);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "terminais-bench-busca: %s\n", e.what());
        return 1;
    }
}
