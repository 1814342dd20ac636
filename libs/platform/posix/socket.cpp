// TCP sockets on POSIX; see platform/socket.h. Sockets are made non-blocking and
// close-on-exec at once (SOCK_NONBLOCK, SOCK_CLOEXEC), and every send passes MSG_NOSIGNAL, so
// a peer that vanished is an error code, never a signal.
#include "platform/socket.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

// Runs TCP connections over non-blocking sockets, with addresses carried as raw sockaddr bytes in
// Address. resolve fills these, and startConnect or listenOn turns one into a socket; a connecting
// socket is followed with connectProgress until it succeeds or fails, a listening one hands out
// peers through acceptOne. sendSome and receiveSome return WOULD_BLOCK when nothing can move,
// while sendAll and receiveWaiting sleep in waitReady and try again. Sends, receives and polls cut
// short by a signal are repeated, and the caller ends a socket with closeSocket.
int fd(Socket socket) { return static_cast<int>(socket); }

const sockaddr *addressOf(const Address &address) {
  return reinterpret_cast<const sockaddr *>(address.bytes);
}

} // namespace

void startSockets() {}

bool resolve(const std::string &host, unsigned short port, unsigned lookup,
             std::vector<Address> &found, std::string &error) {
  char portText[6];
  std::snprintf(portText, sizeof portText, "%u", unsigned(port));
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = ((lookup & PASSIVE) ? AI_PASSIVE : 0) |
                   ((lookup & NUMERIC_ONLY) ? AI_NUMERICHOST : 0);
  const bool passive = (lookup & PASSIVE) != 0;
  addrinfo *list = nullptr;
  // A null host with AI_PASSIVE yields the wildcard address, for listening on all interfaces;
  // without PASSIVE an empty host is looked up as it stands.
  const int rc = getaddrinfo(host.empty() && passive ? nullptr : host.c_str(), portText, &hints,
                             &list);
  if (rc != 0) {
    error = gai_strerror(rc);
    return false;
  }
  bool added = false;
  for (addrinfo *a = list; a; a = a->ai_next) {
    // An address too long for Address is passed over; if none fits, the lookup fails even though
    // getaddrinfo succeeded.
    if (a->ai_addrlen > sizeof(Address::bytes))
      continue;
    added = true;
    Address entry;
    std::memcpy(entry.bytes, a->ai_addr, a->ai_addrlen);
    entry.length = unsigned(a->ai_addrlen);
    found.push_back(entry);
  }
  freeaddrinfo(list);
  if (!added)
    error = "no address";
  return added;
}

std::string describe(const Address &address) {
  char host[INET6_ADDRSTRLEN] = "?";
  unsigned port = 0;
  const sockaddr *a = addressOf(address);
  if (a->sa_family == AF_INET) {
    const auto *in = reinterpret_cast<const sockaddr_in *>(address.bytes);
    inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
    port = ntohs(in->sin_port);
    return std::string(host) + ":" + std::to_string(port);
  }
  if (a->sa_family == AF_INET6) {
    const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(address.bytes);
    inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
    port = ntohs(in6->sin6_port);
  }
  // Brackets keep the colons of an IPv6 address apart from the port, as in [::1]:80; a family
  // other than the two gives [?]:0.
  return "[" + std::string(host) + "]:" + std::to_string(port);
}

Socket startConnect(const Address &address) {
  const int s = ::socket(addressOf(address)->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s < 0)
    return NO_SOCKET;
  // EINPROGRESS is the usual answer of a non-blocking connect, and after EINTR the attempt also
  // goes on in the background, so both return a socket that connectProgress must still follow.
  if (connect(s, addressOf(address), socklen_t(address.length)) != 0 && errno != EINPROGRESS &&
      errno != EINTR) {
    close(s);
    return NO_SOCKET;
  }
  return s;
}

int connectProgress(Socket socket) {
  pollfd p = {fd(socket), POLLOUT, 0};
  int r;
  do
    r = poll(&p, 1, 0);
  while (r < 0 && errno == EINTR);
  if (r == 0)
    return 0;
  // A failed connect makes the socket ready as well, so readiness alone proves nothing; SO_ERROR
  // holds the outcome, and reading it clears it.
  int err = 0;
  socklen_t length = sizeof err;
  if (r < 0 || getsockopt(fd(socket), SOL_SOCKET, SO_ERROR, &err, &length) != 0 || err != 0)
    return -1;
  return 1;
}

unsigned waitReady(Socket socket, unsigned wanted, int timeoutMs) {
  short events = 0;
  // POLLRDHUP reports a peer that closed its sending side, and has to be asked for; POLLHUP,
  // POLLERR and POLLNVAL come unasked.
  if (wanted & READABLE)
    events |= POLLIN | POLLRDHUP;
  if (wanted & WRITABLE)
    events |= POLLOUT;
  pollfd p = {fd(socket), events, 0};
  int r;
  do
    r = poll(&p, 1, timeoutMs);
  while (r < 0 && errno == EINTR);
  // A timeout and a failed poll look the same to the caller: no bits set.
  if (r <= 0)
    return 0;
  unsigned ready = 0;
  if (p.revents & POLLIN)
    ready |= READABLE;
  if (p.revents & POLLOUT)
    ready |= WRITABLE;
  if (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))
    ready |= HUNG_UP;
  return ready;
}

long sendSome(Socket socket, const void *data, std::size_t size) {
  for (;;) {
    const ssize_t n = send(fd(socket), data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0)
      return long(n);
    if (errno == EINTR)
      continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? WOULD_BLOCK : -1;
  }
}

long receiveSome(Socket socket, void *data, std::size_t size) {
  for (;;) {
    const ssize_t n = recv(fd(socket), data, size, MSG_DONTWAIT);
    if (n >= 0)
      return long(n);
    if (errno == EINTR)
      continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? WOULD_BLOCK : -1;
  }
}

bool sendAll(Socket socket, const void *data, std::size_t size) {
  const char *bytes = static_cast<const char *>(data);
  std::size_t at = 0;
  // `at` counts the bytes already accepted, so a partial send resumes behind them; a full buffer
  // waits without limit (-1) for room.
  while (at < size) {
    const ssize_t n = send(fd(socket), bytes + at, size - at, MSG_NOSIGNAL);
    if (n > 0)
      at += std::size_t(n);
    else if (n < 0 && errno == EINTR)
      continue;
    else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      waitReady(socket, WRITABLE, -1);
    else
      return false;
  }
  return true;
}

long receiveWaiting(Socket socket, void *data, std::size_t size) {
  for (;;) {
    const ssize_t n = recv(fd(socket), data, size, 0);
    if (n >= 0)
      return long(n);
    if (errno == EINTR)
      continue;
    // An empty buffer on a non-blocking socket shows up as EAGAIN; the peer's end of stream also
    // ends the wait, and recv then returns 0.
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      waitReady(socket, READABLE, -1);
      continue;
    }
    return -1;
  }
}

long bytesWaiting(Socket socket) {
  int waiting = 0;
  // A failed ioctl counts as nothing waiting.
  return ioctl(fd(socket), FIONREAD, &waiting) == 0 && waiting > 0 ? long(waiting) : 0;
}

std::string lastError() { return std::strerror(errno); }

void sendAtOnce(Socket socket) {
  int one = 1;
  // Turns off Nagle's algorithm: small writes go out without waiting for earlier ones to be
  // acknowledged.
  setsockopt(fd(socket), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void keepAlive(Socket socket, int idleSeconds, int intervalSeconds, int probes,
               unsigned unacknowledgedMs) {
  int on = 1;
  // The probes cover an idle connection; TCP_USER_TIMEOUT limits how long sent data may stay
  // unacknowledged.
  setsockopt(fd(socket), SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  setsockopt(fd(socket), IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds);
  setsockopt(fd(socket), IPPROTO_TCP, TCP_KEEPINTVL, &intervalSeconds, sizeof intervalSeconds);
  setsockopt(fd(socket), IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
  setsockopt(fd(socket), IPPROTO_TCP, TCP_USER_TIMEOUT, &unacknowledgedMs,
             sizeof unacknowledgedMs);
}

void closeSocket(Socket socket) {
  if (socket != NO_SOCKET)
    close(fd(socket));
}

Socket listenOn(const Address &address, int backlog, std::string &error) {
  const int s = ::socket(addressOf(address)->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s < 0) {
    error = std::strerror(errno);
    return NO_SOCKET;
  }
  int on = 1;
  // Lets a restarted program bind its port again while old connections linger in TIME_WAIT.
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (bind(s, addressOf(address), socklen_t(address.length)) != 0 || ::listen(s, backlog) != 0) {
    error = std::strerror(errno);
    close(s);
    return NO_SOCKET;
  }
  return s;
}

unsigned short boundPort(Socket socket) {
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  // Asks the kernel, so a socket bound to port 0 reports the port it was given.
  if (getsockname(fd(socket), reinterpret_cast<sockaddr *>(&bound), &length) != 0)
    return 0;
  return bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6 *>(&bound)->sin6_port)
                                     : ntohs(reinterpret_cast<sockaddr_in *>(&bound)->sin_port);
}

Socket acceptOne(Socket listener, Address &peer) {
  sockaddr_storage from{};
  socklen_t length = sizeof from;
  int s;
  // accept4 sets the flags itself, since the new socket does not inherit them from the listener;
  // with no one waiting, the result is NO_SOCKET too.
  do
    s = accept4(fd(listener), reinterpret_cast<sockaddr *>(&from), &length,
                SOCK_NONBLOCK | SOCK_CLOEXEC);
  while (s < 0 && errno == EINTR);
  if (s < 0)
    return NO_SOCKET;
  peer = Address();
  std::memcpy(peer.bytes, &from, std::min<std::size_t>(length, sizeof peer.bytes));
  peer.length = unsigned(length);
  return s;
}

} // namespace platform
