// CGlyphCache: the process-wide store of rasterised glyphs behind CFontRenderer.
// A glyph is found by its face, its three colours and a key packing flags, size
// and character code; its image is a cell on an atlas page. Pages are what costs
// memory, so they are charged against a byte budget: when the pages held pass it,
// the least recently used pages are evicted with every glyph on them, and those
// glyphs are rasterised again when next asked for (into fresh cells, with the same
// pixels). Text already laid out keeps drawing from an evicted page, which lives
// on through the sprites that show it until they let go.
#pragma once

#include "base/Engine.h"
#include "base/Limits.h"
#include "text/FontRenderer.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorvel {

class CGlyphCache : public IEngineService {
public:
    // What identifies one glyph image (views for lookups without copying the face).
    struct SKeyView {
        std::string_view face;
        uint32_t color;
        uint32_t shadowColor;
        uint32_t outlineColor;
        uint32_t key;
    };

    // The cache, created on first use; Peek gives null before that.
    static CGlyphCache& Instance();
    static CGlyphCache* Peek();
    static void Destroy();

    // The cached glyph, marking its page as just used; null when not cached.
    const CFontRenderer::CClippedSurface* Find(const SKeyView& key);
    // Stores a glyph made on an atlas page of sizeClass, charges that page when it
    // is new, and evicts least recently used pages while over budget (never the
    // page just used, so a budget below one page keeps that one page).
    void Insert(const SKeyView& key, const CFontRenderer::CClippedSurface& cell, int sizeClass);

    // The atlas receiving new glyphs of a size class, made with factory when missing.
    CFontRenderer::CAtlas& Atlas(int sizeClass, const std::shared_ptr<ISurfaceFactory>& factory);
    CFontRenderer::CAtlas* FindAtlas(int sizeClass) const;

    void SetBudget(size_t bytes);
    size_t GetBudget() const { return m_budget; }
    // Bytes of the atlas pages held, glyphs held, pages held, pages evicted so far.
    size_t GetBytes() const { return m_bytes; }
    size_t GetGlyphCount() const { return m_glyphs.size(); }
    size_t GetPageCount() const { return m_pages.size(); }
    size_t GetEvictedPageCount() const { return m_evicted; }

private:
    struct SKey {
        std::string face;
        uint32_t color;
        uint32_t shadowColor;
        uint32_t outlineColor;
        uint32_t key;
        SKeyView View() const { return {face, color, shadowColor, outlineColor, key}; }
    };
    struct SKeyHash {
        using is_transparent = void;
        size_t operator()(const SKeyView& k) const;
        size_t operator()(const SKey& k) const { return (*this)(k.View()); }
    };
    struct SKeyEqual {
        using is_transparent = void;
        static bool Same(const SKeyView& a, const SKeyView& b);
        bool operator()(const SKey& a, const SKey& b) const { return Same(a.View(), b.View()); }
        bool operator()(const SKeyView& a, const SKey& b) const { return Same(a, b.View()); }
        bool operator()(const SKey& a, const SKeyView& b) const { return Same(a.View(), b); }
    };
    // One atlas page and the glyphs cached on it.
    struct SPage {
        std::shared_ptr<ISurface> surface;
        int sizeClass = 0;
        size_t bytes = 0;
        std::vector<SKey> glyphs;
    };
    using PageList = std::list<SPage>; // most recently used first
    struct SEntry {
        CFontRenderer::CClippedSurface cell;
        PageList::iterator page;
    };

    CGlyphCache() = default;
    void Evict();

    std::unordered_map<SKey, SEntry, SKeyHash, SKeyEqual> m_glyphs;
    std::unordered_map<int, std::unique_ptr<CFontRenderer::CAtlas>> m_atlases;
    PageList m_pages;
    std::unordered_map<const ISurface*, PageList::iterator> m_pageOf;
    size_t m_bytes = 0;
    size_t m_budget = kGlyphCacheBudgetBytes;
    size_t m_evicted = 0;
};

} // namespace quorvel
