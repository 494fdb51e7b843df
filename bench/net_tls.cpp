// The network layer against the local test server: a 20 MB reply read line by line over TLS
// (and over plain TCP) beside curl fetching the same, and the time from connecting to the
// first line of a reply.
//   bench_net [MEGABYTES]
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_home.h"
#include "bench/median.h"
#include "net/socket.h"
#include "platform/clock.h"
#include "tests/net/test_server.h"

namespace {

using tirel::ClockRealMicros;

std::string Request(size_t bytes) {
  return "GET /bulk/" + std::to_string(bytes) + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n";
}

struct Reading {
  double seconds = 0;
  size_t lines = 0, bytes = 0;
};

Reading ReadReply(bool tls, uint16_t port, size_t bytes) {
  Reading r;
  int64_t start = ClockRealMicros();
  tirel::Socket s = tls ? tirel::NetConnectTls("localhost", port) : tirel::NetConnect("127.0.0.1", port);
  if (s < 0 || !tirel::NetSendLine(s, Request(bytes))) {
    std::fprintf(stderr, "bench_net: no connection\n");
    std::exit(1);
  }
  tirel::LineReader reader = tirel::NewLineReader(s);
  while (auto line = tirel::ReadLine(reader, 0)) {
    ++r.lines;
    r.bytes += line->size();
  }
  r.seconds = static_cast<double>(ClockRealMicros() - start) / 1e6;
  tirel::NetCloseSocket(s);
  return r;
}

double FirstLineMs(uint16_t port) {
  int64_t start = ClockRealMicros();
  tirel::Socket s = tirel::NetConnectTls("localhost", port);
  if (s < 0 || !tirel::NetSendLine(s, Request(100))) std::exit(1);
  tirel::LineReader reader = tirel::NewLineReader(s);
  auto line = tirel::ReadLine(reader, 0);
  double ms = static_cast<double>(ClockRealMicros() - start) / 1e3;
  tirel::NetCloseSocket(s);
  if (!line) std::exit(1);
  return ms;
}

// curl's own figures: total time, and connect + handshake + first byte.
bool Curl(const std::string& cert, uint16_t port, size_t bytes, double& total, double& firstByte) {
  std::string out = std::string(getenv("HOME")) + "/curl.out";
  std::string cmd = "curl -s -o /dev/null --cacert '" + cert + "' -w '%{time_total} %{time_starttransfer}' https://localhost:" +
                    std::to_string(port) + "/bulk/" + std::to_string(bytes) + " > '" + out + "'";
  if (std::system(cmd.c_str()) != 0) return false;
  std::ifstream in(out);
  return static_cast<bool>(in >> total >> firstByte);
}

}  // namespace

int main(int argc, char** argv) {
  size_t megabytes = argc > 1 ? static_cast<size_t>(std::atoi(argv[1])) : 20;
  size_t bytes = megabytes << 20;
  BenchHome home;
  tirel::test::NetTestServer server;
  if (!server.ok()) {
    std::fprintf(stderr, "bench_net: the test server did not start\n");
    return 1;
  }
  std::filesystem::create_directories(home.dir() + "/config/tirel");
  std::ofstream(home.dir() + "/config/tirel/Tirel.ini") << "[TIREL]\r\nSSL_ARQUIVO_CA=" << server.cert() << "\r\n";

  Reading tls = ReadReply(true, server.port("tls"), bytes);
  Reading plain = ReadReply(false, server.port("plain"), bytes);
  std::printf("%zu MB reply, line by line: TLS %.3f s (%.1f MB/s, %zu lines), plain TCP %.3f s (%.1f MB/s)\n",
              megabytes, tls.seconds, static_cast<double>(megabytes) / tls.seconds, tls.lines, plain.seconds,
              static_cast<double>(megabytes) / plain.seconds);
  double curlTotal = 0, curlFirst = 0;
  bool haveCurl = Curl(server.cert(), server.port("tls"), bytes, curlTotal, curlFirst);
  if (haveCurl)
    std::printf("curl, same reply over TLS: %.3f s (%.1f MB/s); the line reader takes %.2fx curl's time\n", curlTotal,
                static_cast<double>(megabytes) / curlTotal, tls.seconds / curlTotal);
  else
    std::printf("curl: not run (missing?)\n");

  std::vector<double> firsts;
  for (int i = 0; i < 20; ++i) firsts.push_back(FirstLineMs(server.port("tls")));
  std::vector<double> curlFirsts;
  for (int i = 0; haveCurl && i < 5; ++i) {
    double total = 0, first = 0;
    if (Curl(server.cert(), server.port("tls"), 100, total, first)) curlFirsts.push_back(first * 1e3);
  }
  std::printf("connect + handshake + first line: median %.2f ms of 20", Median(firsts));
  if (!curlFirsts.empty()) std::printf("; curl to its first byte: median %.2f ms of %zu (process start not counted)",
                                       Median(curlFirsts), curlFirsts.size());
  std::printf("\n");
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory of the reader process: %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024);
  return 0;
}
