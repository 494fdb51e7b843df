// The network layer against the local test server, beside curl, each a whole process run in
// turn: a reply read line by line over TLS (wall and processor time), and the first TLS
// connection of a process to the first line of a reply, with SSL_CERT_FILE naming the system's
// bundle (curl given the test's certificate alone).
//   bench_net [MEGABYTES] [RUNS]
// The reading side is this program again: bench_net --read PORT BYTES | --first PORT.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_home.h"
#include "bench/child.h"
#include "bench/median.h"
#include "bench/summary.h"
#include "net/socket.h"
#include "tests/net/test_server.h"

namespace {

constexpr const char* kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";

std::string Request(size_t bytes) {
  return "GET /bulk/" + std::to_string(bytes) + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n";
}

// The child's work: every line of the reply, or its first line only.
int ReadReply(uint16_t port, size_t bytes, bool firstOnly) {
  tirel::Socket s = tirel::NetConnectTls("localhost", port);
  if (s < 0 || !tirel::NetSendLine(s, Request(bytes))) return 1;
  tirel::LineReader reader = tirel::NewLineReader(s);
  size_t received = 0;
  while (auto line = tirel::ReadLine(reader, 0)) {
    received += line->size() + 2;
    if (firstOnly) break;
  }
  tirel::NetCloseSocket(s);
  return received >= (firstOnly ? 1 : bytes) ? 0 : 1;
}

std::vector<std::string> Curl(const std::string& cert, uint16_t port, size_t bytes) {
  return {"/usr/bin/curl", "-s", "-f", "-o", "/dev/null", "--cacert", cert,
          "https://localhost:" + std::to_string(port) + "/bulk/" + std::to_string(bytes)};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "--read" && argc > 3) return ReadReply(static_cast<uint16_t>(std::atoi(argv[2])), std::stoull(argv[3]), false);
  if (mode == "--first" && argc > 2) return ReadReply(static_cast<uint16_t>(std::atoi(argv[2])), 100, true);

  const size_t megabytes = argc > 1 ? static_cast<size_t>(std::atoi(argv[1])) : 20;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  const size_t bytes = megabytes << 20;
  BenchHome home;
  unsetenv("SSL_CERT_FILE");
  unsetenv("SSL_CERT_DIR");
  tirel::test::NetTestServer server;
  if (!server.ok()) {
    std::fprintf(stderr, "bench_net: the test server did not start\n");
    return 1;
  }
  std::filesystem::create_directories(home.dir() + "/config/tirel");
  std::ofstream(home.dir() + "/config/tirel/Tirel.ini") << "[TIREL]\r\nSSL_ARQUIVO_CA=" << server.cert() << "\r\n";
  const std::string self = std::filesystem::canonical("/proc/self/exe");
  const std::string tls = std::to_string(server.port("tls"));

  ChildMedians us, curl;
  Alternate({self, "--read", tls, std::to_string(bytes)}, Curl(server.cert(), server.port("tls"), bytes), runs, us, curl);
  const double wall = Median(us.wall), cpu = Median(us.cpu), curlWall = Median(curl.wall), curlCpu = Median(curl.cpu);
  std::printf("%zu MB reply over TLS, whole processes, medians of %d in turn: line reader %.1f ms (%.1f ms CPU), "
              "curl %.1f ms (%.1f ms CPU)\n",
              megabytes, runs, wall, cpu, curlWall, curlCpu);
  SummaryRow(std::to_string(megabytes) + " MB TLS reply line by line, wall", Figure(wall, "ms"),
             "curl " + Figure(curlWall, "ms"), wall / curlWall);
  SummaryRow(std::to_string(megabytes) + " MB TLS reply line by line, CPU", Figure(cpu, "ms"),
             "curl " + Figure(curlCpu, "ms"), cpu / curlCpu);

  // The user's bundle named; curl reads the test's certificate alone, as the project's own
  // setting (SSL_ARQUIVO_CA) makes it do too.
  setenv("SSL_CERT_FILE", kSystemBundle, 1);
  ChildMedians first, curlFirst;
  Alternate({self, "--first", tls}, Curl(server.cert(), server.port("tls"), 100), std::max(runs, 11), first, curlFirst);
  unsetenv("SSL_CERT_FILE");
  const double f = Median(first.wall), cf = Median(curlFirst.wall);
  std::printf("first TLS connection of a process to the first line, SSL_CERT_FILE=%s, whole processes: %.1f ms "
              "(%.1f ms CPU); curl %.1f ms (%.1f ms CPU)\n",
              kSystemBundle, f, Median(first.cpu), cf, Median(curlFirst.cpu));
  SummaryRow("first TLS connection, SSL_CERT_FILE set", Figure(f, "ms"), "curl " + Figure(cf, "ms"), f / cf);
  return 0;
}
