#include "sound/SoundLoaders.h"

#include "sound/Vorbis.h"
#include "sound/Wave.h"

#include <algorithm>

namespace quorvel {

CSoundLoaders::CSoundLoaders(std::shared_ptr<CFileFactory> files) : m_files(std::move(files))
{
    if (!m_files)
        m_files = std::make_shared<CQelPackFileFactory>();
}

void CSoundLoaders::Extensions(std::vector<std::string>& out) const
{
    out.clear();
}

CStatus CSoundLoaders::Add(std::shared_ptr<ISoundLoader> loader)
{
    if (!loader || std::find(m_loaders.begin(), m_loaders.end(), loader) != m_loaders.end())
        return CStatus::Fail();
    m_loaders.push_back(std::move(loader));
    return CStatus::Ok();
}

CStatus CSoundLoaders::TryLoader(ISoundLoader& loader, std::shared_ptr<ISound>& out, const std::shared_ptr<CFile>& file)
{
    // A loader that failed may have read part of the file; the next one starts
    // from the beginning again.
    if (file->Seek(0, 0) != 0)
        return CStatus::Fail();
    out.reset();
    if (loader.Load(out, file).Failed() || !out) {
        out.reset();
        return CStatus::Fail();
    }
    return CStatus::Ok();
}

CStatus CSoundLoaders::Load(std::shared_ptr<ISound>& out, std::shared_ptr<CFile> file)
{
    out.reset();
    if (!file)
        return CStatus::Fail();
    for (auto& loader : m_loaders)
        if (TryLoader(*loader, out, file).Succeeded())
            return CStatus::Ok();
    return CStatus::Fail();
}

CStatus CSoundLoaders::LoadByName(std::shared_ptr<ISound>& out, const std::string& name)
{
    out.reset();
    std::vector<std::string> extensions;
    std::shared_ptr<CFile> file(m_files->Create());
    if (!file->Open(name)) {
        // The loaders standing for the name's extension (exact case) first, then
        // every other one on the same file. A loader that failed on these bytes
        // fails again, so it is not run (and its complaint not logged) twice.
        const size_t dot = name.rfind('.');
        const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
        std::vector<const ISoundLoader*> tried;
        for (auto& loader : m_loaders) {
            loader->Extensions(extensions);
            if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end())
                continue;
            if (TryLoader(*loader, out, file).Succeeded())
                return CStatus::Ok();
            tried.push_back(loader.get());
        }
        for (auto& loader : m_loaders)
            if (std::find(tried.begin(), tried.end(), loader.get()) == tried.end()
                && TryLoader(*loader, out, file).Succeeded())
                return CStatus::Ok();
        return CStatus::Fail();
    }
    // The name does not open as given: name + "." + extension, loader by loader,
    // so "bgm01" finds bgm01.ogg before bgm01.wav.
    for (auto& loader : m_loaders) {
        loader->Extensions(extensions);
        for (const std::string& extension : extensions) {
            std::shared_ptr<CFile> candidate(m_files->Create());
            if (!candidate->Open(name + "." + extension) && TryLoader(*loader, out, candidate).Succeeded())
                return CStatus::Ok();
        }
    }
    return CStatus::Fail();
}

std::shared_ptr<CSoundLoaders> CSoundLoaders::CreateDefault(std::shared_ptr<CFileFactory> files)
{
    auto loaders = std::make_shared<CSoundLoaders>(std::move(files));
    (void)loaders->Add(std::make_shared<CVorbisLoader>());
    (void)loaders->Add(std::make_shared<CWaveLoader>());
    return loaders;
}

} // namespace quorvel
