// TCP sockets as the editor link needs them, on either side: names resolved, connections
// started without waiting and watched as they complete, readiness tested or waited for with a
// bound, bytes sent and received without ever blocking (and without SIGPIPE), a listening
// socket that takes connections without waiting. POSIX sockets in posix/socket.cpp, Winsock in
// win/socket.cpp; every call retries EINTR itself. Any thread may call; a socket is used by
// one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// A socket: a descriptor on POSIX, a SOCKET on Windows. NO_SOCKET is none.
using Socket = std::intptr_t;
constexpr Socket NO_SOCKET = -1;

// Starts the system's socket layer where it needs that (Winsock); every call here that makes
// a socket or resolves a name does it itself. Safe to call from any thread, any number of
// times.
void startSockets();

// One address as the resolver gave it (a socket address of its own family).
struct Address {
  unsigned char bytes[128] = {};
  unsigned length = 0;
};

// How resolve looks: NUMERIC_ONLY takes a numeric address and never asks a name service
// (it cannot wait); PASSIVE is for listening, where an empty host means every local address.
enum Lookup : unsigned { ANY_NAME = 0, NUMERIC_ONLY = 1, PASSIVE = 2 };
// Every address of `host` (a name or a numeric address) at `port` for TCP, one entry per
// address, added to `found`. False, with the resolver's reason in `error`, when there is none.
bool resolve(const std::string &host, unsigned short port, unsigned lookup,
             std::vector<Address> &found, std::string &error);
// "host:port" ("[host]:port" for IPv6) of an address.
std::string describe(const Address &address);

// Starts a connection to `address` without waiting: the socket (non-blocking, not inherited
// by children), connected or connecting; NO_SOCKET when it cannot even start.
Socket startConnect(const Address &address);
// 1 once the connection is up, 0 while it is still being made, -1 when it failed.
int connectProgress(Socket socket);

// Readiness, as a mask.
enum Ready : unsigned { READABLE = 1, WRITABLE = 2, HUNG_UP = 4 };
// Waits at most `timeoutMs` (0: only looks) until `socket` is ready for `wanted`: what it is
// ready for then (HUNG_UP when the peer closed or the socket failed), 0 when nothing came.
unsigned waitReady(Socket socket, unsigned wanted, int timeoutMs);

// What sendSome and receiveSome return when the socket takes or holds nothing now.
constexpr long WOULD_BLOCK = -2;
// Sends at most `size` bytes without waiting; a peer that is gone never raises a signal. The
// bytes sent, WOULD_BLOCK, or -1 when the connection failed (lastError says why).
long sendSome(Socket socket, const void *data, std::size_t size);
// Receives at most `size` bytes without waiting: the bytes received, 0 at the end of the
// stream, WOULD_BLOCK, or -1 when the connection failed (lastError says why).
long receiveSome(Socket socket, void *data, std::size_t size);
// As sendSome and receiveSome, but waiting as long as it takes (the frame trial's child):
// sends everything (false when the connection failed), receives at least one byte.
bool sendAll(Socket socket, const void *data, std::size_t size);
long receiveWaiting(Socket socket, void *data, std::size_t size);
// The bytes that can be received at once; 0 when none or unknown.
long bytesWaiting(Socket socket);
// The reason of the last failed call on this thread, as text.
std::string lastError();

// Small messages go out at once, without waiting to fill a packet.
void sendAtOnce(Socket socket);
// Probes after `idleSeconds` of silence, every `intervalSeconds`, `probes` unanswered ones
// (or data unacknowledged for `unacknowledgedMs`) end the connection, where the system can.
void keepAlive(Socket socket, int idleSeconds, int intervalSeconds, int probes,
               unsigned unacknowledgedMs);
void closeSocket(Socket socket);

// A socket listening on `address` with `backlog` places, non-blocking, the address reusable
// at once after a restart; NO_SOCKET with the reason in `error`.
Socket listenOn(const Address &address, int backlog, std::string &error);
// The local port a socket is bound to; 0 when unknown.
unsigned short boundPort(Socket socket);
// One connection waiting on `listener`, without waiting: the socket (non-blocking, not
// inherited by children) and in `peer` the other side's address; NO_SOCKET when none waits.
Socket acceptOne(Socket listener, Address &peer);

} // namespace platform
