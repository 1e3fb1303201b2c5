/*
 * Writes files on a background thread started by the first Submit: each job's root is found on the
 * caller's thread, then the thread writes it with CAtomicFile without holding the lock. One mutex
 * guards the queue, the current path and the failures; m_wake signals work or stopping, m_done
 * signals finished jobs, and m_pending lets Flush and WaitFor return without locking.
 */
#include "resources/FileWriter.h"

#include "base/Text.h"
#include "resources/AtomicFile.h"
#include "resources/Disk.h"

namespace quorvel {

namespace {

// a starts with b (case ignored) and ends there or at a separator.
bool StartsAsPath(const std::string& a, const std::string& b)
{
    // An empty b matches any path; "save" matches "SAVE\a.dat" but not "save2", since a separator
    // must follow the prefix unless b itself ends in one.
    if (b.size() > a.size() || !EqualAsciiNoCase(a.data(), b.data(), b.size()))
        return false;
    return a.size() == b.size() || b.empty() || a[b.size()] == '\\' || a[b.size()] == '/' || b.back() == '\\'
           || b.back() == '/';
}

} // namespace

CFileWriter::~CFileWriter()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Run returns only once the queue is empty, so the join waits for every queued job to be
        // written.
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool CFileWriter::Concerns(const std::string& pending, const std::string& accessed)
{
    // Checked both ways, so a folder and any file inside it concern each other.
    return StartsAsPath(pending, accessed) || StartsAsPath(accessed, pending);
}

void CFileWriter::Submit(const std::string& enginePath, const std::string& name, std::string bytes)
{
    SJob job{enginePath, CRootedPath(), 0, name, std::move(bytes)};
    // The root is found here because the disk layer's caches belong to this thread; a failure is
    // kept as errno and reported when the job runs.
    if (CDisk::RootNative(CDisk::AtomicTarget(enginePath), job.target).Failed())
        job.rootError = errno;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.push_back(std::move(job));
        m_pending.fetch_add(1, std::memory_order_release);
        // Started on the first write, so a run that never saves has no thread.
        if (!m_thread.joinable())
            m_thread = std::thread(&CFileWriter::Run, this);
    }
    m_wake.notify_one();
}

void CFileWriter::Flush()
{
    if (m_pending.load(std::memory_order_acquire) == 0)
        return;
    std::unique_lock<std::mutex> lock(m_mutex);
    // An empty queue alone is not enough: the job taken out is still being written while m_busy is
    // set.
    m_done.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
}

void CFileWriter::WaitFor(const std::string& enginePath)
{
    if (m_pending.load(std::memory_order_acquire) == 0)
        return;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [&] {
        if (m_busy && Concerns(m_current, enginePath))
            return false;
        for (const SJob& job : m_jobs)
            if (Concerns(job.enginePath, enginePath))
                return false;
        return true;
    });
}

std::vector<CFileWriter::SFailure> CFileWriter::TakeFailures()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failed.store(false, std::memory_order_release);
    return std::exchange(m_failures, {});
}

void CFileWriter::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
        if (m_jobs.empty())
            return; // stopping, and everything queued is written
        SJob job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_current = job.enginePath;
        m_busy = true;
        lock.unlock();
        // Only system calls here: the disk layer's caches belong to the engine's thread.
        CStatus written = job.rootError != 0 ? CStatus::Fail(CAtomicFile::Reason("opening the folder", job.rootError))
                                             : CAtomicFile().Write(job.target.fd, job.target.below, job.bytes.data(),
                                                                   job.bytes.size());
        lock.lock();
        if (written.Failed()) {
            m_failures.push_back({job.name, written.Reason()});
            m_failed.store(true, std::memory_order_release);
        }
        m_busy = false;
        m_current.clear();
        // m_pending drops only after the job is finished, so the lock-free checks never skip a
        // write in progress.
        m_pending.fetch_sub(1, std::memory_order_release);
        m_done.notify_all();
    }
}

} // namespace quorvel
