// The soundtrack's end; see demo_end.h.
#include "demo_end.h"

// Tells whether the soundtrack has run out; a position equal to `length` already counts, and a NaN
// `length` never does.
EndAction endAction(DezuDozore::DemoEnd end, bool playing, double position, double length,
                    bool editorLinked) {
  if (end == DezuDozore::DemoEnd::KeepGoing || !playing || editorLinked || !(length > 0.0) ||
      position < length)
    return EndAction::None;
  return end == DezuDozore::DemoEnd::Quit ? EndAction::Quit : EndAction::Restart;
}
