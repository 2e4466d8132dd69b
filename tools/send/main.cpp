// vexor-send TEXT...: hands each argument, as one line, to the Vexor that
// runs for this user, exactly as if the modem had sent it. Feeding caller-ID
// lines by hand or from a script:
//
//   vexor-send "DATE = 0321" "TIME = 1405" "NMBR = 6135550123" "NAME = SMITH JOHN"
//
// It finds the program as vexor-ctl does (platform/find_program.h): the one
// that owns its data folder, else the one of its own environment. Before a
// byte is written it checks what the program checks: the socket's folder
// must be this user's private folder, and whoever listens there must run as
// this user. Otherwise it stops, and says why.
//
// A first argument "--" only ends the options, so a line that begins with
// "--" can be sent; any other first argument that begins with "--" and is
// not --help or --version is wrong use, so a mistyped option never reaches
// the program as a line.
//
// Exit codes: 0 every line was queued (and after --help, --version); 1 no
// Vexor runs for this user; 2 wrong use; 3 another failure, a refused folder
// or listener among them (said on standard error).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/program_info.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/feed_socket.h"
#include "platform/find_program.h"

namespace {

// Sending and the confirmation together. Our lines wait their turn while the
// queue is full (it takes 16 a second, a call with a trailing name half a
// second more), behind those of every sender connected before us, up to
// the program's 32 connections and its backlog; and the program may be busy
// for up to 10 s waiting for a modem reply. A crowd of callers' blocks keeps
// the last of them waiting well under a minute.
constexpr int kHandOverTimeoutMs = 120000;

constexpr char kUsage[] =
    "usage: vexor-send [--] TEXT...\n"
    "       vexor-send --help | --version\n"
    "Hands each TEXT, as one line, to the Vexor running for this user, as if\n"
    "the modem had sent it (for instance \"NMBR = 6135550123\").\n";

}  // namespace

int main(int argc, char** argv) {
  if (AnswerInfoOption(argc, argv, "vexor-send", kUsage)) return 0;
  int first = 1;
  if (argc > 1 && std::strcmp(argv[1], "--") == 0) {
    first = 2;
  } else if (argc > 1 && std::strncmp(argv[1], "--", 2) == 0) {
    std::fprintf(stderr, "vexor-send: unknown option %s; put -- before a line that begins with --\n",
                 argv[1]);
    return 2;
  }
  if (argc <= first) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  std::string data;
  for (int i = first; i < argc; i++) {
    if (std::strchr(argv[i], '\n') || std::strchr(argv[i], '\r')) {
      std::fprintf(stderr,
                   "vexor-send: argument %d holds a line break; give each line as its own "
                   "argument\n",
                   i);
      return 2;
    }
    data += argv[i];
    data += '\n';
  }

  char path[128];
  if (!FeedSocketPath(path, sizeof path)) {
    std::fprintf(stderr,
                 "vexor-send: the socket path is too long ($XDG_RUNTIME_DIR, $XDG_CACHE_HOME, "
                 "$HOME or $TMPDIR)\n");
    return 3;
  }
  char folder[128] = "";
  int fd = ProgramConnect(kFeedSocketName, folder, sizeof folder);
  if (fd < 0) {
    unsigned error = PlatLastError();
    std::snprintf(path, sizeof path, "%s/%s", folder, kFeedSocketName);
    if (error == ENOENT || error == ECONNREFUSED) {
      std::fprintf(stderr, "vexor-send: Vexor is not running for this user (nothing listens at %s)\n",
                   path);
      return 1;
    }
    if (error == EACCES) {
      std::fprintf(stderr,
                   "vexor-send: %s is not this user's private folder (another user's, open to "
                   "others, or a link); nothing was sent\n",
                   folder);
      return 3;
    }
    if (error == EPERM) {
      std::fprintf(stderr,
                   "vexor-send: what listens at %s runs as another user, not Vexor of this "
                   "user; nothing was sent\n",
                   path);
      return 3;
    }
    std::fprintf(stderr, "vexor-send: cannot reach Vexor at %s: %s\n", path,
                 std::strerror(static_cast<int>(error)));
    return 3;
  }
  long long deadline = PlatMonotonicMs() + kHandOverTimeoutMs;
  if (!FeedSendAll(fd, data.data(), data.size(), kHandOverTimeoutMs)) {
    std::fprintf(stderr, "vexor-send: sending to Vexor failed: %s\n",
                 std::strerror(static_cast<int>(PlatLastError())));
    return 3;
  }
  long long left = deadline - PlatMonotonicMs();
  if (!FeedAwaitClose(fd, left > 0 ? static_cast<int>(left) : 0)) {
    if (PlatLastError() == ECONNRESET) {
      std::fprintf(stderr,
                   "vexor-send: Vexor closed the connection before taking every line (too many "
                   "senders at once, or it is ending); send them again\n");
      return 3;
    }
    std::fprintf(stderr,
                 "vexor-send: Vexor did not confirm the lines within %d s; they may still "
                 "arrive\n",
                 kHandOverTimeoutMs / 1000);
    return 3;
  }
  return 0;
}
