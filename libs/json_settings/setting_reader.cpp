// Reading typed settings section by section; see setting_reader.h.
#include "json_settings/setting_reader.h"

#include "json_settings/json_values.h"

namespace json_settings {

// Copies typed values from one section of the document at a time into the caller's variables. A
// call to section comes before the settings that belong to it: it keeps the name for the messages
// and a copy of the value that read searches. Before that call, or after a refused section, the
// value is null, so lookups find nothing and targets keep what they held.
void SettingReader::section(const char *name) {
  current = name;
  sectionValue = member(root, name, "configuration", problems);
  if (!sectionValue.isNull() && !sectionValue.isObject()) {
    problems.push_back(current + ": expected an object, got " + describe(sectionValue));
    sectionValue = Json::Value();
  }
}

void SettingReader::setting(const char *key, bool &target) {
  read(key, "true or false", &Json::Value::asBool, target);
}

void SettingReader::setting(const char *key, int &target) {
  read(key, "an integer in the signed 32-bit range", &Json::Value::asInt, target);
}

void SettingReader::setting(const char *key, int &target, int least, int most) {
  // An absent or refused key leaves the target's own value to face the range test, so that value
  // must itself lie within the limits. With 5 in a range of 1 to 10, an array under the key gives
  // one complaint, from read, and 5 stays.
  int value = target;
  read(key, "an integer in the signed 32-bit range", &Json::Value::asInt, value);
  if (value >= least && value <= most) {
    target = value;
    return;
  }
  problems.push_back(current + "/" + key + ": expected an integer from " +
                     std::to_string(least) + " to " + std::to_string(most) + ", got " +
                     describe(sectionValue.get(key, Json::Value())));
}

void SettingReader::setting(const char *key, double &target) {
  read(key, "a number", &Json::Value::asDouble, target);
}

void SettingReader::setting(const char *key, std::string &target) {
  read(key, "a string", &Json::Value::asString, target);
}

template <typename T>
void SettingReader::read(const char *key, const char *what,
                         T (Json::Value::*conversion)() const, T &target) {
  const Json::Value value = sectionValue.get(key, Json::Value());
  if (value.isNull())
    return; // absent or explicit null: the setting keeps its default
  convert(value, current + "/" + key, what, conversion, target, problems);
}

} // namespace json_settings
