// Reading JSON values into settings; see json_values.h.
#include "json_settings/json_values.h"

namespace json_settings {

// Looks up members of JSON objects and words the complaints about values of the wrong kind, which
// go to the caller's `problems` list. entryString relies on member for the lookup and on convert
// for the type, and both name the refused value through describe.
std::string describe(const Json::Value &value) {
  switch (value.type()) {
  case Json::nullValue: return "null";
  case Json::intValue:
  case Json::uintValue: return "the integer " + value.asString();
  case Json::realValue: return "the number " + value.asString();
  case Json::stringValue: return "a string";
  case Json::booleanValue: return "a bool";
  case Json::arrayValue: return "an array";
  case Json::objectValue: return "an object";
  }
  return "an unknown value";
}

Json::Value member(const Json::Value &object, const char *key, const std::string &path,
                   std::vector<std::string> &problems) {
  if (object.isNull() || object.isObject())
    return object.get(key, Json::Value());
  problems.push_back(path + ": expected an object, got " + describe(object));
  return Json::Value();
}

std::string entryString(const Json::Value &object, const char *key, const std::string &path,
                        std::vector<std::string> &problems) {
  std::string text;
  const Json::Value value = member(object, key, path, problems);
  // asString also takes numbers and bools, so 5 is read as "5"; an array or object is refused and
  // leaves the text empty.
  if (!value.isNull())
    convert(value, path + "/" + key, "a string", &Json::Value::asString, text, problems);
  return text;
}

} // namespace json_settings
