// The link to the keyframe editor: connection and greeting, track requests, and the per-frame
// handling of the editor's commands with the row report. We are the TCP client.
// The per-frame path never waits: connecting, the greeting, a message and a queued send each
// advance as far as the socket allows and carry over to the next update; an exchange that
// stays incomplete for the device's link_timeout_ms drops the link. Names are looked up on a
// background thread. Sends never raise SIGPIPE.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "sync/bytes.h"
#include "sync/internal.h"
#include "sync/link_messages.h"

#include "platform/socket.h"

using platform::Socket;
using platform::NO_SOCKET;

// A flood must not hold one frame: one update handles what had arrived when it began, and
// stops early when this much time has gone.
enum { UPDATE_BUDGET_MS = 2 };
// A failed round of connection attempts looks the name up again, but not more often.
enum { RESOLVE_INTERVAL_MS = 1000 };

static int64_t now_ms()
{
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

namespace {

using address = platform::Address;

// Every address family, but one entry per address: without a socket type the resolver lists
// each address once per type, and a silent editor would then cost several attempts.
bool look_up(const std::string &host, unsigned short port, unsigned lookup,
             std::vector<address> &found)
{
  std::string unused;
  return platform::resolve(host, port, lookup, found, unused);
}

// A lookup running on its own thread. The thread and the device share it, so a device
// destroyed mid-lookup leaves the thread a valid place to write.
struct lookup_job {
  std::mutex lock;
  bool done = false;
  std::vector<address> found;
};

enum link_phase { IDLE, CONNECTING, GREETING };

} // namespace

struct sync_link {
  std::string host;
  unsigned short port = 0;
  bool keep = false; // sync_keep_link was called: sync_update connects by itself

  std::shared_ptr<lookup_job> job;
  std::vector<address> addresses;
  size_t next_address = 0;
  bool addresses_stale = true;
  int64_t next_lookup_ms = 0;

  // The attempt in progress: its socket, how far the greeting got, when it gives up.
  link_phase phase = IDLE;
  Socket pending = NO_SOCKET;
  int64_t deadline = 0;
  size_t greeting_sent = 0;
  size_t reply_got = 0;
  unsigned char reply[EDITOR_GREETING_LEN];

  // Bytes queued for the editor; the oldest has waited since out_since (progress renews it).
  std::vector<unsigned char> out;
  int64_t out_since = 0;
  // When the incomplete message at the start of the receive buffer began to wait, or -1.
  int64_t partial_since = -1;
};

static sync_link *link_of(sync_device *d)
{
  if (!d->link)
    d->link = new (std::nothrow) sync_link;
  return d->link;
}

// Waits until the socket is ready for the events or the deadline passes: 1 ready, 0 not.
static int wait_ready(Socket s, unsigned events, int64_t deadline)
{
  int64_t left = deadline - now_ms();
  if (left < 0)
    return 0;
  return platform::waitReady(s, events, (int)left) != 0;
}

// Moves what the socket takes now of `len` bytes through `io` (one non-blocking send or
// receive of `n` bytes from offset `at`), counting in *done; stops where the socket would
// block. False on an error or the end of the stream.
template <typename Io>
static bool transfer_now(size_t len, size_t *done, Io io)
{
  while (*done < len) {
    long n = io(*done, len - *done);
    if (n > 0)
      *done += (size_t)n;
    else if (n == platform::WOULD_BLOCK)
      break;
    else
      return false;
  }
  return true;
}

// Moves all `len` bytes through `io` (one send or receive call, non-blocking), continuing
// after partial transfers and EINTR and waiting for `events` until the deadline.
// 0 when everything moved, 1 on an error, the end of the stream or the deadline.
template <typename Io>
static int transfer_all(Socket s, char *p, unsigned len, unsigned events, int timeout_ms, Io io)
{
  if (len > INT32_MAX)
    return 1;
  int64_t deadline = now_ms() + timeout_ms;
  size_t done = 0;
  while (transfer_now(len, &done, [&](size_t at, size_t n) { return io(s, p + at, (unsigned)n); })) {
    if (done == len)
      return 0;
    if (!wait_ready(s, events, deadline))
      return 1;
  }
  return 1; // end of stream or error
}

int xsend(Socket s, const void *buf, unsigned len, int timeout_ms)
{
  return transfer_all(s, (char *)buf, len, platform::WRITABLE, timeout_ms,
                      [](Socket to, char *p, unsigned n) { return platform::sendSome(to, p, n); });
}

int xrecv(Socket s, void *buf, unsigned len, int timeout_ms)
{
  return transfer_all(s, (char *)buf, len, platform::READABLE, timeout_ms,
                      [](Socket from, char *p, unsigned n) {
                        return platform::receiveSome(from, p, n);
                      });
}

Socket server_connect(const char *host, unsigned short port, int timeout_ms)
{
  std::vector<address> found;
  if (!host || !look_up(host, port, platform::ANY_NAME, found))
    return NO_SOCKET;
  for (const address &a : found) {
    Socket s = platform::startConnect(a);
    if (s == NO_SOCKET)
      continue;
    char reply[EDITOR_GREETING_LEN];
    if (wait_ready(s, platform::WRITABLE, now_ms() + timeout_ms) &&
        platform::connectProgress(s) == 1 &&
        xsend(s, PLAYER_GREETING, PLAYER_GREETING_LEN, timeout_ms) == 0 &&
        xrecv(s, reply, sizeof reply, timeout_ms) == 0 &&
        memcmp(reply, EDITOR_GREETING, sizeof reply) == 0)
      return s;
    platform::closeSocket(s);
  }
  return NO_SOCKET;
}

static void close_link(sync_device *d)
{
  platform::closeSocket(d->editor_socket);
  d->editor_socket = NO_SOCKET;
  d->recv_start = 0;
  d->recv_end = 0;
  if (d->link) {
    d->link->out.clear();
    d->link->partial_since = -1;
  }
}

static void drop_attempt(sync_link *l)
{
  if (l->pending != NO_SOCKET)
    platform::closeSocket(l->pending);
  l->pending = NO_SOCKET;
  l->phase = IDLE;
}

void release_link(sync_device *d)
{
  if (!d->link)
    return;
  drop_attempt(d->link);
  delete d->link; // a lookup still running keeps its job alive by itself
  d->link = NULL;
}

// Sends what the socket takes of the queue now. 0, or -1 on an error or when queued bytes
// have made no progress for the time bound.
static int flush_queue(sync_device *d)
{
  sync_link *l = d->link;
  size_t sent = 0;
  if (!transfer_now(l->out.size(), &sent, [&](size_t at, size_t n) {
        return platform::sendSome(d->editor_socket, l->out.data() + at, n);
      }))
    return -1;
  int64_t now = now_ms();
  if (sent > 0) {
    l->out.erase(l->out.begin(), l->out.begin() + (ptrdiff_t)sent);
    l->out_since = now;
  }
  return l->out.empty() || now - l->out_since <= d->link_timeout_ms ? 0 : -1;
}

// Adds a message to the queue and sends what can go now; -1 (link closed) on failure.
static int queue_message(sync_device *d, const unsigned char *head, size_t head_len,
                         const char *tail, size_t tail_len)
{
  sync_link *l = link_of(d);
  if (!l) {
    close_link(d);
    return -1;
  }
  if (l->out.empty())
    l->out_since = now_ms();
  l->out.insert(l->out.end(), head, head + head_len);
  if (tail_len > 0)
    l->out.insert(l->out.end(), tail, tail + tail_len);
  if (flush_queue(d) != 0) {
    close_link(d);
    return -1;
  }
  return 0;
}

int fetch_track_data(sync_device *d, const sync_track *t)
{
  size_t len = strlen(t->name);
  if (len > INT32_MAX) {
    close_link(d);
    return -1;
  }
  unsigned char head[5];
  head[0] = GET_TRACK_CMD;
  put32be(head + 1, (uint32_t)len);
  return queue_message(d, head, sizeof head, t->name, len);
}

// The greeted socket becomes the link: the editor's keys replace whatever the tracks held,
// and every track is asked for again. 0, or -1 when a request failed (link closed).
static int link_up(sync_device *d, Socket s)
{
  if (!link_of(d)) {
    platform::closeSocket(s);
    return -1;
  }
  // Row reports are tiny and time-critical; do not let Nagle hold them back.
  platform::sendAtOnce(s);
  d->editor_socket = s;
  d->recv_start = d->recv_end = 0;
  d->link->out.clear();
  d->link->partial_since = -1;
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

int sync_tcp_connect(sync_device *d, const char *host, unsigned short port)
{
  if (d->editor_socket != NO_SOCKET)
    close_link(d);
  if (d->link)
    drop_attempt(d->link); // a connection of sync_keep_link's still in progress
  Socket s = server_connect(host, port, d->link_timeout_ms);
  if (s == NO_SOCKET || link_up(d, s) != 0)
    return -1;
  // The requests are on their way before we return, as a caller of a blocking call expects.
  int64_t deadline = now_ms() + d->link_timeout_ms;
  while (d->link && !d->link->out.empty()) {
    if (!wait_ready(d->editor_socket, platform::WRITABLE, deadline) || flush_queue(d) != 0) {
      close_link(d);
      return -1;
    }
  }
  return 0;
}

int sync_connect(sync_device *d, const char *host, unsigned short port)
{
  return sync_tcp_connect(d, host, port);
}

int sync_keep_link(sync_device *d, const char *host, unsigned short port)
{
  sync_link *l = host ? link_of(d) : NULL;
  if (!l)
    return -1;
  drop_attempt(l);
  l->host = host;
  l->port = port;
  l->keep = true;
  l->job.reset();
  l->addresses.clear();
  l->addresses_stale = true;
  l->next_lookup_ms = 0;
  return 0;
}

// Begins a lookup of the editor's name: at once for a numeric address, else on a thread.
static void start_lookup(sync_link *l)
{
  l->next_lookup_ms = now_ms() + RESOLVE_INTERVAL_MS;
  std::vector<address> found;
  if (look_up(l->host, l->port, platform::NUMERIC_ONLY, found)) {
    l->addresses = found;
    l->addresses_stale = false;
    l->next_address = 0;
    return;
  }
  std::shared_ptr<lookup_job> job = std::make_shared<lookup_job>();
  std::string host = l->host;
  unsigned short port = l->port;
  try {
    std::thread([job, host, port] {
      std::vector<address> result;
      look_up(host, port, platform::ANY_NAME, result);
      std::lock_guard<std::mutex> hold(job->lock);
      job->found = result;
      job->done = true;
    }).detach();
    l->job = job;
  } catch (const std::system_error &) {
    // No thread to be had now: the next round tries again.
  }
}

// Takes the result of a finished lookup; a failed one leaves the old addresses in use.
static void collect_lookup(sync_link *l)
{
  if (!l->job)
    return;
  // Held here until the lock is released: dropping the link's share of a finished job may free
  // it, and its lock with it, which must not happen under the lock.
  const std::shared_ptr<lookup_job> job = l->job;
  std::lock_guard<std::mutex> hold(job->lock);
  if (!job->done)
    return;
  if (!job->found.empty()) {
    l->addresses = job->found;
    l->addresses_stale = false;
    l->next_address = 0;
  }
  l->job.reset();
}

// One step of the connection attempt in progress; moves on as far as the socket allows.
static void advance_attempt(sync_device *d)
{
  sync_link *l = d->link;
  if (l->phase == CONNECTING) {
    int state = platform::connectProgress(l->pending);
    if (state < 0) {
      drop_attempt(l);
      return;
    }
    if (state == 0) {
      if (now_ms() > l->deadline)
        drop_attempt(l);
      return;
    }
    l->phase = GREETING;
    l->greeting_sent = 0;
    l->reply_got = 0;
  }
  // The reply is read only once the whole greeting has gone.
  const Socket s = l->pending;
  const bool moved =
      transfer_now(PLAYER_GREETING_LEN, &l->greeting_sent, [&](size_t at, size_t n) {
        return platform::sendSome(s, PLAYER_GREETING + at, n);
      }) &&
      (l->greeting_sent < PLAYER_GREETING_LEN ||
       transfer_now(EDITOR_GREETING_LEN, &l->reply_got, [&](size_t at, size_t n) {
         return platform::receiveSome(s, l->reply + at, n);
       }));
  if (!moved) {
    drop_attempt(l);
    return;
  }
  if (l->reply_got == EDITOR_GREETING_LEN) {
    bool greeted = memcmp(l->reply, EDITOR_GREETING, EDITOR_GREETING_LEN) == 0;
    l->pending = NO_SOCKET;
    l->phase = IDLE;
    if (greeted)
      link_up(d, s); // a failed request has closed the link again: the next update retries
    else
      platform::closeSocket(s);
    return;
  }
  if (now_ms() > l->deadline)
    drop_attempt(l);
}

// Without a link (and with sync_keep_link in force): starts or advances one attempt.
static void keep_link(sync_device *d)
{
  sync_link *l = d->link;
  if (!l || !l->keep)
    return;
  if (l->phase != IDLE) {
    advance_attempt(d);
    if (d->editor_socket != NO_SOCKET || l->phase != IDLE)
      return;
  }
  // No attempt in progress (or it just failed): at most one new one per update.
  collect_lookup(l);
  if (l->next_address >= l->addresses.size()) {
    // A round through every address failed (or none is known yet): look the name up again,
    // off this thread and not more than once an interval; meanwhile the old addresses serve.
    l->next_address = 0;
    l->addresses_stale = true;
  }
  if (l->addresses_stale && !l->job && now_ms() >= l->next_lookup_ms)
    start_lookup(l);
  if (l->addresses.empty())
    return;
  l->pending = platform::startConnect(l->addresses[l->next_address++]);
  if (l->pending == NO_SOCKET)
    return;
  l->phase = CONNECTING;
  l->deadline = now_ms() + d->link_timeout_ms;
  advance_attempt(d);
}

// Bytes a whole message with this command code takes, or 0 for an unknown code.
static int message_length(unsigned char code)
{
  switch (code) {
  case SET_KEY_CMD: return 14;
  case DEL_KEY_CMD: return 9;
  case SET_ROW_CMD: return 5;
  case PAUSE_CMD: return 2;
  case SAVE_TRACKS_CMD: return 1;
  default: return 0;
  }
}

// The track addressed by a message's index field, or null when the index is out of range.
static sync_track *message_track(const sync_device *d, const unsigned char *p)
{
  uint32_t index = get32be(p);
  return index < (uint32_t)d->track_count ? d->tracks[index] : NULL;
}

// Applies one whole message. 0, or -1 when it is malformed (the link must then close).
static int apply_message(sync_device *d, const unsigned char *p, const sync_cb *cb, void *cb_param)
{
  switch (p[0]) {
  case SET_KEY_CMD: {
    sync_track *t = message_track(d, p + 1);
    if (!t || p[13] > KEY_RAMP)
      return -1;
    track_key k;
    k.row = (int)get32be(p + 5);
    k.value = bits_float(get32be(p + 9));
    k.type = (key_type)p[13];
    return sync_set_key(t, &k);
  }
  case DEL_KEY_CMD: {
    sync_track *t = message_track(d, p + 1);
    return t ? sync_del_key(t, (int)get32be(p + 5)) : -1;
  }
  case SET_ROW_CMD:
    if (cb && cb->set_row)
      cb->set_row(cb_param, (int)get32be(p + 1));
    return 0;
  case PAUSE_CMD:
    if (cb && cb->pause)
      cb->pause(cb_param, p[1]);
    return 0;
  case SAVE_TRACKS_CMD:
    sync_save_tracks(d); // failures are recorded; a failed save must not cost the author the link
    return 0;
  }
  return -1;
}

// Handles the whole messages in the receive buffer, in order. 0, or -1 on a malformed one.
// Stops early at `stop_ms` and leaves the rest for the next update.
static int handle_buffered(sync_device *d, const sync_cb *cb, void *cb_param, int64_t stop_ms)
{
  for (int handled = 0; d->recv_start < d->recv_end; ++handled) {
    const unsigned char *p = d->recv_buffer + d->recv_start;
    int len = message_length(p[0]);
    if (len == 0) {
      fprintf(stderr, "unknown cmd: %02x\n", p[0]);
      return -1;
    }
    if (d->recv_end - d->recv_start < len)
      break;
    d->recv_start += len;
    if (apply_message(d, p, cb, cb_param) != 0)
      return -1;
    if (handled % 256 == 255 && now_ms() >= stop_ms)
      break;
  }
  return 0;
}

// Reads and handles what the editor had sent when the update began. 0, or -1 when the link
// must close (end of stream, error, malformed message, a message incomplete for too long).
static int receive_commands(sync_device *d, const sync_cb *cb, void *cb_param)
{
  sync_link *l = d->link;
  Socket s = d->editor_socket;
  int64_t stop_ms = now_ms() + UPDATE_BUDGET_MS;
  const unsigned ready = platform::waitReady(s, platform::READABLE, 0);
  const long waiting = ready ? platform::bytesWaiting(s) : 0;
  // After the bytes that wait, one read more sees the end of a stream that has ended, so a
  // peer gone mid-message is noticed now, not after the time bound.
  long left = waiting;
  if (ready && (waiting == 0 || (ready & platform::HUNG_UP)))
    ++left;
  for (;;) {
    if (handle_buffered(d, cb, cb_param, stop_ms) != 0)
      return -1;
    if (d->editor_socket == NO_SOCKET)
      return -1;
    if (left <= 0 || now_ms() >= stop_ms)
      break;
    if (d->recv_start == d->recv_end) {
      d->recv_start = d->recv_end = 0;
    } else if (d->recv_start > 0) {
      memmove(d->recv_buffer, d->recv_buffer + d->recv_start, (size_t)(d->recv_end - d->recv_start));
      d->recv_end -= d->recv_start;
      d->recv_start = 0;
    }
    size_t room = (size_t)(SYNC_RECV_BUFFER_SIZE - d->recv_end);
    if ((long)room > left)
      room = (size_t)left;
    long n = platform::receiveSome(s, d->recv_buffer + d->recv_end, room);
    if (n > 0) {
      d->recv_end += (int)n;
      left -= n;
    } else if (n == platform::WOULD_BLOCK) {
      break;
    } else {
      return -1; // end of stream or error
    }
  }
  // Whole messages left over wait for the next update at no risk; only an incomplete one is
  // timed, from the update that first saw it.
  bool incomplete = d->recv_start < d->recv_end &&
                    d->recv_end - d->recv_start < message_length(d->recv_buffer[d->recv_start]);
  if (!incomplete)
    l->partial_since = -1;
  else if (l->partial_since < 0)
    l->partial_since = now_ms();
  else if (now_ms() - l->partial_since > d->link_timeout_ms)
    return -1;
  return 0;
}

int sync_update(sync_device *d, int row, const sync_cb *cb, void *cb_param)
{
  if (d->editor_socket == NO_SOCKET)
    keep_link(d);
  if (d->editor_socket == NO_SOCKET)
    return -1;
  if (flush_queue(d) != 0 || receive_commands(d, cb, cb_param) != 0) {
    if (d->editor_socket != NO_SOCKET)
      close_link(d);
    return -1;
  }
  // A report waits while older bytes are still queued: reports of an editor that does not
  // read must not pile up.
  if (cb && cb->is_playing && cb->is_playing(cb_param) && row != d->last_sent_row &&
      d->link->out.empty()) {
    unsigned char msg[5];
    msg[0] = SET_ROW_CMD;
    put32be(msg + 1, (uint32_t)row);
    if (queue_message(d, msg, sizeof msg, NULL, 0) != 0)
      return -1;
    d->last_sent_row = row;
  }
  return 0;
}
