// Typed settings read section by section from a configuration document ("music/BPM"): absent
// or null keeps a setting's default, and so does a value of the wrong kind, which is recorded
// as "<section>/<key>: expected <what>, got <value>".
#pragma once

#include <json/json.h>

#include <string>
#include <vector>

namespace json_settings {

class SettingReader {
public:
  SettingReader(const Json::Value &root, std::vector<std::string> &problems)
      : root(root), problems(problems) {}

  // The section the next settings are read from; one that is not an object is refused once
  // and gives no values.
  void section(const char *name);

  void setting(const char *key, bool &target);
  void setting(const char *key, int &target);
  // An integer within [least, most]; a value outside keeps the target and is reported.
  void setting(const char *key, int &target, int least, int most);
  void setting(const char *key, double &target);
  void setting(const char *key, std::string &target);

private:
  template <typename T>
  void read(const char *key, const char *what, T (Json::Value::*conversion)() const,
            T &target);

  const Json::Value &root;
  std::vector<std::string> &problems;
  std::string current;
  Json::Value sectionValue;
};

} // namespace json_settings
