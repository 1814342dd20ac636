// The frame trial's byte format; see trial_request.h.
#include "trial_request.h"

#include "sync/bytes.h"

#include <cstring>

namespace frame_trial {

namespace {

// Turns a Request into one run of bytes and back, and builds the answer for a failed trial. The
// receiver gives the first HEADER bytes to restLength, reads as many more as it reports, and
// passes just those to decode. encode and decode walk the fields in the same order with no tags
// between them, so a field added or moved in one must change in the other. Ranges are enforced on
// the reading side, by a Reader that steps through the bytes and keeps the reason for a refusal.
void put32(std::vector<unsigned char> &out, uint32_t value) {
  unsigned char bytes[4];
  put32le(bytes, value);
  out.insert(out.end(), bytes, bytes + 4);
}

void putText(std::vector<unsigned char> &out, const std::string &text) {
  put32(out, uint32_t(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

// A cursor over the rest; each read checks that its bytes are there.
struct Reader {
  // Moves in step with `left`, so `at + left` stays the end of the buffer. The bytes belong to the
  // caller.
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
  // An out-of-range number is still stored and consumed, so `value` may be used only after a true
  // result.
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
  // The announced size passes the cap before anything is allocated, then is compared with the
  // bytes left. For a cap of 256, a size of 300 is out of range, while 200 with 50 bytes left ends
  // early.
  bool text(std::string &value, std::size_t low, std::size_t cap, const char *what) {
    uint32_t size = 0;
    if (!ranged(size, uint32_t(low), uint32_t(cap), what))
      return false;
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

std::vector<unsigned char> encode(const Request &request) {
  std::vector<unsigned char> out(MAGIC, MAGIC + 4);
  put32(out, 0); // the length, once known
  put32(out, request.major);
  put32(out, request.minor);
  put32(out, request.width);
  put32(out, request.height);
  put32(out, float_bits(request.time));
  putText(out, request.vertex);
  putText(out, request.fragment);
  put32(out, uint32_t(request.uniforms.size()));
  for (const Uniform &uniform : request.uniforms) {
    putText(out, uniform.name);
    put32(out, uint32_t(uniform.values.size()));
    for (float value : uniform.values)
      put32(out, float_bits(value));
  }
  put32(out, uint32_t(request.samplers.size()));
  for (const Sampler &sampler : request.samplers) {
    putText(out, sampler.name);
    put32(out, sampler.unit);
  }
  put32(out, uint32_t(request.passes.size()));
  for (const Pass &pass : request.passes) {
    put32(out, pass.width);
    put32(out, pass.height);
    put32(out, uint32_t(pass.format));
    putText(out, pass.vertex);
    putText(out, pass.fragment);
  }
  // The length leaves out the header itself: 108 bytes of output store 100 at offset 4.
  put32le(out.data() + 4, uint32_t(out.size() - HEADER));
  return out;
}

bool restLength(const unsigned char *header, uint32_t &length, std::string &error) {
  // MAGIC has no terminating zero, so it is compared by count and not as a C string.
  if (std::memcmp(header, MAGIC, 4) != 0) {
    error = "not a frame trial request";
    return false;
  }
  length = get32le(header + 4);
  if (length > MAX_REST) {
    error = "a request of " + std::to_string(length) + " bytes is larger than any can be";
    return false;
  }
  return true;
}

bool decode(const unsigned char *rest, std::size_t size, Request &request, std::string &error) {
  Reader in{rest, size, {}};
  // Fields collect in a local and are moved to `request` only after the last check, which is what
  // keeps the caller's value intact on failure.
  Request read;
  uint32_t uniforms = 0, samplers = 0, passes = 0;
  bool ok = in.ranged(read.major, 1, 9, "the major version") &&
            in.ranged(read.minor, 0, 9, "the minor version") &&
            in.ranged(read.width, 1, MAX_SIDE, "the width") &&
            in.ranged(read.height, 1, MAX_SIDE, "the height") && in.real(read.time, "the time") &&
            in.text(read.vertex, 0, MAX_SOURCE, "the vertex shader") &&
            in.text(read.fragment, 0, MAX_SOURCE, "the fragment shader") &&
            in.ranged(uniforms, 0, MAX_ENTRIES, "the uniform count");
  // Entries are read one by one and not reserved up front, so a count with no bytes behind it
  // fails at its first entry.
  for (uint32_t i = 0; ok && i < uniforms; ++i) {
    Uniform uniform;
    uint32_t components = 0;
    ok = in.text(uniform.name, 1, MAX_NAME, "a uniform's name") &&
         in.ranged(components, 1, 3, "a uniform's components");
    for (uint32_t c = 0; ok && c < components; ++c) {
      float value = 0.0f;
      ok = in.real(value, "a uniform's value");
      uniform.values.push_back(value);
    }
    read.uniforms.push_back(std::move(uniform));
  }
  // The leading `ok` stops reading after a failed loop; otherwise a later field could replace the
  // first reason.
  ok = ok && in.ranged(samplers, 0, MAX_ENTRIES, "the sampler count");
  for (uint32_t i = 0; ok && i < samplers; ++i) {
    Sampler sampler;
    ok = in.text(sampler.name, 1, MAX_NAME, "a sampler's name") &&
         in.ranged(sampler.unit, 0, MAX_UNIT, "a sampler's unit");
    read.samplers.push_back(std::move(sampler));
  }
  ok = ok && in.ranged(passes, 0, MAX_PASSES, "the pass count");
  for (uint32_t i = 0; ok && i < passes; ++i) {
    Pass pass;
    uint32_t format = 0;
    ok = in.ranged(pass.width, 1, MAX_SIDE, "a pass's width") &&
         in.ranged(pass.height, 1, MAX_SIDE, "a pass's height") &&
         in.ranged(format, 0, uint32_t(PassFormat::RGBA32F), "a pass's format") &&
         in.text(pass.vertex, 0, MAX_SOURCE, "a pass's vertex shader") &&
         in.text(pass.fragment, 0, MAX_SOURCE, "a pass's fragment shader");
    // A refused number such as 7 can still reach this cast. The enum's fixed uint32_t base keeps
    // that well defined, and the pass is dropped together with `read`.
    pass.format = PassFormat(format);
    read.passes.push_back(std::move(pass));
  }
  if (ok && in.left != 0)
    ok = in.fail(std::to_string(in.left) + " bytes follow the request's last field");
  if (!ok) {
    error = in.problem;
    return false;
  }
  request = std::move(read);
  return true;
}

std::vector<unsigned char> failure(const std::string &text) {
  std::vector<unsigned char> out{FAILED};
  // The length written is that of the cut text: a message of 70000 bytes goes out as 65536, and
  // the whole answer as 65541.
  putText(out, text.substr(0, MAX_TEXT));
  return out;
}

} // namespace frame_trial
