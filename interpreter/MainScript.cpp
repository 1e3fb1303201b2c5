#include "interpreter/MainScript.h"

#include "base/Charset.h"
#include "base/DynamicVariables.h"
#include "base/Engine.h"
#include "base/Limits.h"
#include "base/ScriptLog.h"
#include "display/MainScreen.h"
#include "display/Tween.h"
#include "interpreter/KeyboardReach.h"
#include "interpreter/MessageLayerPort.h"
#include "interpreter/TextEntry.h"
#include "interpreter/TextPort.h"
#include "lua/QelLua.h"
#include "platform/Input.h"
#include "script/QelVariables.h"
#include "script/ScriptStore.h"
#include "text/MessageLayerSet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

namespace quorvel {

namespace {

// Every player input that ends auto mode or command skip.
const int kFullInputSet[] = {1, 2, 40, 137, 38, 136, 17, 16, 13, 32, 27, 65};
// With any-input-ends-auto off: clicks, Enter and the advance wheel do not end auto mode.
const int kAutoKeepInputSet[] = {2, 32, 38, 136, 17, 16, 27, 65};

constexpr const char* kEngineVersion = "1.39.0.1060";
constexpr const char* kBuildDate = "Sat Jan  8 22:50:54 2011";

// Whether the script log writes a file. Asked for every block, so it looks the
// log up without making it: a log not made yet has no file.
bool LogWritesFile()
{
    const CScriptLog* log = CEngine::Current().Find<CScriptLog>(SERVICE_LOG);
    return log && log->HasFile();
}

} // namespace

CMainScript::CMainScript(CMainScreen* screen, CInput* input)
    : m_screen(screen),
      m_input(input),
      m_variables(std::make_unique<CQelVariables>()),
      m_store(std::make_unique<CScriptStore>()),
      m_saveData(std::make_unique<CSaveData>()),
      m_random(static_cast<uint32_t>(std::time(nullptr)))
{
    m_variables->AddQuote('\'');
    m_macroFiles.push_back("macro.iet");
    m_variables->SetInt("s.bgmvol", 1000);
    m_variables->SetInt("s.sevol", 1000);
    m_variables->SetInt("s.voicevol", 1000);
    m_variables->SetInt("s.automodewait", 1000);
    // The image layers read the same pointer the interpreter does.
    if (m_screen)
        m_screen->setInput(m_input);
    m_lua = std::make_unique<CQelLua>(static_cast<ILuaHost&>(*this));
    m_store->SetChunkRunner(m_lua.get());
    ResetBacklog();
    RegisterTags();
}

void CMainScript::ResetBacklog()
{
    m_backlog = std::make_unique<CBackLog>(m_input, [this](const CScriptBlock& voice) { Execute(voice, true); });
}

void CMainScript::RegisterTags()
{
    RegisterControlTags();
    RegisterModeTags();
    RegisterLayerTags();
    RegisterTweenTags();
    RegisterTransitionTags();
    RegisterTextTags();
    RegisterSoundTags();
    RegisterUiTags();
    RegisterEventTags();
    RegisterLuaTags();
    CreateMessageLayers();
    RegisterBacklogTags();
    RegisterImeTags();
    RegisterSaveTags();
    AddTag("var", [this](const CScriptBlock& b, bool r) { return TagVar(b, r); });
}

int32_t CMainScript::Random16()
{
    std::uniform_int_distribution<int32_t> dist(0, 65535);
    return dist(m_random);
}

const std::vector<CScriptBlock>* CMainScript::Blocks(const std::string& file) const
{
    return m_store->Find(file);
}

bool CMainScript::LoadScript(std::string& name)
{
    m_store->SetCharset(m_charset);
    return m_store->Load(name).Failed();
}

bool CMainScript::Initialize()
{
    CDynamicVariables& settings = CDynamicVariables::Instance();
    std::string boot = settings.GetString("ini.Boot");
    std::string charset = settings.GetString("ini.Charset");
    bool utf8 = charset.size() == 5 && (charset[0] | 0x20) == 'u' && (charset[1] | 0x20) == 't'
                && (charset[2] | 0x20) == 'f' && charset[3] == '-' && charset[4] == '8';
    m_charset = utf8 ? 2 : 0;
    m_variables->SetCharset(m_charset);
    CScriptLog::Instance().SetCharset(m_charset);
    m_lua->SetCharset(m_charset);

    HideGlyphs();
    m_auto = false;
    m_commandSkip = false;
    m_controlSkip = false;
    m_autoAllowed = false;
    m_skipAllowed = true;
    m_autoIndicators.clear();
    m_frameWork.clear();
    m_macroFiles.assign(1, "macro.iet");

    m_caret = CCaret();
    m_caret.file = boot;
    m_callStack.clear();
    // The local scopes belonged to the calls that are gone.
    while (m_variables->ScopeCount() > 0)
        m_variables->PopScope();
    m_deferred.clear();

    m_rclickEnabled = false;
    m_hideEnabled = false;
    m_backlogEnabled = false;
    // The backlog keeps its pages; its settings start again, and an open backlog
    // lets go of its layer, which goes with the other message layers below.
    m_backlog->Close();
    m_backlogIncludeFonts = true;
    m_backlogLayer = "backlog";
    m_backlogHideList.clear();
    m_backlogCompanions.clear();
    m_rclickRequest = m_hideRequest = m_backlogRequest = false;
    m_menuFile = "rclick.iet";
    m_menuOpen = false;
    m_menuCalls = 0;
    m_autosaveMode = 0;
    m_debugMode = 0;
    m_debugLevel = 3;
    m_runToLine = 0;
    m_anyInputEndsAuto = true;
    m_stopEndsAuto = true;
    m_waitReveal = m_waitOut = false;
    m_hideList.clear();
    m_voiceWaitList.clear();

    m_rubyOpen = false;
    m_rubyBase.clear();
    m_rubyText.clear();
    m_keyHandlers.clear();
    if (m_keyboardReach)
        m_keyboardReach->Reset();
    for (CScriptBlock& handler : m_handlers)
        handler = CScriptBlock();
    m_luaEnterFrame.clear();
    m_luaClickWaitIn.clear();
    m_luaClickWaitOut.clear();
    m_pageRecords.clear();
    m_layerRecords.clear();
    if (m_screen && m_screen->getRoot()) {
        // Every layer leaves the pending page with its table entries; the displayed
        // page keeps the old picture until the next flip (reset fades from it).
        std::set<std::string> names;
        for (auto& entry : m_screen->getRoot()->displayedChildren())
            names.insert(entry.first);
        for (auto& entry : m_screen->getRoot()->pendingChildren())
            names.insert(entry.first);
        CQelLayer::LayerMap collected;
        for (const std::string& name : names)
            m_screen->deleteLayer(name, collected);
    }
    m_tweenGroup.reset();
    m_tweenGroupIds.clear();
    RecreateSound();
    m_soundRecords = SSoundRecords();
    for (auto& hook : m_links.resetHooks)
        hook();
    ReadVariableFiles();

    m_variables->SetInt("s.opengles2capable", settings.GetBool("OpenGLES2Capable") ? 1 : 0);
    m_variables->SetString("s.datapath", settings.GetString("GameDataPath"));
    m_variables->SetString("s.savepath", settings.GetString("SaveDataPath"));
    m_variables->SetString("s.engineversion", kEngineVersion);
    m_variables->SetInt("s.savedataversion", 1000);
    m_variables->SetString("s.builddate", kBuildDate);
    m_directionReported = m_direction;

    // Message layers start again: "backlog" exists, the unnamed one is current.
    if (m_messageLayers)
        m_messageLayers->Clear();
    m_textStates.clear();
    m_messageLayerStack.clear();
    m_glyphShown = false;
    SelectMessageLayer("backlog");
    SelectMessageLayer("");

    if (LoadScript(m_caret.file))
        return true;
    return false;
}

void CMainScript::LogV(int level, const char* format, va_list args)
{
    CScriptLog& log = CScriptLog::Instance();
    // A log file asked for on the command line takes everything up to traces,
    // whatever the script chose.
    int32_t mode = log.HasFile() ? 1 : m_debugMode;
    int32_t maxLevel = log.HasFile() ? 3 : m_debugLevel;
    if (mode == 0 || level > maxLevel)
        return;
    std::string fmt = m_charset == 2 ? std::string(format) : FromUtf8(format, m_charset);
    std::vector<char> buffer(10240);
    va_list copy;
    va_copy(copy, args);
    std::vsnprintf(buffer.data(), buffer.size(), fmt.c_str(), copy);
    va_end(copy);
    std::string line(std::min(m_callStack.size(), kMaxLogIndentLevels) * 2, ' ');
    line += buffer.data();
    log.Write(level, line);
}

void CMainScript::Log(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogV(level, format, args);
    va_end(args);
}

std::string CMainScript::Where(const CScriptBlock& block) const
{
    return m_caret.file + "(" + std::to_string(block.line) + "): ";
}

bool CMainScript::Decide(int code) const
{
    return m_input && m_input->IsDecide(code);
}

bool CMainScript::Held(int code) const
{
    return m_input && m_input->IsDown(code);
}

bool CMainScript::AnyInput(const int* codes, size_t count) const
{
    // Every code is queried (wheel codes are consumed by the query that sees them).
    bool any = false;
    for (size_t i = 0; i < count; ++i)
        any = Decide(codes[i]) || any;
    return any;
}

bool CMainScript::IsSkipping() const
{
    return m_skipAllowed && (m_commandSkip || m_controlSkip || m_runToLine != 0);
}

void CMainScript::HideGlyphs()
{
    if (m_message)
        m_message->HideGlyph();
}

void CMainScript::StartReveal()
{
    if (m_message)
        m_message->ApplyTweens(IsSkipping());
}

void CMainScript::WriteVariableFiles()
{
    if (m_links.writeVariableFiles)
        m_links.writeVariableFiles();
}

void CMainScript::SetState(int32_t state)
{
    if (m_caret.state == STATE_SAVE_LOAD)
        return;
    m_caret.previousState = m_caret.state;
    m_caret.state = state;
    if (state != STATE_RUNNING)
        m_loadLocked = false; // the loaded game waits: the player may load again
    if ((state == STATE_CLICK_WAIT || state == STATE_STOPPED) && !IsSkipping()) {
        WriteVariableFiles();
        if (m_autosaveMode == 2 && m_links.autosave)
            m_links.autosave(false);
    }
    if (state == STATE_HIDDEN)
        RunHandler(m_handlers[HANDLER_HIDE_IN]);
    else if (state == STATE_BACKLOG)
        RunHandler(m_handlers[HANDLER_BACKLOG_IN]);
    else if (state == STATE_CLICK_WAIT)
        CallLuaHook(m_luaClickWaitIn, "OnClickWaitIn");
    else if (state == STATE_RUNNING && m_caret.previousState == STATE_CLICK_WAIT)
        CallLuaHook(m_luaClickWaitOut, "OnClickWaitOut"); // the click wait ended
}

void CMainScript::ResumeFromWait()
{
    int32_t left = m_caret.state;
    m_caret.state = m_caret.previousState;
    std::deque<CScriptBlock> deferred;
    deferred.swap(m_deferred);
    for (CScriptBlock& block : deferred)
        Execute(block, false);
    if (left == STATE_HIDDEN)
        RunHandler(m_handlers[HANDLER_HIDE_OUT]);
    else if (left == STATE_BACKLOG)
        RunHandler(m_handlers[HANDLER_BACKLOG_OUT]);
    else if (left == STATE_CLICK_WAIT)
        CallLuaHook(m_luaClickWaitOut, "OnClickWaitOut");
}

bool CMainScript::Goto(const std::string& file, const std::string& label)
{
    std::string target = file.empty() ? m_caret.file : file;
    if (LoadScript(target))
        return true;
    int32_t index = 0;
    if (!label.empty()) {
        index = m_store->FindLabel(target, label);
        if (index < 0)
            return true;
    }
    m_caret.file = target;
    m_caret.index = index;
    m_caret.autoDeadline = 0;
    m_caret.inserted.clear();
    ++m_gotoCount;
    HideGlyphs();
    SetState(STATE_RUNNING);
    return false;
}

bool CMainScript::CallStackFull(const CScriptBlock* block)
{
    if (m_callStack.size() < kMaxCallDepth)
        return false;
    Log(1,
        "%s(%d): [%s] %zu levels of calls are open, the most there may be; the call is refused and the script goes on "
        "after it.",
        m_caret.file.c_str(), block ? block->line : m_executingLine, block ? block->name.c_str() : "call",
        m_callStack.size());
    return true;
}

bool CMainScript::Call(const std::string& file, const std::string& label)
{
    if (CallStackFull(nullptr))
        return true;
    m_callStack.push_back(m_caret);
    if (Goto(file, label)) {
        m_callStack.pop_back();
        return true;
    }
    if (m_menuOpen)
        ++m_menuCalls;
    m_variables->PushScope();
    return false;
}

bool CMainScript::Return()
{
    if (m_callStack.empty())
        return true;
    m_caret = m_callStack.back();
    m_callStack.pop_back();
    if (m_menuOpen) {
        if (m_menuCalls > 0)
            --m_menuCalls;
        else
            CloseMenu();
    }
    m_variables->PopScope();
    return false;
}

void CMainScript::CloseMenu()
{
    m_menuOpen = false;
    m_menuCalls = 0;
    WriteVariableFiles();
}

bool CMainScript::RunHandler(const CScriptBlock& block)
{
    if (block.name.empty())
        return true;
    if (block.Has("file") || block.Has("label")) {
        bool call = block.Has("call") && block.Get("call") != "0";
        bool failed = call ? Call(block.Get("file"), block.Get("label")) : Goto(block.Get("file"), block.Get("label"));
        if (failed)
            return true;
    }
    if (block.Has("handler")) {
        CScriptBlock copy = block;
        copy.name = block.Get("handler");
        m_caret.inserted.push_back(copy);
    }
    return false;
}

void CMainScript::QueueHandler(const CScriptBlock& block)
{
    if (block.name.empty())
        return;
    if (block.Has("handler")) {
        CScriptBlock copy = block;
        copy.name = block.Get("handler");
        m_deferred.push_back(copy);
    }
    // Navigation only when the handler names a place, as when it runs at once;
    // a handler without file and label must not restart the current file.
    if (block.Has("file") || block.Has("label")) {
        CScriptBlock nav = block;
        nav.name = block.Has("call") && block.Get("call") != "0" ? "call" : "jump";
        m_deferred.push_back(nav);
    }
}

bool CMainScript::ConditionTrue(const std::string& expression)
{
    std::string result = m_variables->Evaluate(expression);
    return std::strtol(result.c_str(), nullptr, 10) != 0;
}

void CMainScript::RecordText(const CScriptBlock& block)
{
    m_pageRecords[m_currentMessageLayer].push_back(block);
}

bool CMainScript::ExecuteText(const CScriptBlock& block, bool restoring)
{
    if (m_rubyOpen) {
        m_rubyBase += block.name;
        if (!restoring)
            RecordText(block);
        return false;
    }
    if (!m_message) {
        // Without a message layer there is nowhere to show text; say so instead of
        // pretending it was shown.
        Log(2, "%s(%d): メッセージレイヤがないため、テキストを表示できません。(%s)", m_caret.file.c_str(), block.line,
            block.name.c_str());
        return false;
    }
    size_t fitted = m_message->AddText(block.name);
    if (fitted < block.name.size()) {
        std::string rest = block.name.substr(fitted);
        Log(2, "%s(%d): メッセージレイヤがあふれました。(%s)", m_caret.file.c_str(), block.line, rest.c_str());
        m_caret.inserted.push_back(CScriptBlock(CScriptBlock::KIND_TAG, block.line, "@"));
        m_caret.inserted.push_back(CScriptBlock(CScriptBlock::KIND_TAG, block.line, "rp"));
        m_caret.inserted.push_back(CScriptBlock(CScriptBlock::KIND_TEXT, block.line, rest));
        // The page records only the part that fitted.
        if (!restoring) {
            CScriptBlock shown = block;
            shown.name.resize(fitted);
            RecordText(shown);
        }
        return false;
    }
    if (!restoring)
        RecordText(block);
    return false;
}

bool CMainScript::Execute(const CScriptBlock& source, bool restoring)
{
    m_executingLine = source.line;
    // Attribute evaluation: each leading '$' is one evaluation of the value. Most
    // blocks have nothing to evaluate and run as they are stored.
    std::optional<CScriptBlock> evaluated;
    for (auto& [name, value] : source.attributes) {
        if (value.empty() || value[0] != '$')
            continue;
        if (!evaluated)
            evaluated.emplace(source);
        size_t count = value.find_first_not_of('$');
        if (count == std::string::npos)
            count = value.size();
        std::string v = value.substr(count);
        for (size_t i = 0; i < count; ++i)
            v = m_variables->Evaluate(v);
        evaluated->attributes[name] = v;
    }
    const CScriptBlock& block = evaluated ? *evaluated : source;
    bool trace = !restoring && (m_debugMode != 0 || LogWritesFile());
    if (trace) {
        // Each attribute as written, then its value; both maps hold the same names.
        std::string attrs;
        auto written = source.attributes.begin();
        for (auto& [name, value] : block.attributes) {
            attrs += " " + name + "=\"" + written->second + "\"(" + value + ")";
            ++written;
        }
        Log(block.kind == CScriptBlock::KIND_ERROR ? 1 : 3, "%s(%d): %s%s", m_caret.file.c_str(), block.line,
            block.name.c_str(), attrs.c_str());
    }
    if (m_runToLine != 0 && block.line >= m_runToLine)
        m_runToLine = 0;

    switch (block.kind) {
    case CScriptBlock::KIND_TEXT:
        return ExecuteText(block, restoring);
    case CScriptBlock::KIND_TAG: {
        // The two built-in names are told apart by length first: most tags are neither.
        const std::string& name = block.name;
        if (name.size() == 1 && name[0] == '@') {
            StartReveal();
            SetState(STATE_CLICK_WAIT);
            return true;
        }
        if (name.empty())
            return false;
        if (name.size() == 5 && name == "print")
            return ExecuteText(CScriptBlock(CScriptBlock::KIND_TEXT, block.line, block.Get("data")), restoring);
        auto it = m_tags.find(block.name);
        if (it != m_tags.end())
            return it->second(block, restoring);
        return CallMacro(block, restoring);
    }
    default:
        return false;
    }
}

bool CMainScript::CallMacro(const CScriptBlock& block, bool)
{
    if (CallStackFull(&block))
        return false;
    for (const std::string& file : m_macroFiles) {
        if (!Call(file, block.name)) {
            CQelVariables* scope = m_variables->TopScope();
            if (scope)
                for (auto& [name, value] : block.attributes)
                    scope->SetString(name, value);
            return false;
        }
    }
    Log(1, "%s(%d): [%s] 未知のタグ、または未定義のマクロです。", m_caret.file.c_str(), block.line, block.name.c_str());
    return false;
}

bool CMainScript::RunState0(bool& stop)
{
    ++m_blocksThisFrame;
    if (m_caret.inserted.empty()) {
        const std::vector<CScriptBlock>* blocks = m_caret.file.empty() ? nullptr : Blocks(m_caret.file);
        // The index is compared unsigned: a negative index is past the end.
        if (blocks && static_cast<uint32_t>(m_caret.index) < blocks->size()) {
            int32_t index = m_caret.index;
            // The block is marked read before the skip's out handler can run, so a
            // handler that moves the script comes back to a read block and runs it.
            if (m_readMarks[m_caret.file].insert(index).second) {
                const uint32_t gotos = m_gotoCount;
                SetCommandSkip(false);
                if (m_gotoCount != gotos)
                    return m_caret.state != STATE_QUIT;
            }
            ++m_caret.index;
            // The store keeps its blocks for the interpreter's life, so the block
            // runs in place.
            stop = Execute((*blocks)[static_cast<size_t>(index)], false);
        } else if (Return()) {
            SetState(STATE_QUIT);
            return false;
        }
    } else {
        CScriptBlock block = std::move(m_caret.inserted.front());
        m_caret.inserted.pop_front();
        stop = Execute(std::move(block), false);
    }
    return m_caret.state != STATE_QUIT;
}

void CMainScript::Update(uint32_t now)
{
    m_now = now;
    m_saveData->ReportWriteFailures(); // saves are written on their own thread
    // One click and one rollover may be taken per frame (unless a handler lets them through).
    if (m_screen)
        m_screen->getPointerEvents().beginFrame();
    std::vector<std::function<void()>> work;
    work.swap(m_frameWork);
    for (auto& w : work)
        w();
    UpdateSound();
    for (auto& hook : m_links.frameHooks)
        hook(now);
    CallLuaHook(m_luaEnterFrame, "OnEnterFrame");

    m_blocksThisFrame = 0;
    bool stop = false;
    while (!stop || m_runToLine != 0) {
        if (m_blocksThisFrame >= kFrameBlockLimit) {
            Log(2,
                "%s: %u blocks ran in one frame without waiting; the frame ends here and the script goes on in the "
                "next.",
                m_caret.file.c_str(), static_cast<unsigned>(m_blocksThisFrame));
            return;
        }
        switch (m_caret.state) {
        case STATE_RUNNING:
            if (!RunState0(stop))
                return;
            continue;
        case STATE_TRANSITION:
            if (Decide(1) || Decide(13) || Decide(137) || IsSkipping()) {
                if (m_links.finishTransition)
                    m_links.finishTransition();
                ResumeFromWait();
                m_variables->SetInt("s.clickskip", 1);
                continue;
            }
            return;
        case STATE_HIDDEN:
            if (AnyInput(kFullInputSet, std::size(kFullInputSet))) {
                ResumeFromWait();
                if (m_links.leaveHiddenLook)
                    m_links.leaveHiddenLook(false);
            }
            return;
        case STATE_BACKLOG:
            if (Decide(2) || Decide(27) || (m_links.backlogClosed && m_links.backlogClosed())) {
                ResumeFromWait();
                if (m_links.leaveHiddenLook)
                    m_links.leaveHiddenLook(true);
            }
            return;
        case STATE_VIDEO:
            if (m_links.videoEnded && m_links.videoEnded()) {
                ResumeFromWait();
            } else if (Decide(1) || Decide(13) || Decide(137) || IsSkipping()) {
                if (m_links.stopVideo)
                    m_links.stopVideo();
                ResumeFromWait();
                m_variables->SetInt("s.clickskip", 1);
            }
            return;
        case STATE_HTTP:
            if (m_links.httpDone && m_links.httpDone())
                ResumeFromWait();
            return;
        case STATE_CLICK_WAIT:
        case STATE_STOPPED:
        case STATE_TIMED_WAIT:
            if (ServiceWait(now))
                continue;
            return;
        default:
            return;
        }
    }
}

// The waits of states 1, 3 and 4. True to continue the frame's loop.
bool CMainScript::ServiceWait(uint32_t now)
{
    const int32_t state = m_caret.state;
    if (m_auto) {
        bool input = m_anyInputEndsAuto ? AnyInput(kFullInputSet, std::size(kFullInputSet))
                                        : AnyInput(kAutoKeepInputSet, std::size(kAutoKeepInputSet));
        if (input) {
            SetAuto(false);
            return false;
        }
    }
    if (m_commandSkip && AnyInput(kFullInputSet, std::size(kFullInputSet))) {
        SetCommandSkip(false);
        return false;
    }
    // A mode handler that moved the script runs before anything else of this wait.
    const uint32_t gotos = m_gotoCount;
    SetControlSkip(Held(17));
    if (m_gotoCount != gotos)
        return true;

    if (state != STATE_TIMED_WAIT) {
        for (auto& [code, handler] : m_keyHandlers) {
            if (Decide(code) && !RunHandler(handler))
                return false;
        }
        if (m_direction != m_directionReported) {
            m_variables->SetInt("s.status.screendirection", m_direction);
            m_variables->SetInt("s.status.screendirectionprevious", m_directionReported);
            m_directionReported = m_direction;
            if (!RunHandler(m_handlers[HANDLER_DIRECTION]))
                return true;
        }
        if ((m_rclickEnabled && (Decide(2) || Decide(27))) || m_rclickRequest) {
            m_rclickRequest = false;
            // Only a move of the script continues the loop: the same push is still
            // seen in this frame, and would otherwise be served again and again.
            if (m_menuOpen)
                return !LeaveMenu();
            if (m_caret.file != m_menuFile) {
                if (Call(m_menuFile, "")) {
                    Log(1, "%s: 右クリックメニューのスクリプトを開けません。", m_menuFile.c_str());
                    return false;
                }
                m_menuOpen = true;
                m_menuCalls = 0;
                return true;
            }
        }
        if (!m_menuOpen && ((m_hideEnabled && Decide(32)) || m_hideRequest)) {
            m_hideRequest = false;
            SetState(STATE_HIDDEN);
            if (m_links.takeHiddenLook)
                m_links.takeHiddenLook(false);
            HideGlyphs();
            return false;
        }
        if (!m_menuOpen && ((m_backlogEnabled && (Decide(136) || Decide(38))) || m_backlogRequest)) {
            m_backlogRequest = false;
            if (!m_links.openBacklog || m_links.openBacklog())
                return false;
            SetState(STATE_BACKLOG);
            if (m_links.takeHiddenLook)
                m_links.takeHiddenLook(true);
            HideGlyphs();
            return false;
        }
        if (Decide(65))
            SetAuto(true);
        else if (Decide(16))
            SetCommandSkip(true);
        if (m_gotoCount != gotos)
            return true;
    }

    bool revealDone = !m_message || m_message->IsRevealDone();
    if (state == STATE_CLICK_WAIT && (Decide(1) || Decide(13) || Decide(137) || IsSkipping())) {
        if (revealDone) {
            m_caret.autoDeadline = 0;
            HideGlyphs();
            SetState(STATE_RUNNING);
            return true;
        }
        m_message->FinishReveal();
        m_variables->SetInt("s.clickskip", 1);
        revealDone = m_message->IsRevealDone();
    }
    if (revealDone) {
        if (state == STATE_CLICK_WAIT && m_message)
            m_message->ShowGlyph();
        if (m_caret.autoDeadline == 0 && m_auto)
            m_caret.autoDeadline =
                static_cast<int32_t>(now + static_cast<uint32_t>(m_variables->GetInt("s.automodewait")));
    }
    if (state == STATE_STOPPED)
        m_runToLine = 0;
    if (m_caret.autoDeadline != 0 && static_cast<uint32_t>(m_caret.autoDeadline) < now) {
        bool voicePlaying = m_auto && m_links.voicePlaying && m_links.voicePlaying(m_voiceWaitList);
        if (!voicePlaying) {
            m_caret.autoDeadline = 0;
            m_waitReveal = m_waitOut = false;
            HideGlyphs();
            SetState(STATE_RUNNING);
            return true;
        }
    }
    if ((m_waitReveal && revealDone) || (m_waitOut && (!m_message || m_message->IsOutDone()))) {
        m_waitReveal = m_waitOut = false;
        m_caret.autoDeadline = 0;
        SetState(STATE_RUNNING);
        return true;
    }
    return false;
}

bool CMainScript::LeaveMenu()
{
    // Return out of every call made inside the menu, then go to its "leave" label.
    while (m_menuOpen && m_menuCalls > 0 && !m_callStack.empty())
        (void)Return(); // cannot fail: the call stack is not empty
    if (Goto(m_menuFile, "leave")) {
        Log(1, "%s: ラベル leave が見つかりません。", m_menuFile.c_str());
        return true;
    }
    return false;
}

void CMainScript::SaveOnExit()
{
    if (m_autosaveMode != 0) {
        int32_t s = m_caret.state;
        if (s == STATE_TRANSITION || s == STATE_HIDDEN || s == STATE_BACKLOG || s == STATE_VIDEO)
            ResumeFromWait();
        if (m_menuOpen)
            (void)LeaveMenu(); // says so itself when the label is missing
        if (m_links.autosave)
            m_links.autosave(true);
    }
    if (m_links.writeOnExit)
        m_links.writeOnExit();
}

// Reading modes.

void CMainScript::SetAutoAllowed(bool on)
{
    if (!on)
        SetAuto(false);
    m_autoAllowed = on;
}

void CMainScript::SetAuto(bool on)
{
    if (!m_autoAllowed || m_auto == on)
        return;
    m_auto = on;
    auto it = m_autoIndicators.find(m_currentMessageLayer);
    if (it != m_autoIndicators.end() && !it->second.second.empty() && (it->second.first || !on)
        && m_links.setLayerVisible)
        m_links.setLayerVisible(it->second.second, on);
    m_variables->SetInt("s.status.automode", on ? 1 : 0);
    RunHandler(m_handlers[on ? HANDLER_AUTOMODE_IN : HANDLER_AUTOMODE_OUT]);
}

void CMainScript::SetSkipAllowed(bool on)
{
    if (!on) {
        SetCommandSkip(false);
        SetControlSkip(false);
    }
    m_skipAllowed = on;
}

void CMainScript::SetCommandSkip(bool on)
{
    if (!m_skipAllowed || m_commandSkip == on)
        return;
    m_commandSkip = on;
    m_variables->SetInt("s.status.commandskip", on ? 1 : 0);
    RunHandler(m_handlers[on ? HANDLER_COMMANDSKIP_IN : HANDLER_COMMANDSKIP_OUT]);
}

void CMainScript::SetControlSkip(bool on)
{
    if (!m_skipAllowed || m_controlSkip == on)
        return;
    m_controlSkip = on;
    m_variables->SetInt("s.status.controlskip", on ? 1 : 0);
    RunHandler(m_handlers[on ? HANDLER_CONTROLSKIP_IN : HANDLER_CONTROLSKIP_OUT]);
}

} // namespace quorvel
