// The release's text; see release_text.h.
#include "release_text.h"

namespace pack {

// Puts the text together with bare \n line ends, then turns each into CR LF in one pass at the
// end. Text added before that pass needs no \r of its own: one written there would come out as
// two.
std::string releaseText(const std::string &name, const std::string &group,
                        const std::string &program, bool endsWithSoundtrack,
                        const std::string &video) {
  std::string text = name + "\nby " + group + "\n\n" +
                     "Windows: double-click " + program + ".exe in this folder.\n" +
                     "Linux:   run ./" + program + " in this folder (cd into it first).\n\n" +
                     "It runs full screen with its soundtrack" +
                     (endsWithSoundtrack ? " and ends when the soundtrack does" : "") +
                     "; Escape ends it at once.\n" +
                     "It reads configuration.json and the files beside it from the folder it "
                     "is started in.\n";
  // Comes before the pass below, so this line gets its CR LF too.
  if (!video.empty())
    text += "A video of it is " + video + ".\n";
  std::string crlf;
  for (const char c : text) {
    if (c == '\n')
      crlf += '\r';
    crlf += c;
  }
  return crlf;
}

} // namespace pack
