// The editor's end of the link, over loopback: a player that connects and sends any bytes
// (a greeting or not, track requests, row reports, garbage). The server answers or drops it
// within its bounds, and its project keeps only names the track-name rule takes.
#include "fuzz_input.h"

#include "editor/link_server.h"
#include "editor/model.h"
#include "editor/track_name.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

namespace {

// A client socket connected to the server on loopback; it resets on close so that a long
// run leaves no connections waiting out their time.
int connectTo(unsigned short port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  fuzz::require(connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0,
                "the server's port takes a connection");
  linger reset = {1, 0};
  setsockopt(s, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK);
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
  bool closed = false;
  char sink[65536];
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    if (sent < size) {
      const ssize_t n = send(player, data + sent, size - sent, MSG_NOSIGNAL);
      if (n > 0)
        sent += size_t(n);
    } else if (!closed) {
      shutdown(player, SHUT_WR);
      closed = true;
    }
    server.poll();
    const ssize_t got = recv(player, sink, sizeof sink, 0);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
      break; // the server let the player go
    if (closed && server.connectedPlayers() == 0)
      break;
    fuzz::require(std::chrono::steady_clock::now() < bound,
                  "a player that stopped sending is answered or dropped within the bound");
  }
  close(player);

  std::string reason;
  for (const editor::Track &track : model.document().tracks)
    fuzz::require(editor::checkTrackName(track.name(), reason),
                  "every track the link brought passes the name rule");
  return 0;
}
