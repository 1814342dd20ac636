// The link to the keyframe editor: connection and greeting, track requests, and the per-frame
// handling of the editor's commands with the row report. We are the TCP client.
// Every wait is bounded by sync_link_timeout_ms, so a silent or stalled editor costs at most
// that long and then counts as a lost link; sends never raise SIGPIPE.
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "sync/internal.h"

int sync_link_timeout_ms = 1000;

enum {
  SET_KEY_CMD = 0,
  DEL_KEY_CMD = 1,
  GET_TRACK_CMD = 2,
  SET_ROW_CMD = 3,
  PAUSE_CMD = 4,
  SAVE_TRACKS_CMD = 5,
};

static const char client_greeting[] = "hello, synctracker!";
static const char server_greeting[] = "hello, demo!";

static void put32be(unsigned char *p, uint32_t v)
{
  p[0] = (unsigned char)(v >> 24);
  p[1] = (unsigned char)(v >> 16);
  p[2] = (unsigned char)(v >> 8);
  p[3] = (unsigned char)v;
}

static uint32_t get32be(const unsigned char *p)
{
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}

static int64_t now_ms()
{
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// Waits until the socket is ready for the events or the deadline passes: 1 ready, 0 not.
static int wait_ready(int s, short events, int64_t deadline)
{
  for (;;) {
    int64_t left = deadline - now_ms();
    if (left < 0)
      return 0;
    struct pollfd p = {s, events, 0};
    int r = poll(&p, 1, (int)left);
    if (r > 0)
      return 1;
    if (r == 0 || errno != EINTR)
      return 0;
  }
}

// Moves all `len` bytes through `io` (one send or receive call, non-blocking), continuing
// after partial transfers and EINTR and waiting for `events` until the link's deadline.
// 0 when everything moved, 1 on an error, the end of the stream or the deadline.
template <typename Io>
static int transfer_all(int s, char *p, unsigned len, short events, Io io)
{
  if (len > INT32_MAX)
    return 1;
  int64_t deadline = now_ms() + sync_link_timeout_ms;
  while (len > 0) {
    ssize_t n = io(s, p, len);
    if (n > 0) {
      p += n;
      len -= (unsigned)n;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait_ready(s, events, deadline))
        return 1;
    } else {
      return 1; // end of stream or error
    }
  }
  return 0;
}

int xsend(int s, const void *buf, unsigned len, int flags)
{
  return transfer_all(s, (char *)buf, len, POLLOUT, [flags](int fd, char *p, unsigned n) {
    return send(fd, p, n, flags | MSG_NOSIGNAL | MSG_DONTWAIT);
  });
}

int xrecv(int s, void *buf, unsigned len, int flags)
{
  return transfer_all(s, (char *)buf, len, POLLIN, [flags](int fd, char *p, unsigned n) {
    return recv(fd, p, n, flags | MSG_DONTWAIT);
  });
}

int socket_poll(int s)
{
  // poll rather than select: select cannot watch descriptors beyond FD_SETSIZE.
  struct pollfd p = {s, POLLIN, 0};
  int r;
  do
    r = poll(&p, 1, 0);
  while (r < 0 && errno == EINTR);
  return r > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) ? 1 : 0;
}

// Connects with the link's time bound, then returns the socket to blocking mode.
static int connect_bounded(int s, const struct sockaddr *addr, socklen_t len)
{
  int flags = fcntl(s, F_GETFL);
  if (flags < 0 || fcntl(s, F_SETFL, flags | O_NONBLOCK) < 0)
    return -1;
  if (connect(s, addr, len) != 0) {
    if (errno != EINPROGRESS && errno != EINTR)
      return -1;
    if (!wait_ready(s, POLLOUT, now_ms() + sync_link_timeout_ms))
      return -1;
    int err = 0;
    socklen_t err_len = sizeof err;
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &err_len) != 0 || err != 0)
      return -1;
  }
  return fcntl(s, F_SETFL, flags) < 0 ? -1 : 0;
}

int server_connect(const char *host, unsigned short port)
{
  char port_text[6];
  snprintf(port_text, sizeof port_text, "%u", (unsigned)port);
  // Every address family, but one entry per address: without a socket type the resolver lists
  // each address once per type, and a silent editor would then cost several time-outs.
  struct addrinfo hints;
  memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  struct addrinfo *list = NULL;
  if (getaddrinfo(host, port_text, &hints, &list) != 0)
    return -1;
  int result = -1;
  for (struct addrinfo *a = list; a && result == -1; a = a->ai_next) {
    int s = socket(a->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s == -1)
      continue;
    char reply[sizeof server_greeting - 1];
    if (connect_bounded(s, a->ai_addr, a->ai_addrlen) == 0 &&
        xsend(s, client_greeting, sizeof client_greeting - 1, MSG_NOSIGNAL) == 0 &&
        xrecv(s, reply, sizeof reply, 0) == 0 && memcmp(reply, server_greeting, sizeof reply) == 0) {
      // Row reports are tiny and time-critical; do not let Nagle hold them back.
      int one = 1;
      setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      result = s;
    } else {
      close(s);
    }
  }
  freeaddrinfo(list);
  return result;
}

static void close_link(sync_device *d)
{
  close(d->editor_socket);
  d->editor_socket = -1;
  d->recv_start = 0;
  d->recv_end = 0;
}

int fetch_track_data(sync_device *d, const sync_track *t)
{
  size_t len = strlen(t->name);
  unsigned char head[5];
  head[0] = GET_TRACK_CMD;
  put32be(head + 1, (uint32_t)len);
  // MSG_MORE keeps the head and the name in one segment where possible.
  if (len > INT32_MAX || xsend(d->editor_socket, head, sizeof head, MSG_NOSIGNAL | MSG_MORE) != 0 ||
      xsend(d->editor_socket, t->name, (unsigned)len, MSG_NOSIGNAL) != 0) {
    close_link(d);
    return -1;
  }
  return 0;
}

int sync_tcp_connect(sync_device *d, const char *host, unsigned short port)
{
  if (d->editor_socket != -1)
    close_link(d);
  d->editor_socket = server_connect(host, port);
  if (d->editor_socket == -1)
    return -1;
  // The editor's keys replace whatever the tracks held.
  for (int i = 0; i < d->track_count; ++i) {
    free(d->tracks[i]->keys);
    d->tracks[i]->keys = NULL;
    d->tracks[i]->key_count = 0;
  }
  for (int i = 0; i < d->track_count; ++i)
    if (fetch_track_data(d, d->tracks[i]) != 0)
      return -1;
  return 0;
}

int sync_connect(sync_device *d, const char *host, unsigned short port)
{
  return sync_tcp_connect(d, host, port);
}

// Makes at least len unhandled bytes available at d->recv_start, taking in whatever more has
// arrived. Waits (bounded) only for bytes still missing. 0, or 1 on end of stream, error or
// time-out.
static int recv_message(int s, sync_device *d, int len)
{
  if (d->recv_end - d->recv_start >= len)
    return 0;
  if (SYNC_RECV_BUFFER_SIZE - d->recv_start < len) {
    memmove(d->recv_buffer, d->recv_buffer + d->recv_start, (size_t)(d->recv_end - d->recv_start));
    d->recv_end -= d->recv_start;
    d->recv_start = 0;
  }
  int64_t deadline = now_ms() + sync_link_timeout_ms;
  while (d->recv_end - d->recv_start < len) {
    ssize_t n = recv(s, d->recv_buffer + d->recv_end, (size_t)(SYNC_RECV_BUFFER_SIZE - d->recv_end),
                     MSG_DONTWAIT);
    if (n > 0)
      d->recv_end += (int)n;
    else if (n < 0 && errno == EINTR)
      continue;
    else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait_ready(s, POLLIN, deadline))
        return 1;
    } else
      return 1;
  }
  return 0;
}

// The track addressed by a message's index field, or null when the index is out of range.
static sync_track *message_track(const sync_device *d, const unsigned char *p)
{
  uint32_t index = get32be(p);
  return index < (uint32_t)d->track_count ? d->tracks[index] : NULL;
}

int handle_set_key_cmd(int s, sync_device *d)
{
  if (recv_message(s, d, 14) != 0)
    return -1;
  const unsigned char *p = d->recv_buffer + d->recv_start;
  d->recv_start += 14;
  sync_track *t = message_track(d, p + 1);
  if (!t || p[13] > KEY_RAMP)
    return -1;
  track_key k;
  k.row = (int)get32be(p + 5);
  uint32_t bits = get32be(p + 9);
  memcpy(&k.value, &bits, sizeof k.value);
  k.type = (key_type)p[13];
  return sync_set_key(t, &k);
}

int handle_del_key_cmd(int s, sync_device *d)
{
  if (recv_message(s, d, 9) != 0)
    return -1;
  const unsigned char *p = d->recv_buffer + d->recv_start;
  d->recv_start += 9;
  sync_track *t = message_track(d, p + 1);
  if (!t)
    return -1;
  return sync_del_key(t, (int)get32be(p + 5));
}

// Handles the command whose code byte sits first in the receive buffer. 0, or -1 on failure.
static int handle_command(sync_device *d, const sync_cb *cb, void *cb_param)
{
  int s = d->editor_socket;
  unsigned char code = d->recv_buffer[d->recv_start];
  switch (code) {
  case SET_KEY_CMD:
    return handle_set_key_cmd(s, d);
  case DEL_KEY_CMD:
    return handle_del_key_cmd(s, d);
  case SET_ROW_CMD: {
    if (recv_message(s, d, 5) != 0)
      return -1;
    int row = (int)get32be(d->recv_buffer + d->recv_start + 1);
    d->recv_start += 5;
    if (cb && cb->set_row)
      cb->set_row(cb_param, row);
    return 0;
  }
  case PAUSE_CMD: {
    if (recv_message(s, d, 2) != 0)
      return -1;
    int flag = d->recv_buffer[d->recv_start + 1];
    d->recv_start += 2;
    if (cb && cb->pause)
      cb->pause(cb_param, flag);
    return 0;
  }
  case SAVE_TRACKS_CMD:
    d->recv_start += 1;
    sync_save_tracks(d); // a failed save must not cost the author the link
    return 0;
  default:
    fprintf(stderr, "unknown cmd: %02x\n", code);
    return -1;
  }
}

int sync_update(sync_device *d, int row, const sync_cb *cb, void *cb_param)
{
  if (d->editor_socket == -1)
    return -1;
  for (;;) {
    if (d->recv_start == d->recv_end) {
      d->recv_start = d->recv_end = 0;
      if (!socket_poll(d->editor_socket))
        break;
      // Something has arrived (or the stream ended): at least one byte is there to read.
      if (recv_message(d->editor_socket, d, 1) != 0) {
        close_link(d);
        return -1;
      }
    }
    if (handle_command(d, cb, cb_param) != 0) {
      close_link(d);
      return -1;
    }
  }
  if (cb && cb->is_playing && cb->is_playing(cb_param) && row != d->last_sent_row) {
    unsigned char msg[5];
    msg[0] = SET_ROW_CMD;
    put32be(msg + 1, (uint32_t)row);
    if (xsend(d->editor_socket, msg, sizeof msg, MSG_NOSIGNAL) != 0) {
      close_link(d);
      return -1;
    }
    d->last_sent_row = row;
  }
  return 0;
}
