// The release's configuration; see release_configuration.h. Comments in the demo's file are
// not kept: the release's copy is for the player, the demo's own stays the one to edit.
#include "release_configuration.h"

#include <memory>
#include <sstream>

namespace pack {

std::string releaseConfiguration(Json::Value document) {
  Json::Value &demo = document["demo"];
  if (!demo.isObject())
    demo = Json::Value(Json::objectValue);
  demo["release"] = true;
  // A null end is no end, as for every key the player reads.
  if (demo["end"].isNull())
    demo["end"] = "quit";
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "  ";
  builder["emitUTF8"] = true;
  std::ostringstream text;
  std::unique_ptr<Json::StreamWriter>(builder.newStreamWriter())->write(document, &text);
  text << "\n";
  return text.str();
}

} // namespace pack
