// CKeyboardReach: lets a game be played without a mouse. Tab and Shift+Tab (and,
// once something has the focus, the arrow keys) move a focus between what can be
// clicked on screen — the text links of the message layers and the visible image
// layers with a click handler — in reading order, top to bottom and then left to
// right. The focus is the engine's own pointer placed on the target's centre, so
// hover looks and rollover handlers come through the normal pointer path; Enter
// or Space on a focused target is a left click there. A real mouse move ends it.
// While the keys hold the focus, the screen's focus ring shows where it is (a
// button without a hover look shows nothing else), follows the target as it
// moves and goes when the focus ends or the target goes away.
#pragma once

#include "base/Geometry.h"

#include <cstdint>
#include <vector>

namespace quorvel {

class CInput;
class CMainScreen;
class CMessageLayerSet;

class CKeyboardReach {
public:
    // Key codes.
    static constexpr int kTab = 9;
    static constexpr int kEnter = 13;
    static constexpr int kShift = 16;
    static constexpr int kSpace = 32;
    static constexpr int kLeft = 37;
    static constexpr int kUp = 38;
    static constexpr int kRight = 39;
    static constexpr int kDown = 40;

    // Something that can be clicked, with its place on screen (window client pixels).
    struct STarget {
        const void* owner = nullptr; // the layer or the message layer; compared only
        int32_t link = -1;           // link index within a message layer, -1 for a layer
        CRect bounds;                // the pixels it covers (all rows of a link)
        float centreX = 0.0f;        // where a click on it lands
        float centreY = 0.0f;
    };

    CKeyboardReach(CMainScreen* screen, CInput* input) : m_screen(screen), m_input(input) {}

    // Once per frame before the screen reads the pointer: the keys move the
    // focus or click on it.
    void Step(CMessageLayerSet* messageLayers);
    // Once per frame after the screen's update pass, when everything has its
    // place for the frame: the focus follows its target, and the ring with it.
    void Follow(CMessageLayerSet* messageLayers);
    bool HasFocus() const { return m_focused; }
    void Reset();

    // Every target, in reading order.
    std::vector<STarget> Collect(CMessageLayerSet* messageLayers) const;

private:
    void Focus(const STarget& target);
    // The focused target among these, or -1.
    int32_t Find(const std::vector<STarget>& targets) const;

    CMainScreen* m_screen;
    CInput* m_input;
    bool m_focused = false;
    STarget m_focus;
};

} // namespace quorvel
