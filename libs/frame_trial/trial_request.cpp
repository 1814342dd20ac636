// The frame trial's byte format; see trial_request.h.
#include "trial_request.h"

#include "gl_build/gl_build.h"
#include "sync/bytes.h"

#include <cstring>

namespace frame_trial {

namespace {

// Writes a request as one run of bytes and reads it back under limits. encode puts a header of
// magic and length before the fields; the receiving side checks that header with restLength, reads
// as many bytes as it says and hands them to decode. No field is tagged in the bytes, so
// putProgram and readProgram must keep the same order. Reading stops at the first problem, whose
// text becomes the error. failure() builds the answer that goes the other way.
void put32(std::vector<unsigned char> &out, uint32_t value) {
  unsigned char bytes[4];
  put32le(bytes, value);
  out.insert(out.end(), bytes, bytes + 4);
}

// The length goes first and no terminator follows, so the text may hold any byte: "time" takes 4 +
// 4 = 8 bytes.
void putText(std::vector<unsigned char> &out, const std::string &text) {
  put32(out, uint32_t(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

// A cursor over the rest; each read checks that its bytes are there.
struct Reader {
  // Points into the caller's bytes, which must outlive the reader. It moves together with `left`,
  // so at + left stays the end of the input.
  const unsigned char *at;
  std::size_t left;
  std::string problem;

  bool u32(uint32_t &value, const char *what) {
    if (left < 4)
      return fail(std::string("the request ends inside ") + what);
    value = get32le(at);
    at += 4;
    left -= 4;
    return true;
  }
  // Both bounds are allowed. On a value out of range the cursor has already moved and `value`
  // holds the refused number, so callers must not use it after false.
  bool ranged(uint32_t &value, uint32_t low, uint32_t high, const char *what) {
    if (!u32(value, what))
      return false;
    if (value < low || value > high)
      return fail(std::string(what) + " " + std::to_string(value) + " is outside " +
                  std::to_string(low) + " to " + std::to_string(high));
    return true;
  }
  bool real(float &value, const char *what) {
    uint32_t bits = 0;
    if (!u32(bits, what))
      return false;
    value = bits_float(bits);
    return true;
  }
  bool text(std::string &value, std::size_t low, std::size_t cap, const char *what) {
    uint32_t size = 0;
    if (!ranged(size, uint32_t(low), uint32_t(cap), what))
      return false;
    // Checked before the bytes are touched: a length of 10 with 6 bytes left fails here instead of
    // reading past the end.
    if (left < size)
      return fail(std::string("the request ends inside ") + what);
    value.assign(reinterpret_cast<const char *>(at), size);
    at += size;
    left -= size;
    return true;
  }
  // Returns false so that a check can record its reason and give up in one statement.
  bool fail(const std::string &why) {
    problem = why;
    return false;
  }
};

} // namespace

namespace {

// Applies no limits of its own; readProgram enforces them on the other side.
void putProgram(std::vector<unsigned char> &out, const Program &program) {
  put32(out, program.width);
  put32(out, program.height);
  put32(out, program.format);
  putText(out, program.vertex);
  putText(out, program.fragment);
  put32(out, uint32_t(program.uniforms.size()));
  for (const Uniform &uniform : program.uniforms) {
    putText(out, uniform.name);
    // The enumerator's number is what travels, so both ends must agree on it. No value count is
    // written, as the reader derives it from the type: a FLOAT named "time" takes 8 + 4 + 4 = 16
    // bytes.
    put32(out, uint32_t(uniform.type));
    // Exactly the type's components: a value with more or fewer is cut or padded with 0.
    for (std::size_t i = 0; i < frame_inputs::components(uniform.type); ++i)
      put32(out, float_bits(i < uniform.values.size() ? uniform.values[i] : 0.0f));
  }
  put32(out, uint32_t(program.samplers.size()));
  for (const Sampler &sampler : program.samplers) {
    putText(out, sampler.name);
    put32(out, sampler.unit);
  }
}

// A program's fields; a pass (`pass`) has one of the pass formats, the picture none.
bool readProgram(Reader &in, bool pass, Program &program) {
  uint32_t uniforms = 0, samplers = 0;
  bool ok = in.ranged(program.width, 1, MAX_SIDE, pass ? "a pass's width" : "the width") &&
            in.ranged(program.height, 1, MAX_SIDE, pass ? "a pass's height" : "the height") &&
            in.u32(program.format, pass ? "a pass's format" : "the picture's format");
  // u32 accepts any number, so the format is settled here, before the shader sources are read.
  if (ok && pass && gl_build::passFormat(GLenum(program.format)) == nullptr)
    ok = in.fail("a pass's format " + std::to_string(program.format) + " is none of the pass formats");
  if (ok && !pass && program.format != 0)
    ok = in.fail("the picture's format " + std::to_string(program.format) + " is not 0");
  ok = ok &&
       in.text(program.vertex, 0, MAX_SOURCE, pass ? "a pass's vertex shader" : "the vertex shader") &&
       in.text(program.fragment, 0, MAX_SOURCE,
               pass ? "a pass's fragment shader" : "the fragment shader") &&
       in.ranged(uniforms, 0, MAX_ENTRIES, "the uniform count");
  for (uint32_t i = 0; ok && i < uniforms; ++i) {
    Uniform uniform;
    uint32_t type = 0;
    ok = in.text(uniform.name, 1, MAX_NAME, "a uniform's name") &&
         in.ranged(type, 0, frame_inputs::TYPES - 1, "a uniform's type");
    // A refused type, such as 7, is cast too, but `ok` is false by then and the loop below does
    // not run.
    uniform.type = frame_inputs::Type(type);
    for (std::size_t c = 0; ok && c < frame_inputs::components(uniform.type); ++c) {
      float value = 0.0f;
      ok = in.real(value, "a uniform's value");
      uniform.values.push_back(value);
    }
    // Added even when its last read failed; decode then drops everything it has read.
    program.uniforms.push_back(std::move(uniform));
  }
  ok = ok && in.ranged(samplers, 0, MAX_ENTRIES, "the sampler count");
  for (uint32_t i = 0; ok && i < samplers; ++i) {
    Sampler sampler;
    ok = in.text(sampler.name, 1, MAX_NAME, "a sampler's name") &&
         in.ranged(sampler.unit, 0, MAX_UNIT, "a sampler's unit");
    program.samplers.push_back(std::move(sampler));
  }
  return ok;
}

} // namespace

std::vector<unsigned char> encode(const Request &request) {
  std::vector<unsigned char> out(MAGIC, MAGIC + 4);
  put32(out, 0); // the length, once known
  put32(out, request.major);
  put32(out, request.minor);
  put32(out, uint32_t(request.passes.size()));
  for (const Program &pass : request.passes)
    putProgram(out, pass);
  putProgram(out, request.picture);
  // Offset 4 is just past the magic. The length leaves out the header, as it tells the receiver
  // how much is still to come.
  put32le(out.data() + 4, uint32_t(out.size() - HEADER));
  return out;
}

bool restLength(const unsigned char *header, uint32_t &length, std::string &error) {
  if (std::memcmp(header, MAGIC, 4) != 0) {
    error = "not a frame trial request";
    return false;
  }
  length = get32le(header + 4);
  // The receiver allocates this many bytes before reading them, so the cap has to be checked
  // first.
  if (length > MAX_REST) {
    error = "a request of " + std::to_string(length) + " bytes is larger than any can be";
    return false;
  }
  return true;
}

bool decode(const unsigned char *rest, std::size_t size, Request &request, std::string &error) {
  Reader in{rest, size, {}};
  // Filled in place of `request`, which stays as it was unless every field and the final length
  // check pass.
  Request read;
  uint32_t passes = 0;
  bool ok = in.ranged(read.major, 1, 9, "the major version") &&
            in.ranged(read.minor, 0, 9, "the minor version") &&
            in.ranged(passes, 0, MAX_PASSES, "the pass count");
  for (uint32_t i = 0; ok && i < passes; ++i) {
    Program pass;
    ok = readProgram(in, true, pass);
    read.passes.push_back(std::move(pass));
  }
  ok = ok && readProgram(in, false, read.picture);
  // The fields must use up the input exactly; even one byte too many refuses the request.
  if (ok && in.left != 0)
    ok = in.fail(std::to_string(in.left) + " bytes follow the request's last field");
  if (!ok) {
    error = in.problem;
    return false;
  }
  request = std::move(read);
  return true;
}

// The code, a 32-bit length, then the text: "no" gives 1 + 4 + 2 = 7 bytes. The text is cut to
// MAX_TEXT because readAnswers refuses a longer one and its reason would be lost.
std::vector<unsigned char> failure(const std::string &text) {
  std::vector<unsigned char> out{FAILED};
  putText(out, text.substr(0, MAX_TEXT));
  return out;
}

} // namespace frame_trial
