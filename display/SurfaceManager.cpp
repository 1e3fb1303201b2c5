/*
 * Tracks images by name in two maps: m_active for surfaces handed out, with a use count per
 * surface and a reverse name map, and m_cached for released ones, with m_queue holding their
 * release order. m_total counts the bytes of both, and is compared with the soft budget on release
 * and eviction and with the hard limit while a new image loads. acquire looks in the active map,
 * then the cache, then loads through the loader chain with a size gate that may evict cached
 * images to make room.
 */
#include "display/SurfaceManager.h"

#include <algorithm>

namespace quorvel {

int64_t CSurfaceManager::BudgetFromPhysicalMemory(uint64_t totalBytes)
{
    // Whole megabytes are halved and turned back into bytes: 5 MiB plus a few bytes gives 5 / 2 =
    // 2, so 2 MiB; anything under 2 MiB gives 0.
    const uint64_t megabytes = totalBytes >> 20;
    return static_cast<int64_t>((megabytes / 2) << 20);
}

int32_t CSurfaceManager::GetUseCount(const std::shared_ptr<ISurface>& surface) const
{
    auto it = m_useCounts.find(surface.get());
    return it == m_useCounts.end() ? 0 : it->second;
}

std::shared_ptr<ISurface> CSurfaceManager::acquire(const std::string& name)
{
    auto active = m_active.find(name);
    if (active != m_active.end()) {
        ++m_useCounts[active->second.get()];
        return active->second;
    }
    auto cached = m_cached.find(name);
    // A cached image comes back without a reload; its bytes already count in m_total, so the total
    // stays.
    if (cached != m_cached.end()) {
        std::shared_ptr<ISurface> surface = cached->second;
        m_cached.erase(cached);
        m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), name), m_queue.end());
        m_active[name] = surface;
        m_names[surface.get()] = name;
        m_useCounts[surface.get()] = 1;
        return surface;
    }
    // Only cached images are evicted here; images in use stay even while the total is over budget.
    evict();
    m_lastError.clear();
    m_decodeError.clear();
    if (!m_factory || !m_loaders)
        return nullptr;
    std::shared_ptr<ISurface> surface = m_factory->create();
    if (!surface)
        return nullptr;
    // The gate is set for this load only: the screen's loader chain also serves
    // images the cache does not hold (rule images, slider parts).
    m_loaders->SetSizeGate([this, &name](int64_t width, int64_t height, int32_t bytesPerPixel) {
        return RefusesSize(name, width, height, bytesPerPixel);
    });
    const bool failed = m_loaders->loadFile(surface.get(), name);
    m_loaders->SetSizeGate(nullptr);
    // A size refusal has already set m_lastError, so the decoder's reason is taken only when the
    // load failed for another cause.
    m_decodeError = failed && m_lastError.empty() ? m_loaders->DecodeError() : std::string();
    if (failed)
        return nullptr;
    m_lastError.clear(); // another candidate name may have been refused before this one loaded
    m_active[name] = surface;
    m_names[surface.get()] = name;
    m_useCounts[surface.get()] = 1;
    m_total += surface->getByteSize();
    return surface;
}

void CSurfaceManager::release(const std::shared_ptr<ISurface>& surface)
{
    auto named = m_names.find(surface.get());
    if (named == m_names.end())
        return;
    int32_t& count = m_useCounts[surface.get()];
    if (--count > 0)
        return;
    const std::string name = named->second;
    // The caller's pointer may be the one stored in m_active; this copy keeps the surface alive
    // after that entry is erased, so its size can still be read.
    std::shared_ptr<ISurface> keep = surface;
    m_useCounts.erase(surface.get());
    m_names.erase(named);
    m_active.erase(name);
    // The total still includes this surface: with a budget of 100 bytes and a total of 120, the
    // image is dropped and the total becomes 120 minus its size.
    if (m_total > m_budget) {
        m_total -= keep->getByteSize();
        return;
    }
    m_cached[name] = keep;
    m_queue.push_back(name);
}

bool CSurfaceManager::EvictOldest()
{
    while (!m_queue.empty()) {
        const std::string name = m_queue.front();
        m_queue.pop_front();
        auto it = m_cached.find(name);
        // Queue names with no cached entry are skipped and the next one is tried.
        if (it == m_cached.end())
            continue;
        m_total -= it->second->getByteSize();
        m_cached.erase(it);
        return true;
    }
    return false;
}

void CSurfaceManager::evict()
{
    while (m_total > m_budget && EvictOldest()) {
    }
}

bool CSurfaceManager::RefusesSize(const std::string& name, int64_t width, int64_t height, int32_t bytesPerPixel)
{
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (!IsImageSizeAcceptable(width, height)) {
        m_lastError = name + " is " + size + ", larger than the largest image, " + std::to_string(kMaxImageDimension)
                      + "x" + std::to_string(kMaxImageDimension) + "; it is not loaded";
        return true;
    }
    const int64_t bytes = width * height * bytesPerPixel;
    // Evicts cached images oldest first until the new image fits: with a limit of 256 MiB and 200
    // MiB held, a 4096x4096 image at 4 bytes (64 MiB) needs at least 8 MiB released.
    while (m_total + bytes > m_limit && EvictOldest()) {
    }
    if (m_total + bytes <= m_limit)
        return false;
    m_lastError = name + " (" + size + ", " + std::to_string(bytes >> 20) + " MiB) does not fit in the "
                  + std::to_string(m_limit >> 20) + " MiB the images shown may take (" + std::to_string(m_total >> 20)
                  + " MiB are in use); it is not loaded";
    return true;
}

void CSurfaceManager::purge(const std::string& name)
{
    // Only a cached image can be purged; one in use is left as it is.
    auto it = m_cached.find(name);
    if (it == m_cached.end())
        return;
    m_total -= it->second->getByteSize();
    m_cached.erase(it);
    m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), name), m_queue.end());
}

void CSurfaceManager::purgeAll()
{
    for (auto& entry : m_cached)
        m_total -= entry.second->getByteSize();
    m_cached.clear();
    m_queue.clear();
}

} // namespace quorvel
