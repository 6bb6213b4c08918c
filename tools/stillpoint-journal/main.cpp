#include <iostream>

#include "journal_cli.h"
#include "journal_store.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return stillpoint::journal::runJournalCli(args, std::cout, std::cerr, stillpoint::journal::nowUtcMs());
}
