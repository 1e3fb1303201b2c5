// CProgressiveDisplayObjectSet: a node of the layer tree. It keeps two pages, the
// displayed one the screen draws and the pending one scripts change; the pages are
// one object until the first change after a flip (copy on first write), and flip
// makes the pending page the displayed one. A node is a pure container (its own
// properties carried by a CPropertyHolder apply to its children) or holds one
// display object.
#pragma once

#include "base/Status.h"
#include "display/DisplayObject.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace quorvel {

// Sibling order: names made of decimal digits (optionally after one leading '-')
// compare by value and come before all other names, which compare byte-wise.
struct CChildNameLess {
    bool operator()(const std::string& a, const std::string& b) const;
};
bool IsNumericChildName(const std::string& name);
// The number of dotted parts of a layer id ("a.b.c" has three).
size_t LayerIdParts(std::string_view path);

class CProgressiveDisplayObjectSet : public virtual IDisplayObject {
public:
    enum EKind : int32_t {
        KIND_CONTAINER = 0,
        KIND_OBJECT = 1,
        KIND_LAYER = 2,
    };
    using ChildMap = std::map<std::string, std::shared_ptr<CProgressiveDisplayObjectSet>, CChildNameLess>;

    // Carries a container's own properties; drawing it draws the children.
    class CPropertyHolder : public CDisplayObject {
    public:
        explicit CPropertyHolder(CProgressiveDisplayObjectSet* owner) : m_owner(owner) {}
        std::shared_ptr<IDisplayObject> clone(bool copyState) const override;
        void onUpdate(const CMatrix2D& world, float opacity, int32_t dirtyFlags) override;
        void onDraw(const CMatrix2D& world, float opacity, int32_t dirtyFlags) override;
        void SetOwner(CProgressiveDisplayObjectSet* owner) { m_owner = owner; }

    private:
        CProgressiveDisplayObjectSet* m_owner;
    };

    // A pure container.
    CProgressiveDisplayObjectSet();
    // A node holding one object (kind 1 or 2), the same object on both pages.
    CProgressiveDisplayObjectSet(int32_t kind, const std::shared_ptr<IDisplayObject>& content);
    ~CProgressiveDisplayObjectSet() override = default;
    CProgressiveDisplayObjectSet(const CProgressiveDisplayObjectSet&) = delete;
    CProgressiveDisplayObjectSet& operator=(const CProgressiveDisplayObjectSet&) = delete;

    virtual void updatePending(const CMatrix2D& parent, float parentOpacity);
    virtual void drawPending(const CMatrix2D& parent, float parentOpacity);
    virtual int32_t getKind() const { return m_kind; }
    // The node at a dotted path below this one, searched on the pending pages.
    virtual std::shared_ptr<CProgressiveDisplayObjectSet> find(const std::string& path) const;
    virtual const ChildMap& displayedChildren() const { return m_children[m_displayedChildren]; }
    virtual const ChildMap& pendingChildren() const { return m_children[m_pendingChildren]; }
    virtual std::shared_ptr<IDisplayObject> pendingContent() const { return m_content[m_pendingContent]; }
    virtual std::shared_ptr<IDisplayObject> DisplayedContent() const { return m_content[m_displayedContent]; }
    // The pending content, made a separate copy first, for changes.
    virtual std::shared_ptr<IDisplayObject> editContent();
    // Puts (or with null removes) a node at a dotted path on the pending page,
    // creating missing containers on the way. Fails when refused: a part on the
    // way is not a container, or the path has more than kMaxLayerIdParts parts.
    virtual CStatus set(const std::string& path, const std::shared_ptr<CProgressiveDisplayObjectSet>& child);
    virtual void flip();
    virtual void updateChildren(const CMatrix2D& world, float opacity);
    virtual void drawChildren(const CMatrix2D& world, float opacity);

    // IDisplayObject: getters read the displayed content, setters write both pages.
    int32_t getX() const override { return DisplayedContent()->getX(); }
    int32_t getY() const override { return DisplayedContent()->getY(); }
    int32_t getRight() const override { return DisplayedContent()->getRight(); }
    int32_t getBottom() const override { return DisplayedContent()->getBottom(); }
    int32_t getWidth() const override { return DisplayedContent()->getWidth(); }
    int32_t getHeight() const override { return DisplayedContent()->getHeight(); }
    std::shared_ptr<IDisplayObject> clone(bool copyState) const override;
    void update(const CMatrix2D& parent, float parentOpacity) override;
    void draw(const CMatrix2D& parent, float parentOpacity) override;
    int32_t getAlpha() const override { return DisplayedContent()->getAlpha(); }
    int32_t getAnchorX() const override { return DisplayedContent()->getAnchorX(); }
    int32_t getAnchorY() const override { return DisplayedContent()->getAnchorY(); }
    int32_t getXScale() const override { return DisplayedContent()->getXScale(); }
    int32_t getYScale() const override { return DisplayedContent()->getYScale(); }
    int32_t getRotate() const override { return DisplayedContent()->getRotate(); }
    bool getReverseX() const override { return DisplayedContent()->getReverseX(); }
    bool getReverseY() const override { return DisplayedContent()->getReverseY(); }
    const CRect& getClip() const override { return DisplayedContent()->getClip(); }
    int32_t getLayerMode() const override { return DisplayedContent()->getLayerMode(); }
    bool getVisible() const override { return DisplayedContent()->getVisible(); }
    int32_t getDirtyFlags() const override { return DisplayedContent()->getDirtyFlags(); }
    void setLeft(int32_t v) override
    {
        ForEachPage([&](IDisplayObject& o) { o.setLeft(v); });
    }
    void setTop(int32_t v) override
    {
        ForEachPage([&](IDisplayObject& o) { o.setTop(v); });
    }
    void setAlpha(int32_t v) override
    {
        ForEachPage([&](IDisplayObject& o) { o.setAlpha(v); });
    }
    void setAnchorX(int32_t v) override
    {
        ForEachPage([&](IDisplayObject& o) { o.setAnchorX(v); });
    }
    void setAnchorY(int32_t v) override
    {
        ForEachPage([&](IDisplayObject& o) { o.setAnchorY(v); });
    }
    void setXScale(int32_t v) override
    {
        ForEachPage([&](IDisplayObject& o) { o.setXScale(v); });
    }
    void setYScale(int32_t v) override
    {
        ForEachPage([&](IDisplayObject& o) { o.setYScale(v); });
    }
    void setRotate(int32_t v) override
    {
        ForEachPage([&](IDisplayObject& o) { o.setRotate(v); });
    }
    void setReverseX(bool v) override
    {
        ForEachPage([&](IDisplayObject& o) { o.setReverseX(v); });
    }
    void setReverseY(bool v) override
    {
        ForEachPage([&](IDisplayObject& o) { o.setReverseY(v); });
    }
    void setClip(const IRect& v) override
    {
        ForEachPage([&](IDisplayObject& o) { o.setClip(v); });
    }
    void setLayerMode(int32_t v) override
    {
        ForEachPage([&](IDisplayObject& o) { o.setLayerMode(v); });
    }
    void setVisible(bool v) override
    {
        ForEachPage([&](IDisplayObject& o) { o.setVisible(v); });
    }

    bool IsDrawingPending() const { return m_drawingPending; }
    bool PagesShared() const
    {
        return m_displayedContent == m_pendingContent && m_displayedChildren == m_pendingChildren;
    }

protected:
    // An empty node of the most derived class (intermediate levels of a path).
    virtual std::shared_ptr<CProgressiveDisplayObjectSet> CreateEmpty() const;
    void SeparateChildren();
    void SeparateContent();
    // Called when content was replaced by a copy (kind-2 nodes keep a layer view).
    virtual void OnContentChanged() {}

    template <class F> void ForEachPage(F f)
    {
        f(*m_content[m_displayedContent]);
        if (m_pendingContent != m_displayedContent)
            f(*m_content[m_pendingContent]);
    }

    int32_t m_kind;
    std::shared_ptr<IDisplayObject> m_content[2];
    ChildMap m_children[2];
    int32_t m_displayedContent = 0;
    int32_t m_pendingContent = 0;
    int32_t m_displayedChildren = 0;
    int32_t m_pendingChildren = 0;
    bool m_drawingPending = false;
};

} // namespace quorvel
