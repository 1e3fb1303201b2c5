/*
 * Keeps a keyboard focus on one clickable target and drives the input's virtual pointer and the
 * screen's focus ring from it. Collect gathers the screen's pointer targets and the visible
 * message-layer links into one list in reading order. Step reads the key edges, picks the next or
 * previous entry of that list and places the pointer on its centre, or turns Enter or Space into a
 * left press. Follow runs after the update pass, finds the same target again by owner and link,
 * and moves the pointer and the ring with it. Reset drops the focus.
 */
#include "interpreter/KeyboardReach.h"

#include "display/MainScreen.h"
#include "platform/Input.h"
#include "text/MessageLayerSet.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

void CKeyboardReach::Reset()
{
    // The virtual pointer is cleared only while a focus is held, since Focus is what sets it.
    if (m_focused && m_input)
        m_input->ClearVirtualPointer();
    m_focused = false;
    if (m_screen)
        m_screen->HideFocusRing();
}

std::vector<CKeyboardReach::STarget> CKeyboardReach::Collect(CMessageLayerSet* messageLayers) const
{
    std::vector<STarget> targets;
    // Without a screen there are no pointer targets and no screen matrix, so the list stays empty.
    if (!m_screen)
        return targets;
    // Layers with a click handler that took part in the last update pass.
    for (const SPointerTarget& t : m_screen->GetPointerEvents().Targets()) {
        STarget target;
        target.owner = t.object;
        target.bounds = t.bounds;
        target.centreX = t.centreX;
        target.centreY = t.centreY;
        targets.push_back(target);
    }
    // Links of the visible message layers, placed through the screen fit.
    if (messageLayers && messageLayers->getVisible()) {
        const CMatrix2D& screen = m_screen->GetScreenMatrix();
        for (const auto& [name, layer] : messageLayers->GetLayers()) {
            if (!layer || !layer->getVisible() || layer->AreLinksDisabled())
                continue;
            const auto& links = layer->GetLinks();
            for (size_t i = 0; i < links.size(); ++i) {
                // A link with no area or no handler cannot be clicked, so it is never a target.
                if (links[i].areas.empty() || !links[i].handler)
                    continue;
                const CRect& r = links[i].areas.front().rect;
                if (r.getWidth() <= 0 || r.getHeight() <= 0)
                    continue;
                // A click lands in the middle of its first row; its box holds every row.
                int32_t left = r.getX(), top = r.getY(), right = r.getX() + r.getWidth(),
                        bottom = r.getY() + r.getHeight();
                for (const auto& area : links[i].areas) {
                    if (area.rect.getWidth() <= 0 || area.rect.getHeight() <= 0)
                        continue;
                    left = std::min(left, area.rect.getX());
                    top = std::min(top, area.rect.getY());
                    right = std::max(right, area.rect.getX() + area.rect.getWidth());
                    bottom = std::max(bottom, area.rect.getY() + area.rect.getHeight());
                }
                float x0, y0, x1, y1, cx, cy;
                screen.transformPoint(static_cast<float>(left), static_cast<float>(top), x0, y0);
                screen.transformPoint(static_cast<float>(right), static_cast<float>(bottom), x1, y1);
                screen.transformPoint(static_cast<float>(r.getX()) + static_cast<float>(r.getWidth()) / 2.0f,
                                      static_cast<float>(r.getY()) + static_cast<float>(r.getHeight()) / 2.0f, cx, cy);
                STarget target;
                target.owner = layer.get();
                target.link = static_cast<int32_t>(i);
                // The min and max keep a proper box whichever way the screen matrix maps the two
                // corners.
                target.bounds = CoveredPixels(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
                target.centreX = cx;
                target.centreY = cy;
                targets.push_back(target);
            }
        }
    }
    // Reading order; equal places keep the top-most layer first.
    std::stable_sort(targets.begin(), targets.end(), [](const STarget& a, const STarget& b) {
        if (a.bounds.getY() != b.bounds.getY())
            return a.bounds.getY() < b.bounds.getY();
        return a.bounds.getX() < b.bounds.getX();
    });
    return targets;
}

void CKeyboardReach::Focus(const STarget& target)
{
    m_focus = target;
    m_focused = true;
    // Floor puts the pointer on the pixel that holds the centre: 12.7 becomes 12 and -0.5 becomes
    // -1, where a cast would give 0.
    m_input->SetVirtualPointer(static_cast<int32_t>(std::floor(target.centreX)),
                               static_cast<int32_t>(std::floor(target.centreY)));
}

int32_t CKeyboardReach::Find(const std::vector<STarget>& targets) const
{
    for (size_t i = 0; i < targets.size(); ++i)
        if (targets[i].owner == m_focus.owner && targets[i].link == m_focus.link)
            return static_cast<int32_t>(i);
    return -1;
}

void CKeyboardReach::Step(CMessageLayerSet* messageLayers)
{
    if (!m_input || !m_screen)
        return;
    // The mouse moved: the player is using it again.
    if (m_focused && !m_input->HasVirtualPointer()) {
        m_focused = false;
        m_screen->HideFocusRing();
    }

    const bool tab = m_input->IsDownEdge(kTab);
    // Arrows, Enter and Space count only once a focus exists; Tab alone can start one.
    const bool arrowNext = m_focused && (m_input->IsDownEdge(kRight) || m_input->IsDownEdge(kDown));
    const bool arrowBack = m_focused && (m_input->IsDownEdge(kLeft) || m_input->IsDownEdge(kUp));
    const bool activate = m_focused && (m_input->IsDownEdge(kEnter) || m_input->IsDownEdge(kSpace));

    if (tab || arrowNext || arrowBack) {
        // The keys move the focus here and mean nothing else in this frame.
        for (int key : {kTab, kLeft, kUp, kRight, kDown})
            m_input->Swallow(key);
        std::vector<STarget> targets = Collect(messageLayers);
        if (!targets.empty()) {
            const int32_t current = m_focused ? Find(targets) : -1;
            const bool back = arrowBack || (tab && m_input->IsDown(kShift));
            const int32_t n = static_cast<int32_t>(targets.size());
            int32_t next;
            // Example with n = 4: with no focus, back picks 3 and forward picks 0; from 3 forward
            // gives (3+1)%4 = 0; from 0 back gives (0+3)%4 = 3. Adding n-1 keeps the sum
            // non-negative.
            if (current < 0)
                next = back ? n - 1 : 0;
            else
                next = (current + (back ? n - 1 : 1)) % n;
            Focus(targets[static_cast<size_t>(next)]);
        }
        // The frame ends here even when nothing is focusable, so a move never also activates.
        return;
    }
    if (activate) {
        m_input->Swallow(kEnter);
        m_input->Swallow(kSpace);
        // The activation becomes a left press at the virtual pointer, which sits on the focused
        // target's centre.
        m_input->PressLeftButton();
    }
}

void CKeyboardReach::Follow(CMessageLayerSet* messageLayers)
{
    if (!m_screen)
        return;
    if (!m_focused) {
        m_screen->HideFocusRing();
        return;
    }
    // Targets are collected again each frame because layers and links may have changed since Step.
    const std::vector<STarget> targets = Collect(messageLayers);
    const int32_t current = Find(targets);
    if (current < 0) {
        Reset(); // the target went away (deleted, hidden, its page cleared)
        return;
    }
    const STarget& target = targets[static_cast<size_t>(current)];
    // Only a change of the floored pixel places the pointer again; a drift from 40.2 to 40.8 only
    // refreshes the stored target.
    if (std::floor(target.centreX) != std::floor(m_focus.centreX)
        || std::floor(target.centreY) != std::floor(m_focus.centreY))
        Focus(target); // it moved: the pointer follows
    else
        m_focus = target;
    // The ring is shown at the target's bounds as they are this frame.
    m_screen->ShowFocusRing(target.bounds);
}

} // namespace quorvel
