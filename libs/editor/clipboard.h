// Blocks of keys as text, for the system clipboard and for files.
//
// The format, one line each, fields separated by single spaces:
//   shader-system-keys 1 <columns> <rows>
//   <column> <row> <value> <interpolation>      (zero or more key lines)
// <columns> and <rows> give the block's size (both at least 1); each key line places a key
// at a column and row relative to the block's top left corner (0-based, inside the block),
// with its value (the shortest decimal that reads back as the same float, so it survives
// exactly) and its interpolation by name: step, linear, smooth or ramp. Empty lines and a trailing newline are ignored. Key
// lines may come in any order; two keys in one cell are refused.
#pragma once

#include <string>
#include <vector>

#include "sync/track.h"

namespace editor {

struct BlockKey {
  int column; // relative to the block's first column
  int row;    // relative to the block's first row
  float value;
  key_type type;
};

struct Block {
  int columns = 0;
  int rows = 0;
  std::vector<BlockKey> keys; // ordered by column, then row
};

std::string blockToText(const Block &block);
// False with a reason naming the line ("line 3: unknown interpolation 'cubic'") on bad text;
// `block` is then untouched.
bool blockFromText(const std::string &text, Block &block, std::string &error);

// Interpolation names as in the project file and the clipboard.
const char *interpolationName(key_type type);
// False when the name is none of step, linear, smooth, ramp.
bool interpolationFromName(const std::string &name, key_type &type);

} // namespace editor
