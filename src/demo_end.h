// The soundtrack's end, as the configuration's `demo`/`end` asks: frames going on (the
// default), the player ending with status 0, or the soundtrack played again from the start.
#pragma once

#include "engine/configuration.h"

enum class EndAction { None, Quit, Restart };

// What the frame about to be drawn does about the end. Only a soundtrack that is playing and
// has reached its `length` has ended: paused at its end, without a soundtrack (`length` 0) or
// while an editor is linked (the editor has the transport) the frames go on.
EndAction endAction(DezuDozore::DemoEnd end, bool playing, double position, double length,
                    bool editorLinked);
