// A program run as a child process of a test, with fork and exec. Tests that link Qt use it too:
// QProcess starts its children with clone(), which ThreadSanitizer does not follow.
//
// The child ends with SIGTERM when the test process dies, so a test killed on its timeout leaves no
// simulator or program behind.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace stillpoint::test_support {

struct ChildOptions {
    std::vector<std::string> arguments{};    // after the program's own name
    std::vector<std::string> environment{};  // "NAME=value", over this process's environment
    std::filesystem::path folder{};          // the child's current folder; empty: this process's
    std::filesystem::path output{};          // its standard output goes to this file; empty: this process's
    std::filesystem::path errors{};          // its standard error; the same file as `output`: both in one
    bool input = false;                      // its standard input is a pipe that send() writes to
    int user = -1;                           // >= 0 (the test runs as root): runs as that user and group
};

class ChildProcess {
public:
    // `program` is a path, or a name looked for in PATH.
    ChildProcess(const std::string& program, const ChildOptions& options = {});
    // A child still running is ended (SIGTERM, then SIGKILL after ten seconds) and waited for.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // Writes `line` and a line end to its standard input (ChildOptions::input).
    void send(const std::string& line);
    void signal(int signalNumber);
    bool running();
    // Waits at most `limit` for the child to end: its exit status, or 128 + the number of the signal
    // that ended it; nothing when it still runs.
    std::optional<int> wait(std::chrono::steady_clock::duration limit);
    // Ends it with SIGTERM (SIGKILL when it is still running after `limit`) and waits for it.
    std::optional<int> terminate(std::chrono::steady_clock::duration limit = std::chrono::seconds(10));

private:
    pid_t pid_ = -1;
    int input_ = -1;
    std::optional<int> status_;
};

// What a program run to its end wrote, and its exit status (as ChildProcess::wait; -1 when it did
// not end within the limit and was killed).
struct Finished {
    int status = -1;
    std::string output;
    std::string errors;
};
// Runs `program` to its end with its standard output and standard error kept (in files of a
// temporary folder; options.output and options.errors are ignored).
Finished runToEnd(const std::string& program, ChildOptions options = {},
                  std::chrono::steady_clock::duration limit = std::chrono::seconds(120));

// The text of a file ("" when it cannot be read).
std::string readFile(const std::filesystem::path& file);

}  // namespace stillpoint::test_support
