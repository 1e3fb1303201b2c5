// ISoundLoader: decodes one kind of sound file. A loader lists the file
// extensions it stands for and turns an opened file into an opened ISound.
#pragma once

#include "base/Status.h"
#include "sound/Sound.h"

#include <memory>
#include <string>
#include <vector>

namespace quorvel {

class ISoundLoader {
public:
    virtual ~ISoundLoader() = default;
    // Extensions without the dot, as the loader compares them (exact case).
    virtual void Extensions(std::vector<std::string>& out) const = 0;
    // Creates the decoder and opens it on file (positioned at its start). On
    // failure out stays empty.
    virtual CStatus Load(std::shared_ptr<ISound>& out, std::shared_ptr<CFile> file) = 0;
};

// The Load of a loader of one decoder type: create it and open it on the file.
template <class TSound> CStatus LoadSoundAs(std::shared_ptr<ISound>& out, std::shared_ptr<CFile> file)
{
    auto sound = std::make_shared<TSound>();
    if (sound->Open(std::move(file)).Failed()) {
        out.reset();
        return CStatus::Fail();
    }
    out = std::move(sound);
    return CStatus::Ok();
}

} // namespace quorvel
