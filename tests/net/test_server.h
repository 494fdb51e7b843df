// Starts tests/net/test_server.py as a child process for the life of the object: its ports on
// 127.0.0.1 and the certificate it made. The child ends when this process closes its stdin.
#pragma once
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

// Passed to posix_spawn so the child inherits this process's environment.
extern char** environ;

namespace tirel::test {

class NetTestServer {
 public:
  // Connects the child's stdin and stdout to pipes and then blocks in fgets until the child writes
  // its first line or closes its stdout. If either pipe fails, it returns with no ports, so ok()
  // is false.
  NetTestServer() {
    char tmpl[] = "/tmp/tirel-net-XXXXXX";
    dir_ = mkdtemp(tmpl);
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    posix_spawn_file_actions_addclose(&actions, toChild[1]);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    std::string python = TIREL_PYTHON, script = TIREL_NET_TEST_SERVER;
    char* argv[] = {python.data(), script.data(), dir_.data(), nullptr};
    if (posix_spawn(&pid_, python.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes the child's pipe ends so that fgets sees end of file if the child exits
    // without writing.
    close(toChild[0]);
    close(fromChild[1]);
    stdin_ = toChild[1];
    FILE* out = fdopen(fromChild[0], "r");
    char line[4096] = {};
    if (out && fgets(line, sizeof line, out)) Parse(line);
    if (out) fclose(out);
  }
  // Closes the child's stdin first, then sends SIGTERM and reaps the child so that no zombie is
  // left.
  ~NetTestServer() {
    if (stdin_ >= 0) close(stdin_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::filesystem::remove_all(dir_);
  }
  NetTestServer(const NetTestServer&) = delete;
  NetTestServer& operator=(const NetTestServer&) = delete;

  // True only when exactly five ports were parsed and a certificate path was given.
  bool ok() const { return ports_.size() == 5 && !cert_.empty(); }
  uint16_t port(const std::string& name) const {
    auto it = ports_.find(name);
    return it == ports_.end() ? 0 : it->second;
  }
  const std::string& cert() const { return cert_; }

 private:
  // Splits the line on whitespace into key=value items and skips any item without '='. "cert" sets
  // the certificate path and every other key is taken as a port; for example, "plain=40001
  // cert=c.pem" gives port("plain") == 40001.
  void Parse(const std::string& line) {
    std::istringstream in(line);
    std::string item;
    while (in >> item) {
      size_t eq = item.find('=');
      if (eq == std::string::npos) continue;
      std::string key = item.substr(0, eq), value = item.substr(eq + 1);
      if (key == "cert")
        cert_ = value;
      else
        ports_[key] = static_cast<uint16_t>(std::stoi(value));
    }
  }

  std::string dir_;
  pid_t pid_ = -1;
  int stdin_ = -1;
  std::map<std::string, uint16_t> ports_;
  std::string cert_;
};

}  // namespace tirel::test
