// Preloaded into the agent by the I/O fault tests: makes the Nth call of a
// kind on a watched path fail, or a write come out short, and records the
// calls it saw on watched paths.
//
// TAVRINE_FAULT_WATCH  paths watched, by prefix, separated by ':'
// TAVRINE_FAULT_TRACE  file each watched call is appended to as
//                      "call<TAB>path<TAB>result"
// TAVRINE_FAULT_CONTROL file read at each watched call: "CALL N RESULT
//                      [FILES]", N counted from 1 over watched calls of
//                      kind CALL since the line last changed (0: every
//                      one), RESULT ENOSPC, EIO or short. With FILES only
//                      the calls on paths that start with it, and on the
//                      directory that holds them, are counted and failed.
//                      Absent or empty: nothing fails.
//
// The kinds of call:
//   open        an open that may write: for writing, creating, truncating
//               or appending
//   open-read   an open for reading only
//   write       write, pwrite: a short one writes half, and says so, as a
//               write that found room for only part of the bytes does
//   fwrite      fwrite, fputs into a stream's buffer: a short one writes
//               half and fails, as the C library's does when the rest
//               finds no room
//   flush       fflush, where a stream's buffer reaches the file; a short
//               one fails with ENOSPC, as a flush whose write came out
//               short and then found no room does
//   fsync       fsync, fdatasync
//   rename      rename, recorded as "from to"
//   close       close, fclose of what an "open" opened
//   close-read  close, fclose of what an "open-read" opened
//   unlink      unlink, unlinkat, remove
// The tests fail the writers' calls; the read kinds are there so that a
// trace shows every call, and so that a test may fail them too. Writes of
// no bytes go straight through, unseen: nothing in them can fail.
//
// The stream functions are wrapped as well, since the C library writes a
// stream's buffer without going through the write seen here.

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>

namespace
{
enum class Outcome
{
    kPass,
    kFail,
    kShort
};

struct Decision
{
    Outcome outcome = Outcome::kPass;
    int error = 0;
};

// A descriptor the library saw opened: its path and whether the open may
// write.
struct Opened
{
    std::string path;
    bool writes = false;
};

std::recursive_mutex g_lock;
std::map<int, Opened> g_opened;
std::string g_control;
std::map<std::string, long> g_counts;
bool g_inside = false;

template <typename F> F Real(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool IsWatched(const std::string& path)
{
    const char* watch = getenv("TAVRINE_FAULT_WATCH");
    if (!watch || path.empty())
        return false;
    std::string list(watch);
    size_t from = 0;
    while (from <= list.size())
    {
        size_t to = list.find(':', from);
        if (to == std::string::npos)
            to = list.size();
        const std::string prefix = list.substr(from, to - from);
        if (!prefix.empty() && path.compare(0, prefix.size(), prefix) == 0)
            return true;
        from = to + 1;
    }
    return false;
}

std::string ReadControl()
{
    const char* path = getenv("TAVRINE_FAULT_CONTROL");
    if (!path)
        return std::string();
    static auto realOpen = Real<int (*)(const char*, int, ...)>("open");
    static auto realRead = Real<ssize_t (*)(int, void*, size_t)>("read");
    static auto realClose = Real<int (*)(int)>("close");
    const int fd = realOpen(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::string();
    char buf[256];
    const ssize_t n = realRead(fd, buf, sizeof buf - 1);
    realClose(fd);
    return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

// Whether `path` (for a rename, "from to") is one of the files whose names
// start with `files`, or the directory that holds them.
bool IsAmong(const std::string& path, const std::string& files)
{
    if (files.empty())
        return true;
    const std::string dir = files.substr(0, files.rfind('/'));
    const size_t space = path.find(' ');
    const std::string to = space == std::string::npos ? std::string() : path.substr(space + 1);
    return path.compare(0, files.size(), files) == 0 || to.compare(0, files.size(), files) == 0 || path == dir;
}

Decision Decide(const char* call, const std::string& path)
{
    Decision decision;
    const std::string control = ReadControl();
    if (control != g_control)
    {
        g_control = control;
        g_counts.clear();
    }
    char kind[16] = "", result[16] = "", files[1024] = "";
    long nth = -1;
    if (sscanf(control.c_str(), "%15s %ld %15s %1023s", kind, &nth, result, files) < 3 || !IsAmong(path, files))
        return decision;
    const long seen = ++g_counts[call];
    if (strcmp(kind, call) != 0 || (nth != 0 && nth != seen))
        return decision;
    // A flush cannot be cut short in a wrapper; one that came out short
    // fails on the rest for want of room.
    if (strcmp(result, "short") == 0 && strcmp(call, "flush") != 0)
    {
        decision.outcome = Outcome::kShort;
        return decision;
    }
    decision.outcome = Outcome::kFail;
    decision.error = strcmp(result, "EIO") == 0 ? EIO : ENOSPC;
    return decision;
}

void Record(const char* call, const std::string& path, const char* result)
{
    const char* trace = getenv("TAVRINE_FAULT_TRACE");
    if (!trace)
        return;
    static auto realOpen = Real<int (*)(const char*, int, ...)>("open");
    static auto realWrite = Real<ssize_t (*)(int, const void*, size_t)>("write");
    static auto realClose = Real<int (*)(int)>("close");
    const int fd = realOpen(trace, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const std::string line = std::string(call) + "\t" + path + "\t" + result + "\n";
    if (realWrite(fd, line.data(), line.size()) < 0)
    {
        // The trace is a test's record; a call it misses shows as a missing line.
    }
    realClose(fd);
}

Opened OpenedAs(int fd)
{
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    auto it = g_opened.find(fd);
    return it == g_opened.end() ? Opened() : it->second;
}

std::string PathOf(int fd)
{
    return OpenedAs(fd).path;
}

const char* ResultText(const Decision& d, bool failed)
{
    if (d.outcome == Outcome::kShort)
        return "short";
    if (d.outcome == Outcome::kFail)
        return d.error == EIO ? "EIO" : "ENOSPC";
    return failed ? "error" : "ok";
}

// Runs `call` of kind `kind` on `path`: unwatched calls go straight through;
// a watched one may be failed instead, and is recorded.
template <typename Run, typename Fail>
auto Watch(const char* kind, const std::string& path, Run run, Fail fail) -> decltype(run(false))
{
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    if (g_inside || !IsWatched(path))
        return run(false);
    g_inside = true;
    const Decision d = Decide(kind, path);
    decltype(run(false)) result;
    bool failed;
    if (d.outcome == Outcome::kFail)
    {
        result = fail();
        failed = true;
        errno = d.error;
    }
    else
    {
        result = run(d.outcome == Outcome::kShort);
        failed = result == decltype(result)(-1);
    }
    const int saved = errno;
    Record(kind, path, ResultText(d, failed));
    g_inside = false;
    errno = saved;
    return result;
}

void Remember(int fd, const std::string& path, bool writes)
{
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    if (fd >= 0)
        g_opened[fd] = Opened{path, writes};
}

void Forget(int fd)
{
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    g_opened.erase(fd);
}

bool FlagsWrite(int flags)
{
    return (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC | O_APPEND)) != 0;
}

bool ModeWrites(const char* mode)
{
    return mode && strpbrk(mode, "wa+") != nullptr;
}

const char* OpenKind(bool writes)
{
    return writes ? "open" : "open-read";
}

const char* CloseKind(bool writes)
{
    return writes ? "close" : "close-read";
}

// unlink, unlinkat and remove: `run` does the real one.
template <typename Run> int Unlink(const std::string& path, Run run)
{
    return Watch("unlink", path, [&](bool) { return run(); }, [] { return -1; });
}

std::string Absolute(int dirfd, const char* path)
{
    if (!path)
        return std::string();
    if (path[0] == '/' || dirfd != AT_FDCWD)
        return path[0] == '/' ? path : PathOf(dirfd) + "/" + path;
    char cwd[4096];
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : std::string(path);
}

int OpenAt(int dirfd, const char* path, int flags, mode_t mode)
{
    static auto real = Real<int (*)(int, const char*, int, ...)>("openat");
    const std::string name = Absolute(dirfd, path);
    const bool writes = FlagsWrite(flags);
    const int fd =
        Watch(OpenKind(writes), name, [&](bool) { return real(dirfd, path, flags, mode); }, [] { return -1; });
    Remember(fd, name, writes);
    return fd;
}

size_t Shortened(size_t count, bool shorten)
{
    return shorten ? count / 2 : count;
}
} // namespace

extern "C" {

int openat(int dirfd, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
    va_end(args);
    return OpenAt(dirfd, path, flags, mode);
}

int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
    va_end(args);
    return OpenAt(AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
    va_end(args);
    return OpenAt(AT_FDCWD, path, flags, mode);
}

int mkstemp(char* pattern)
{
    static auto real = Real<int (*)(char*)>("mkstemp");
    const std::string name = Absolute(AT_FDCWD, pattern);
    const int fd = Watch("open", name, [&](bool) { return real(pattern); }, [] { return -1; });
    Remember(fd, Absolute(AT_FDCWD, pattern), true);
    return fd;
}

FILE* fopen(const char* path, const char* mode)
{
    static auto real = Real<FILE* (*)(const char*, const char*)>("fopen");
    const std::string name = Absolute(AT_FDCWD, path);
    const bool writes = ModeWrites(mode);
    FILE* fp =
        Watch(OpenKind(writes), name, [&](bool) { return real(path, mode); }, []() -> FILE* { return nullptr; });
    if (fp)
        Remember(fileno(fp), name, writes);
    return fp;
}

FILE* fopen64(const char* path, const char* mode)
{
    return fopen(path, mode);
}

ssize_t write(int fd, const void* data, size_t count)
{
    static auto real = Real<ssize_t (*)(int, const void*, size_t)>("write");
    if (count == 0)
        return real(fd, data, count);
    return Watch("write", PathOf(fd), [&](bool shorten) { return real(fd, data, Shortened(count, shorten)); },
                 [] { return ssize_t(-1); });
}

ssize_t pwrite(int fd, const void* data, size_t count, off_t offset)
{
    static auto real = Real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    if (count == 0)
        return real(fd, data, count, offset);
    return Watch("write", PathOf(fd),
                 [&](bool shorten) { return real(fd, data, Shortened(count, shorten), offset); },
                 [] { return ssize_t(-1); });
}

ssize_t pwrite64(int fd, const void* data, size_t count, off_t offset)
{
    return pwrite(fd, data, count, offset);
}

size_t fwrite(const void* data, size_t size, size_t count, FILE* fp)
{
    static auto real = Real<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
    if (size == 0 || count == 0)
        return real(data, size, count, fp);
    return Watch("fwrite", PathOf(fileno(fp)),
                 [&](bool shorten) { return real(data, size, Shortened(count, shorten), fp); },
                 [] { return size_t(0); });
}

int fputs(const char* text, FILE* fp)
{
    static auto real = Real<int (*)(const char*, FILE*)>("fputs");
    if (!*text)
        return real(text, fp);
    return Watch("fwrite", PathOf(fileno(fp)),
                 [&](bool shorten) {
                     if (!shorten)
                         return real(text, fp);
                     const std::string half(text, strlen(text) / 2);
                     real(half.c_str(), fp);
                     return EOF;
                 },
                 [] { return EOF; });
}

int fflush(FILE* fp)
{
    static auto real = Real<int (*)(FILE*)>("fflush");
    if (!fp)
        return real(fp);
    return Watch("flush", PathOf(fileno(fp)), [&](bool) { return real(fp); }, [] { return EOF; });
}

int fsync(int fd)
{
    static auto real = Real<int (*)(int)>("fsync");
    return Watch("fsync", PathOf(fd), [&](bool) { return real(fd); }, [] { return -1; });
}

int fdatasync(int fd)
{
    static auto real = Real<int (*)(int)>("fdatasync");
    return Watch("fsync", PathOf(fd), [&](bool) { return real(fd); }, [] { return -1; });
}

int rename(const char* from, const char* to)
{
    static auto real = Real<int (*)(const char*, const char*)>("rename");
    const std::string target = Absolute(AT_FDCWD, to);
    return Watch("rename", Absolute(AT_FDCWD, from) + " " + target, [&](bool) { return real(from, to); },
                 [] { return -1; });
}

int close(int fd)
{
    static auto real = Real<int (*)(int)>("close");
    const Opened opened = OpenedAs(fd);
    Forget(fd);
    // A failed close still frees the descriptor, as the kernel's does.
    return Watch(CloseKind(opened.writes), opened.path, [&](bool) { return real(fd); }, [&] {
        real(fd);
        return -1;
    });
}

int fclose(FILE* fp)
{
    static auto real = Real<int (*)(FILE*)>("fclose");
    const int fd = fileno(fp);
    const Opened opened = OpenedAs(fd);
    Forget(fd);
    return Watch(CloseKind(opened.writes), opened.path, [&](bool) { return real(fp); }, [&] {
        real(fp);
        return EOF;
    });
}

int unlink(const char* path)
{
    static auto real = Real<int (*)(const char*)>("unlink");
    return Unlink(Absolute(AT_FDCWD, path), [&] { return real(path); });
}

int unlinkat(int dirfd, const char* path, int flags)
{
    static auto real = Real<int (*)(int, const char*, int)>("unlinkat");
    return Unlink(Absolute(dirfd, path), [&] { return real(dirfd, path, flags); });
}

int remove(const char* path)
{
    static auto real = Real<int (*)(const char*)>("remove");
    return Unlink(Absolute(AT_FDCWD, path), [&] { return real(path); });
}
}
