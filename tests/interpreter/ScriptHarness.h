// Runs scripts through the interpreter in-process: a temporary game folder with
// the given files, a message layer that records the text it receives, and frames
// stepped on a fake clock. Log lines are collected for assertions.
#pragma once

#include "base/DynamicVariables.h"
#include "base/ScriptLog.h"
#include "display/MainScreen.h"
#include "display/Tween.h"
#include "display/soft/SoftRenderer.h"
#include "interpreter/MainScript.h"
#include "interpreter/MessageLayerPort.h"
#include "platform/Input.h"
#include "platform/headless/HeadlessPlatform.h"
#include "resources/Disk.h"
#include "save/SaveData.h"
#include "script/QelVariables.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace quorvel::test {

class CRecordingMessageLayer : public IMessageLayerPort {
public:
    size_t AddText(const std::string& text) override
    {
        size_t fit = text.size();
        if (capacity >= 0 && static_cast<size_t>(capacity) < used + text.size())
            fit = used >= static_cast<size_t>(capacity) ? 0 : static_cast<size_t>(capacity) - used;
        shown += text.substr(0, fit);
        used += fit;
        return fit;
    }
    void ApplyTweens(bool instant) override { reveals.push_back(instant); }
    bool IsRevealDone() override { return revealDone; }
    void FinishReveal() override
    {
        revealDone = true;
        ++finished;
    }
    bool IsOutDone() override { return true; }
    void ShowGlyph() override { glyph = true; }
    void HideGlyph() override { glyph = false; }

    std::string shown;
    size_t used = 0;
    long capacity = -1; // bytes a page holds; -1 = unlimited
    std::vector<bool> reveals;
    bool revealDone = true;
    int finished = 0;
    bool glyph = false;
};

// The files of a game folder, by relative native path.
struct SGameFiles {
    SGameFiles(std::initializer_list<std::pair<const std::string, std::string>> list) : files(list) {}
    std::map<std::string, std::string> files;
};

class CScriptHarness {
public:
    // With a window size, the interpreter gets a screen drawn by the software
    // renderer off-screen, and the input state of a headless platform. A game size
    // that differs from the window's is fitted into it as the application does.
    explicit CScriptHarness(const SGameFiles& game, const std::string& charset = "utf-8", int32_t width = 0,
                            int32_t height = 0, int32_t gameWidth = 0, int32_t gameHeight = 0)
    {
        const auto& files = game.files;
        static int counter = 0;
        m_dir = std::filesystem::temp_directory_path()
                / ("quorvel-script-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(m_dir);
        for (auto& [name, text] : files) {
            std::filesystem::path p = m_dir / name;
            std::filesystem::create_directories(p.parent_path());
            std::ofstream(p, std::ios::binary) << text;
        }
        CDynamicVariables& dv = CDynamicVariables::Instance();
        dv.Clear();
        dv.SetString("ini.Boot", "main.iet");
        dv.SetString("ini.Charset", charset);
        dv.SetString("GameDataPath", CDisk::FromNative(m_dir.string()));
        dv.SetString("SaveDataPath", CDisk::FromNative(m_dir.string()));
        CDisk::SetCurrentDirectory(CDisk::FromNative(m_dir.string()));
        CScriptLog::Instance().ClearRecent();
        CTweenRegistry::Instance().clear();
        if (width > 0) {
            SWindowDesc desc;
            desc.width = width;
            desc.height = height;
            if (platform.CreateWindow(desc).Failed())
                failedToStart = true;
            input = std::make_unique<CInput>(platform);
            auto set = std::make_unique<CGraphicRenderer>();
            auto soft = std::make_unique<CSoftRenderer>(width, height);
            IGraphicRenderer* r = soft.get();
            if (set->add(std::move(soft), std::make_unique<CLayerFactory>(r), std::make_unique<CSurfaceFactory>())
                    .Failed())
                failedToStart = true;
            SScreenSettings settings;
            settings.cacheBudget = 1 << 26;
            settings.gameWidth = gameWidth;
            settings.gameHeight = gameHeight;
            screen = std::make_unique<CMainScreen>(std::move(set), nullptr, settings);
            CInput* in = input.get();
            screen->SetInputMappingListener([in](float scale, float x, float y) {
                in->SetScale(scale);
                in->SetOffset(x, y);
            });
            screen->fitToWindow();
        }
        script = std::make_unique<CMainScript>(screen.get(), input.get());
        // With a screen, text goes to the real message layers; without one, to the
        // recording double.
        if (!screen)
            script->SetMessageLayer(&message);
        script->Seed(1);
        failedToStart = script->Initialize() || failedToStart;
        script->SetDebugMode(1);
        script->SetDebugLevel(3);
    }

    ~CScriptHarness()
    {
        script.reset();
        screen.reset();
        CTweenRegistry::Instance().clear();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
        CDynamicVariables::Destroy();
    }

    // Runs frames of 16 ms until the script quits or the frame budget is spent.
    int Run(int frames = 600)
    {
        int i = 0;
        for (; i < frames && script->GetState() != STATE_QUIT; ++i)
            Frame(16);
        return i;
    }

    // One frame as the application runs it: tweens, input, screen, interpreter, render.
    void Frame(uint32_t ms)
    {
        now += ms;
        platform.PrepareFrame(++frame);
        CTweenRegistry::Instance().tick(now);
        if (input)
            input->Update(now);
        if (screen)
            screen->update();
        script->Update(now);
        if (screen)
            screen->render();
        // Saves are written on their own thread; a test looks at the disk after
        // the frame that asked for them.
        script->GetSaveData().Flush();
    }

    // The pixel of the last rendered frame as 0xRRGGBB.
    uint32_t Pixel(int32_t x, int32_t y)
    {
        ISurface* frame = screen ? screen->GetFrameBuffer() : nullptr;
        if (!frame)
            return 0xFFFFFFFFu;
        return frame->getPixel(CPoint(x, y)) & 0xFFFFFFu;
    }

    std::string Var(const std::string& name) { return script->GetVariables().GetString(name); }

    // Log lines written since the harness started, without their line feeds.
    std::vector<std::string> Log() const
    {
        std::vector<std::string> lines;
        for (const std::string& l : CScriptLog::Instance().GetRecent())
            lines.push_back(l.substr(0, l.size() - (l.empty() || l.back() != '\n' ? 0 : 1)));
        return lines;
    }
    bool LogHas(const std::string& text) const
    {
        for (const std::string& l : Log())
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }

    std::filesystem::path Dir() const { return m_dir; }

    CRecordingMessageLayer message;
    CHeadlessPlatform platform;
    std::unique_ptr<CInput> input;
    std::unique_ptr<CMainScreen> screen;
    std::unique_ptr<CMainScript> script;
    bool failedToStart = false;
    uint32_t now = 1000;
    uint32_t frame = 0;

private:
    std::filesystem::path m_dir;
};

} // namespace quorvel::test
