/*
 * Forks and execs a program, then follows it through one cached exit status. The constructor
 * prepares arguments, environment and pipe; the child then applies user, death signal, folder and
 * streams in that order before exec. Later, running() also collects an ended child: wait() polls
 * it, while signal() and terminate() ask it before they kill. runToEnd() sends both streams to
 * temporary files and reads them back.
 */
#include "child_process.h"

#include <algorithm>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "temp_folder.h"
#include "wait_until.h"

extern char** environ;

namespace stillpoint::test_support {
namespace {

// A child ended by SIGTERM (15) gives 143, one ended by SIGKILL (9) gives 137, as a shell reports
// it.
int statusOf(int waitStatus) { return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus); }

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const ChildOptions& options) {
    // Everything the child needs is made before the fork: between fork and exec only
    // async-signal-safe calls run.
    std::vector<std::string> args{program};
    args.insert(args.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // An inherited entry is dropped when an option has the same name: with "PATH=/a" inherited
        // and "PATH=/b" given, only "PATH=/b" is passed on.
        const bool replaced = std::any_of(options.environment.begin(), options.environment.end(),
                                          [&](const std::string& own) { return nameOf(own) == nameOf(entry); });
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), options.environment.begin(), options.environment.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string folder = options.folder.string();
    const std::string output = options.output.string();
    const std::string errors = options.errors.string();
    const bool errorsToOutput = !errors.empty() && errors == output;

    int fds[2] = {-1, -1};
    // Close-on-exec keeps the raw pipe ends out of the program, while the copy dup2 makes on
    // standard input stays open. When the pipe fails, started() is false.
    if (options.input && ::pipe2(fds, O_CLOEXEC) != 0) return;
    const int user = options.user;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (user >= 0) {  // before the death signal, which a change of user clears
            const gid_t groups[] = {static_cast<gid_t>(user)};
            if (::setgroups(1, groups) != 0 || ::setgid(static_cast<gid_t>(user)) != 0 ||
                ::setuid(static_cast<uid_t>(user)) != 0) {
                ::_exit(126);
            }
        }
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // A parent that died before prctl sends no signal, so a changed parent id ends the child
        // here.
        if (::getppid() != parent) ::_exit(127);
        if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(127);
        if (fds[0] >= 0 && ::dup2(fds[0], STDIN_FILENO) < 0) ::_exit(127);
        if (!output.empty()) {
            // Opened after chdir, so a relative path is taken from the child's folder.
            const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) ::_exit(127);
        }
        // Sharing one open file keeps a common write position; opening it twice would let the
        // streams overwrite each other.
        if (errorsToOutput) {
            if (::dup2(STDOUT_FILENO, STDERR_FILENO) < 0) ::_exit(127);
        } else if (!errors.empty()) {
            const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) ::_exit(127);
        }
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (fds[0] >= 0) ::close(fds[0]);
    input_ = fds[1];
    // A failed exec still leaves started() true and shows up as exit status 127.
    if (pid > 0) pid_ = pid;
}

ChildProcess::~ChildProcess() {
    if (input_ >= 0) ::close(input_);
    terminate();
}

void ChildProcess::send(const std::string& line) {
    const std::string text = line + "\n";
    if (input_ >= 0) {
        [[maybe_unused]] ssize_t n = ::write(input_, text.data(), text.size());
    }
}

void ChildProcess::signal(int signalNumber) {
    if (running()) ::kill(pid_, signalNumber);
}

bool ChildProcess::running() {
    // Once the status is known the pid has been reaped and may belong to another process, so
    // nothing waits for it or signals it again.
    if (pid_ <= 0 || status_) return false;
    int waitStatus = 0;
    if (::waitpid(pid_, &waitStatus, WNOHANG) == pid_) status_ = statusOf(waitStatus);
    return !status_;
}

std::optional<int> ChildProcess::wait(std::chrono::steady_clock::duration limit) {
    waitUntil([this] { return !running(); }, limit, std::chrono::milliseconds(10));
    return status_;
}

std::optional<int> ChildProcess::terminate(std::chrono::steady_clock::duration limit) {
    if (!running()) return status_;
    ::kill(pid_, SIGTERM);
    if (!wait(limit)) {
        ::kill(pid_, SIGKILL);
        int waitStatus = 0;
        if (::waitpid(pid_, &waitStatus, 0) == pid_) status_ = statusOf(waitStatus);
    }
    return status_;
}

Finished runToEnd(const std::string& program, ChildOptions options, std::chrono::steady_clock::duration limit) {
    // Declared before the child, so it is destroyed after it and the files outlive the process.
    TempFolder folder("stillpoint-child-output");
    options.output = folder / "output";
    options.errors = folder / "errors";
    ChildProcess child(program, options);
    Finished finished;
    if (const std::optional<int> status = child.wait(limit)) {
        finished.status = *status;
    } else {
        // The returned status is dropped, so finished.status stays -1 for a run cut off at the
        // limit.
        child.terminate(std::chrono::seconds(0));
    }
    finished.output = readFile(options.output);
    finished.errors = readFile(options.errors);
    return finished;
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace stillpoint::test_support
