// A scripted keyframe editor on a real loopback socket: it listens on a free port, accepts the
// device and exchanges the greeting on a background thread (the device blocks meanwhile), then
// the test sends editor messages and checks the exact bytes the device sent.
#pragma once

#include <string>
#include <thread>
#include <vector>

using Bytes = std::vector<unsigned char>;

class ScriptedEditor {
public:
  ScriptedEditor();  // listens on 127.0.0.1, on a port chosen by the system
  ~ScriptedEditor(); // waits for the background thread, closes every socket
  unsigned short port() const { return port_; }

  // Accepts the next connection in the background, reads the 19-byte greeting into
  // greeting(), answers with reply unless answer is false, and then closes the connection
  // if close_after is set.
  void accept_in_background(const std::string &reply = "hello, demo!", bool answer = true,
                            bool close_after = false);
  // Waits for the background accept; true when a client connected and was answered as asked.
  bool finish_accept();
  const std::string &greeting() const { return greeting_; }

  void send(const Bytes &bytes);
  // Up to n bytes, fewer only when nothing more arrives within timeout_ms.
  Bytes receive(size_t n, int timeout_ms = 2000);
  // Everything that arrives within timeout_ms.
  Bytes receive_all(int timeout_ms);
  // True when the device closed the link (end of stream or reset) within timeout_ms.
  bool sees_close(int timeout_ms = 2000);
  void close_peer(bool reset = false);
  int peer() const { return peer_; }

private:
  int listener_ = -1;
  int peer_ = -1;
  unsigned short port_ = 0;
  std::thread thread_;
  bool accepted_ = false;
  std::string greeting_;
};

// Message builders, big-endian as on the wire.
Bytes be32(uint32_t v);
Bytes set_key_msg(uint32_t track, int32_t row, float value, unsigned char type);
Bytes del_key_msg(uint32_t track, int32_t row);
Bytes set_row_msg(int32_t row);
Bytes get_track_msg(const std::string &name);
Bytes operator+(Bytes a, const Bytes &b);
