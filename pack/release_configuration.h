// The configuration as it goes into the release: the demo's own document in release mode,
// ending when its soundtrack ends unless the demo chose another end.
#pragma once

#include <json/json.h>

#include <string>

namespace pack {

// `document` (a JSON object) with "demo"/"release" true and, when "demo" has no "end" (or a null one),
// "end": "quit", as indented JSON text. Every other key stays as the demo wrote it.
std::string releaseConfiguration(Json::Value document);

} // namespace pack
