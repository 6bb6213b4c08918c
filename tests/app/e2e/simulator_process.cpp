/*
 * Runs child programs for the tests and cleans up after them. Both classes build null-terminated
 * pointer lists and pass them to one fork-and-exec helper; one then polls until a port link
 * appears, the other keeps the write end of a pipe that feeds the child's standard input. A
 * positive process id means the child has not been reaped yet. Each path that reaps it sets the id
 * back to -1, so a later stop, signal or destructor can't hit an unrelated process that was given
 * the same number.
 */
#include "simulator_process.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace stillpoint::e2e {
namespace {

// The result holds pointers into the caller's strings, so both parameters must outlive its use.
// The closing null pointer is what tells execve where the list ends.
std::vector<char*> argv(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> out;
    out.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

// Starts `program`; the child ends with SIGTERM when this process dies (a test killed on timeout
// leaves no simulator behind). `input` >= 0 becomes its standard input. Only async-signal-safe
// calls run between fork and exec.
pid_t startChild(const std::string& program, std::vector<char*>& args, char** envp, int input, int user) {
    // Taken before the fork so that the child can compare it with its own parent later.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    // The parent leaves here with the child's id, or with -1 when the fork failed.
    if (pid != 0) return pid;
    if (user >= 0) {  // before the death signal, which a change of user clears
        // The groups go first: once setuid has given up root, the process may no longer change
        // them.
        const gid_t none[] = {static_cast<gid_t>(user)};
        if (::setgroups(1, none) != 0 || ::setgid(static_cast<gid_t>(user)) != 0 ||
            ::setuid(static_cast<uid_t>(user)) != 0) {
            ::_exit(126);
        }
    }
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no death signal will come; a changed parent id
    // reveals that, and the child ends itself.
    if (::getppid() != parent) ::_exit(127);
    if (input >= 0 && ::dup2(input, STDIN_FILENO) < 0) ::_exit(127);
    ::execve(program.c_str(), args.data(), envp);
    ::_exit(127);
}

}  // namespace

SimulatorProcess::SimulatorProcess(const std::string& program, const std::vector<std::string>& arguments,
                                   int comPort, int user) {
    std::vector<char*> args = argv(program, arguments);
    pid_ = startChild(program, args, environ, -1, user);
    if (pid_ < 0) return;
    const std::string link = "ports/COM" + std::to_string(comPort);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    struct stat st {};
    while (std::chrono::steady_clock::now() < deadline) {
        // lstat looks at the link itself, so what it points to doesn't matter.
        if (::lstat(link.c_str(), &st) == 0) {
            ready_ = true;
            return;
        }
        int status = 0;
        // The child ended before making its link, so there is no point in waiting out the 20 s.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

SimulatorProcess::~SimulatorProcess() { stop(); }

void SimulatorProcess::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
}

ProgramProcess::ProgramProcess(const std::string& program, const std::vector<std::string>& environment, int user) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    // These pointers stay valid only while env is left unchanged, hence the separate loop after it
    // is filled.
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int fds[2];
    // Both ends close at exec; the child keeps only the copy that dup2 puts on its standard input.
    // It therefore holds no write end, and closing input_ gives it end of file.
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    std::vector<char*> args = argv(program, {});
    pid_ = startChild(program, args, envp.data(), fds[0], user);
    ::close(fds[0]);
    input_ = fds[1];
}

ProgramProcess::~ProgramProcess() {
    // End of file comes first, then wait(0) kills a program that has not ended by then almost at
    // once.
    if (input_ >= 0) ::close(input_);
    if (pid_ > 0) wait(0);
}

void ProgramProcess::send(const std::string& line) {
    const std::string text = line + "\n";
    if (input_ >= 0) {
        [[maybe_unused]] ssize_t n = ::write(input_, text.data(), text.size());
    }
}

void ProgramProcess::signal(int signalNumber) {
    if (pid_ > 0) ::kill(pid_, signalNumber);
}

int ProgramProcess::wait(int timeoutSeconds) {
    if (pid_ <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    for (;;) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            // An exit status lies between 0 and 255, so -1 can't be mistaken for one.
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace stillpoint::e2e
