/*
 * Tracks the read position in one folder's event log across ReadEvent answers. SplitReadEvent
 * picks the event texts and the first cursor line out of an answer. Take turns them into parsed
 * records and advances m_position. When the answer has no position, Take rebuilds it from
 * RecordSize.
 */
#include "EventCursor.h"

#include "EventSeverity.h"

#include <cstdlib>
#include <cstring>

namespace halsend
{
namespace
{
const char kEventLine[] = "ReadEvent@0@";
const char kCursorLine[] = "ReadEvent@255@256@";
// The log's header; its first record starts right after it.
const unsigned long kFirstRecord = 36;

bool StartsWith(const std::string& text, const char* prefix) { return text.compare(0, strlen(prefix), prefix) == 0; }
} // namespace

unsigned long RecordSize(const halsen::EventFields& record)
{
    return 28 + record.title.size() + record.detail.size();
}

const char* SeverityText(long severity)
{
    return severity < 0 ? "Unknown" : EventSeverityText(static_cast<unsigned long>(severity));
}

ReadEventLines SplitReadEvent(const std::vector<std::string>& lines)
{
    ReadEventLines out;
    for (const std::string& line : lines)
    {
        if (StartsWith(line, kEventLine))
            out.events.push_back(line.substr(strlen(kEventLine)));
        else if (StartsWith(line, kCursorLine) && !out.cursor)
        {
            const char* rest = line.c_str() + strlen(kCursorLine);
            char* end = nullptr;
            // cursor is true only when the position is followed by '@'; only the first cursor line
            // counts.
            out.position = strtoul(rest, &end, 10);
            out.cursor = *end == '@';
            out.magic = out.cursor ? strtoul(end + 1, nullptr, 10) : 0;
        }
    }
    return out;
}

std::string EventCursor::Arguments(int batch) const
{
    return std::to_string(m_position) + "@-" + std::to_string(batch) + "@" + std::to_string(m_magic);
}

EventCursor::Outcome EventCursor::Take(const std::vector<std::string>& lines, std::vector<halsen::EventFields>& fresh)
{
    const ReadEventLines answer = SplitReadEvent(lines);
    if (!answer.cursor)
    {
        if (m_position == 0)
            return kNoLog;
        *this = EventCursor();
        return kRestart;
    }
    // Worked case: from the start, next is 36. Two records of 43 bytes each (28 + 5 + 10) sit at
    // 36 and 79, so last is 79 and m_lastSize is 43. If the agent reports position 0, m_position
    // becomes 79.
    unsigned long next = m_position == 0 ? kFirstRecord : m_position + m_lastSize;
    unsigned long last = m_position;
    for (const std::string& text : answer.events)
    {
        halsen::EventFields record;
        // Records that fail to parse are skipped and take no room in the position count.
        if (!halsen::ParseEvent(text, record, halsen::kDetailOptional))
            continue;
        last = next;
        m_lastSize = RecordSize(record);
        next += m_lastSize;
        fresh.push_back(record);
    }
    // A position of 0 means the read reached the newest record, so the computed position of the
    // last record taken is used instead.
    m_position = answer.position != 0 ? answer.position : last;
    m_magic = answer.magic;
    return kTaken;
}
} // namespace halsend
