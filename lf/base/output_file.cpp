// Output files replaced whole: an unnamed file linked in place when complete, or a named
// temporary file beside the target that signal handlers and later writers remove.
#include "lf/output_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#if !defined(__EMSCRIPTEN__)
#include <sys/file.h>
#define LF_OUTPUT_LOCKS 1 // flock and signal handlers mean something here
#endif

namespace {

// The marker of our temporary names: ".NAME" + kMarker + six characters of mkstemp.
constexpr char kMarker[] = ".lumarel-";
constexpr size_t kRandomChars = 6;

char *copyText(const std::string &s) {
  char *c = static_cast<char *>(std::malloc(s.size() + 1));
  if (c)
    std::memcpy(c, s.c_str(), s.size() + 1);
  return c;
}

// out->error = "NAME: " + the system's words for `reason` (an errno value).
void setError(LFOutputFile *out, const char *name, int reason) {
  out->reason = reason;
  std::snprintf(out->error, sizeof out->error, "%s: %s", name, std::strerror(reason));
}

// ---- Named temporary files removed on a signal ----------------------------------------

// Names of the temporary files now being written, for the signal handlers: fixed slots
// that a handler can read without a lock. A file that finds no free slot is still swept
// by the next write into its folder.
constexpr int kSlots = 64;
std::atomic<char *> g_pending[kSlots];

#if LF_OUTPUT_LOCKS
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Only ever installed over the default action (the process ends), so it never has to call
// another handler: a program's own handler stays in place and decides, and handlers that
// save and call the one before them (as Python's module does) never meet ours in a cycle.
void onSignal(int sig, siginfo_t *, void *) {
  for (std::atomic<char *> &slot : g_pending)
    if (char *name = slot.load())
      unlink(name);
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
}

// Looked at on every write: a signal whose action is the default gets ours; an ignored
// one or one the program handles is left alone (it may have changed since the last write).
void installHandlers() {
  static std::mutex lock;
  const std::lock_guard<std::mutex> hold(lock);
  for (const int sig : kSignals) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) ||
        old.sa_handler != SIG_DFL)
      continue;
    struct sigaction ours = {};
    ours.sa_sigaction = onSignal;
    ours.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&ours.sa_mask);
    sigaction(sig, &ours, nullptr);
  }
}
#else
void installHandlers() {}
#endif

int trackName(char *name) {
  installHandlers();
  for (int i = 0; i < kSlots; i++) {
    char *expected = nullptr;
    if (g_pending[i].compare_exchange_strong(expected, name))
      return i;
  }
  return -1;
}

void untrack(LFOutputFile *out) {
  if (out->slot >= 0)
    g_pending[out->slot].store(nullptr);
  out->slot = -1;
}

// ---- Folders and names -----------------------------------------------------------------

std::string folderOf(const std::string &path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseName(const std::string &path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The target's real location: a symbolic link is written through, not replaced.
std::string targetOf(const char *path) {
  struct stat st;
  if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char *real = realpath(path, nullptr)) {
      std::string r = real;
      std::free(real);
      return r;
    }
  }
  return path;
}

// The permissions of the new file: the target's, or those open(2) gives a new file.
mode_t modeFor(const std::string &target) {
  struct stat st;
  if (stat(target.c_str(), &st) == 0)
    return st.st_mode & 07777;
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// ".NAME.lumarel-XXXXXX" in the folder: a template for mkstemp.
std::string temporaryTemplate(const std::string &target) {
  std::string folder = folderOf(target);
  std::string name = baseName(target);
  // Leave room for the marker within the usual 255-byte limit of a name.
  if (name.size() > 200)
    name.resize(200);
  return folder + "/." + name + kMarker + std::string(kRandomChars, 'X');
}

bool isOurTemporary(const char *entry) {
  const size_t n = std::strlen(entry);
  const size_t marker = sizeof kMarker - 1;
  if (entry[0] != '.' || n < 1 + marker + kRandomChars)
    return false;
  return std::strncmp(entry + n - kRandomChars - marker, kMarker, marker) == 0;
}

// Removes the temporary files in `folder` that no writer holds: their writers ended before
// they could remove them (SIGKILL, a power cut, a handler that did not run).
void sweep(const std::string &folder) {
#if LF_OUTPUT_LOCKS
  DIR *dir = opendir(folder.c_str());
  if (!dir)
    return;
  const int dfd = dirfd(dir);
  while (const dirent *e = readdir(dir)) {
    if (!isOurTemporary(e->d_name))
      continue;
    const int fd = openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
      continue;
    struct stat held, named;
    // A writer holds its lock until the file is in place or removed; only the files of
    // this user, still under this name, are removed.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 &&
        fstatat(dfd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(named.st_mode) &&
        held.st_ino == named.st_ino && held.st_dev == named.st_dev && held.st_uid == geteuid())
      unlinkat(dfd, e->d_name, 0);
    close(fd);
  }
  closedir(dir);
#else
  (void)folder;
#endif
}

bool namedOnly() {
  const char *v = std::getenv("LUMAREL_TEMP_FILES");
  return v && std::strcmp(v, "named") == 0;
}

// An unnamed file in the folder, or -1 when the file system cannot make one (errno then
// tells why: EOPNOTSUPP, EISDIR on kernels that do not know O_TMPFILE, or a real problem
// such as EACCES that the named fallback meets too).
int openUnnamed(const std::string &folder, mode_t mode) {
#if defined(O_TMPFILE) && LF_OUTPUT_LOCKS
  // linkat through /proc/self/fd needs /proc; without it the file could never be named.
  if (namedOnly() || access("/proc/self/fd", X_OK) != 0) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
#else
  (void)folder, (void)mode;
  errno = EOPNOTSUPP;
  return -1;
#endif
}

// A named temporary file, locked, and still under its name once locked (a sweep that got
// there first has removed it: make another). Its name is in a signal slot (*slot) before
// the file exists, so no moment passes in which a signal would leave it behind.
int openNamed(const std::string &target, mode_t mode, char **name, int *slot) {
  installHandlers();
  for (int attempt = 0; attempt < 8; attempt++) {
    char *temp = copyText(temporaryTemplate(target));
    if (!temp) {
      errno = ENOMEM;
      return -1;
    }
    const int claimed = trackName(temp);
    const int fd = mkostemp(temp, O_CLOEXEC);
    auto give_up = [&](int e) {
      if (claimed >= 0)
        g_pending[claimed].store(nullptr);
      std::free(temp);
      errno = e;
    };
    if (fd < 0) {
      give_up(errno);
      return -1;
    }
#if LF_OUTPUT_LOCKS
    struct stat held, named;
    if (flock(fd, LOCK_EX) != 0 || fstat(fd, &held) != 0 || stat(temp, &named) != 0 ||
        held.st_ino != named.st_ino) {
      close(fd);
      give_up(EEXIST);
      continue;
    }
#endif
    if (fchmod(fd, mode) != 0) {
      const int e = errno;
      close(fd);
      unlink(temp);
      give_up(e);
      return -1;
    }
    *name = temp;
    *slot = claimed;
    return fd;
  }
  errno = EEXIST;
  return -1;
}

} // namespace

// The stream's end: writes to the descriptor and keeps the reason of the first failure,
// which stdio itself forgets (ferror says only that one happened).
struct LFOutputSink {
  int fd;
  int error; // errno of the first failed write, 0 while none failed
};

namespace {

#if !defined(__EMSCRIPTEN__)
ssize_t sinkWrite(void *cookie, const char *buf, size_t n) {
  LFOutputSink *sink = static_cast<LFOutputSink *>(cookie);
  size_t done = 0;
  while (done < n) {
    const ssize_t w = write(sink->fd, buf + done, n - done);
    if (w < 0 && errno == EINTR)
      continue;
    if (w <= 0) {
      if (!sink->error)
        sink->error = w < 0 ? errno : ENOSPC;
      return done > 0 ? ssize_t(done) : -1;
    }
    done += size_t(w);
  }
  return ssize_t(done);
}

ssize_t sinkRead(void *cookie, char *buf, size_t n) {
  LFOutputSink *sink = static_cast<LFOutputSink *>(cookie);
  for (;;) {
    const ssize_t r = read(sink->fd, buf, n);
    if (r >= 0 || errno != EINTR)
      return r;
  }
}

int sinkSeek(void *cookie, off64_t *offset, int whence) {
  const off64_t at = lseek64(static_cast<LFOutputSink *>(cookie)->fd, *offset, whence);
  if (at < 0)
    return -1;
  *offset = at;
  return 0;
}

int sinkClose(void *) { return 0; } // the descriptor is closed with the record
#endif

FILE *openStream(LFOutputSink *sink) {
#if defined(__EMSCRIPTEN__)
  return fdopen(dup(sink->fd), "w+b"); // the page's own files: no reason kept
#else
  const cookie_io_functions_t functions = {sinkRead, sinkWrite, sinkSeek, sinkClose};
  return fopencookie(sink, "w+b", functions);
#endif
}

void release(LFOutputFile *out) {
  untrack(out);
  delete out->sink;
  out->sink = nullptr;
  std::free(out->temporary);
  std::free(out->target);
  std::free(out->name);
  out->temporary = out->target = out->name = nullptr;
  out->stream = nullptr;
  out->fd = -1;
}

} // namespace

bool lfOutputOpen(LFOutputFile *out, const char *path) {
  out->stream = nullptr;
  out->error[0] = '\0';
  out->reason = 0;
  out->fd = -1;
  out->sink = nullptr;
  out->slot = -1;
  out->temporary = out->target = out->name = nullptr;
  if (!path || !*path) {
    std::snprintf(out->error, sizeof out->error, "(no name): no file name");
    return false;
  }
  const std::string target = targetOf(path);
  const std::string folder = folderOf(target);
  // An existing file that may not be written stays as it is, as it would if it were
  // opened for writing.
  if (access(target.c_str(), F_OK) == 0 && access(target.c_str(), W_OK) != 0) {
    setError(out, path, errno);
    return false;
  }
  struct stat st;
  if (stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    setError(out, path, EISDIR);
    return false;
  }
  sweep(folder);
  const mode_t mode = modeFor(target);
  char *temporary = nullptr;
  int slot = -1;
  int fd = openUnnamed(folder, mode);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
    fd = openNamed(target, mode, &temporary, &slot);
#if LF_OUTPUT_LOCKS
  else if (fd >= 0)
    flock(fd, LOCK_EX); // held through the moment the file gets a name in commit
#endif
  if (fd < 0) {
    setError(out, path, errno);
    return false;
  }
  out->fd = fd;
  out->target = copyText(target);
  out->name = copyText(path);
  out->temporary = temporary;
  out->slot = slot;
  out->sink = new (std::nothrow) LFOutputSink{fd, 0};
  out->stream = out->sink ? openStream(out->sink) : nullptr;
  if (!out->stream || !out->target || !out->name) {
    const int e = out->stream ? ENOMEM : errno ? errno : ENOMEM;
    if (out->stream)
      std::fclose(out->stream);
    close(fd);
    if (temporary)
      unlink(temporary);
    release(out);
    setError(out, path, e);
    return false;
  }
  return true;
}

namespace {

// Gives the unnamed file a temporary name beside the target (a new file cannot be linked
// over an existing one); the rename then replaces the target.
bool nameUnnamed(LFOutputFile *out) {
#if defined(O_TMPFILE) && LF_OUTPUT_LOCKS
  const std::string proc = "/proc/self/fd/" + std::to_string(out->fd);
  for (int attempt = 0; attempt < 16; attempt++) {
    std::string temp = temporaryTemplate(out->target);
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::atomic<unsigned> counter{0};
    unsigned r = unsigned(getpid()) * 2654435761u ^ (counter++ * 40503u) ^ unsigned(out->fd);
    for (size_t k = temp.size() - kRandomChars; k < temp.size(); k++, r /= 62)
      temp[k] = kChars[r % 62];
    out->temporary = copyText(temp);
    if (!out->temporary) {
      errno = ENOMEM;
      return false;
    }
    out->slot = trackName(out->temporary);
    if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0)
      return true;
    const int e = errno;
    untrack(out);
    std::free(out->temporary);
    out->temporary = nullptr;
    if (e != EEXIST) {
      errno = e;
      return false;
    }
  }
  errno = EEXIST;
  return false;
#else
  (void)out;
  errno = EOPNOTSUPP;
  return false;
#endif
}

void syncFolder(const std::string &folder) {
  const int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
}

} // namespace

bool lfOutputCommit(LFOutputFile *out) {
  if (!out->stream) {
    if (!out->error[0])
      std::snprintf(out->error, sizeof out->error, "%s: the file is not open",
                    out->name ? out->name : "(no name)");
    return false;
  }
  errno = 0;
  bool ok = std::fflush(out->stream) == 0 && !std::ferror(out->stream);
  int e = out->sink->error ? out->sink->error : errno ? errno : EIO;
  if (ok && fsync(out->fd) != 0)
    ok = false, e = errno;
  const bool named_from_start = out->temporary != nullptr;
  if (ok && !named_from_start && !nameUnnamed(out))
    ok = false, e = errno;
  if (ok && rename(out->temporary, out->target) != 0)
    ok = false, e = errno;
  const std::string name = out->name;
  if (!ok) {
    std::string error_name = name;
    lfOutputDiscard(out);
    setError(out, error_name.c_str(), e);
    return false;
  }
  untrack(out);
  syncFolder(folderOf(out->target));
  // Closing releases the lock; a failure to close after a sync changes nothing written.
  std::fclose(out->stream);
  close(out->fd);
  release(out);
  return true;
}

void lfOutputDiscard(LFOutputFile *out) {
  if (out->temporary)
    unlink(out->temporary);
  untrack(out);
  if (out->stream)
    std::fclose(out->stream);
  if (out->fd >= 0)
    close(out->fd);
  release(out);
}

int lfOutputFailure(const LFOutputFile *out) {
  return out && out->sink && out->sink->error ? out->sink->error : 0;
}

bool lfWriteWholeFile(const char *path, const void *data, size_t size, char *error,
                      size_t error_size) {
  LFOutputFile out{};
  bool ok = lfOutputOpen(&out, path);
  if (ok) {
    if (size > 0 && std::fwrite(data, 1, size, out.stream) != size) {
      const int e = out.sink->error ? out.sink->error : errno ? errno : EIO;
      lfOutputDiscard(&out);
      setError(&out, path, e);
      ok = false;
    } else {
      ok = lfOutputCommit(&out);
    }
  }
  if (!ok && error && error_size > 0)
    std::snprintf(error, error_size, "%s", out.error);
  return ok;
}
