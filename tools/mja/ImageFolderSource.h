// CImageFolderSource: the pictures of a folder of numbered PNG and JPEG images,
// decoded by the engine's own image loaders (so the stream shows exactly what the
// engine would show of each file) and ordered by the number in their names:
// frame2.png comes before frame10.png.
#pragma once

#include "FrameSource.h"

#include "display/GraphicLoader.h"
#include "display/Surface.h"

#include <memory>
#include <string>
#include <vector>

namespace quorvel::mja {

class CImageFolderSource : public IFrameSource {
public:
    CImageFolderSource();

    CStatus Open(const std::string& nativePath) override;
    // Any image decoded with an alpha channel (a PNG that has one) gives the
    // stream alpha; images are decoded until one has it.
    CStatus FindAlpha(bool& alpha) override;
    double FrameRate() const override { return 0; }
    void SetOutputRate(uint32_t) override {}
    CStatus Next(const ISurface*& picture, int64_t& copies) override;

    // The image files of a folder in frame order: those the loaders read by their
    // extension, ordered by the last number in each name. A name without a number,
    // or two names with the same number, fail: the order would be a guess.
    static CStatus ListFrames(const std::string& folder, const std::vector<std::string>& extensions,
                              std::vector<std::string>& files);

private:
    // Decodes the file at `index` into `surface`, refusing an image larger than
    // the engine shows or of another size than the first one.
    CStatus Decode(size_t index, CSurface& surface);

    std::vector<std::unique_ptr<IGraphicLoader>> m_loaders;
    std::vector<std::string> m_files; // native paths in frame order
    size_t m_next = 0;
    // The size of the first image, which every other must have (0 until known).
    int32_t m_width = 0;
    int32_t m_height = 0;
    std::string m_refusal; // why the size gate refused the image being decoded
    CSurface m_picture;
};

} // namespace quorvel::mja
