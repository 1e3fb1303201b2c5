// The interpreter's side of the ime tag: the host that connects a text entry to
// the application's window through the interpreter's links, and the entry that
// is open (the input drawn in a message layer, or the drawn edit box with its
// rectangle in game pixels and the screen fit it was placed with).
#pragma once

#include "display/MainScreen.h"
#include "interpreter/MainScript.h"
#include "text/Ime.h"
#include "text/TextEntryHost.h"
#include "text/TextField.h"

#include <cmath>
#include <map>
#include <memory>

namespace quorvel {

struct CMainScript::STextEntry : public ITextEntryHost {
    // Message hook ids of the game window taken by text entries.
    static constexpr int32_t kFirstHookId = 6500;

    explicit STextEntry(CMainScript& script) : script(script) {}
    ~STextEntry() override { Release(); }

    void AddMessageHook(const void* owner, MessageHook hook) override
    {
        auto it = hookIds.find(owner);
        const int32_t id = it != hookIds.end() ? it->second : kFirstHookId + nextHook++ % 1000;
        hookIds[owner] = id;
        if (script.m_links.addMessageHook)
            script.m_links.addMessageHook(id, std::move(hook));
    }
    void RemoveMessageHook(const void* owner) override
    {
        auto it = hookIds.find(owner);
        if (it == hookIds.end())
            return;
        if (script.m_links.removeMessageHook)
            script.m_links.removeMessageHook(it->second);
        hookIds.erase(it);
    }
    void StartTextInput(const CRect& caret) override
    {
        if (script.m_links.startTextInput)
            script.m_links.startTextInput(caret.getX(), caret.getY(), caret.getWidth(), caret.getHeight());
    }
    void StopTextInput() override
    {
        if (script.m_links.stopTextInput)
            script.m_links.stopTextInput();
    }
    CRect GameToWindow(const CRect& game) const override
    {
        CMainScreen* screen = script.m_screen;
        const float s = screen ? screen->GetScreenScale() : 1.0f;
        const float ox = screen ? screen->GetOffsetX() : 0.0f;
        const float oy = screen ? screen->GetOffsetY() : 0.0f;
        auto at = [](float v) { return static_cast<int32_t>(std::lround(v)); };
        return CRect(at(static_cast<float>(game.getX()) * s + ox), at(static_cast<float>(game.getY()) * s + oy),
                     at(static_cast<float>(game.getWidth()) * s), at(static_cast<float>(game.getHeight()) * s), true);
    }
    uint32_t Now() const override { return script.m_now; }

    // Destroys both kinds of entry; the box leaves the screen.
    void Release()
    {
        ime.reset();
        if (field) {
            if (script.m_screen && field->GetSprite())
                script.m_screen->RemoveWindowOverlay(field->GetSprite());
            field.reset();
        }
        ++generation;
    }

    CMainScript& script;
    std::map<const void*, int32_t> hookIds;
    int32_t nextHook = 0;
    std::unique_ptr<CIme> ime;
    std::unique_ptr<CTextField> field;
    CRect fieldRect; // game pixels
    float fitScale = 0.0f, fitX = 0.0f, fitY = 0.0f;
    // Counts entries, so that a finish scheduled for an entry that is gone does nothing.
    uint32_t generation = 0;
};

} // namespace quorvel
