// The Windows side's one conversion between our UTF-8 strings and the UTF-16 that the wide
// Win32 calls take, shared by the files of win/ only.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace platform {
namespace win {

inline std::wstring wide(const std::string &text) {
  if (text.empty())
    return std::wstring();
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring out(std::size_t(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), &out[0], length);
  return out;
}

inline std::string narrow(const wchar_t *text, std::size_t length) {
  if (length == 0)
    return std::string();
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, text, int(length), nullptr, 0, nullptr, nullptr);
  std::string out(std::size_t(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, int(length), &out[0], bytes, nullptr, nullptr);
  return out;
}

inline std::string narrow(const std::wstring &text) { return narrow(text.data(), text.size()); }

inline std::string narrow(const wchar_t *text) { return narrow(std::wstring(text)); }

} // namespace win
} // namespace platform
