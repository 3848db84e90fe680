#pragma once

// The web console's pages are plain files in one folder. A request path
// names a file there only when it is made of ordinary names: no "..", no
// hidden files, no backslashes or other bytes a path could be bent with,
// and the file found must be a regular file inside the folder.

#include <string>

namespace halsend
{
// The file under `folder` that `urlPath` asks for ("/" is index.html);
// false when the path is not one of the console's.
bool ConsoleFile(const std::string& folder, const std::string& urlPath, std::string& file);
// The content type by the file's extension.
const char* ContentType(const std::string& file);
} // namespace halsend
