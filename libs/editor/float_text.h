// A key's value as text: the shortest decimal that reads back as the same float, so an author
// who typed 0.2 sees and saves "0.2", never the "0.200000003" nine digits would print, and
// every float still survives a round trip through the project file and the clipboard.
#pragma once

#include <string>

namespace editor {

// The fewest significant digits (1 to 9) in %g form that strtof reads back to exactly
// `value`, bit for bit ("-0" keeps its sign); a whole part of up to nine digits is written
// out ("100", "16777216"), whatever digits that takes. Non-finite values come out as %g
// prints them.
std::string shortestFloat(float value);

} // namespace editor
