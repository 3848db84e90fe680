#pragma once

#include "CObject.h"

#include <cstdio>
#include <sys/stat.h>

// A thin stdio stream with numbered open modes and seek origins.
class CFile : public CObject
{
public:
    static const char endl;

    CFile();
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // mode (bit 15 ignored, low three bits): 0 "r", 1 "w", 2 "w+", 4 "a+", else "r"
    bool Open(const char* path, int mode);
    bool IsValid() const { return m_fp != nullptr; }
    long GetPosition() const;
    // origin 2: from the current position; 4: from the end; else from the start
    long Seek(long offset, int origin);
    long GetLength();
    const struct stat& GetStatus();
    int Read(void* buf, int len);
    void Write(const void* data, int len);
    void Flush();
    void Close();

    static bool IsExistent(const char* path);
    static bool Rename(const char* from, const char* to);
    static bool Remove(const char* path);
    static bool XCreateDirectory(const char* path);
    // Writes all `count` bytes at the descriptor's position, going on after
    // a write that took only part of them; false, with errno set, when one
    // fails. A write that takes nothing has run out of room (ENOSPC).
    static bool WriteAll(int fd, const void* data, size_t count);
    // The same into a stream; one that takes only part of the bytes without
    // an error has run out of room (ENOSPC).
    static bool WriteAll(FILE* stream, const void* data, size_t count);
    // Makes the names in the directory that holds `path` durable, such as
    // one just given by a rename; false, with errno set, when it could not.
    static bool SyncDirectoryOf(const char* path);

private:
    FILE* m_fp = nullptr;
    struct stat m_statbuf;
};
