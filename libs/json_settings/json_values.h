// Reading JSON values into settings: a value the JSON library refuses leaves its setting
// untouched and is recorded as "<path>: expected <what>, got <value>". Shared by the player's
// configuration and the editor's reading of it, so both name a refused value alike.
#pragma once

#include <json/json.h>

#include <string>
#include <vector>

namespace json_settings {

// "a string", "an array", "the integer 5", ...: how a refused value is named in a problem line.
std::string describe(const Json::Value &value);

// Applies one conversion of a JSON value; a refused value leaves the target untouched
// and adds "<path>: expected <what>, got <value>" to `problems`.
template <typename T>
void convert(const Json::Value &value, const std::string &path, const char *what,
             T (Json::Value::*conversion)() const, T &target,
             std::vector<std::string> &problems) {
  try {
    target = (value.*conversion)();
  } catch (const Json::Exception &) {
    problems.push_back(path + ": expected " + what + ", got " + describe(value));
  }
}

// The member `key` of `object`, or null when `object` cannot have members (a refusal
// that is recorded under `path`).
Json::Value member(const Json::Value &object, const char *key, const std::string &path,
                   std::vector<std::string> &problems);

// Reads a string member of an entry the way the lists do: absent or null gives "".
std::string entryString(const Json::Value &object, const char *key, const std::string &path,
                        std::vector<std::string> &problems);

} // namespace json_settings
