// CSoundLoaders: picks the loader for a sound file name. Files are opened through
// the file factory, so sounds come from pack archives and loose files alike.
#pragma once

#include "base/Status.h"
#include "resources/PackFile.h"
#include "sound/SoundLoader.h"

#include <memory>
#include <string>
#include <vector>

namespace quorvel {

class CSoundLoaders : public ISoundLoader {
public:
    explicit CSoundLoaders(std::shared_ptr<CFileFactory> files);

    // The list as a whole stands for no extension of its own.
    void Extensions(std::vector<std::string>& out) const override;
    // Tries every loader in order on the opened file; the first success wins.
    CStatus Load(std::shared_ptr<ISound>& out, std::shared_ptr<CFile> file) override;

    // Appends a loader; fails for a null loader or one already in the list.
    CStatus Add(std::shared_ptr<ISoundLoader> loader);

    // Opens name and decodes it: first with the loaders whose extension matches
    // the name's (exact case), then with every loader. When name itself does not
    // open, name + "." + each loader's extension is tried in loader order, so
    // "bgm01" finds bgm01.ogg before bgm01.wav. Fails when nothing decodes.
    CStatus LoadByName(std::shared_ptr<ISound>& out, const std::string& name);

    // The loaders the engine uses: Ogg Vorbis first, then WAV.
    static std::shared_ptr<CSoundLoaders> CreateDefault(std::shared_ptr<CFileFactory> files);
    // The loaders in the order they are tried (the names LoadByName tries follow it).
    const std::vector<std::shared_ptr<ISoundLoader>>& Loaders() const { return m_loaders; }

private:
    CStatus TryLoader(ISoundLoader& loader, std::shared_ptr<ISound>& out, const std::shared_ptr<CFile>& file);

    std::shared_ptr<CFileFactory> m_files;
    std::vector<std::shared_ptr<ISoundLoader>> m_loaders;
};

} // namespace quorvel
