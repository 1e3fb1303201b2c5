// CGraphicLoaders: the chain of image loaders the screen decodes every image
// through. It opens names through the file factory, prefers the loaders that list
// the name's extension, and tries extension-less names with each loader's
// extensions appended ("png", then "jpg", then "jpeg").
#pragma once

#include "display/GraphicLoader.h"
#include "resources/PackFile.h"

#include <memory>
#include <string>
#include <vector>

namespace quorvel {

class CGraphicLoaders : public IGraphicLoader {
public:
    explicit CGraphicLoaders(CFileFactory* fileFactory) : m_fileFactory(fileFactory) {}

    void getExtensions(std::vector<std::string>& out) override;
    // Tries each loader in order on the open file; true when none succeeds.
    [[nodiscard]] bool load(ISurface* target, CFile& file) override;
    // Every loader of the chain (and any added later) asks this gate.
    void SetSizeGate(SizeGate gate) override;

    // Takes ownership; null and loaders already present are ignored.
    void add(std::unique_ptr<IGraphicLoader> loader);
    // Opens and decodes a file by engine name. Returns true when it failed (the
    // contract of this interface).
    [[nodiscard]] bool loadFile(ISurface* target, const std::string& name);
    // Why the last loadFile failed on a file that exists: the reason of the first
    // loader that tried it (the one its extension names, else the first); empty
    // when it succeeded or found no file.
    std::string DecodeError() const override { return m_decodeError; }

    size_t size() const { return m_loaders.size(); }
    IGraphicLoader* At(size_t i) const { return m_loaders[i].get(); }

private:
    // Tries one loader on the file from its start; remembers the first reason.
    bool TryLoader(IGraphicLoader& loader, ISurface* target, CFile& file);

    std::string m_decodeError;
    CFileFactory* m_fileFactory;
    std::vector<std::unique_ptr<IGraphicLoader>> m_loaders;
    SizeGate m_gate;
};

// The extension of the last path component (text after its last '.'), or "".
std::string GetImageExtension(const std::string& name);

// The engine's image loaders in the order they are tried (PNG, then JPEG). The
// screen's chain and the glyph source of pre-rendered fonts are both made from
// this list, so a glyph image decodes exactly as a layer image does.
std::vector<std::unique_ptr<IGraphicLoader>> CreateImageLoaders();

} // namespace quorvel
