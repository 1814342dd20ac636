// Inside the editor library only: the pieces the project file's two readers share. The full
// reader (project_file.cpp) goes through JsonCpp and names the line of every fault; the
// layout reader (project_layout.cpp) reads the exact layout this editor writes without
// building a JSON value per key, and hands anything else to the full reader.
#pragma once

#include <string>

#include <json/json.h>

#include "editor/document.h"

namespace editor {

// JsonCpp with the project file's strict settings; false with JsonCpp's message.
bool parseProjectJson(const char *begin, const char *end, Json::Value &root, std::string &errors);
// Checks a parsed project and fills doc; false on any fault (the message is the full
// reader's business).
bool readProjectDocument(const Json::Value &root, Document &doc);
// The float nearest to v; false when v rounds to infinity.
bool projectValueToFloat(double v, float &out);

// True when text is exactly in the written layout and valid; doc is then the project. False
// (doc untouched) for anything else, valid or not: the full reader decides.
bool readProjectLayout(const std::string &text, Document &doc);

} // namespace editor
