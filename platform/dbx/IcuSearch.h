#pragma once
// The engine's search for the ICU libraries, made short (IcuSearch.cpp). A
// program takes it by linking the dbx_icusearch library; nothing is called.
namespace dbx::fb {

// How many names of ICU libraries this process's dlopen has answered
// without a search by the loader (a seam for tests).
unsigned long IcuSearchesAnswered();

}  // namespace dbx::fb
