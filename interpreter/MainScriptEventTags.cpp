// Event handler tags of the interpreter: the setonclick family attaches handler
// blocks to the pointer events of image layers, to key pushes and to the reading
// mode changes; the delonclick family removes them. The blocks run later through
// RunHandler, or queued until a wait ends when the interpreter cannot leave its
// current state (a transition, a hidden window, the backlog and the like).
#include "display/LayerTags.h"
#include "display/MainScreen.h"
#include "interpreter/KeyboardReach.h"
#include "interpreter/MainScript.h"
#include "text/MessageLayerSet.h"

#include <cstring>
#include <string>

namespace quorvel {

namespace {

enum ELayerSlot {
    SLOT_CLICK,
    SLOT_ROLLOVER,
    SLOT_ROLLOUT,
    SLOT_DRAGIN,
    SLOT_DRAG,
    SLOT_DRAGOUT,
    SLOT_NONE
};

void SetSlot(ILayer& layer, int32_t slot, const LayerHandler& handler)
{
    switch (slot) {
    case SLOT_CLICK:
        handler ? layer.setOnClick(handler) : layer.clearOnClick();
        break;
    case SLOT_ROLLOVER:
        handler ? layer.setOnRollover(handler) : layer.clearOnRollover();
        break;
    case SLOT_ROLLOUT:
        handler ? layer.setOnRollout(handler) : layer.clearOnRollout();
        break;
    case SLOT_DRAGIN:
        handler ? layer.setOnDragIn(handler) : layer.clearOnDragIn();
        break;
    case SLOT_DRAG:
        handler ? layer.setOnDrag(handler) : layer.clearOnDrag();
        break;
    case SLOT_DRAGOUT:
        handler ? layer.setOnDragOut(handler) : layer.clearOnDragOut();
        break;
    default:
        break;
    }
}

} // namespace

// One tag of the setonclick and delonclick families.
struct SEventTag {
    const char* name; // without the "seton" / "delon" prefix
    int32_t slot;     // a layer slot, or SLOT_NONE
    int32_t handler;  // an interpreter handler index, -1 for none (layer slots, push)
};

const SEventTag kEventTags[] = {
    {"click", SLOT_CLICK, -1},
    {"rollover", SLOT_ROLLOVER, -1},
    {"rollout", SLOT_ROLLOUT, -1},
    {"dragin", SLOT_DRAGIN, -1},
    {"drag", SLOT_DRAG, -1},
    {"dragout", SLOT_DRAGOUT, -1},
    {"push", SLOT_NONE, -1},
    {"automodein", SLOT_NONE, HANDLER_AUTOMODE_IN},
    {"automodeout", SLOT_NONE, HANDLER_AUTOMODE_OUT},
    {"commandskipin", SLOT_NONE, HANDLER_COMMANDSKIP_IN},
    {"commandskipout", SLOT_NONE, HANDLER_COMMANDSKIP_OUT},
    {"controlskipin", SLOT_NONE, HANDLER_CONTROLSKIP_IN},
    {"controlskipout", SLOT_NONE, HANDLER_CONTROLSKIP_OUT},
    {"hidein", SLOT_NONE, HANDLER_HIDE_IN},
    {"hideout", SLOT_NONE, HANDLER_HIDE_OUT},
    {"backlogin", SLOT_NONE, HANDLER_BACKLOG_IN},
    {"backlogout", SLOT_NONE, HANDLER_BACKLOG_OUT},
    {"dirchg", SLOT_NONE, HANDLER_DIRECTION},
};

void CMainScript::RegisterEventTags()
{
    for (const SEventTag& tag : kEventTags) {
        AddTag(std::string("seton") + tag.name, &CMainScript::TagSetOn, &tag);
        AddTag(std::string("delon") + tag.name, &CMainScript::TagDelOn, &tag);
    }

    // The image layers hand accepted events here: run at once where the script can
    // move on, queued until the wait ends where it cannot.
    if (m_screen) {
        // The keyboard places its pointer before the layers read it, and its focus
        // ring once they have their places for the frame.
        m_keyboardReach = std::make_unique<CKeyboardReach>(m_screen, m_input);
        m_screen->SetBeforePointer([this] { m_keyboardReach->Step(m_messageLayers.get()); });
        m_screen->SetAfterUpdate([this] { m_keyboardReach->Follow(m_messageLayers.get()); });
        m_screen->GetPointerEvents().SetDispatcher([this](const CScriptBlock& block) {
            const int32_t state = m_position.caret.state;
            if (state == STATE_TRANSITION || state > STATE_TIMED_WAIT)
                QueueHandler(block);
            else
                RunHandler(block).Ignore();
        });
    }
}

void CMainScript::SetLayerHandler(const CScriptBlock& block, int32_t slot, bool restoring, bool set)
{
    if (!m_screen || !m_screen->GetRoot())
        return;
    const std::string id = block.Get("id");
    std::shared_ptr<CQelLayer> node = m_screen->GetRoot()->FindLayer(id);
    // An id that names no layer changes nothing and says nothing.
    if (!node)
        return;
    SetSlot(*node, slot, set ? std::make_shared<const CScriptBlock>(block) : LayerHandler());
    if (!restoring)
        m_layerRecords.Append(id, block);
}

// seton…: a handler without a file belongs to the file that registered it.
ETagFlow CMainScript::TagSetOn(const SEventTag* tag, const CScriptBlock& setter, bool restoring)
{
    CScriptBlock block = setter;
    if (!block.Has("file"))
        block.attributes["file"] = m_position.caret.file;
    if (tag->slot != SLOT_NONE)
        SetLayerHandler(block, tag->slot, restoring, true);
    else if (std::strcmp(tag->name, "push") == 0)
        m_handlerSet.keys[AttributeInt(block.Get("key"))] = block;
    else
        m_handlerSet.blocks[tag->handler] = block;
    return ETagFlow::Continue;
}

ETagFlow CMainScript::TagDelOn(const SEventTag* tag, const CScriptBlock& block, bool restoring)
{
    if (tag->slot != SLOT_NONE)
        SetLayerHandler(block, tag->slot, restoring, false);
    else if (std::strcmp(tag->name, "push") == 0)
        m_handlerSet.keys.erase(AttributeInt(block.Get("key")));
    else
        m_handlerSet.blocks[tag->handler] = CScriptBlock();
    return ETagFlow::Continue;
}

} // namespace quorvel
