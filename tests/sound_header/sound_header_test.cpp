// The rate in a sound file's header, read from real files that sox and lame write at known
// rates, from each file cut short at every length of its header, and from bytes that are no
// sound file.
#include "sound_header/sound_header.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Case {
  const char *file;   // the extension says sox's format
  const char *extra;  // sox's output options
  uint32_t rate;
};

// Writes a second of a tone as `file` at `rate` (sox, or lame for an MP3 with an ID3v2 tag).
bool make(const test_support::TempDir &dir, const Case &c) {
  const std::string path = dir.file(c.file);
  std::string command;
  if (std::string(c.file) == "tagged.mp3")
    command = "sox -n -r " + std::to_string(c.rate) + " -c 2 -b 16 " + dir.file("t.wav") +
              " synth 1 sine 440 && lame --quiet --add-id3v2 --tt title " + dir.file("t.wav") +
              " " + path;
  else
    command = "sox -n -r " + std::to_string(c.rate) + " " + c.extra + " " + path +
              " synth 1 sine 440";
  return std::system((command + " 2>/dev/null").c_str()) == 0;
}

TEST(SoundHeader, TheRateOfRealFiles) {
  test_support::TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::vector<Case> cases = {
      {"a.wav", "-c 2 -b 16", 44100},   {"b.wav", "-c 1 -b 24", 8000},
      {"c.wav", "-c 6 -b 16", 96000},   {"a.flac", "-c 2", 48000},
      {"b.flac", "-c 1", 22050},        {"a.ogg", "-c 2", 44100},
      {"b.ogg", "-c 1", 32000},         {"a.mp3", "-c 2", 44100},
      {"b.mp3", "-c 1", 22050},         {"c.mp3", "-c 2", 11025},
      {"tagged.mp3", "", 48000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(make(dir, c)) << "sox could not write " << c.file;
    const std::string bytes = test_support::readFile(dir.file(c.file));
    ASSERT_FALSE(bytes.empty());
    const auto *data = reinterpret_cast<const uint8_t *>(bytes.data());
    EXPECT_EQ(sound_header::sampleRate(data, bytes.size()), c.rate);
    // Cut short anywhere in its first bytes, a file gives its rate or 0, and every byte read
    // lies inside what was given (each cut is a buffer of its own, for the sanitizer to see).
    for (std::size_t cut = 0; cut < std::min<std::size_t>(bytes.size(), 200); ++cut) {
      const std::vector<uint8_t> part(data, data + cut);
      const uint32_t rate = sound_header::sampleRate(part.data(), part.size());
      EXPECT_TRUE(rate == 0 || rate == c.rate) << "cut at " << cut << ": " << rate;
    }
  }
}

TEST(SoundHeader, BytesThatAreNoSoundFileHaveNoRate) {
  const std::vector<std::string> inputs = {
      "",
      "hello, this is text and no sound at all",
      std::string("OggS") + std::string(40, '\0'),             // a page with no known packet
      // a first block that is no STREAMINFO
      std::string("fLaC\x01", 5) + std::string(40, '\0'),
      std::string("RIFF\0\0\0\0WAVEdata\xff\xff\xff\xff", 20), // a chunk longer than the file
      std::string("\xff\xe0\x0c\x00", 4),                      // reserved MPEG version
      std::string("ID3\x04\0\0\x7f\x7f\x7f\x7f", 10),          // a tag larger than the file
  };
  for (const std::string &input : inputs) {
    SCOPED_TRACE(input);
    const std::vector<uint8_t> bytes(input.begin(), input.end());
    EXPECT_EQ(sound_header::sampleRate(bytes.data(), bytes.size()), 0u);
  }
  EXPECT_EQ(sound_header::sampleRate(nullptr, 10), 0u);
}

} // namespace
