// The platform seams' contracts, checked on the real system by one program built for each side:
// natively for POSIX, and with mingw-w64 for Windows, run under Wine. No test framework, as
// the Windows build has none: a table of checks, each printing "ok NAME" or "FAIL NAME: why",
// and the exit status 1 when any failed. Started with "--child" it is its own child process:
// it answers on the stream from its parent.
#include "platform/clock.h"
#include "platform/file_watch.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "platform/socket.h"
#include "platform/wakeup.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Waits until `done` holds, for at most five seconds.
bool within(const std::function<bool()> &done) {
  // The condition is tried before the clock is read, so one that already holds costs no sleep.
  // After the last sleep it is tried once more before the wait gives up, so a slow machine that
  // oversleeps the deadline still gets its answer.
  const auto end = Clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (Clock::now() > end)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The folder that `path` puts names under. main sets it before the table of checks runs; the child
// modes return earlier and leave it empty.
std::string scratch;

std::string path(const std::string &name) { return scratch + "/" + name; }

// Binary mode keeps the C library on Windows from turning "\n" into "\r\n". The file is closed
// even after a short write, and a failing close counts as a failed write, since buffered bytes may
// reach the disk only then.
bool writeFile(const std::string &name, const std::string &bytes) {
  std::FILE *file = std::fopen(path(name).c_str(), "wb");
  if (!file)
    return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

// `why` is set only when the file cannot be opened. A read error ends the loop just as the end of
// the file does, so callers find it by comparing the bytes.
std::string readWhole(const std::string &file, std::string &why) {
  const int descriptor = platform::openForReading(file);
  if (descriptor < 0) {
    why = std::strerror(errno);
    return "";
  }
  std::string text;
  char block[7]; // small, so that several reads are needed
  for (long n; (n = platform::readSome(descriptor, block, sizeof block)) > 0;)
    text.append(block, std::size_t(n));
  platform::closeFile(descriptor);
  return text;
}

// Bytes a text-mode descriptor would change: line ends, a lone CR, Ctrl+Z, a NUL.
const std::string BINARY("a\r\nb\nc\rd\x1a" "e\0f", 12);

// Returns an empty string when all holds, else the first reason. The steps build on each other:
// the replaced "old" is later read, measured and listed, so their order matters.
std::string files() {
  std::string why;
  // Both texts are 12 bytes long, so the size check further down could not tell them apart; only
  // the comparison of bytes shows that the replacement took place.
  if (!writeFile("old", "the old text") || !writeFile("new", BINARY))
    return "cannot write the scratch files";
  if (!platform::replaceFile(path("new"), path("old")))
    return std::string("replaceFile over an existing file: ") + std::strerror(errno);
  if (readWhole(path("old"), why) != BINARY)
    return "the replaced file does not hold the new bytes, unchanged: " + why;
  platform::FileStatus status;
  // errno is looked at only after the call has failed and before another call can change it.
  if (platform::fileStatus(path("new"), status) || errno != ENOENT)
    return "the renamed file is still there, or its absence is not ENOENT";
  if (!platform::fileStatus(path("old"), status) || status.kind != platform::FileKind::Regular ||
      status.size != BINARY.size())
    return "the file's status is not a regular file of its size";
  const int descriptor = platform::openForReading(path("old"));
  char four[4] = {};
  // Offset 8 of the 12 bytes gives Ctrl+Z, 'e', NUL, 'f', compared with memcmp because a string
  // comparison would stop at the NUL. The plain read that follows must still give 'a', the byte at
  // position 0.
  const long got = platform::readAt(descriptor, four, 4, 8);
  char first = 0;
  const long after = platform::readSome(descriptor, &first, 1);
  platform::closeFile(descriptor);
  if (got != 4 || std::memcmp(four, BINARY.data() + 8, 4) != 0 || after != 1 || first != 'a')
    return "readAt read the wrong bytes or moved the position";
  if (!platform::makeDirectory(path("folder")) || !platform::isDirectory(path("folder")))
    return "makeDirectory";
  if (platform::makeDirectory(path("folder")) || errno != EEXIST)
    return "a second makeDirectory is not EEXIST";
  if (!platform::canWriteInto(path("folder")))
    return "canWriteInto a new folder";
  // createUnique writes the name it made back into `pattern`, which from here on is the path of
  // the file that is read, listed and removed.
  std::string pattern = path("unique-XXXXXX");
  const int unique = platform::createUnique(pattern, 0600);
  if (unique < 0 || pattern.find("XXXXXX") != std::string::npos)
    return "createUnique";
  // The descriptor is closed whether or not the writing worked, and before the file is read back
  // through a second one.
  const bool written = platform::writeAll(unique, "seven b", 7) && platform::flushToDisk(unique);
  platform::closeFile(unique);
  if (!written || readWhole(pattern, why) != "seven b")
    return "writeAll and flushToDisk on the unique file";
  std::vector<std::string> names;
  if (!platform::listDirectory(scratch, names))
    return "listDirectory";
  // Cuts the folder and its separator off: with scratch "/tmp/x" (6 characters),
  // "/tmp/x/unique-abc123" from 7 on is "unique-abc123". The names are only looked for, so other
  // entries in the folder do no harm.
  std::vector<std::string> expected = {"folder", "old", pattern.substr(scratch.size() + 1)};
  for (const std::string &name : expected) {
    bool found = false;
    for (const std::string &listed : names)
      found = found || listed == name;
    if (!found)
      return "listDirectory lacks " + name;
  }
  for (const std::string &listed : names)
    if (listed == "." || listed == "..")
      return "listDirectory lists " + listed;
  if (!platform::removeFile(pattern) || platform::fileStatus(pattern, status))
    return "removeFile";
  if (platform::openForReading(path("missing")) >= 0 || errno != ENOENT)
    return "opening a missing file is not ENOENT";
  return "";
}

// Plays both ends of a loopback connection in one thread. That works because connecting, accepting
// and receiving return at once and are polled through `within`.
std::string sockets() {
  std::vector<platform::Address> found;
  std::string why;
  // Port 0 lets the system pick a free one, so runs side by side do not collide; boundPort then
  // tells which it was. A port of 0 after that stands for failure.
  if (!platform::resolve("127.0.0.1", 0, platform::NUMERIC_ONLY | platform::PASSIVE, found, why))
    return "resolve 127.0.0.1: " + why;
  const platform::Socket listener = platform::listenOn(found[0], 4, why);
  const unsigned short port = listener == platform::NO_SOCKET ? 0 : platform::boundPort(listener);
  if (port == 0)
    return "listenOn: " + why;
  std::vector<platform::Address> target;
  platform::resolve("127.0.0.1", port, platform::NUMERIC_ONLY, target, why);
  const platform::Socket client = platform::startConnect(target[0]);
  platform::Address peer;
  platform::Socket server = platform::NO_SOCKET;
  if (client == platform::NO_SOCKET ||
      !within([&] { return (server = platform::acceptOne(listener, peer)) != platform::NO_SOCKET; }))
    return "no connection accepted";
  if (!within([&] { return platform::connectProgress(client) == 1; }))
    return "the connection never came up";
  // Only the start is compared, as the client's port is the system's choice.
  if (platform::describe(peer).rfind("127.0.0.1:", 0) != 0)
    return "the peer is described as " + platform::describe(peer);
  char byte = 0;
  // This has to come before the first send, while the server's end has nothing to read.
  if (platform::receiveSome(server, &byte, 1) != platform::WOULD_BLOCK)
    return "receiving with nothing there does not say WOULD_BLOCK";
  if (platform::sendSome(client, "hello", 5) != 5)
    return "sendSome";
  // Waiting for all five bytes matters: a stream may deliver them in pieces, and the single
  // receive below expects them together. The zeroed buffer of 8 leaves a NUL after "hello".
  if (!within([&] { return platform::bytesWaiting(server) == 5; }))
    return "bytesWaiting never says 5";
  if (!(platform::waitReady(server, platform::READABLE, 1000) & platform::READABLE))
    return "waitReady does not see the bytes";
  char text[8] = {};
  if (platform::receiveSome(server, text, sizeof text) != 5 || std::string(text) != "hello")
    return "receiveSome";
  platform::closeSocket(client);
  long end = platform::WOULD_BLOCK;
  if (!within([&] { return (end = platform::receiveSome(server, text, sizeof text)) != platform::WOULD_BLOCK; }) ||
      end != 0)
    return "the end of the stream is not 0";
  // A peer that is gone: sending fails at last, and the process lives on.
  long sent = 1;
  // The result is not looked at: reaching the next line is the check, since a SIGPIPE would have
  // ended the process on POSIX. The first sends may succeed, as the system takes bytes before it
  // learns that the peer has gone.
  within([&] { return (sent = platform::sendSome(server, "x", 1)) < 0 && sent != platform::WOULD_BLOCK; });
  platform::closeSocket(server);
  platform::closeSocket(listener);
  return "";
}

// Starts this same program again, and main's first branches lead the new process into `child`.
std::string processes(const std::string &self) {
  platform::Child child;
  std::string why;
  if (!platform::startChild(self, {"--child"}, child, why))
    return "startChild: " + why;
  if (!platform::sendAll(child.channel, "ping", 4))
    return "sendAll to the child";
  std::string answer;
  // Gathers the answer, which may come in pieces, until four bytes are there or the channel ends
  // or fails.
  within([&] {
    char text[8];
    const long n = platform::receiveSome(child.channel, text, sizeof text);
    if (n > 0)
      answer.append(text, std::size_t(n));
    return answer.size() >= 4 || (n != platform::WOULD_BLOCK && n <= 0);
  });
  if (answer != "PING")
    return "the child answered \"" + answer + "\"";
  platform::closeSocket(child.channel); // the child ends at the end of its stream
  if (!within([&] { return platform::reapChild(child.process); }))
    return "the child was not reaped after its stream closed";
  // This child never reads its channel, so closing that would not end it: only the kill can.
  platform::Child stuck;
  if (!platform::startChild(self, {"--child-waits"}, stuck, why))
    return "startChild: " + why;
  platform::killChild(stuck.process);
  platform::closeSocket(stuck.channel);
  if (!within([&] { return platform::reapChild(stuck.process); }))
    return "a killed child was not reaped";
  return "";
}

std::string fileWatch() {
  platform::FileWatch watch;
  if (!watch.start())
    return "no watch";
  const int folder = watch.add(scratch);
  if (folder < 0 || watch.add(scratch) != folder)
    return "the same folder does not give the same watch";
  watch.take([](int, const std::string &) {});
  if (!writeFile("saved.glsl", "void main() {}\n"))
    return "cannot write";
  // Once true it stays true, since one save may be reported as several events and other names may
  // follow.
  bool seen = false;
  within([&] {
    watch.take([&](int which, const std::string &name) {
      seen = seen || (which == folder && name == "saved.glsl");
    });
    return seen;
  });
  return seen ? "" : "the save was not reported";
}

std::string clockAndMemory() {
  std::tm local{};
  // A year after the epoch is 1 January 1971 in UTC, so tm_year is 70 or 71 in every time zone.
  // The epoch itself would give 69 west of Greenwich.
  if (!platform::localTime(std::time_t(86400 * 365), local) || local.tm_year < 70)
    return "localTime";
  const std::uint64_t start = platform::monotonicNanoseconds();
  platform::sleepUntil(start + 20000000); // 20 ms on
  const std::uint64_t woke = platform::monotonicNanoseconds();
  if (woke < start + 20000000)
    return "sleepUntil woke " + std::to_string((start + 20000000 - woke) / 1000) + " us early";
  platform::sleepUntil(start); // a moment passed: at once
  if (platform::monotonicNanoseconds() < woke)
    return "the monotonic clock went back";
  const std::size_t page = 4096;
  auto *block = static_cast<unsigned char *>(platform::mapPages(page));
  if (!block)
    return "mapPages";
  block[page - 1] = 7;
  // Growing may move the block, so only the returned pointer is used from here on. Bytes are
  // written at the last place of the old and of the new size, where a mapping that is too short
  // would crash the program. Shrinking returns nothing: the block stays where it is, and is
  // unmapped with its new size.
  auto *grown = static_cast<unsigned char *>(platform::growPages(block, page, 64 * page));
  if (!grown || grown[page - 1] != 7)
    return "growPages keeps the contents";
  grown[64 * page - 1] = 9;
  platform::shrinkPages(grown, 64 * page, page);
  if (grown[page - 1] != 7)
    return "shrinkPages keeps the start";
  platform::unmapPages(grown, page);
  void *small = std::malloc(10);
  // An allocator may round a request up, so more than 10 is fine.
  const bool roomy = platform::usableSize(small) >= 10;
  std::free(small);
  return roomy ? "" : "usableSize";
}

std::string wakeup() {
  platform::Wakeup wake;
  // Nothing ends it: the whole pause, to the moment.
  std::uint64_t start = platform::monotonicNanoseconds();
  if (wake.waitUntil(start + 20000000, {}) != platform::Wakeup::MOMENT)
    return "a pause nothing ended says it ended early";
  if (platform::monotonicNanoseconds() < start + 20000000)
    return "a pause nothing ended was short";
  // Word from another thread ends it, whether it comes before the wait or during it.
  start = platform::monotonicNanoseconds();
  // The thread may notify before the wait begins or during it, and both must give WORD. The pause
  // would last 5 s, so ending within 4 s shows that the word cut it short. The join comes before
  // the return, as destroying a joinable thread ends the program.
  std::thread other([&wake] { wake.notify(); });
  const bool early = wake.waitUntil(start + 5000000000u, {}) == platform::Wakeup::WORD;
  other.join();
  if (!early || platform::monotonicNanoseconds() > start + 4000000000u)
    return "word from another thread did not end the pause";
  // The word is taken with the pause it ended: the next one lasts.
  wake.notify();
  // Two words before one pause count as one: the first wait takes both, and the 20 ms pause after
  // it must run to its moment.
  wake.notify();
  if (wake.waitUntil(platform::monotonicNanoseconds() + 5000000000u, {}) != platform::Wakeup::WORD)
    return "word given before the pause did not end it";
  start = platform::monotonicNanoseconds();
  if (wake.waitUntil(start + 20000000, {}) != platform::Wakeup::MOMENT)
    return "word already taken ended a later pause";
  // A watch's events end it where the watch can be waited on.
  platform::FileWatch watch;
  if (!watch.start() || watch.add(scratch) < 0)
    return "no watch";
  // Without a descriptor the watch cannot be waited on, so the check passes here with its last
  // part left out.
  if (watch.descriptor() < 0)
    return "";
  if (!writeFile("woken.glsl", "void main() {}\n"))
    return "cannot write";
  start = platform::monotonicNanoseconds();
  // Named by its place among those given.
  if (wake.waitUntil(start + 5000000000u, {-1, watch.descriptor()}) !=
          platform::Wakeup::READABLE + 1 ||
      platform::monotonicNanoseconds() > start + 4000000000u)
    return "a save in the watched folder did not end the pause";
  return "";
}

// The child's side: answers what comes, in capitals, until the stream ends.
int child(bool waits) {
  // The exit status is 3 without a channel to the parent, 2 when an answer cannot be sent, and 0
  // once receiving gives nothing more.
  const platform::Socket parent = platform::parentChannel();
  if (parent == platform::NO_SOCKET)
    return 3;
  if (waits)
    for (;;)
      std::this_thread::sleep_for(std::chrono::seconds(1));
  char text[64];
  for (long n; (n = platform::receiveWaiting(parent, text, sizeof text)) > 0;) {
    // The cast matters: toupper is undefined for negative values, which a plain char may hold.
    for (long i = 0; i < n; ++i)
      text[i] = char(std::toupper(static_cast<unsigned char>(text[i])));
    if (!platform::sendAll(parent, text, std::size_t(n)))
      return 2;
  }
  return 0;
}

} // namespace

// The child modes are tried first, because a child is given no scratch folder and must not run the
// checks itself.
int main(int argc, char **argv) {
  if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
    return child(false);
  if (argc > 1 && std::strcmp(argv[1], "--child-waits") == 0)
    return child(true);
  if (argc < 2) {
    std::fprintf(stderr, "usage: seams_check SCRATCH-DIRECTORY\n");
    return 2;
  }
  scratch = argv[1];
  const std::string self = platform::ownProgram();
  // The names are printed as they stand, and the test that runs this program looks for "ok NAME"
  // lines with the same ones, so the two lists have to change together. `processes` needs the
  // program's own path, hence the lambda.
  const struct {
    const char *name;
    std::function<std::string()> check;
  } checks[] = {
      {"files", files},
      {"sockets", sockets},
      {"processes", [&] { return processes(self); }},
      {"file watch", fileWatch},
      {"clock and memory", clockAndMemory},
      {"wakeup", wakeup},
  };
  int failed = 0;
  for (const auto &c : checks) {
    // A failed check does not stop the later ones, so one run reports them all.
    const std::string why = c.check();
    if (why.empty()) {
      std::printf("ok %s\n", c.name);
    } else {
      std::printf("FAIL %s: %s\n", c.name, why.c_str());
      ++failed;
    }
  }
  std::fflush(stdout);
  return failed == 0 ? 0 : 1;
}
