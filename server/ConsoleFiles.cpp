/*
 * Maps a console URL path to a regular file inside the console folder and gives that file's
 * content type. ConsoleFile first checks the path's text with PlainPath. It then resolves both the
 * folder and the file with realpath, so a symbolic link cannot lead outside the folder.
 * ContentType looks only at the ending of the file name.
 */
#include "ConsoleFiles.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace halsend
{
namespace
{
const size_t kMaxUrlPath = 256;

bool NameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
}

// Every name between slashes is non-empty, starts with no dot and holds
// only letters, digits, '-', '_' and '.'.
bool PlainPath(const std::string& relative)
{
    // start is true at the beginning and after each slash, so "a//b", "/a", "a/", an empty path
    // and ".x" all fail: an empty name or a leading dot is refused.
    bool start = true;
    for (char c : relative)
    {
        if (c == '/')
        {
            if (start)
                return false;
            start = true;
            continue;
        }
        if (!NameChar(c) || (start && c == '.'))
            return false;
        start = false;
    }
    return !start;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string RealPath(const std::string& path)
{
    char resolved[PATH_MAX];
    // Empty when the path does not exist or cannot be resolved; an empty root makes ConsoleFile
    // refuse every request.
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}
} // namespace

bool ConsoleFile(const std::string& folder, const std::string& urlPath, std::string& file)
{
    if (urlPath.empty() || urlPath[0] != '/' || urlPath.size() > kMaxUrlPath)
        return false;
    const std::string relative = urlPath == "/" ? "index.html" : urlPath.substr(1);
    if (!PlainPath(relative))
        return false;
    const std::string root = RealPath(folder);
    const std::string found = RealPath(folder + "/" + relative);
    struct stat st;
    // Comparing with root plus "/" keeps a sibling such as "/srv/console2/x" from passing for root
    // "/srv/console"; the folder itself never matches either.
    if (root.empty() || found.compare(0, root.size() + 1, root + "/") != 0 || stat(found.c_str(), &st) != 0 ||
        !S_ISREG(st.st_mode))
        return false;
    file = found;
    return true;
}

const char* ContentType(const std::string& file)
{
    static const struct
    {
        const char* extension;
        const char* type;
    } kTypes[] = {
        {".html", "text/html; charset=utf-8"},  {".css", "text/css; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"}, {".svg", "image/svg+xml"},
        {".png", "image/png"},                  {".json", "application/json"},
        {".ico", "image/x-icon"},
    };
    // The first matching ending wins; a name with none of these endings is served as octet-stream.
    for (const auto& t : kTypes)
    {
        if (EndsWith(file, t.extension))
            return t.type;
    }
    return "application/octet-stream";
}
} // namespace halsend
