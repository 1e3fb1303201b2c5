/*
 * Implements the loader chain, where success is false throughout, following the interface's
 * inverted contract. load and TryLoader rewind the file before each loader and stop at the first
 * one that succeeds. loadFile first opens the name as given and tries the loaders that list its
 * extension before the rest. It then tries the name with each loader's extensions appended. The
 * size gate set on the chain is kept in m_gate and handed to every loader, including ones added
 * later, so all of them refuse the same sizes.
 */
#include "display/GraphicLoaders.h"

#include "display/Jpg.h"
#include "display/Png.h"

#include <algorithm>

namespace quorvel {

std::string GetImageExtension(const std::string& name)
{
    // Only a dot inside the last path component counts: for "dir.v2/readme" the dot sits before
    // the slash, so the result is empty, while "a/b.png" gives "png".
    size_t slash = name.find_last_of("\\/");
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot < start)
        return std::string();
    return name.substr(dot + 1);
}

std::vector<std::unique_ptr<IGraphicLoader>> CreateImageLoaders()
{
    std::vector<std::unique_ptr<IGraphicLoader>> loaders;
    loaders.push_back(std::make_unique<CPng>());
    loaders.push_back(std::make_unique<CJpg>());
    return loaders;
}

void CGraphicLoaders::getExtensions(std::vector<std::string>& out)
{
    // out is cleared once here; each loader's list is then appended after the lists of the loaders
    // before it.
    out.clear();
    std::vector<std::string> one;
    for (auto& loader : m_loaders) {
        loader->getExtensions(one);
        out.insert(out.end(), one.begin(), one.end());
    }
}

bool CGraphicLoaders::load(ISurface* target, CFile& file)
{
    for (auto& loader : m_loaders) {
        // Rewound before every attempt, because a loader that gave up may already have read part
        // of the file.
        file.Seek(0, 0);
        if (!loader->load(target, file))
            return false;
    }
    return true;
}

void CGraphicLoaders::SetSizeGate(SizeGate gate)
{
    // Kept so that add can hand the same gate to loaders that join the chain later.
    m_gate = std::move(gate);
    for (auto& loader : m_loaders)
        loader->SetSizeGate(m_gate);
}

void CGraphicLoaders::add(std::unique_ptr<IGraphicLoader> loader)
{
    if (!loader)
        return;
    for (auto& l : m_loaders)
        if (l.get() == loader.get())
            return;
    loader->SetSizeGate(m_gate);
    m_loaders.push_back(std::move(loader));
}

bool CGraphicLoaders::TryLoader(IGraphicLoader& loader, ISurface* target, CFile& file)
{
    // Every loader starts at the beginning of the file, whatever the previous one
    // read before it gave up.
    file.Seek(0, 0);
    if (!loader.load(target, file)) {
        // A success wipes any reason an earlier loader gave, so DecodeError is empty after a
        // successful loadFile.
        m_decodeError.clear();
        return false;
    }
    // Only the first failing loader's reason is kept; later failures on the same file do not
    // overwrite it.
    if (m_decodeError.empty())
        m_decodeError = loader.DecodeError();
    return true;
}

bool CGraphicLoaders::loadFile(ISurface* target, const std::string& name)
{
    m_decodeError.clear();
    // Without a file factory nothing can be opened, so the call fails with no reason recorded.
    if (!m_fileFactory)
        return true;
    std::vector<std::string> extensions;
    {
        std::unique_ptr<CFile> file = m_fileFactory->Create();
        if (!file->Open(name)) {
            const std::string ext = GetImageExtension(name);
            // Loaders that list the name's extension go first; each one tried is remembered so
            // that the fallback pass below skips it.
            std::vector<IGraphicLoader*> tried;
            if (!ext.empty()) {
                for (auto& loader : m_loaders) {
                    loader->getExtensions(extensions);
                    if (std::find(extensions.begin(), extensions.end(), ext) == extensions.end())
                        continue;
                    if (!TryLoader(*loader, target, *file))
                        return false;
                    tried.push_back(loader.get());
                }
            }
            for (auto& loader : m_loaders) {
                if (std::find(tried.begin(), tried.end(), loader.get()) != tried.end())
                    continue; // same file, same loader: the answer would not change
                if (!TryLoader(*loader, target, *file))
                    return false;
            }
        }
    }
    // Also reached when the name opened but every loader failed. Each loader then tries the name
    // plus each of its own extensions, so "bg" becomes "bg.jpg" and then "bg.jpeg" for the JPEG
    // loader. Names that do not open are skipped.
    for (auto& loader : m_loaders) {
        loader->getExtensions(extensions);
        for (const std::string& ext : extensions) {
            std::unique_ptr<CFile> file = m_fileFactory->Create();
            if (file->Open(name + "." + ext))
                continue;
            if (!TryLoader(*loader, target, *file))
                return false;
        }
    }
    return true;
}

} // namespace quorvel
