// The editor's project file: any text is either refused with a reason that names the file,
// or read into a document that the editor's own writer turns into text that reads back to
// the same text (nothing taken is lost or changed by a save).
#include "fuzz_input.h"

#include "editor/document.h"
#include "editor/project_file.h"
#include "editor/project_read.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  editor::Document doc;
  std::string error;
  if (!editor::parseProject(text, "scene.json", doc, error)) {
    fuzz::require(error.rfind("scene.json", 0) == 0, "a refusal names the file");
    return 0;
  }
  std::string check;
  fuzz::require(editor::checkProject(doc, check), "a document read passes the writer's check");
  const std::string saved = editor::projectText(doc);
  editor::Document again;
  fuzz::require(editor::parseProject(saved, "scene.json", again, error), "a saved project reads");
  fuzz::require(editor::projectText(again) == saved, "a saved project reads back unchanged");

  editor::Document layout;
  editor::readProjectLayout(text, layout);
  return 0;
}
