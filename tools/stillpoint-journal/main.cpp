#include <csignal>
#include <iostream>

#include "journal_cli.h"
#include "journal_store.h"

int main(int argc, char** argv) {
    // Under a file-size limit a write fails with EFBIG, reported like any other failed write,
    // instead of the signal ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    return stillpoint::journal::runJournalCli(args, std::cout, std::cerr, stillpoint::journal::nowUtcMs());
}
