/*
 * Maps each glyph key to its cell and to an iterator into a page list kept in most-recently-used
 * order, while m_pageOf finds a page by its surface, so every glyph on one atlas surface shares
 * one page and one byte charge. Find and Insert move the touched page to the front. Evict takes
 * pages from the back: it drops their glyphs, tells their size class's atlas to stop using the
 * surface and uncharges their bytes. The cache itself is a service of the current engine.
 */
#include "text/GlyphCache.h"

#include "base/Engine.h"

#include <algorithm>

namespace quorvel {

CGlyphCache& CGlyphCache::Instance()
{
    return CEngine::Current().Service<CGlyphCache>(SERVICE_GLYPHS, [] { return new CGlyphCache(); });
}

CGlyphCache* CGlyphCache::Peek()
{
    return CEngine::Current().Find<CGlyphCache>(SERVICE_GLYPHS);
}

void CGlyphCache::Destroy()
{
    CEngine::Current().Release(SERVICE_GLYPHS);
}

size_t CGlyphCache::SKeyHash::operator()(const SKeyView& k) const
{
    size_t h = std::hash<std::string_view>()(k.face);
    uint64_t mix = (static_cast<uint64_t>(k.key) << 32 | k.color) * 0x9E3779B97F4A7C15ull;
    mix ^= (static_cast<uint64_t>(k.shadowColor) << 32 | k.outlineColor) * 0xC2B2AE3D27D4EB4Full;
    return h ^ static_cast<size_t>(mix ^ (mix >> 29));
}

bool CGlyphCache::SKeyEqual::Same(const SKeyView& a, const SKeyView& b)
{
    return a.key == b.key && a.color == b.color && a.shadowColor == b.shadowColor && a.outlineColor == b.outlineColor
           && a.face == b.face;
}

const CFontRenderer::CClippedSurface* CGlyphCache::Find(const SKeyView& key)
{
    auto it = m_glyphs.find(key);
    if (it == m_glyphs.end())
        return nullptr;
    // splice relinks the node, so the iterators held in m_glyphs and m_pageOf stay valid.
    m_pages.splice(m_pages.begin(), m_pages, it->second.page);
    return &it->second.cell;
}

void CGlyphCache::Insert(const SKeyView& key, const CFontRenderer::CClippedSurface& cell, int sizeClass)
{
    const std::shared_ptr<ISurface>& surface = cell.GetSurface();
    if (!surface)
        return;
    PageList::iterator page;
    auto known = m_pageOf.find(surface.get());
    // A surface already tracked is reused and not charged again.
    if (known != m_pageOf.end()) {
        page = known->second;
        m_pages.splice(m_pages.begin(), m_pages, page);
    } else {
        SPage fresh;
        fresh.surface = surface;
        fresh.sizeClass = sizeClass;
        // A negative byte size counts as 0.
        fresh.bytes = static_cast<size_t>(std::max<int32_t>(0, surface->getByteSize()));
        m_pages.push_front(std::move(fresh));
        page = m_pages.begin();
        m_pageOf.emplace(surface.get(), page);
        m_bytes += page->bytes;
    }
    SKey owned{std::string(key.face), key.color, key.shadowColor, key.outlineColor, key.key};
    // A key already cached keeps its old cell and is not listed twice on the page, though the page
    // still counts as just used.
    if (m_glyphs.emplace(owned, SEntry{cell, page}).second)
        page->glyphs.push_back(std::move(owned));
    Evict();
}

void CGlyphCache::Evict()
{
    while (m_bytes > m_budget && m_pages.size() > 1) {
        SPage& victim = m_pages.back();
        for (const SKey& key : victim.glyphs)
            m_glyphs.erase(key);
        // The atlas must not go on filling a page the cache no longer tracks.
        if (CFontRenderer::CAtlas* atlas = FindAtlas(victim.sizeClass))
            atlas->DropPage(victim.surface.get());
        // The victim's fields are all read before pop_back destroys it.
        m_bytes -= victim.bytes;
        m_pageOf.erase(victim.surface.get());
        m_pages.pop_back();
        ++m_evicted;
    }
}

CFontRenderer::CAtlas& CGlyphCache::Atlas(int sizeClass, const std::shared_ptr<ISurfaceFactory>& factory)
{
    // operator[] adds an empty slot for a new size class, so factory is used only when the atlas
    // is made and is ignored after that.
    std::unique_ptr<CFontRenderer::CAtlas>& atlas = m_atlases[sizeClass];
    if (!atlas)
        atlas = std::make_unique<CFontRenderer::CAtlas>(factory);
    return *atlas;
}

CFontRenderer::CAtlas* CGlyphCache::FindAtlas(int sizeClass) const
{
    auto it = m_atlases.find(sizeClass);
    return it == m_atlases.end() ? nullptr : it->second.get();
}

void CGlyphCache::SetBudget(size_t bytes)
{
    m_budget = bytes;
    Evict();
}

} // namespace quorvel
