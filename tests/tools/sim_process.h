#pragma once
// The built headset-sim run as a child process in a given folder, with its output captured in files.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace headsetsim::testing {

inline std::string readText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Polls `condition` until it holds or `limit` passes.
template <typename Condition>
bool waitFor(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class SimProcess {
 public:
  SimProcess(const std::vector<std::string>& args, const std::filesystem::path& folder)
      : out_(folder / ("sim-out-" + std::to_string(counter()))), err_(folder / ("sim-err-" + std::to_string(counter()))) {
    ++counter();
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(folder.c_str()) != 0 || !std::freopen(out_.c_str(), "w", stdout) ||
          !std::freopen(err_.c_str(), "w", stderr))
        ::_exit(127);
      std::vector<char*> argv;
      std::string binary = HEADSET_SIM_BINARY;
      argv.push_back(binary.data());
      std::vector<std::string> copies = args;
      for (std::string& a : copies) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }

  ~SimProcess() {
    if (!exitStatus_ && pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  void sendSignal(int signal) { ::kill(pid_, signal); }

  bool running() {
    if (exitStatus_) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return !exitStatus_;
  }

  // The exit status, or nothing if the process is still running after `limit`.
  std::optional<int> waitExit(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    waitFor([&] { return !running(); }, limit);
    return exitStatus_;
  }

  std::string out() const { return readText(out_); }
  std::string err() const { return readText(err_); }

  // The first complete line of standard output, waiting for it.
  std::optional<std::string> firstLine(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    std::string text;
    if (!waitFor([&] { return (text = out()).find('\n') != std::string::npos || !running(); }, limit)) return std::nullopt;
    const auto end = text.find('\n');
    if (end == std::string::npos) return std::nullopt;
    return text.substr(0, end);
  }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }

  std::filesystem::path out_, err_;
  pid_t pid_ = -1;
  std::optional<int> exitStatus_;
};

// Runs the test process in `folder` while it lives, so that hedlink's port map looks there.
class InFolder {
 public:
  explicit InFolder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InFolder() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

inline bool linkExists(const std::filesystem::path& link) {
  struct stat info {};
  return ::lstat(link.c_str(), &info) == 0;
}

}  // namespace headsetsim::testing
