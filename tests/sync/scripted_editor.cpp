// The scripted loopback editor used by the link tests and the random command streams.
#include "scripted_editor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

// Plays the editor's side of the link over a real loopback socket, with one connection at a time
// held in peer_. The constructor is already listening when it returns, so a device can connect
// before the background accept runs. That thread writes peer_, greeting_ and accepted_ without a
// lock, so a test calls finish_accept(), which joins it, before it sends, receives or reads the
// greeting.
ScriptedEditor::ScriptedEditor()
{
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_GE(listener_, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  EXPECT_EQ(bind(listener_, (sockaddr *)&a, sizeof a), 0);
  EXPECT_EQ(listen(listener_, 8), 0);
  socklen_t len = sizeof a;
  EXPECT_EQ(getsockname(listener_, (sockaddr *)&a, &len), 0);
  port_ = ntohs(a.sin_port);
}

ScriptedEditor::~ScriptedEditor()
{
  // The thread uses both sockets, so it is joined before they close; destroying a joinable
  // std::thread would end the program.
  if (thread_.joinable())
    thread_.join();
  if (peer_ != -1)
    close(peer_);
  close(listener_);
}

static bool wait_readable(int s, int timeout_ms)
{
  pollfd p = {s, POLLIN, 0};
  return poll(&p, 1, timeout_ms) > 0;
}

void ScriptedEditor::accept_in_background(const std::string &reply, bool answer, bool close_after)
{
  // A previous accept must finish first, because assigning to a joinable std::thread terminates
  // the program and both threads would share peer_.
  if (thread_.joinable())
    thread_.join();
  if (peer_ != -1)
    close(peer_);
  peer_ = -1;
  accepted_ = false;
  greeting_.clear();
  // The reply is captured by value, since the caller's string may be a temporary that is gone
  // before the thread sends it.
  thread_ = std::thread([this, reply, answer, close_after] {
    if (!wait_readable(listener_, 5000))
      return;
    peer_ = accept(listener_, nullptr, nullptr);
    if (peer_ < 0)
      return;
    // Pieces of a split message must leave at once, not when the device acknowledges.
    int one = 1;
    setsockopt(peer_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    Bytes g = receive(19);
    greeting_.assign(g.begin(), g.end());
    if (answer)
      send(Bytes(reply.begin(), reply.end()));
    if (close_after)
      close_peer();
    accepted_ = true;
  });
}

bool ScriptedEditor::finish_accept()
{
  if (thread_.joinable())
    thread_.join();
  return accepted_;
}

void ScriptedEditor::send(const Bytes &bytes)
{
  size_t done = 0;
  while (done < bytes.size()) {
    // One call may take only part of the bytes, hence the loop; MSG_NOSIGNAL turns a closed link
    // into an error return instead of SIGPIPE.
    ssize_t n = ::send(peer_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0)
      return;
    done += (size_t)n;
  }
}

Bytes ScriptedEditor::receive(size_t n, int timeout_ms)
{
  Bytes got(n);
  size_t done = 0;
  while (done < n && wait_readable(peer_, timeout_ms)) {
    ssize_t r = recv(peer_, got.data() + done, n - done, 0);
    if (r <= 0)
      break;
    done += (size_t)r;
  }
  got.resize(done);
  return got;
}

Bytes ScriptedEditor::receive_all(int timeout_ms)
{
  Bytes all;
  unsigned char buf[4096];
  // The time-out restarts after each chunk, so reading ends after timeout_ms of silence, at end of
  // stream or on an error.
  while (wait_readable(peer_, timeout_ms)) {
    ssize_t r = recv(peer_, buf, sizeof buf, 0);
    if (r <= 0)
      break;
    all.insert(all.end(), buf, buf + r);
  }
  return all;
}

bool ScriptedEditor::sees_close(int timeout_ms)
{
  unsigned char buf[256];
  while (wait_readable(peer_, timeout_ms)) {
    // Bytes still queued ahead of the close are read and dropped; zero means end of stream,
    // negative an error such as a reset.
    ssize_t r = recv(peer_, buf, sizeof buf, 0);
    if (r <= 0)
      return true;
  }
  return false;
}

void ScriptedEditor::close_peer(bool reset)
{
  if (peer_ == -1)
    return;
  if (reset) {
    // Lingering for zero seconds makes close() send a reset instead of an orderly end of stream.
    linger l = {1, 0};
    setsockopt(peer_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  }
  close(peer_);
  peer_ = -1;
}

Bytes be32(uint32_t v)
{
  return {(unsigned char)(v >> 24), (unsigned char)(v >> 16), (unsigned char)(v >> 8), (unsigned char)v};
}

Bytes operator+(Bytes a, const Bytes &b)
{
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes set_key_msg(uint32_t track, int32_t row, float value, unsigned char type)
{
  uint32_t bits;
  // Copies the float's bit pattern unchanged, so 1.0f goes out as 3f 80 00 00.
  memcpy(&bits, &value, 4);
  return Bytes{0} + be32(track) + be32((uint32_t)row) + be32(bits) + Bytes{type};
}

Bytes del_key_msg(uint32_t track, int32_t row) { return Bytes{1} + be32(track) + be32((uint32_t)row); }

Bytes set_row_msg(int32_t row) { return Bytes{3} + be32((uint32_t)row); }

Bytes get_track_msg(const std::string &name)
{
  return Bytes{2} + be32((uint32_t)name.size()) + Bytes(name.begin(), name.end());
}
