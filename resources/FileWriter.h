// CFileWriter: writes whole files on a thread of its own, each through CAtomicFile,
// so that the engine's thread pays only for making the bytes and never waits on
// the disk's syncs (a save at every click wait would otherwise stall frames for as
// long as the disk takes). Writes run in the order given. A name about to be read,
// replaced or listed waits for the writes it concerns: the path authority asks
// WaitFor before it admits any name, so no reader sees a file older than the last
// write the game asked for. Failures are collected for the engine's thread to log.
#pragma once

#include "resources/Beneath.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quorvel {

class CFileWriter {
public:
    struct SFailure {
        std::string name; // as the game named it
        std::string why;  // the failed step and the system's reason
    };

    CFileWriter() = default;
    // Finishes every queued write first.
    ~CFileWriter();
    CFileWriter(const CFileWriter&) = delete;
    CFileWriter& operator=(const CFileWriter&) = delete;

    // Queues a write of bytes to an engine path (its native target is found now, on
    // the calling thread). name is what a failure message shows.
    void Submit(const std::string& enginePath, const std::string& name, std::string bytes);
    // Waits until every queued write is done.
    void Flush();
    // Waits for the queued writes of an engine path, of anything inside it when it
    // is a folder, and of its folder chain; returns at once when nothing is queued.
    void WaitFor(const std::string& enginePath);
    bool HasPending() const { return m_pending.load(std::memory_order_acquire) != 0; }
    bool HasFailures() const { return m_failed.load(std::memory_order_acquire); }
    std::vector<SFailure> TakeFailures();

    // True when a write of `pending` concerns an access to `accessed`: the same
    // path, one inside the other, letter case ignored (the disk layer finds names
    // without case).
    static bool Concerns(const std::string& pending, const std::string& accessed);

private:
    struct SJob {
        std::string enginePath;
        // The target below its root, the root opened on the engine's thread (the
        // disk layer's roots belong to it); rootError is the errno of a root that
        // could not be opened, for the failure message.
        CRootedPath target;
        int rootError = 0;
        std::string name;
        std::string bytes;
    };

    void Run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<SJob> m_jobs;
    // The job being written, kept here so WaitFor can see it.
    std::string m_current;
    bool m_busy = false;
    bool m_stop = false;
    std::vector<SFailure> m_failures;
    std::atomic<bool> m_failed{false};
    std::atomic<size_t> m_pending{0};
    std::thread m_thread;
};

} // namespace quorvel
