// Child processes on Windows; see platform/process.h. Windows has no socket pair, so the
// stream is a loopback connection made through a listener of the moment; the child's end is
// the one handle the child inherits (a handle list, so nothing else of ours goes with it),
// and its value and our process id reach the child in one environment variable.
#include "platform/process.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include "text.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace platform {

namespace {

using win::narrow;
using win::wide;

// Holds both ends of the link between a parent and its child. In the parent, startChild builds the
// socket pair, command line and environment, then hands over the process handle and our end of the
// stream; killChild ends the child, and reapChild is polled until it returns true. In the child,
// parentChannel and endWithParent read the same variable, whose text is like "412,7032": the
// socket's handle value, then the parent's process id. runToEnd is the blocking case without a
// channel, and endAfter arms a timer that ends this process.
const wchar_t *const CHANNEL_VARIABLE = L"SHADER_SYSTEM_CHILD_CHANNEL";

// FormatMessageA's text ends in a full stop and a line break, which are cut so the message can
// stand inside a longer one. If the system has no text for the code, length is 0 and the result
// reads like "what: error 5".
std::string systemError(const std::string &what, DWORD code) {
  char text[256] = "";
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, code, 0, text, sizeof text, nullptr);
  std::string message(text, length);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == '.' || message.back() == ' '))
    message.pop_back();
  return what + ": " + (message.empty() ? "error " + std::to_string(code) : message);
}

// One argument as the C runtime's parser reads it back.
void appendQuoted(std::wstring &line, const std::wstring &argument) {
  if (!line.empty())
    line += L' ';
  // An empty argument has to go through the quoting below and comes out as "", or the child would
  // not see it at all.
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  for (std::size_t i = 0;; ++i) {
    // Backslashes are special to the parser only when a quote follows them, so each run is counted
    // first and written once the next character is known.
    std::size_t slashes = 0;
    while (i < argument.size() && argument[i] == L'\\') {
      ++i;
      ++slashes;
    }
    if (i == argument.size()) {
      line.append(slashes * 2, L'\\');
      break;
    }
    // Before a quote inside the argument, n backslashes become 2n + 1: the pairs read back as n,
    // and the odd one makes the quote literal. So a"b is written "a\"b".
    if (argument[i] == L'"')
      line.append(slashes * 2 + 1, L'\\');
    else
      line.append(slashes, L'\\');
    line += argument[i];
  }
  line += L'"';
}

// A connected pair of loopback sockets, made through a listener that is closed again.
bool loopbackPair(SOCKET pair[2], std::string &error) {
  startSockets();
  pair[0] = pair[1] = INVALID_SOCKET;
  const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  // The port is left at 0, so bind picks a free one; getsockname then writes it into address,
  // which the connect below uses.
  bool made = listener != INVALID_SOCKET &&
              bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
              listen(listener, 1) == 0 &&
              getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) == 0;
  if (made) {
    // Connecting before accepting works on one thread because the listener's backlog completes the
    // connection. Both sockets must still be blocking here.
    pair[0] = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    made = pair[0] != INVALID_SOCKET &&
           connect(pair[0], reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
  }
  if (made) {
    pair[1] = accept(listener, nullptr, nullptr);
    made = pair[1] != INVALID_SOCKET;
  }
  if (!made) {
    // The error is read before any closesocket, which could replace it. On failure both ends are
    // closed here; on success the caller owns them.
    error = systemError("socket pair", DWORD(WSAGetLastError()));
    for (int i = 0; i < 2; ++i)
      if (pair[i] != INVALID_SOCKET)
        closesocket(pair[i]);
  }
  if (listener != INVALID_SOCKET)
    closesocket(listener);
  return made;
}

// The current environment with the channel's variable set to `value`.
std::wstring environmentWith(const std::wstring &value) {
  // The block is a row of NUL-terminated NAME=value entries, closed by one more NUL.
  std::wstring block;
  if (wchar_t *strings = GetEnvironmentStringsW()) {
    for (const wchar_t *entry = strings; *entry; entry += std::wcslen(entry) + 1) {
      const std::wstring text = entry;
      // An inherited channel entry is dropped, so a child that starts children of its own does not
      // pass on two values. The comparison includes the '=', which keeps variables whose names
      // merely begin the same way.
      if (text.compare(0, std::wcslen(CHANNEL_VARIABLE) + 1,
                       std::wstring(CHANNEL_VARIABLE) + L"=") != 0)
        block += text + L'\0';
    }
    FreeEnvironmentStringsW(strings);
  }
  block += std::wstring(CHANNEL_VARIABLE) + L"=" + value + L'\0';
  block += L'\0';
  return block;
}

// The timer armed by endAfter, null when there is none; touched only while holding backstopLock.
HANDLE backstop = nullptr;
std::mutex backstopLock;

void CALLBACK endNow(void *, BOOLEAN) { TerminateProcess(GetCurrentProcess(), 1); }

} // namespace

bool startChild(const std::string &program, const std::vector<std::string> &arguments,
                Child &child, std::string &error) {
  SOCKET pair[2];
  if (!loopbackPair(pair, error))
    return false;
  // Ours is kept from every child and does not block; the child's is inherited by this one.
  u_long on = 1;
  SetHandleInformation(reinterpret_cast<HANDLE>(pair[0]), HANDLE_FLAG_INHERIT, 0);
  ioctlsocket(pair[0], FIONBIO, &on);
  HANDLE inherited = reinterpret_cast<HANDLE>(pair[1]);
  SetHandleInformation(inherited, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);

  std::wstring line;
  appendQuoted(line, wide(program));
  for (const std::string &argument : arguments)
    appendQuoted(line, wide(argument));
  std::wstring environment =
      environmentWith(std::to_wstring(static_cast<unsigned long long>(pair[1])) + L"," +
                      std::to_wstring(GetCurrentProcessId()));

  // The first call is meant to fail: it only reports how many bytes a list with one attribute
  // needs.
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> attributes(size);
  auto *list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.lpAttributeList = list;
  PROCESS_INFORMATION started{};
  const bool listed =
      InitializeProcThreadAttributeList(list, 1, 0, &size) &&
      UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &inherited,
                                sizeof inherited, nullptr, nullptr);
  // Handle inheritance must be TRUE even with a handle list, which only narrows what is passed on.
  // The command line goes in as a writable buffer because CreateProcessW may modify it.
  const bool made =
      listed && CreateProcessW(wide(program).c_str(), &line[0], nullptr, nullptr, TRUE,
                               EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT,
                               &environment[0], nullptr, &startup.StartupInfo, &started);
  // Saved at once, since the clean-up calls below may overwrite the last error.
  const DWORD failure = GetLastError();
  if (listed)
    DeleteProcThreadAttributeList(list);
  // The child has its own handle by now. If ours stayed open, the connection would outlive the
  // child and we would never read its end.
  closesocket(pair[1]);
  if (!made) {
    closesocket(pair[0]);
    error = systemError("cannot start " + program, failure);
    return false;
  }
  CloseHandle(started.hThread);
  child.process = reinterpret_cast<Process>(started.hProcess);
  child.channel = Socket(pair[0]);
  return true;
}

// Does not wait or close the handle; reapChild is still needed afterwards.
void killChild(Process process) {
  if (process != NO_PROCESS)
    TerminateProcess(reinterpret_cast<HANDLE>(process), 1);
}

// Returns false while the child runs, without blocking. Once it returns true for a real process
// the handle is closed, so the value must not be used again.
bool reapChild(Process process) {
  if (process == NO_PROCESS)
    return true;
  const HANDLE handle = reinterpret_cast<HANDLE>(process);
  const DWORD state = WaitForSingleObject(handle, 0);
  if (state == WAIT_TIMEOUT)
    return false;
  CloseHandle(handle);
  return true;
}

std::string ownProgram() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, &path[0], DWORD(path.size()));
    // A length equal to the buffer size means the path was cut off, so the buffer doubles, from
    // 260 to 520 and so on. A failed call gives 0 and ends in an empty string.
    if (length < path.size()) {
      path.resize(length);
      return narrow(path);
    }
    path.resize(path.size() * 2);
  }
}

std::string ownProgramFile() { return ownProgram(); }

// The arguments must hold at least the program. The result is the child's exit status, or -1 with
// error set if it could not be started.
int runToEnd(const std::vector<std::string> &arguments, std::string &error) {
  std::wstring line;
  for (const std::string &argument : arguments)
    appendQuoted(line, wide(argument));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  // No program name of its own: CreateProcess then looks the first word up in PATH.
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &started)) {
    error = systemError("cannot run " + arguments[0], GetLastError());
    return -1;
  }
  CloseHandle(started.hThread);
  WaitForSingleObject(started.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(started.hProcess, &status);
  CloseHandle(started.hProcess);
  return int(status);
}

Socket parentChannel() {
  wchar_t value[64] = L"";
  if (GetEnvironmentVariableW(CHANNEL_VARIABLE, value, 64) == 0)
    return NO_SOCKET;
  startSockets();
  // Parsing stops at the comma, leaving the process id to endWithParent.
  const SOCKET inherited = SOCKET(std::wcstoull(value, nullptr, 10));
  // The inherited handle is made a socket of this process's own: Wine's sockets receive on an
  // inherited handle but refuse to send on it (WSAENOTSOCK), and Windows takes either.
  WSAPROTOCOL_INFOW info;
  if (WSADuplicateSocketW(inherited, GetCurrentProcessId(), &info) == 0) {
    const SOCKET own =
        WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info, 0, 0);
    if (own != INVALID_SOCKET) {
      // The duplicate refers to the same connection, so closing the inherited handle does not end
      // it. The variable still names the closed handle, so this function is for one call per
      // process.
      closesocket(inherited);
      SetHandleInformation(reinterpret_cast<HANDLE>(own), HANDLE_FLAG_INHERIT, 0);
      return Socket(own);
    }
  }
  return Socket(inherited);
}

void endWithParent() {
  wchar_t value[64] = L"";
  if (GetEnvironmentVariableW(CHANNEL_VARIABLE, value, 64) == 0)
    return;
  const wchar_t *comma = std::wcschr(value, L',');
  if (!comma)
    return;
  // SYNCHRONIZE is the one right that waiting needs. The handle stays open for the detached
  // thread, which waits on it until the parent ends.
  const HANDLE parent = OpenProcess(SYNCHRONIZE, FALSE, DWORD(std::wcstoul(comma + 1, nullptr, 10)));
  if (!parent)
    return;
  std::thread([parent] {
    WaitForSingleObject(parent, INFINITE);
    TerminateProcess(GetCurrentProcess(), 1);
  }).detach();
}

// Each call replaces the previous limit, and 0 just cancels it. With 30, endNow ends the process
// with status 1 after 30000 ms unless another call comes first.
void endAfter(unsigned seconds) {
  std::lock_guard<std::mutex> hold(backstopLock);
  if (backstop) {
    DeleteTimerQueueTimer(nullptr, backstop, nullptr);
    backstop = nullptr;
  }
  if (seconds > 0)
    CreateTimerQueueTimer(&backstop, nullptr, endNow, nullptr, DWORD(seconds) * 1000, 0,
                          WT_EXECUTEONLYONCE);
}

// Runs no atexit handlers and no static destructors.
void exitNow(int status) { std::_Exit(status); }

} // namespace platform
