// The editor's end of the link, over loopback: a player that connects and sends any bytes
// (a greeting or not, track requests, row reports, garbage), then resets the connection. The
// server answers or drops it within its bounds, lets it go once it is gone, and its project
// keeps only names the track-name rule takes.
#include "fuzz_input.h"

#include "editor/link_server.h"
#include "editor/model.h"
#include "editor/track_name.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A client socket connected to the server on loopback; it resets on close so that a long
// run leaves no connections waiting out their time. The connection is made without blocking,
// as libFuzzer's timer interrupts a blocking connect.
int connectTo(unsigned short port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
    fuzz::require(errno == EINPROGRESS || errno == EINTR, "the server's port takes a connection");
    pollfd ready = {s, POLLOUT, 0};
    while (poll(&ready, 1, 10000) < 0)
      fuzz::require(errno == EINTR, "the connection can be waited for");
    int error = 0;
    socklen_t length = sizeof error;
    getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length);
    if (error != 0)
      std::fprintf(stderr, "fuzz: connect to the server's port: %s\n", std::strerror(error));
    fuzz::require(ready.revents & POLLOUT && error == 0, "the server's port takes a connection");
  }
  linger reset = {1, 0};
  setsockopt(s, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  editor::Model model;
  editor::LinkServer server(model);
  server.setGreetingTime(200);
  server.setStallTime(200);
  server.setIdleStallTime(200);
  std::string error;
  fuzz::require(server.listen("127.0.0.1", 0, error), "the server listens on loopback");

  const int player = connectTo(server.port());
  size_t sent = 0;
  char sink[65536];
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Send everything, then let the server answer until it has nothing more to say for a few
  // rounds (or lets the player go). The player never closes its sending side: the side that
  // closes first waits out the connection's time, and a long run would use up the ports.
  int quietRounds = 0;
  bool dropped = false;
  while (!dropped && quietRounds < 3) {
    if (sent < size) {
      const ssize_t n = send(player, data + sent, size - sent, MSG_NOSIGNAL);
      if (n > 0)
        sent += size_t(n);
    }
    server.poll();
    const ssize_t got = recv(player, sink, sizeof sink, 0);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
      dropped = true; // the server let the player go
    else if (sent == size)
      quietRounds = got > 0 ? 0 : quietRounds + 1;
    fuzz::require(std::chrono::steady_clock::now() < bound,
                  "the server answers a player or drops it within the bound");
  }
  // Closed with a reset (see connectTo): the server must let it go at once.
  close(player);
  while (server.connectedPlayers() > 0) {
    server.poll();
    fuzz::require(std::chrono::steady_clock::now() < bound,
                  "a player that reset its connection is let go within the bound");
  }

  std::string reason;
  for (const editor::Track &track : model.document().tracks)
    fuzz::require(editor::checkTrackName(track.name(), reason),
                  "every track the link brought passes the name rule");
  return 0;
}
