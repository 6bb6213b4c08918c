// The headset simulator as a child process in the current directory, where it makes ports/COMn.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace stillpoint::e2e {

class SimulatorProcess {
public:
    // Starts `program` with `arguments` and waits (bounded) until its port link exists. With `user`
    // >= 0 (the test runs as root) it runs as that user and group.
    SimulatorProcess(const std::string& program, const std::vector<std::string>& arguments, int comPort = 1,
                     int user = -1);
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    bool ready() const { return ready_; }
    // Ends the simulator (SIGTERM, then waits for it).
    void stop();

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

// A program started with the environment plus `environment` ("NAME=value") and a pipe as its
// standard input.
class ProgramProcess {
public:
    // With `user` >= 0 (the test runs as root) it runs as that user and group.
    ProgramProcess(const std::string& program, const std::vector<std::string>& environment, int user = -1);
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Writes one line to its standard input.
    void send(const std::string& line);
    // Sends it a signal.
    void signal(int signalNumber);
    // Waits for it to end: its exit status, or -1 when it did not end in time (it is then killed)
    // or ended by a signal.
    int wait(int timeoutSeconds);

private:
    pid_t pid_ = -1;
    int input_ = -1;
};

}  // namespace stillpoint::e2e
