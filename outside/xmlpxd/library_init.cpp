#include <libxml/parser.h>

namespace {

// The parser's global tables are set up while the loader holds its lock, so
// that two threads loading the library never race to do it. They are left
// for the process to clean up: the library is loaded and freed again for
// every file operation, and other code in the process may use the parser.
__attribute__((constructor)) void InitializeParser()
{
    xmlInitParser();
}

}  // namespace
