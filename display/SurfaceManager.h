// CSurfaceManager: shares loaded images by name and keeps released ones in a
// cache bounded by a byte budget. Surfaces in use are counted; the last release
// moves a surface into the cache (or drops it when over budget), and the oldest
// released surfaces are evicted before a new image is loaded. A second, hard
// limit covers every image it holds, in use or cached: an image whose declared
// size would pass it, even after every released image is evicted, is not loaded.
#pragma once

#include "base/Limits.h"
#include "display/GraphicLoaders.h"
#include "display/Surface.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

namespace quorvel {

class CSurfaceManager {
public:
    using SurfaceMap = std::map<std::string, std::shared_ptr<ISurface>>;

    CSurfaceManager(ISurfaceFactory* factory, CGraphicLoaders* loaders, int64_t budget)
        : m_factory(factory), m_loaders(loaders), m_budget(budget)
    {
    }
    virtual ~CSurfaceManager() = default;

    // Half of the physical memory, counted in whole megabytes; 0 when unknown.
    static int64_t BudgetFromPhysicalMemory(uint64_t totalBytes);

    // The shared surface of an image, loading it when needed; empty on failure
    // (getLastError then says why when the image was refused for its size).
    virtual std::shared_ptr<ISurface> acquire(const std::string& name);
    virtual void release(const std::shared_ptr<ISurface>& surface);
    virtual void purge(const std::string& name);
    virtual void purgeAll();
    virtual const SurfaceMap& getActive() const { return m_active; }
    virtual const SurfaceMap& getCached() const { return m_cached; }
    virtual void evict();

    int64_t GetBudget() const { return m_budget; }
    void SetBudget(int64_t budget) { m_budget = budget; }
    // Bytes of images held at once, in use and cached together.
    int64_t GetLimit() const { return m_limit; }
    void SetLimit(int64_t limit) { m_limit = limit; }
    // Why the last acquire failed when the image was refused for its size (in
    // English, naming the image); empty otherwise.
    const std::string& GetLastError() const { return m_lastError; }
    // Why the last acquire failed on a file that exists but could not be decoded
    // (the loader's reason, in English); empty otherwise.
    const std::string& GetDecodeError() const { return m_decodeError; }
    int64_t GetTotalSize() const { return m_total; }
    int32_t GetUseCount(const std::shared_ptr<ISurface>& surface) const;

private:
    // The size gate of one load: true refuses the image (see getLastError).
    bool RefusesSize(const std::string& name, int64_t width, int64_t height, int32_t bytesPerPixel);
    // Drops the least recently released cached image; false when none is left.
    bool EvictOldest();

    ISurfaceFactory* m_factory;
    CGraphicLoaders* m_loaders;
    int64_t m_budget;
    int64_t m_limit = kImageSurfaceBudgetBytes;
    int64_t m_total = 0;
    std::string m_lastError;
    std::string m_decodeError;
    SurfaceMap m_active;
    std::map<const ISurface*, std::string> m_names;
    std::map<const ISurface*, int32_t> m_useCounts;
    SurfaceMap m_cached;
    std::deque<std::string> m_queue;
};

} // namespace quorvel
