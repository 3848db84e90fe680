#pragma once

// The pages' push channel: the event loop publishes what changed, each
// open page has a queue of its own that its HTTP thread drains. Queues are
// bounded; a page that falls behind loses its queue and is told to read
// everything again, so a slow browser never grows halsend's memory.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace halsend
{
class StreamHub
{
public:
    static constexpr size_t kMaxClients = 32;
    static constexpr size_t kMaxQueued = 256;
    // What a page that fell behind gets instead of what it missed.
    static const char kResync[];

    // A new listener's number, or -1 when there are too many.
    int Join();
    void Leave(int client);
    // One message of an event type with its data (one line of JSON).
    void Publish(const std::string& type, const std::string& data);
    // Waits at most `wait` for messages and hands them all over as stream
    // text; false when the hub is closed or the client unknown.
    bool Take(int client, std::string& out, std::chrono::milliseconds wait);
    // Ends every wait for good.
    void Close();
    size_t Queued(int client);

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::map<int, std::deque<std::string>> m_queues;
    int m_next = 0;
    bool m_closed = false;
};
} // namespace halsend
