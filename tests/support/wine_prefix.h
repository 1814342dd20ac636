// Wine for the tests and benchmarks of the Windows player: a Wine prefix of the program's own
// (and so its own wineserver, started in whatever network the program is in; Winsock's
// sockets live in the server), made with wineboot and ended with the server when it goes.
// Children started after shareWithChildren() run Windows programs in it through `wine`.
#pragma once

#include "temp_dir.h"

#include <string>

namespace test_support {

class WinePrefix {
public:
  // Makes the prefix (about 10 s); see ok().
  WinePrefix();
  ~WinePrefix(); // ends every Windows process of the prefix and its server, waits for it
  WinePrefix(const WinePrefix &) = delete;
  WinePrefix &operator=(const WinePrefix &) = delete;

  bool ok() const { return made; }
  const std::string &error() const { return problem; }
  const std::string &path() const { return dir.path(); }

  // Sets WINEPREFIX (and keeps Wine's own chatter, and its offers to install Mono and
  // Gecko, out of the programs' output) for every child started from now on.
  void shareWithChildren() const;

  // Wine's sound drivers off for the children started from now on: Windows then has no
  // sound device at all, whatever the machine has. On by default.
  static void soundDevices(bool on);

  // Ends every Windows process of the prefix and its server. Wine's desktop process stays
  // on the X display it was started on, so a program on another display needs a new server.
  void endPrograms() const;

  // The program that runs a Windows executable ("wine" on the PATH), or "" when Wine is not
  // installed.
  static std::string wine();

private:
  TempDir dir;
  bool made = false;
  std::string problem;
};

} // namespace test_support
