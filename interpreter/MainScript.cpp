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
#include "video/MoviePlayer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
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
      m_saveData(std::make_unique<CSaveData>()),
      m_random(static_cast<uint32_t>(std::time(nullptr)))
{
    m_variables->AddQuote('\'');
    m_position.macroFiles.push_back("macro.iet");
    m_variables->SetInt("s.bgmvol", 1000);
    m_variables->SetInt("s.sevol", 1000);
    m_variables->SetInt("s.voicevol", 1000);
    m_variables->SetInt("s.automodewait", 1000);
    // The image layers read the same pointer the interpreter does.
    if (m_screen)
        m_screen->SetInput(m_input);
    m_lua = std::make_unique<CQelLua>(static_cast<ILuaHost&>(*this));
    m_store = MakeScriptStore();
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
    RegisterVideoTags();
    RegisterSaveTags();
    RegisterDiagnosticTags();
    RegisterVarTags();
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
    // Each saved part goes back to its defaults (interpreter/GameState.h).
    m_modes.Reset();
    m_frameWork.clear();
    m_position.Reset(boot);
    // The local scopes belonged to the calls that are gone.
    while (m_variables->ScopeCount() > 0)
        m_variables->PopScope();
    // The backlog keeps its pages; its settings start again, and an open backlog
    // lets go of its layer, which goes with the other message layers below.
    m_backlog->Close();
    m_backlogSettings.Reset();
    m_debug.Reset();
    m_handlerSet.Reset();
    if (m_keyboardReach)
        m_keyboardReach->Reset();
    m_luaHooks.Reset();
    m_layerRecords.clear();
    if (m_screen && m_screen->GetRoot()) {
        // Every layer leaves the pending page with its table entries; the displayed
        // page keeps the old picture until the next flip (reset fades from it).
        std::set<std::string> names;
        for (auto& entry : m_screen->GetRoot()->displayedChildren())
            names.insert(entry.first);
        for (auto& entry : m_screen->GetRoot()->pendingChildren())
            names.insert(entry.first);
        CQelLayer::LayerMap collected;
        for (const std::string& name : names)
            m_screen->deleteLayer(name, collected);
        // The widgets go with the scene they were made for: a title screen's
        // slider does not stay over a loaded game.
        m_screen->ClearWidgets();
    }
    m_scene.tweenGroup.reset();
    m_scene.tweenGroupIds.clear();
    StopMovie();
    RecreateSound();
    m_soundRecords.Reset();
    ReleaseTextEntry();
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
    m_text.Reset();
    SelectMessageLayer("backlog");
    SelectMessageLayer("");

    if (LoadScript(m_position.caret.file))
        return true;
    return false;
}

void CMainScript::LogV(int level, const char* format, va_list args)
{
    CScriptLog& log = CScriptLog::Instance();
    // A log file asked for on the command line takes everything up to traces,
    // whatever the script chose.
    int32_t mode = log.HasFile() ? 1 : m_debug.mode;
    int32_t maxLevel = log.HasFile() ? 3 : m_debug.level;
    const bool logged = mode != 0 && level <= maxLevel;
    // Errors are never kept from the author: what the script chose decides only
    // whether they are in the log, not whether the terminal and the window see them.
    if (!logged && level != 1)
        return;
    std::string fmt = m_charset == 2 ? std::string(format) : FromUtf8(format, m_charset);
    std::vector<char> buffer(10240);
    va_list copy;
    va_copy(copy, args);
    std::vsnprintf(buffer.data(), buffer.size(), fmt.c_str(), copy);
    va_end(copy);
    std::string line(std::min(m_position.callStack.size(), kMaxLogIndentLevels) * 2, ' ');
    line += buffer.data();
    if (logged)
        log.Write(level, line);
    else
        log.Echo(level, line);
    if (level == 1)
        ShowError(line);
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
    return m_position.caret.file + "(" + std::to_string(block.line) + "): ";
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
    return m_modes.skipAllowed && (m_modes.commandSkip || m_modes.controlSkip || m_debug.runToLine != 0);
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

void CMainScript::SetState(int32_t state)
{
    if (m_position.caret.state == STATE_SAVE_LOAD)
        return;
    m_position.caret.previousState = m_position.caret.state;
    m_position.caret.state = state;
    if (state != STATE_RUNNING)
        m_loadLocked = false; // the loaded game waits: the player may load again
    if ((state == STATE_CLICK_WAIT || state == STATE_STOPPED) && !IsSkipping()) {
        WriteVariableFiles();
        if (m_modes.autosaveMode == 2)
            Autosave(false);
    }
    if (state == STATE_HIDDEN)
        RunHandler(m_handlerSet.blocks[HANDLER_HIDE_IN]).Ignore();
    else if (state == STATE_BACKLOG)
        RunHandler(m_handlerSet.blocks[HANDLER_BACKLOG_IN]).Ignore();
    else if (state == STATE_CLICK_WAIT)
        CallLuaHook(m_luaHooks.clickWaitIn, "OnClickWaitIn");
    else if (state == STATE_RUNNING && m_position.caret.previousState == STATE_CLICK_WAIT)
        CallLuaHook(m_luaHooks.clickWaitOut, "OnClickWaitOut"); // the click wait ended
}

void CMainScript::ResumeFromWait()
{
    int32_t left = m_position.caret.state;
    m_position.caret.state = m_position.caret.previousState;
    std::deque<CScriptBlock> deferred;
    deferred.swap(m_position.deferred);
    for (CScriptBlock& block : deferred)
        Execute(block, false);
    if (left == STATE_HIDDEN)
        RunHandler(m_handlerSet.blocks[HANDLER_HIDE_OUT]).Ignore();
    else if (left == STATE_BACKLOG)
        RunHandler(m_handlerSet.blocks[HANDLER_BACKLOG_OUT]).Ignore();
    else if (left == STATE_CLICK_WAIT)
        CallLuaHook(m_luaHooks.clickWaitOut, "OnClickWaitOut");
}

CStatus CMainScript::Goto(const std::string& file, const std::string& label)
{
    std::string target = file.empty() ? m_position.caret.file : file;
    if (LoadScript(target))
        return CStatus::Fail();
    int32_t index = 0;
    if (!label.empty()) {
        index = m_store->FindLabel(target, label);
        if (index < 0)
            return CStatus::Fail();
    }
    m_position.caret.file = target;
    m_position.caret.index = index;
    m_position.caret.autoDeadline = 0;
    m_position.caret.inserted.clear();
    ++m_gotoCount;
    HideGlyphs();
    SetState(STATE_RUNNING);
    return CStatus::Ok();
}

bool CMainScript::CallStackFull(const CScriptBlock* block)
{
    if (m_position.callStack.size() < kMaxCallDepth)
        return false;
    Log(1,
        "%s(%d): [%s] %zu levels of calls are open, the most there may be; the call is refused and the script goes on "
        "after it.",
        m_position.caret.file.c_str(), block ? block->line : m_executingLine, block ? block->name.c_str() : "call",
        m_position.callStack.size());
    return true;
}

CStatus CMainScript::Call(const std::string& file, const std::string& label)
{
    if (CallStackFull(nullptr))
        return CStatus::Fail();
    m_position.callStack.push_back(m_position.caret);
    if (Goto(file, label).Failed()) {
        m_position.callStack.pop_back();
        return CStatus::Fail();
    }
    if (m_modes.menuOpen)
        ++m_position.menuCalls;
    m_variables->PushScope();
    return CStatus::Ok();
}

CStatus CMainScript::Return()
{
    if (m_position.callStack.empty())
        return CStatus::Fail();
    m_position.caret = m_position.callStack.back();
    m_position.callStack.pop_back();
    if (m_modes.menuOpen) {
        if (m_position.menuCalls > 0)
            --m_position.menuCalls;
        else
            CloseMenu();
    }
    m_variables->PopScope();
    return CStatus::Ok();
}

void CMainScript::CloseMenu()
{
    m_modes.menuOpen = false;
    m_position.menuCalls = 0;
    WriteVariableFiles();
}

CStatus CMainScript::RunHandler(const CScriptBlock& block)
{
    if (block.name.empty())
        return CStatus::Fail();
    if (block.Has("file") || block.Has("label")) {
        bool call = block.Has("call") && block.Get("call") != "0";
        const CStatus moved =
            call ? Call(block.Get("file"), block.Get("label")) : Goto(block.Get("file"), block.Get("label"));
        if (moved.Failed())
            return moved;
    }
    if (block.Has("handler")) {
        CScriptBlock copy = block;
        copy.name = block.Get("handler");
        m_position.caret.inserted.push_back(copy);
    }
    return CStatus::Ok();
}

void CMainScript::QueueHandler(const CScriptBlock& block)
{
    if (block.name.empty())
        return;
    if (block.Has("handler")) {
        CScriptBlock copy = block;
        copy.name = block.Get("handler");
        m_position.deferred.push_back(copy);
    }
    // Navigation only when the handler names a place, as when it runs at once;
    // a handler without file and label must not restart the current file.
    if (block.Has("file") || block.Has("label")) {
        CScriptBlock nav = block;
        nav.name = block.Has("call") && block.Get("call") != "0" ? "call" : "jump";
        m_position.deferred.push_back(nav);
    }
}

bool CMainScript::ConditionTrue(const std::string& expression)
{
    std::string result = m_variables->Evaluate(expression);
    return std::strtol(result.c_str(), nullptr, 10) != 0;
}

void CMainScript::RecordText(const CScriptBlock& block)
{
    m_text.pageRecords[m_text.currentMessageLayer].push_back(block);
}

ETagFlow CMainScript::ExecuteText(const CScriptBlock& block, bool restoring)
{
    if (m_text.rubyOpen) {
        m_text.rubyBase += block.name;
        if (!restoring)
            RecordText(block);
        return ETagFlow::Continue;
    }
    if (!m_message) {
        // Without a message layer there is nowhere to show text; say so instead of
        // pretending it was shown.
        Log(2, "%s(%d): メッセージレイヤがないため、テキストを表示できません。(%s)", m_position.caret.file.c_str(),
            block.line, block.name.c_str());
        return ETagFlow::Continue;
    }
    size_t fitted = m_message->AddText(block.name);
    if (fitted < block.name.size()) {
        std::string rest = block.name.substr(fitted);
        Log(2, "%s(%d): メッセージレイヤがあふれました。(%s)", m_position.caret.file.c_str(), block.line, rest.c_str());
        m_position.caret.inserted.push_back(CScriptBlock(CScriptBlock::KIND_TAG, block.line, "@"));
        m_position.caret.inserted.push_back(CScriptBlock(CScriptBlock::KIND_TAG, block.line, "rp"));
        m_position.caret.inserted.push_back(CScriptBlock(CScriptBlock::KIND_TEXT, block.line, rest));
        // The page records only the part that fitted.
        if (!restoring) {
            CScriptBlock shown = block;
            shown.name.resize(fitted);
            RecordText(shown);
        }
        return ETagFlow::Continue;
    }
    if (!restoring)
        RecordText(block);
    return ETagFlow::Continue;
}

namespace {

// The tags Execute runs itself, without a handler of the table.
const char* const kBuiltInTags[] = {"@", "print"};

} // namespace

std::vector<std::string> CMainScript::TagNames() const
{
    std::vector<std::string> names(std::begin(kBuiltInTags), std::end(kBuiltInTags));
    for (const auto& [name, handler] : m_tags)
        names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> CMainScript::VarFunctionNames() const
{
    std::vector<std::string> names;
    for (const auto& [name, function] : m_varFunctions)
        names.push_back(name);
    return names;
}

ETagFlow CMainScript::Execute(const CScriptBlock& source, bool restoring)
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
    // A block the parser could not read is an error, reported whatever the debug
    // output; the other blocks are traced only when the log takes traces.
    bool trace = !restoring && (block.kind == CScriptBlock::KIND_ERROR || m_debug.mode != 0 || LogWritesFile());
    if (trace) {
        // Each attribute as written, then its value; both maps hold the same names.
        std::string attrs;
        auto written = source.attributes.begin();
        for (auto& [name, value] : block.attributes) {
            attrs += " " + name + "=\"" + written->second + "\"(" + value + ")";
            ++written;
        }
        Log(block.kind == CScriptBlock::KIND_ERROR ? 1 : 3, "%s(%d): %s%s", m_position.caret.file.c_str(), block.line,
            block.name.c_str(), attrs.c_str());
    }
    if (m_debug.runToLine != 0 && block.line >= m_debug.runToLine)
        m_debug.runToLine = 0;

    switch (block.kind) {
    case CScriptBlock::KIND_TEXT:
        return ExecuteText(block, restoring);
    case CScriptBlock::KIND_TAG: {
        // The two built-in names are told apart by length first: most tags are neither.
        const std::string& name = block.name;
        if (name.size() == 1 && name[0] == '@') {
            StartReveal();
            SetState(STATE_CLICK_WAIT);
            return ETagFlow::StopFrame;
        }
        if (name.empty())
            return ETagFlow::Continue;
        if (name.size() == 5 && name == "print")
            return ExecuteText(CScriptBlock(CScriptBlock::KIND_TEXT, block.line, block.Get("data")), restoring);
        auto it = m_tags.find(block.name);
        if (it != m_tags.end())
            return it->second(block, restoring);
        return CallMacro(block, restoring);
    }
    case CScriptBlock::KIND_LABEL:
        if (!restoring)
            NotePassedLabel(block);
        return ETagFlow::Continue;
    default:
        return ETagFlow::Continue;
    }
}

ETagFlow CMainScript::CallMacro(const CScriptBlock& block, bool)
{
    if (CallStackFull(&block))
        return ETagFlow::Continue;
    for (const std::string& file : m_position.macroFiles) {
        if (Call(file, block.name).Succeeded()) {
            CQelVariables* scope = m_variables->TopScope();
            if (scope)
                for (auto& [name, value] : block.attributes)
                    scope->SetString(name, value);
            return ETagFlow::Continue;
        }
    }
    Log(1, "%s(%d): [%s] 未知のタグ、または未定義のマクロです。", m_position.caret.file.c_str(), block.line,
        block.name.c_str());
    return ETagFlow::Continue;
}

bool CMainScript::RunState0(bool& stop)
{
    ++m_blocksThisFrame;
    if (m_position.caret.inserted.empty()) {
        const std::vector<CScriptBlock>* blocks =
            m_position.caret.file.empty() ? nullptr : Blocks(m_position.caret.file);
        // The index is compared unsigned: a negative index is past the end.
        if (blocks && static_cast<uint32_t>(m_position.caret.index) < blocks->size()) {
            int32_t index = m_position.caret.index;
            // The script came to the start place by itself: the setup ends here.
            if (m_startPlace.pending && index == m_startPlace.index && m_position.caret.file == m_startPlace.file)
                m_startPlace.pending = false;
            // The block is marked read before the skip's out handler can run, so a
            // handler that moves the script comes back to a read block and runs it.
            if (m_readMarks[m_position.caret.file].insert(index).second) {
                const uint32_t gotos = m_gotoCount;
                SetCommandSkip(false);
                if (m_gotoCount != gotos)
                    return m_position.caret.state != STATE_QUIT;
            }
            ++m_position.caret.index;
            // The store keeps its blocks for the interpreter's life, so the block
            // runs in place.
            stop = Execute((*blocks)[static_cast<size_t>(index)], false) == ETagFlow::StopFrame;
        } else if (Return().Failed()) {
            SetState(STATE_QUIT);
            return false;
        }
    } else {
        CScriptBlock block = std::move(m_position.caret.inserted.front());
        m_position.caret.inserted.pop_front();
        stop = Execute(std::move(block), false) == ETagFlow::StopFrame;
    }
    return m_position.caret.state != STATE_QUIT;
}

void CMainScript::Update(uint32_t now)
{
    m_now = now;
    m_saveData->ReportWriteFailures(); // saves are written on their own thread
    // One click and one rollover may be taken per frame (unless a handler lets them through).
    if (m_screen)
        m_screen->GetPointerEvents().beginFrame();
    std::vector<std::function<void()>> work;
    work.swap(m_frameWork);
    for (auto& w : work)
        w();
    UpdateSound();
    RefitTextField();
    CallLuaHook(m_luaHooks.enterFrame, "OnEnterFrame");

    m_blocksThisFrame = 0;
    bool stop = false;
    while (!stop || m_debug.runToLine != 0) {
        if (m_blocksThisFrame >= kFrameBlockLimit) {
            Log(2,
                "%s: %u blocks ran in one frame without waiting; the frame ends here and the script goes on in the "
                "next.",
                m_position.caret.file.c_str(), static_cast<unsigned>(m_blocksThisFrame));
            return;
        }
        switch (m_position.caret.state) {
        case STATE_RUNNING: {
            const bool goesOn = RunState0(stop);
            // The boot script's setup is over when it first waits or ends: the
            // script goes on at the start place in the same frame.
            if (m_startPlace.pending && m_position.caret.state != STATE_RUNNING && GoToStartPlace()) {
                stop = false;
                continue;
            }
            if (!goesOn)
                return;
            continue;
        }
        case STATE_TRANSITION:
            if (Decide(1) || Decide(13) || Decide(137) || IsSkipping()) {
                FinishTransition();
                ResumeFromWait();
                m_variables->SetInt("s.clickskip", 1);
                continue;
            }
            return;
        case STATE_HIDDEN:
            if (AnyInput(kFullInputSet, std::size(kFullInputSet))) {
                ResumeFromWait();
                if (m_screen)
                    SetHiddenLook(false, false);
            }
            return;
        case STATE_BACKLOG:
            if (Decide(2) || Decide(27) || m_backlog->Navigate()) {
                ResumeFromWait();
                if (m_screen)
                    SetHiddenLook(false, true);
            }
            return;
        case STATE_VIDEO:
            if (!m_scene.movie || !m_scene.movie->isPlaying()) {
                ResumeFromWait();
            } else if (Decide(1) || Decide(13) || Decide(137) || IsSkipping()) {
                m_scene.movie->stop();
                ResumeFromWait();
                m_variables->SetInt("s.clickskip", 1);
            }
            return;
        case STATE_HTTP:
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
    const int32_t state = m_position.caret.state;
    if (m_modes.autoOn) {
        bool input = m_modes.anyInputEndsAuto ? AnyInput(kFullInputSet, std::size(kFullInputSet))
                                              : AnyInput(kAutoKeepInputSet, std::size(kAutoKeepInputSet));
        if (input) {
            SetAuto(false);
            return false;
        }
    }
    if (m_modes.commandSkip && AnyInput(kFullInputSet, std::size(kFullInputSet))) {
        SetCommandSkip(false);
        return false;
    }
    // A mode handler that moved the script runs before anything else of this wait.
    const uint32_t gotos = m_gotoCount;
    SetControlSkip(Held(17));
    if (m_gotoCount != gotos)
        return true;

    if (state != STATE_TIMED_WAIT) {
        for (auto& [code, handler] : m_handlerSet.keys) {
            if (Decide(code) && RunHandler(handler).Succeeded())
                return false;
        }
        if (m_direction != m_directionReported) {
            m_variables->SetInt("s.status.screendirection", m_direction);
            m_variables->SetInt("s.status.screendirectionprevious", m_directionReported);
            m_directionReported = m_direction;
            if (RunHandler(m_handlerSet.blocks[HANDLER_DIRECTION]).Succeeded())
                return true;
        }
        if ((m_modes.rclickEnabled && (Decide(2) || Decide(27))) || m_modes.rclickRequest) {
            m_modes.rclickRequest = false;
            // Only a move of the script continues the loop: the same push is still
            // seen in this frame, and would otherwise be served again and again.
            if (m_modes.menuOpen)
                return LeaveMenu().Succeeded();
            if (m_position.caret.file != m_modes.menuFile) {
                if (Call(m_modes.menuFile, "").Failed()) {
                    Log(1, "%s: 右クリックメニューのスクリプトを開けません。", m_modes.menuFile.c_str());
                    return false;
                }
                m_modes.menuOpen = true;
                m_position.menuCalls = 0;
                return true;
            }
        }
        if (!m_modes.menuOpen && ((m_modes.hideEnabled && Decide(32)) || m_modes.hideRequest)) {
            m_modes.hideRequest = false;
            SetState(STATE_HIDDEN);
            if (m_screen)
                SetHiddenLook(true, false);
            HideGlyphs();
            return false;
        }
        if (!m_modes.menuOpen && ((m_modes.backlogEnabled && (Decide(136) || Decide(38))) || m_modes.backlogRequest)) {
            m_modes.backlogRequest = false;
            if (OpenBacklog().Failed())
                return false;
            SetState(STATE_BACKLOG);
            if (m_screen)
                SetHiddenLook(true, true);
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
            m_position.caret.autoDeadline = 0;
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
        if (m_position.caret.autoDeadline == 0 && m_modes.autoOn)
            m_position.caret.autoDeadline =
                static_cast<int32_t>(now + static_cast<uint32_t>(m_variables->GetInt("s.automodewait")));
    }
    if (state == STATE_STOPPED)
        m_debug.runToLine = 0;
    if (m_position.caret.autoDeadline != 0 && static_cast<uint32_t>(m_position.caret.autoDeadline) < now) {
        bool voicePlaying = m_modes.autoOn && IsVoicePlaying(m_modes.voiceWaitList);
        if (!voicePlaying) {
            m_position.caret.autoDeadline = 0;
            m_modes.waitReveal = m_modes.waitOut = false;
            HideGlyphs();
            SetState(STATE_RUNNING);
            return true;
        }
    }
    if ((m_modes.waitReveal && revealDone) || (m_modes.waitOut && (!m_message || m_message->IsOutDone()))) {
        m_modes.waitReveal = m_modes.waitOut = false;
        m_position.caret.autoDeadline = 0;
        SetState(STATE_RUNNING);
        return true;
    }
    return false;
}

CStatus CMainScript::LeaveMenu()
{
    // Return out of every call made inside the menu, then go to its "leave" label.
    while (m_modes.menuOpen && m_position.menuCalls > 0 && !m_position.callStack.empty())
        Return().Ignore(); // cannot fail: the call stack is not empty
    if (Goto(m_modes.menuFile, "leave").Failed()) {
        Log(1, "%s: ラベル leave が見つかりません。", m_modes.menuFile.c_str());
        return CStatus::Fail();
    }
    return CStatus::Ok();
}

void CMainScript::SaveOnExit()
{
    if (m_modes.autosaveMode != 0) {
        int32_t s = m_position.caret.state;
        if (s == STATE_TRANSITION || s == STATE_HIDDEN || s == STATE_BACKLOG || s == STATE_VIDEO)
            ResumeFromWait();
        if (m_modes.menuOpen)
            LeaveMenu().Ignore(); // says so itself when the label is missing
        Autosave(true);
    }
    WriteVariableFiles(true);
}

// Reading modes.

void CMainScript::SetAutoAllowed(bool on)
{
    if (!on)
        SetAuto(false);
    m_modes.autoAllowed = on;
}

void CMainScript::SetAuto(bool on)
{
    if (!m_modes.autoAllowed || m_modes.autoOn == on)
        return;
    m_modes.autoOn = on;
    auto it = m_modes.autoIndicators.find(m_text.currentMessageLayer);
    if (it != m_modes.autoIndicators.end() && !it->second.layer.empty() && (it->second.enabled || !on))
        SetLayerVisible(it->second.layer, on);
    m_variables->SetInt("s.status.automode", on ? 1 : 0);
    RunHandler(m_handlerSet.blocks[on ? HANDLER_AUTOMODE_IN : HANDLER_AUTOMODE_OUT]).Ignore();
}

void CMainScript::SetSkipAllowed(bool on)
{
    if (!on) {
        SetCommandSkip(false);
        SetControlSkip(false);
    }
    m_modes.skipAllowed = on;
}

void CMainScript::SetCommandSkip(bool on)
{
    if (!m_modes.skipAllowed || m_modes.commandSkip == on)
        return;
    m_modes.commandSkip = on;
    m_variables->SetInt("s.status.commandskip", on ? 1 : 0);
    RunHandler(m_handlerSet.blocks[on ? HANDLER_COMMANDSKIP_IN : HANDLER_COMMANDSKIP_OUT]).Ignore();
}

void CMainScript::SetControlSkip(bool on)
{
    if (!m_modes.skipAllowed || m_modes.controlSkip == on)
        return;
    m_modes.controlSkip = on;
    m_variables->SetInt("s.status.controlskip", on ? 1 : 0);
    RunHandler(m_handlerSet.blocks[on ? HANDLER_CONTROLSKIP_IN : HANDLER_CONTROLSKIP_OUT]).Ignore();
}

} // namespace quorvel
