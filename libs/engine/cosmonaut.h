// The sync bridge: owns the sync device, binds configured tracks to shader variables
// (gateways), keeps the editor link alive in authoring mode, and once per frame moves the
// device to the current row and evaluates every bound track.
#pragma once

#include "engine/configuration.h"
#include "engine/reporter.h"

#include <string>
#include <vector>

struct sync_device;
struct sync_track;
struct sync_cb;

namespace DezuDozore {

class Cosmonaut {
public:
  // One shader variable fed by one to three sync tracks.
  struct Gateway {
    const sync_track *trackX = nullptr;
    const sync_track *trackY = nullptr;
    const sync_track *trackZ = nullptr;
    double valueX = 0.0;
    double valueY = 0.0;
    double valueZ = 0.0;
    int type = UNKNOWN_KIND;
    std::string variable;
  };

  std::vector<Gateway> gateways;

  Cosmonaut();
  ~Cosmonaut();

  // Fixes the row rate (BPM / 60 * RPB rows per second) and creates the device with the
  // track file base "sync". Should the device not be made, the bridge runs without tracks:
  // every value stays 0. Track files that cannot be read or saved go to `reporter`.
  void initialize(double BPM, int RPB, Reporter reporter = Reporter());
  // A new tempo for the running device: the row rate changes, the device and its link stay.
  void setTempo(double BPM, int RPB);
  // Authoring mode: from now on every update keeps a link to the editor at `host` and `port`,
  // without waiting inside the update: the connection and greeting advance across updates
  // and a lost link is sought again. An unreachable editor is not reported; a track file
  // that cannot be read or saved is ("[ERROR]: sync: <file>: <reason>").
  void connectPlayer(const std::string &host, unsigned short port);
  // The transport callbacks handed to the device at every update, each given `data` (the
  // host's: its music); neither is owned, both must outlive the bridge.
  void setFunctions(const sync_cb *table, void *data);
  // One gateway per configured track, in order; kinds outside float1..float3 get no tracks.
  void setTracks(std::vector<Track> tracks);
  // `row` is the fractional row: the device moves to its floor (clamped to the int range),
  // every gateway is read at `row` itself; a row within 1e-7 of a whole one (a row's start
  // that floating point put a hair below it) is that whole row.
  void update(double row);
  double getRowRate() const;
  // True while the editor link is up: the editor then has the transport.
  bool editorLinked() const;
  // Destroys the device, closing the editor link.
  void cleanUp();

private:
  // Reports the device's file failures since the last call.
  void reportFileErrors();

  Reporter reporter;
  bool playerMode;
  std::string host;
  unsigned short port;
  double BPM;
  int RPB;
  double rowRate;
  sync_device *device;
  const sync_cb *functions;
  void *functionData;
};

} // namespace DezuDozore
