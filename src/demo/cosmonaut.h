// The sync bridge: owns the sync device, binds configured tracks to shader variables
// (gateways), keeps the editor link alive in authoring mode, and once per frame moves the
// device to the current row and evaluates every bound track.
#pragma once

#include "demo/configuration.h"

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
    int location = -1;
  };

  std::vector<Gateway> gateways;

  Cosmonaut();
  ~Cosmonaut();

  void initialize(double BPM, int RPB);
  void connectPlayer(const std::string &host);
  void setFunctions(sync_cb *table);
  void setTracks(std::vector<Track> tracks);
  // `row` is the fractional row: the device moves to its floor, tracks are read at it.
  void update(double row);
  double getRowRate() const;
  void cleanUp();

private:
  bool playerMode;
  std::string host;
  double BPM;
  int RPB;
  double rowRate;
  sync_device *device;
  sync_cb *functions;
};

} // namespace DezuDozore
