#pragma once

#include "TPtrList.h"

#include <sys/stat.h>

class CUserContext;

// Remembers which logons were last found to match the account file, and
// how the file looked then. Checking a logon reads and decrypts its
// account, which every folder command would otherwise pay for; while the
// file is the same (same inode, size and change times) a logon found
// sound stays sound. The file is looked at once per clock tick at most,
// and again after the agent itself changed it; a change made by someone
// else is noticed within a tick.
class CLogonCheck
{
public:
    // The file's look now; false when it cannot be read. The look is kept
    // for the checks up to the next Expire.
    bool Look(const char* path, struct stat& out);
    // Whether user was found sound against the file as it looks now.
    bool IsKnownSound(CUserContext* user, const char* path);
    // The file may have changed since it was last looked at.
    void Expire() { m_bFresh = false; }
    // user was found sound against the file as it looked in `look`.
    void NoteSound(CUserContext* user, const struct stat& look);
    void Forget(CUserContext* user);

private:
    static bool IsSameLook(const struct stat& a, const struct stat& b);
    // The kept look, or a new one once it expired.
    bool LookOnce(const char* path, struct stat& out);

    struct stat m_Look = {};
    // The file's look when last looked at, whether that succeeded, and
    // whether it still counts.
    struct stat m_Now = {};
    bool m_bNowKnown = false;
    bool m_bFresh = false;
    TPtrList<CUserContext> m_Sound;
};
