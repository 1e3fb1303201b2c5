/*
 * Implements the two-page layer-tree node. Each node keeps its content and its child map in two
 * slots, with index pairs naming which slot is displayed and which is pending. Edits go through
 * set and editContent, which first split the pending slot from the displayed one
 * (SeparateChildren, SeparateContent), so the screen keeps drawing the old page. flip then makes
 * every pending slot the displayed one, going through the pending children first. A container's
 * content is a CPropertyHolder whose onUpdate and onDraw call back into updateChildren and
 * drawChildren, and m_drawingPending tells those which child map to walk.
 */
#include "display/ProgressiveDisplayObjectSet.h"

#include "base/Limits.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>

namespace quorvel {

// A name counts as numeric when every byte is a digit, except that '-' is allowed as the first
// byte, so "12" and "-3" qualify while "1a" and "+4" do not.
bool IsNumericChildName(const std::string& name)
{
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (i == 0 && c == '-')
            continue;
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// Expects a name already accepted by IsNumericChildName; a leading '-' only negates the parsed
// digits.
static int64_t NumericValue(const std::string& name)
{
    // Decimal conversion, saturated so that very long digit strings still order.
    int64_t value = 0;
    bool negative = false;
    for (size_t i = 0; i < name.size(); ++i) {
        if (i == 0 && name[i] == '-') {
            negative = true;
            continue;
        }
        // Once the value reaches the int64 maximum divided by 10, every further digit pins it at
        // the maximum, so two over-long numbers compare equal instead of wrapping around.
        if (value < std::numeric_limits<int64_t>::max() / 10)
            value = value * 10 + (name[i] - '0');
        else
            value = std::numeric_limits<int64_t>::max();
    }
    return negative ? -value : value;
}

bool CChildNameLess::operator()(const std::string& a, const std::string& b) const
{
    const bool na = IsNumericChildName(a);
    const bool nb = IsNumericChildName(b);
    // By value, so "2" sorts before "10" and "-1" before "0"; it also makes "2" and "02" the same
    // key in a ChildMap.
    if (na && nb)
        return NumericValue(a) < NumericValue(b);
    if (na != nb)
        return na; // numeric names first, so mixed sets still have one order
    return a < b;  // std::string compares as unsigned bytes
}

// With copyState the holder's own properties are copied too; without it a fresh holder is made.
// Either way the copy keeps the same owner pointer, so a cloning set must repoint it.
std::shared_ptr<IDisplayObject> CProgressiveDisplayObjectSet::CPropertyHolder::clone(bool copyState) const
{
    if (copyState)
        return std::make_shared<CPropertyHolder>(*this);
    return std::make_shared<CPropertyHolder>(m_owner);
}

// The holder's update pass is where a container's children get updated, with the matrix and
// opacity handed to this call.
void CProgressiveDisplayObjectSet::CPropertyHolder::onUpdate(const CMatrix2D& world, float opacity, int32_t)
{
    if (m_owner)
        m_owner->updateChildren(world, opacity);
}

// Drawing a container's holder draws the children, so the container's own properties reach them
// through world and opacity.
void CProgressiveDisplayObjectSet::CPropertyHolder::onDraw(const CMatrix2D& world, float opacity, int32_t)
{
    if (m_owner)
        m_owner->drawChildren(world, opacity);
}

CProgressiveDisplayObjectSet::CProgressiveDisplayObjectSet() : m_kind(KIND_CONTAINER)
{
    // All four indices start at 0, so both pages share one content object and one child map until
    // the first edit.
    m_content[0] = std::make_shared<CPropertyHolder>(this);
}

CProgressiveDisplayObjectSet::CProgressiveDisplayObjectSet(int32_t kind, const std::shared_ptr<IDisplayObject>& content)
    : m_kind(kind)
{
    // Null content always yields a container, whatever kind was asked for.
    m_content[0] = content ? content : std::make_shared<CPropertyHolder>(this);
    if (!content)
        m_kind = KIND_CONTAINER;
}

std::shared_ptr<CProgressiveDisplayObjectSet> CProgressiveDisplayObjectSet::CreateEmpty() const
{
    return std::make_shared<CProgressiveDisplayObjectSet>();
}

std::shared_ptr<IDisplayObject> CProgressiveDisplayObjectSet::clone(bool copyState) const
{
    // CreateEmpty is virtual, so the copy has the most derived class; without copyState the result
    // is only an empty container.
    std::shared_ptr<CProgressiveDisplayObjectSet> copy = CreateEmpty();
    if (!copyState)
        return copy;
    copy->m_kind = m_kind;
    for (int i = 0; i < 2; ++i) {
        // The maps copy shared_ptrs, so the original and the copy share the same child nodes.
        copy->m_children[i] = m_children[i];
        copy->m_content[i].reset();
        if (!m_content[i])
            continue;
        // A holder draws its owner's children, so it is cloned and repointed at the copy;
        // otherwise the copy would draw the original's children.
        if (m_kind == KIND_CONTAINER) {
            auto holder = std::dynamic_pointer_cast<CPropertyHolder>(m_content[i]->clone(true));
            holder->SetOwner(copy.get());
            copy->m_content[i] = holder;
        } else {
            copy->m_content[i] = m_content[i]; // the held object is shared; edits copy it first
        }
    }
    // The slot indices are copied unchanged, so a copy taken between an edit and a flip keeps its
    // separate pending page.
    copy->m_displayedContent = m_displayedContent;
    copy->m_pendingContent = m_pendingContent;
    copy->m_displayedChildren = m_displayedChildren;
    copy->m_pendingChildren = m_pendingChildren;
    copy->OnContentChanged();
    return copy;
}

void CProgressiveDisplayObjectSet::update(const CMatrix2D& parent, float parentOpacity)
{
    DisplayedContent()->update(parent, parentOpacity);
}

void CProgressiveDisplayObjectSet::draw(const CMatrix2D& parent, float parentOpacity)
{
    DisplayedContent()->draw(parent, parentOpacity);
}

void CProgressiveDisplayObjectSet::updatePending(const CMatrix2D& parent, float parentOpacity)
{
    // The flag is saved and restored rather than cleared, so a pending pass nested inside another
    // pending pass of this node leaves it set.
    const bool previous = m_drawingPending;
    m_drawingPending = true;
    pendingContent()->update(parent, parentOpacity);
    m_drawingPending = previous;
}

void CProgressiveDisplayObjectSet::drawPending(const CMatrix2D& parent, float parentOpacity)
{
    const bool previous = m_drawingPending;
    m_drawingPending = true;
    pendingContent()->draw(parent, parentOpacity);
    m_drawingPending = previous;
}

void CProgressiveDisplayObjectSet::updateChildren(const CMatrix2D& world, float opacity)
{
    // Last name first, so the top-most layer sees the pointer first. The children
    // are taken out first: a handler may change the tree while it runs.
    const ChildMap& map = m_drawingPending ? pendingChildren() : displayedChildren();
    std::vector<std::shared_ptr<CProgressiveDisplayObjectSet>> children;
    children.reserve(map.size());
    for (auto it = map.rbegin(); it != map.rend(); ++it)
        children.push_back(it->second);
    // Captured once, so every child gets the same pass even if a handler changes the flag while
    // the loop runs.
    const bool pending = m_drawingPending;
    for (const auto& child : children) {
        if (pending)
            child->updatePending(world, opacity);
        else
            child->update(world, opacity);
    }
}

void CProgressiveDisplayObjectSet::drawChildren(const CMatrix2D& world, float opacity)
{
    // Walked in map order, so later names draw over earlier ones; this is the reverse of
    // updateChildren's order. The map itself is iterated, not a copy.
    const ChildMap& children = m_drawingPending ? pendingChildren() : displayedChildren();
    for (const auto& entry : children) {
        if (m_drawingPending)
            entry.second->drawPending(world, opacity);
        else
            entry.second->draw(world, opacity);
    }
}

size_t LayerIdParts(std::string_view path)
{
    // Counts dots plus one: "a.b.c" has two dots and gives 3.
    return static_cast<size_t>(std::count(path.begin(), path.end(), '.')) + 1;
}

// The path is walked part by part in a loop: an id with very many dots costs
// time in proportion, never machine stack.
std::shared_ptr<CProgressiveDisplayObjectSet> CProgressiveDisplayObjectSet::find(const std::string& path) const
{
    const CProgressiveDisplayObjectSet* node = this;
    size_t start = 0;
    for (;;) {
        const size_t dot = path.find('.', start);
        const std::string head = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // Each step looks up one part in the current node's pending children: for "a.b", "a" is
        // looked up here and "b" is looked up in a.
        const ChildMap& children = node->pendingChildren();
        auto it = children.find(head);
        if (it == children.end())
            return nullptr;
        if (dot == std::string::npos)
            return it->second;
        // Only containers are walked into, so a path that passes through an object or layer node
        // finds nothing.
        if (it->second->getKind() != KIND_CONTAINER)
            return nullptr;
        node = it->second.get();
        start = dot + 1;
    }
}

void CProgressiveDisplayObjectSet::SeparateChildren()
{
    // When the indices already differ, the pending map belongs to the pending page alone and can
    // be edited in place.
    if (m_displayedChildren != m_pendingChildren)
        return;
    m_pendingChildren = 1 - m_displayedChildren;
    // Only the map is copied, not the nodes: both pages point to the same children until an entry
    // is replaced or erased.
    m_children[m_pendingChildren] = m_children[m_displayedChildren];
}

void CProgressiveDisplayObjectSet::SeparateContent()
{
    if (m_displayedContent != m_pendingContent)
        return;
    m_pendingContent = 1 - m_displayedContent;
    // Content, unlike children, is deep-copied with clone(true), so edits to the pending copy stay
    // hidden until flip.
    m_content[m_pendingContent] = m_content[m_displayedContent]->clone(true);
    OnContentChanged();
}

std::shared_ptr<IDisplayObject> CProgressiveDisplayObjectSet::editContent()
{
    SeparateContent();
    return pendingContent();
}

CStatus CProgressiveDisplayObjectSet::set(const std::string& path,
                                          const std::shared_ptr<CProgressiveDisplayObjectSet>& child)
{
    // Checked before any change or change notice, so a refused path leaves everything as it was.
    if (LayerIdParts(path) > kMaxLayerIdParts)
        return CStatus::Fail();
    CDisplayChanges::Note();
    CProgressiveDisplayObjectSet* node = this;
    // Keeps the nodes of the walk alive while it goes down.
    std::shared_ptr<CProgressiveDisplayObjectSet> held;
    size_t start = 0;
    for (;;) {
        const size_t dot = path.find('.', start);
        const std::string head = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (dot == std::string::npos) {
            // Only the last part's node gets its child map split; nodes passed on the way are
            // shared, not copied.
            node->SeparateChildren();
            if (!child)
                node->m_children[node->m_pendingChildren].erase(head);
            else
                node->m_children[node->m_pendingChildren][head] = child;
            return CStatus::Ok();
        }
        const ChildMap& children = node->pendingChildren();
        auto it = children.find(head);
        std::shared_ptr<CProgressiveDisplayObjectSet> next;
        if (it != children.end()) {
            if (it->second->getKind() != KIND_CONTAINER)
                return CStatus::Fail();
            next = it->second;
        } else {
            // Removing below a missing container has nothing to do: no node is created and the
            // result is Ok.
            if (!child)
                return CStatus::Ok();
            node->SeparateChildren();
            // CreateEmpty keeps the intermediate containers of the same class as this node.
            next = node->CreateEmpty();
            node->m_children[node->m_pendingChildren][head] = next;
        }
        held = std::move(next);
        node = held.get();
        start = dot + 1;
    }
}

void CProgressiveDisplayObjectSet::flip()
{
    CDisplayChanges::Note();
    // Children are flipped through the pending map, which becomes the displayed map below, so
    // every node reachable on the new screen page is flipped.
    for (auto& entry : m_children[m_pendingChildren])
        entry.second->flip();
    if (m_displayedContent != m_pendingContent) {
        // The old displayed content is dropped; after the swap both indices name one slot, so the
        // pages are shared again until the next edit.
        m_content[m_displayedContent].reset();
        m_displayedContent = m_pendingContent;
    }
    if (m_displayedChildren != m_pendingChildren) {
        // The stale map is emptied so that it no longer keeps removed children alive.
        m_children[m_displayedChildren].clear();
        m_displayedChildren = m_pendingChildren;
    }
    OnContentChanged();
}

} // namespace quorvel
