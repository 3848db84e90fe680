/*
 * Remembers which logons matched the account file, keyed to the file's stat results. LookOnce
 * reuses the last stat until Expire clears m_bFresh. IsKnownSound needs both the user in m_Sound
 * and the file looking as it did at NoteSound.
 */
#include "CLogonCheck.h"

bool CLogonCheck::Look(const char* path, struct stat& out)
{
    // A failed stat makes every check fail until a later Look succeeds.
    m_bNowKnown = stat(path, &m_Now) == 0;
    m_bFresh = true;
    out = m_Now;
    return m_bNowKnown;
}

bool CLogonCheck::LookOnce(const char* path, struct stat& out)
{
    if (!m_bFresh)
        return Look(path, out);
    out = m_Now;
    return m_bNowKnown;
}

bool CLogonCheck::IsSameLook(const struct stat& a, const struct stat& b)
{
    // Nanosecond times catch a same-size rewrite within one second.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

bool CLogonCheck::IsKnownSound(CUserContext* user, const char* path)
{
    struct stat now;
    return m_Sound.Find(user) && LookOnce(path, now) && IsSameLook(now, m_Look);
}

void CLogonCheck::NoteSound(CUserContext* user, const struct stat& look)
{
    // A changed look drops all noted logons, so each is checked again.
    if (!IsSameLook(look, m_Look))
    {
        m_Sound.RemoveAll();
        m_Look = look;
    }
    if (!m_Sound.Find(user))
        m_Sound.AppendTail(user);
}

void CLogonCheck::Forget(CUserContext* user)
{
    const int position = m_Sound.FindIndex(user);
    // Position zero means user is not listed.
    if (position)
        m_Sound.RemoveAt(position);
}
