/*
 * Fans each published event out to one bounded queue per listener, all under one mutex. Take waits
 * on the condition variable until its queue has messages, the wait lapses or Close ends it.
 */
#include "StreamHub.h"

namespace halsend
{
const char StreamHub::kResync[] = "event: resync\ndata: {}\n\n";

int StreamHub::Join()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_closed || m_queues.size() >= kMaxClients)
        return -1;
    // operator[] creates the empty queue; numbers only grow, so none is reused after Leave.
    m_queues[m_next];
    return m_next++;
}

void StreamHub::Leave(int client)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_queues.erase(client);
}

void StreamHub::Publish(const std::string& type, const std::string& data)
{
    const std::string message = "event: " + type + "\ndata: " + data + "\n\n";
    {
        std::lock_guard<std::mutex> hold(m_lock);
        for (auto& q : m_queues)
        {
            // A full queue is cut to a lone resync message, which counts as one, so later messages
            // queue behind it again.
            if (q.second.size() < kMaxQueued)
                q.second.push_back(message);
            else if (q.second.back() != kResync)
                q.second.assign(1, kResync);
        }
    }
    m_changed.notify_all();
}

bool StreamHub::Take(int client, std::string& out, std::chrono::milliseconds wait)
{
    std::unique_lock<std::mutex> hold(m_lock);
    auto it = m_queues.find(client);
    if (it == m_queues.end() || m_closed)
        return false;
    // A lapsed wait returns true with nothing added; messages are appended to what out already
    // holds.
    m_changed.wait_for(hold, wait, [&] { return m_closed || !it->second.empty(); });
    if (m_closed)
        return false;
    for (const std::string& m : it->second)
        out += m;
    it->second.clear();
    return true;
}

void StreamHub::Close()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_closed = true;
    }
    m_changed.notify_all();
}

size_t StreamHub::Queued(int client)
{
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = m_queues.find(client);
    return it == m_queues.end() ? 0 : it->second.size();
}
} // namespace halsend
