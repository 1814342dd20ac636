// TCP sockets on Windows (Winsock 2); see platform/socket.h. Winsock is started once, at the
// first call that makes a socket or resolves a name, and stays for the process. Sockets are
// made non-blocking and not inherited by children at once; Windows raises no signal on a
// send to a peer that vanished, so nothing more is needed for that.
#include "platform/socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

// Turns Winsock's calls into plain results: a byte count, WOULD_BLOCK, or -1 for failure. A client
// goes through resolve and startConnect, then polls connectProgress until it is no longer 0; a
// server uses listenOn, then acceptOne. sendSome and receiveSome try once, while sendAll and
// receiveWaiting repeat them with waitReady in between. Sockets are bare values that nothing here
// owns, so the caller ends each with closeSocket. Error texts come from Winsock's last error,
// which must be read before another call replaces it.
SOCKET handle(Socket socket) { return static_cast<SOCKET>(socket); }

// The bytes hold a raw sockaddr, whose family field tells which layout the rest has.
const sockaddr *addressOf(const Address &address) {
  return reinterpret_cast<const sockaddr *>(address.bytes);
}

// Non-blocking and kept from child processes.
bool prepare(SOCKET s) {
  u_long on = 1;
  SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  // Only this result decides, because the functions that try once count on a call returning
  // instead of blocking.
  return ioctlsocket(s, FIONBIO, &on) == 0;
}

// These codes mean "not yet" rather than failure: a connect still under way, a full send buffer,
// or nothing to read.
bool wouldBlock(int error) { return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS; }

std::string errorText(int code) {
  char text[256] = "";
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, DWORD(code), 0, text, sizeof text, nullptr);
  std::string message(text, length);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.'))
    message.pop_back();
  return message.empty() ? "error " + std::to_string(code) : message;
}

} // namespace

// Callers on several threads may arrive together; call_once makes the others wait until WSAStartup
// has returned.
void startSockets() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}

bool resolve(const std::string &host, unsigned short port, unsigned lookup,
             std::vector<Address> &found, std::string &error) {
  startSockets();
  // Room for the longest port, "65535", and its terminating NUL.
  char portText[6];
  std::snprintf(portText, sizeof portText, "%u", unsigned(port));
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Asking for stream sockets alone keeps an address from being listed once for each socket type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = ((lookup & PASSIVE) ? AI_PASSIVE : 0) |
                   ((lookup & NUMERIC_ONLY) ? AI_NUMERICHOST : 0);
  const bool passive = (lookup & PASSIVE) != 0;
  addrinfo *list = nullptr;
  // A null host together with AI_PASSIVE yields the wildcard address, which is how a listener asks
  // for every interface.
  const int rc = getaddrinfo(host.empty() && passive ? nullptr : host.c_str(), portText, &hints,
                             &list);
  if (rc != 0) {
    error = errorText(rc);
    return false;
  }
  bool added = false;
  for (addrinfo *a = list; a; a = a->ai_next) {
    // An address too large for Address::bytes is skipped, not cut. If none fits, the lookup fails
    // with "no address". Results are appended, so entries already in found stay.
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
  return "[" + std::string(host) + "]:" + std::to_string(port);
}

// The returned socket is usually still connecting; connectProgress tells when it can be used.
// NO_SOCKET means the attempt failed at once, and the socket is already closed.
Socket startConnect(const Address &address) {
  startSockets();
  const SOCKET s = ::socket(addressOf(address)->sa_family, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET)
    return NO_SOCKET;
  if (!prepare(s) || (connect(s, addressOf(address), int(address.length)) != 0 &&
                      !wouldBlock(WSAGetLastError()))) {
    closesocket(s);
    return NO_SOCKET;
  }
  return Socket(s);
}

// Returns 0 while the connect is pending, 1 once connected and -1 if it failed. It never waits and
// never closes the socket, so after -1 the caller still has to.
int connectProgress(Socket socket) {
  WSAPOLLFD p = {handle(socket), POLLOUT, 0};
  const int r = WSAPoll(&p, 1, 0);
  if (r == 0)
    return 0;
  int err = 0;
  int length = sizeof err;
  // Being writable is not enough: SO_ERROR holds the outcome of the connect and must be 0.
  if (r < 0 || (p.revents & (POLLERR | POLLHUP)) ||
      getsockopt(handle(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&err),
                 &length) != 0 ||
      err != 0)
    return -1;
  return 1;
}

// Returns 0 on a timeout and also when the poll itself fails; a negative timeout waits without
// limit.
unsigned waitReady(Socket socket, unsigned wanted, int timeoutMs) {
  short events = 0;
  if (wanted & READABLE)
    events |= POLLRDNORM;
  if (wanted & WRITABLE)
    events |= POLLWRNORM;
  WSAPOLLFD p = {handle(socket), events, 0};
  if (WSAPoll(&p, 1, timeoutMs) <= 0)
    return 0;
  unsigned ready = 0;
  if (p.revents & POLLRDNORM)
    ready |= READABLE;
  if (p.revents & POLLWRNORM)
    ready |= WRITABLE;
  // Reported even if the caller did not ask for it, so a wait for reading or writing also wakes
  // when the connection breaks.
  if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
    ready |= HUNG_UP;
  return ready;
}

long sendSome(Socket socket, const void *data, std::size_t size) {
  // send takes an int, so one call offers at most 1 GiB: of 3 GiB the first 1073741824 bytes are
  // tried. Fewer may be taken, and the caller goes on from the returned count.
  const int n = send(handle(socket), static_cast<const char *>(data),
                     int(std::min<std::size_t>(size, 1u << 30)), 0);
  if (n >= 0)
    return long(n);
  return wouldBlock(WSAGetLastError()) ? WOULD_BLOCK : -1;
}

// 0 means the peer has closed its side when size is above 0; WOULD_BLOCK means nothing has arrived
// yet.
long receiveSome(Socket socket, void *data, std::size_t size) {
  const int n = recv(handle(socket), static_cast<char *>(data),
                     int(std::min<std::size_t>(size, 1u << 30)), 0);
  if (n >= 0)
    return long(n);
  return wouldBlock(WSAGetLastError()) ? WOULD_BLOCK : -1;
}

bool sendAll(Socket socket, const void *data, std::size_t size) {
  const char *bytes = static_cast<const char *>(data);
  std::size_t at = 0;
  while (at < size) {
    // Each round sends what is left: if 6 of 10 bytes are taken, the next call starts at byte 6
    // with 4 to go.
    const long n = sendSome(socket, bytes + at, size - at);
    if (n > 0)
      at += std::size_t(n);
    else if (n == WOULD_BLOCK)
      waitReady(socket, WRITABLE, -1);
    else
      return false;
  }
  return true;
}

// Waits for the first bytes only and does not fill the buffer. The result may be less than size, 0
// at the end of the stream, or -1.
long receiveWaiting(Socket socket, void *data, std::size_t size) {
  for (;;) {
    const long n = receiveSome(socket, data, size);
    if (n != WOULD_BLOCK)
      return n;
    waitReady(socket, READABLE, -1);
  }
}

// A failed query also gives 0, so 0 does not tell whether the connection is still open.
long bytesWaiting(Socket socket) {
  u_long waiting = 0;
  return ioctlsocket(handle(socket), FIONREAD, &waiting) == 0 ? long(waiting) : 0;
}

std::string lastError() { return errorText(WSAGetLastError()); }

// Turns off Nagle's algorithm, so a small write does not wait for earlier data to be acknowledged.
void sendAtOnce(Socket socket) {
  BOOL one = TRUE;
  setsockopt(handle(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&one),
             sizeof one);
}

void keepAlive(Socket socket, int idleSeconds, int intervalSeconds, int probes,
               unsigned unacknowledgedMs) {
  BOOL on = TRUE;
  const SOCKET s = handle(socket);
  setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char *>(&on), sizeof on);
  // The finer settings exist from Windows 10 1709 on; older systems keep their defaults.
#ifdef TCP_KEEPIDLE
  DWORD idle = DWORD(idleSeconds), interval = DWORD(intervalSeconds), count = DWORD(probes);
  // With idle 60, interval 10 and 5 probes, a silent peer is given up after about 60 + 5 * 10 =
  // 110 seconds.
  setsockopt(s, IPPROTO_TCP, TCP_KEEPIDLE, reinterpret_cast<const char *>(&idle), sizeof idle);
  setsockopt(s, IPPROTO_TCP, TCP_KEEPINTVL, reinterpret_cast<const char *>(&interval),
             sizeof interval);
  setsockopt(s, IPPROTO_TCP, TCP_KEEPCNT, reinterpret_cast<const char *>(&count), sizeof count);
#else
  (void)idleSeconds;
  (void)intervalSeconds;
  (void)probes;
#endif
#ifdef TCP_MAXRT
  // TCP_MAXRT counts whole seconds, so the time is rounded up: 1500 ms gives 2, and 1 ms gives 1
  // instead of 0.
  DWORD retransmit = DWORD((unacknowledgedMs + 999) / 1000);
  setsockopt(s, IPPROTO_TCP, TCP_MAXRT, reinterpret_cast<const char *>(&retransmit),
             sizeof retransmit);
#else
  (void)unacknowledgedMs;
#endif
}

void closeSocket(Socket socket) {
  if (socket != NO_SOCKET)
    closesocket(handle(socket));
}

Socket listenOn(const Address &address, int backlog, std::string &error) {
  startSockets();
  const SOCKET s = ::socket(addressOf(address)->sa_family, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) {
    error = lastError();
    return NO_SOCKET;
  }
  // Windows lets a listening port be taken again at once; SO_REUSEADDR there would let
  // another program take it over, so the port is held exclusively instead.
  BOOL on = TRUE;
  setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char *>(&on), sizeof on);
  // The exclusive option has to be set before bind to have effect.
  if (bind(s, addressOf(address), int(address.length)) != 0 || ::listen(s, backlog) != 0 ||
      !prepare(s)) {
    // Read before closesocket, which could replace the error.
    error = lastError();
    closesocket(s);
    return NO_SOCKET;
  }
  return Socket(s);
}

// Tells which port the system chose when listenOn was given port 0. The result is in host byte
// order, and 0 means the query failed.
unsigned short boundPort(Socket socket) {
  sockaddr_storage bound{};
  int length = sizeof bound;
  if (getsockname(handle(socket), reinterpret_cast<sockaddr *>(&bound), &length) != 0)
    return 0;
  return bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6 *>(&bound)->sin6_port)
                                     : ntohs(reinterpret_cast<sockaddr_in *>(&bound)->sin_port);
}

Socket acceptOne(Socket listener, Address &peer) {
  sockaddr_storage from{};
  int length = sizeof from;
  // The listener is non-blocking, so NO_SOCKET also means that no connection is waiting. In that
  // case peer is left as it was.
  const SOCKET s = accept(handle(listener), reinterpret_cast<sockaddr *>(&from), &length);
  if (s == INVALID_SOCKET)
    return NO_SOCKET;
  prepare(s);
  peer = Address();
  std::memcpy(peer.bytes, &from, std::min<std::size_t>(std::size_t(length), sizeof peer.bytes));
  peer.length = unsigned(length);
  return Socket(s);
}

} // namespace platform
