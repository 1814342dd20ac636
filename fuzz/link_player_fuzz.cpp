// The player's end of the editor link, over loopback: an editor that greets and then sends
// any bytes. Whatever arrives, the player either handles it or drops the link, keeps every
// track valid (rows ascending, known types), and never waits past its bound.
#include "fuzz_input.h"

#include "sync/device.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

const char EDITOR_HELLO[] = "hello, demo!";
const size_t PLAYER_HELLO_LENGTH = 19;

// One loopback listener for the whole run.
int listener(unsigned short &port) {
  static unsigned short bound = 0;
  static const int fd = [] {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    fuzz::require(bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0,
                  "a loopback port can be bound");
    fuzz::require(listen(s, 4) == 0, "the loopback port listens");
    socklen_t length = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr *>(&address), &length);
    bound = ntohs(address.sin_port);
    return s;
  }();
  port = bound;
  return fd;
}

// send and recv, again where libFuzzer's timer interrupted them.
ssize_t sendAll(int fd, const void *data, size_t size) {
  size_t sent = 0;
  while (sent < size) {
    const ssize_t n = send(fd, static_cast<const char *>(data) + sent, size - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return -1;
    sent += size_t(n);
  }
  return ssize_t(sent);
}

ssize_t receive(int fd, void *buffer, size_t size) {
  ssize_t n;
  do
    n = recv(fd, buffer, size, 0);
  while (n < 0 && errno == EINTR);
  return n;
}

// The scripted editor: takes the player's greeting, answers, sends the input, then closes.
void editor(int listening, const uint8_t *data, size_t size) {
  int peer;
  do
    peer = accept(listening, nullptr, nullptr);
  while (peer < 0 && errno == EINTR);
  if (peer < 0)
    return;
  char greeting[64];
  size_t got = 0;
  while (got < PLAYER_HELLO_LENGTH) {
    const ssize_t n = receive(peer, greeting + got, PLAYER_HELLO_LENGTH - got);
    if (n <= 0)
      break;
    got += size_t(n);
  }
  if (sendAll(peer, EDITOR_HELLO, sizeof EDITOR_HELLO - 1) > 0)
    sendAll(peer, data, size);
  shutdown(peer, SHUT_WR);
  // Take what the player sends until it closes, so its sends never block.
  char sink[4096];
  while (receive(peer, sink, sizeof sink) > 0) {
  }
  close(peer);
}

struct Transport {
  static void pause(void *, int) {}
  static void setRow(void *, int) {}
  static int playing(void *) { return 0; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  unsigned short port = 0;
  const int listening = listener(port);
  fuzz::scratchDirectory();
  sync_device *device = sync_create_device("link");
  fuzz::require(device != nullptr, "a device is made");
  device->link_timeout_ms = 500; // a begun message whose rest never comes ends the link sooner
  const char *names[] = {"cam.x", "cam.y", "flash"};
  for (const char *name : names)
    sync_get_track(device, name);

  std::thread peer(editor, listening, data, size);
  if (sync_tcp_connect(device, "127.0.0.1", port) == 0) {
    const sync_cb transport = {Transport::pause, Transport::setRow, Transport::playing};
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int row = 0;
    while (sync_update(device, row++, &transport, nullptr) == 0)
      fuzz::require(std::chrono::steady_clock::now() < bound,
                    "a link whose editor closed ends within its bound");
  }
  for (const char *name : names) {
    const sync_track *t = sync_get_track(device, name);
    for (int i = 0; i < t->key_count; ++i) {
      fuzz::require(t->keys[i].type >= KEY_STEP && t->keys[i].type < KEY_TYPE_COUNT,
                    "every key's type is known");
      fuzz::require(i == 0 || t->keys[i - 1].row < t->keys[i].row, "rows ascend");
    }
  }
  sync_destroy_device(device);
  peer.join();
  return 0;
}
