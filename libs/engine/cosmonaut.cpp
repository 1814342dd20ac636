// The sync bridge between the sync library and the shader variables; see cosmonaut.h.
// Release mode never touches the network: only `connectPlayer` turns reconnection on.
#include "engine/cosmonaut.h"

#include "engine/reporter.h"

#include "sync/device.h"

#include <climits>
#include <cmath>

namespace DezuDozore {

namespace {

// The device takes whole rows as int: the floor, clamped so the conversion stays defined.
int deviceRow(double row) {
  if (std::isnan(row))
    return 0;
  const double whole = std::floor(row);
  if (whole <= static_cast<double>(INT_MIN))
    return INT_MIN;
  if (whole >= static_cast<double>(INT_MAX))
    return INT_MAX;
  return static_cast<int>(whole);
}

// A time at a row's start times the row rate can come out a hair below it (6.75 s at 130 BPM
// and 8 rows a beat gives 116.99999999999999): the row before, with a step key's old value,
// would show. A row this close to a whole one is that one.
double wholeWhereMeant(double row) {
  const double whole = std::round(row);
  return std::abs(row - whole) < 1e-7 ? whole : row;
}

// A missing track (no device, or memory ran out) reads as 0.
double valueAt(const sync_track *track, double row) {
  return track != nullptr ? sync_get_val(track, row) : 0.0;
}

const sync_track *trackNamed(sync_device *device, const std::string &name) {
  return device != nullptr ? sync_get_track(device, name.c_str()) : nullptr;
}

void reportFileError(void *reporter, const char *path, const char *reason) {
  static_cast<const Reporter *>(reporter)->error(std::string("sync: ") + path + ": " + reason);
}

} // namespace

Cosmonaut::Cosmonaut()
    : playerMode(false), port(0), BPM(120.0), RPB(8), rowRate(0.0), device(nullptr),
      functions(nullptr), functionData(nullptr) {}

Cosmonaut::~Cosmonaut() = default;

void Cosmonaut::initialize(double BPM, int RPB, Reporter reporter) {
  this->reporter = reporter;
  playerMode = false;
  this->BPM = BPM;
  this->RPB = RPB;
  rowRate = BPM / 60.0 * RPB;
  device = sync_create_device("sync");
}

void Cosmonaut::setTempo(double BPM, int RPB) {
  this->BPM = BPM;
  this->RPB = RPB;
  rowRate = BPM / 60.0 * RPB;
}

void Cosmonaut::connectPlayer(const std::string &host, unsigned short port) {
  playerMode = true;
  this->host = host;
  this->port = port;
  // The link comes up during the following updates; none of them waits for it.
  if (device != nullptr)
    sync_keep_link(device, host.c_str(), port);
}

void Cosmonaut::reportFileErrors() {
  // A release reporter is silent; the list is emptied either way.
  if (device != nullptr)
    sync_take_file_errors(device, reportFileError, &reporter);
}

void Cosmonaut::setFunctions(const sync_cb *table, void *data) {
  functions = table;
  functionData = data;
}

void Cosmonaut::setTracks(std::vector<Track> tracks) {
  for (const Track &track : tracks) {
    Gateway gateway;
    gateway.type = track.type;
    gateway.variable = track.variable;
    // A name the editor refuses would drop the link at every request, and its file could lie
    // outside the demo's directory: such a gateway stays 0 (a configuration has said why).
    const std::string refused = refusedTrackName(track.type, track.track);
    if (!refused.empty()) {
      reporter.error("sync: " + refused + "; the track is left out");
      gateway.type = UNKNOWN_KIND;
    }
    // The order of the requests is the order of the tracks on the device and on the link.
    switch (gateway.type) {
    case FLOAT1:
      gateway.trackX = trackNamed(device, track.track);
      break;
    case FLOAT2:
      gateway.trackX = trackNamed(device, track.track + ".x");
      gateway.trackY = trackNamed(device, track.track + ".y");
      break;
    case FLOAT3:
      gateway.trackX = trackNamed(device, track.track + ".x");
      gateway.trackY = trackNamed(device, track.track + ".y");
      gateway.trackZ = trackNamed(device, track.track + ".z");
      break;
    default:
      break;
    }
    gateways.push_back(gateway);
  }
  reportFileErrors();
}

void Cosmonaut::update(double row) {
  row = wholeWhereMeant(row);
  if (device != nullptr) {
    sync_update(device, deviceRow(row), functions, functionData);
    reportFileErrors();
  }
  // Read at the fractional row, so values move smoothly within a row.
  for (Gateway &gateway : gateways) {
    if (gateway.type < FLOAT1 || gateway.type > FLOAT3)
      continue;
    gateway.valueX = valueAt(gateway.trackX, row);
    if (gateway.type >= FLOAT2)
      gateway.valueY = valueAt(gateway.trackY, row);
    if (gateway.type == FLOAT3)
      gateway.valueZ = valueAt(gateway.trackZ, row);
  }
}

double Cosmonaut::getRowRate() const { return rowRate; }

bool Cosmonaut::editorLinked() const { return device != nullptr && device->editor_socket >= 0; }

void Cosmonaut::cleanUp() {
  sync_destroy_device(device);
  device = nullptr;
}

} // namespace DezuDozore
