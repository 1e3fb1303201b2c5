/*
 * Runs tweens in sequence in CTweenQueue and keeps the engine's registry of live tweens keyed by a
 * counting handle. The registry's tick updates each tween once and erases those that report
 * finished. stopHandle and completeHandle only end a tween; it is erased on the next tick, when
 * its update reports finished.
 */
#include "display/Tween.h"

#include "base/Engine.h"

#include <map>
#include <vector>

namespace quorvel {

bool CTweenQueue::update(uint32_t now)
{
    while (!m_queue.empty()) {
        // A finished tween is popped and the next one is updated with the same now, so its clock
        // and delay start in this call.
        if (!m_queue.front()->update(now))
            return false;
        m_queue.pop_front();
    }
    return true;
}

void CTweenQueue::stop()
{
    while (!m_queue.empty()) {
        // Each tween leaves the queue before it is stopped or completed, so the queue is empty
        // afterwards.
        std::unique_ptr<ITween> tween = std::move(m_queue.front());
        m_queue.pop_front();
        tween->stop();
    }
}

void CTweenQueue::complete()
{
    while (!m_queue.empty()) {
        std::unique_ptr<ITween> tween = std::move(m_queue.front());
        m_queue.pop_front();
        tween->complete();
    }
}

// Ordered by handle, so tweens are updated in the order they were registered and
// runs are reproducible.
struct CTweenRegistry::SImpl {
    std::map<int32_t, std::unique_ptr<ITween>> tweens;
    int32_t next = 0;
    bool ticking = false;
};

CTweenRegistry::CTweenRegistry() : m_impl(std::make_unique<SImpl>()) {}
CTweenRegistry::~CTweenRegistry() = default;

CTweenRegistry& CTweenRegistry::Instance()
{
    return CEngine::Current().Service<CTweenRegistry>(SERVICE_TWEENS, [] { return new CTweenRegistry(); });
}

void CTweenRegistry::Destroy()
{
    CEngine::Current().Release(SERVICE_TWEENS);
}

int32_t CTweenRegistry::RegisterTween(std::unique_ptr<ITween> tween)
{
    int32_t handle = m_impl->next++;
    m_impl->tweens[handle] = std::move(tween);
    return handle;
}

void CTweenRegistry::tick(uint32_t now)
{
    // Updates may register new tweens or stop others (a completion that deletes a
    // layer); work on a snapshot of the handles and delete only after the pass.
    std::vector<int32_t> handles;
    handles.reserve(m_impl->tweens.size());
    for (auto& entry : m_impl->tweens)
        handles.push_back(entry.first);
    std::vector<int32_t> finished;
    for (int32_t handle : handles) {
        auto it = m_impl->tweens.find(handle);
        // A handle whose tween was removed earlier in this pass is not found and is skipped.
        if (it == m_impl->tweens.end() || !it->second)
            continue;
        if (it->second->update(now))
            finished.push_back(handle);
    }
    for (int32_t handle : finished)
        m_impl->tweens.erase(handle);
}

bool CTweenRegistry::isLive(int32_t handle) const
{
    auto it = m_impl->tweens.find(handle);
    return it != m_impl->tweens.end() && it->second;
}

void CTweenRegistry::stopHandle(int32_t handle)
{
    auto it = m_impl->tweens.find(handle);
    if (it != m_impl->tweens.end() && it->second)
        it->second->stop();
}

void CTweenRegistry::completeHandle(int32_t handle)
{
    auto it = m_impl->tweens.find(handle);
    if (it != m_impl->tweens.end() && it->second)
        it->second->complete();
}

size_t CTweenRegistry::size() const
{
    return m_impl->tweens.size();
}

void CTweenRegistry::clear()
{
    // Destroys every tween without calling stop or complete, so no completion runs.
    m_impl->tweens.clear();
}

} // namespace quorvel
