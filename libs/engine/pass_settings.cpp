// Reading and checking passes, channels and an image's sampling; see pass_settings.h. Like the
// rest of the configuration, nothing here gives up on the file: a refused value keeps its
// default, an unusable entry is left out, and each is one line in `problems`.
#include "engine/pass_settings.h"

#include "json_settings/json_values.h"

#include <json/json.h>

#include <set>

namespace DezuDozore {

using json_settings::describe;
using json_settings::entryString;

// Turns JSON values into passes, channel names and image sampling, in two stages. The readers
// first check each value by itself, taking it with its path so that a message can point at the
// exact entry; a null value counts as absent and is passed over silently. `checkPassNames` then
// compares names across the whole configuration, which works only once all passes and image names
// are known. Its result holds passes with unique names, and channels that are empty or name
// something that exists.
const char *const SPECTRUM_CHANNEL = "spectrum";
const char *const KEYBOARD_CHANNEL = "keyboard";

namespace {

template <typename T> struct Choice {
  const char *word;
  T value;
};

// These tables are read both ways: `readChoice` goes from word to value, and `formatName` from
// value back to word.
const Choice<PassFormat> formats[] = {
    {"rgba8", PassFormat::RGBA8}, {"rgba16f", PassFormat::RGBA16F}, {"rgba32f", PassFormat::RGBA32F}};
const Choice<Filter> filters[] = {
    {"nearest", Filter::NEAREST}, {"linear", Filter::LINEAR}, {"mipmap", Filter::MIPMAP}};
const Choice<Wrap> wraps[] = {{"clamp", Wrap::CLAMP}, {"repeat", Wrap::REPEAT}};

// A value as the author wrote it, for values that are refused whole ("[0,5]", "\"rgba4\"").
std::string written(const Json::Value &value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

// One of the words of `choices` at `path`: true when it set `target`. Anything but null keeps
// `target` and is reported as `<path>: expected "a", "b" or "c", got <value>`.
template <typename T, std::size_t N>
bool readChoice(const Json::Value &value, const std::string &path, const Choice<T> (&choices)[N],
                T &target, std::vector<std::string> &problems) {
  if (value.isNull())
    return false;
  if (value.isString())
    for (const Choice<T> &choice : choices)
      if (value.asString() == choice.word) {
        target = choice.value;
        return true;
      }
  std::string expected;
  // The separator depends on the position: none before the first word, " or " before the last, a
  // comma otherwise. With two words, as in `wraps`, this gives "clamp" or "repeat" with no comma.
  for (std::size_t i = 0; i < N; ++i)
    expected += std::string(i == 0 ? "" : i + 1 == N ? " or " : ", ") + "\"" + choices[i].word + "\"";
  problems.push_back(path + ": expected " + expected + ", got " +
                     (value.isString() ? written(value) : describe(value)));
  return false;
}

// `[width, height]`, each side a whole number from 1 to MAX_PASS_SIDE.
void readSize(const Json::Value &value, const std::string &path, Pass &pass,
              std::vector<std::string> &problems) {
  if (value.isNull())
    return;
  const auto side = [](const Json::Value &v) {
    // `isInt` has to come before `asInt`, which throws on a number outside the range of int. A
    // whole number written as 1024.0 is accepted, 1024.5 is not.
    return v.isIntegral() && v.isInt() && v.asInt() >= 1 && v.asInt() <= MAX_PASS_SIDE;
  };
  // Both sides are checked before either is stored, so [512, 0] leaves width and height as they
  // were rather than changing just one.
  if (value.isArray() && value.size() == 2 && side(value[0]) && side(value[1])) {
    pass.width = value[0].asInt();
    pass.height = value[1].asInt();
    return;
  }
  problems.push_back(path + ": expected [width, height] with sides from 1 to " +
                     std::to_string(MAX_PASS_SIDE) + ", got " +
                     (value.isArray() ? written(value) : describe(value)));
}

} // namespace

const char *formatName(PassFormat format) {
  for (const Choice<PassFormat> &choice : formats)
    if (choice.value == format)
      return choice.word;
  // Reached only by a value that has no row in `formats`; a new format needs its row there to be
  // readable and to have a name.
  return "?";
}

void readChannels(const Json::Value &channels, const std::string &path, Channels &target,
                  std::vector<std::string> &problems) {
  if (channels.isNull())
    return;
  if (!channels.isArray()) {
    problems.push_back(path + ": expected an array of up to " + std::to_string(CHANNEL_COUNT) +
                       " names, got " + describe(channels));
    return;
  }
  if (channels.size() > CHANNEL_COUNT)
    problems.push_back(path + ": " + std::to_string(channels.size()) + " channels, but only " +
                       std::to_string(CHANNEL_COUNT) + " exist; the rest are left out");
  // The position in the array is the channel's number, so a null or refused element leaves its
  // slot untouched instead of moving the later ones up: ["a", null, "b"] fills slots 0 and 2.
  for (Json::ArrayIndex i = 0; i < channels.size() && i < CHANNEL_COUNT; ++i) {
    const Json::Value &name = channels[i];
    if (name.isString())
      target[i] = name.asString();
    else if (!name.isNull())
      problems.push_back(path + "[" + std::to_string(i) + "]: expected a name, got " +
                         describe(name));
  }
}

void readPasses(const Json::Value &list, const std::string &path, std::vector<Pass> &passes,
                std::vector<std::string> &problems) {
  if (list.isNull())
    return;
  if (!list.isArray()) {
    problems.push_back(path + ": expected an array, got " + describe(list));
    return;
  }
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
    const Json::Value &element = list[i];
    Pass pass;
    // The index is the one in the JSON list, not in `passes`. If entry 0 is left out, entry 1
    // becomes the first element of `passes` but still reports itself as [1].
    pass.entry = path + "[" + std::to_string(i) + "]";
    // A reference into `pass`, so it must not be used after the move at the end of the loop.
    const std::string &at = pass.entry;
    if (!element.isObject()) {
      problems.push_back(at + ": expected an object, got " + describe(element));
      continue;
    }
    pass.name = entryString(element, "name", at, problems);
    pass.fragment = entryString(element, "fragment", at, problems);
    pass.vertex = entryString(element, "vertex", at, problems);
    readChannels(element.get("channels", Json::Value()), at + "/channels", pass.channels, problems);
    readSize(element.get("size", Json::Value()), at + "/size", pass, problems);
    readChoice(element.get("format", Json::Value()), at + "/format", formats, pass.format, problems);
    readChoice(element.get("filter", Json::Value()), at + "/filter", filters, pass.filter, problems);
    readChoice(element.get("wrap", Json::Value()), at + "/wrap", wraps, pass.wrap, problems);
    const Json::Value cubemap = element.get("cubemap", Json::Value());
    if (cubemap.isBool())
      pass.cubemap = cubemap.asBool();
    else if (!cubemap.isNull())
      problems.push_back(at + "/cubemap: expected true or false, got " + describe(cubemap));
    // The checks that drop an entry come after all its values are read, so its other problems are
    // reported in the same run.
    if (pass.fragment.empty()) {
      problems.push_back(at + ": no fragment file; the pass is left out");
      continue;
    }
    // Equal sides are not enough, as 0 x 0 would pass; a size such as [512, 256] gets through
    // `readSize` but is refused here.
    if (pass.cubemap && (pass.width <= 0 || pass.width != pass.height)) {
      problems.push_back(at + "/size: a cube map pass needs a square size, such as [1024, 1024]; "
                              "the pass is left out");
      continue;
    }
    passes.push_back(std::move(pass));
  }
}

void readImageSampling(const Json::Value &asset, const std::string &path, ImageSampling &target,
                       std::vector<std::string> &problems) {
  if (!asset.isObject())
    return;
  const Json::Value vflip = asset.get("vflip", Json::Value());
  if (vflip.isBool())
    target.vflip = vflip.asBool();
  else if (!vflip.isNull())
    problems.push_back(path + "/vflip: expected true or false, got " + describe(vflip));
  Filter filter = Filter::LINEAR;
  // The local's initial value never reaches `target`: without a valid word the setting stays as it
  // was, so that `byName` and `asChannel` can still apply their own defaults.
  if (readChoice(asset.get("filter", Json::Value()), path + "/filter", filters, filter, problems))
    target.filter = filter;
  Wrap wrap = Wrap::REPEAT;
  if (readChoice(asset.get("wrap", Json::Value()), path + "/wrap", wraps, wrap, problems))
    target.wrap = wrap;
}

void checkPassNames(std::vector<Pass> &passes, Channels &mainChannels,
                    const std::vector<std::string> &imageNames,
                    const std::string &mainChannelsPath, std::vector<std::string> &problems) {
  const std::set<std::string> images(imageNames.begin(), imageNames.end());
  std::set<std::string> names;
  std::vector<Pass> kept;
  for (Pass &pass : passes) {
    const std::string at = pass.entry + "/name: ";
    const std::string quoted = "\"" + pass.name + "\"";
    if (pass.name.empty())
      problems.push_back(at + "a pass needs a name; the pass is left out");
    else if (names.count(pass.name) != 0)
      problems.push_back(at + quoted + " is the name of an earlier pass; the pass is left out");
    else if (images.count(pass.name) != 0)
      problems.push_back(at + quoted + " is also an image's name; the pass is left out");
    else if (pass.name == SPECTRUM_CHANNEL)
      problems.push_back(at + quoted + " is the soundtrack's texture; the pass is left out");
    else if (pass.name == KEYBOARD_CHANNEL)
      problems.push_back(at + quoted + " is the keyboard's texture; the pass is left out");
    else {
      // The name has to be recorded before the move, which may leave `pass.name` empty. The first
      // pass with a name keeps it, and later ones are refused.
      names.insert(pass.name);
      kept.push_back(std::move(pass));
    }
  }
  passes = std::move(kept);

  // Runs once `names` is complete, so a channel may name its own pass or one further down the
  // list. A channel naming a dropped pass is emptied, unless an image has that name too.
  const auto check = [&](Channels &channels, const std::string &at) {
    for (std::size_t i = 0; i < channels.size(); ++i) {
      std::string &channel = channels[i];
      if (channel.empty() || channel == SPECTRUM_CHANNEL || channel == KEYBOARD_CHANNEL ||
          images.count(channel) != 0 ||
          names.count(channel) != 0)
        continue;
      problems.push_back(at + "[" + std::to_string(i) + "]: no image or pass is named \"" +
                         channel + "\"; the channel is left empty");
      // Cleared only after the message has quoted it; the slot itself stays, so the other channels
      // keep their numbers.
      channel.clear();
    }
  };
  check(mainChannels, mainChannelsPath);
  for (Pass &pass : passes)
    check(pass.channels, pass.entry + "/channels");
}

} // namespace DezuDozore
