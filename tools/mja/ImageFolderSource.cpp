#include "ImageFolderSource.h"

#include "base/Limits.h"
#include "base/Text.h"
#include "display/GraphicLoaders.h"
#include "display/Jpg.h"
#include "display/Png.h"
#include "resources/Disk.h"
#include "resources/File.h"

#include <algorithm>
#include <filesystem>
#include <utility>

namespace quorvel::mja {

namespace fs = std::filesystem;

namespace {

// The last run of digits in a file name's stem, without leading zeros ("0" for a
// run of zeros); empty when there is none. Kept as text, so a number of any length
// orders correctly: a shorter number is the smaller one.
std::string FrameNumber(const std::string& stem)
{
    size_t end = stem.size();
    while (end > 0 && !(stem[end - 1] >= '0' && stem[end - 1] <= '9'))
        --end;
    size_t start = end;
    while (start > 0 && stem[start - 1] >= '0' && stem[start - 1] <= '9')
        --start;
    while (start + 1 < end && stem[start] == '0')
        ++start;
    return stem.substr(start, end - start);
}

// The extension in lower case without its dot ("" for none), as loaders list them.
std::string Extension(const fs::path& path)
{
    const std::string ext = path.extension().string();
    return ext.empty() ? ext : AsciiLower(ext.substr(1));
}

bool NumberLess(const std::string& a, const std::string& b)
{
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// Why the loader failed, as it says it.
std::string LoaderError(const IGraphicLoader& loader)
{
    if (const auto* png = dynamic_cast<const CPng*>(&loader))
        return png->GetLastError();
    if (const auto* jpg = dynamic_cast<const CJpg*>(&loader))
        return jpg->GetLastError();
    return std::string();
}

} // namespace

CImageFolderSource::CImageFolderSource() : m_loaders(CreateImageLoaders())
{
    // The gate sees each image's declared size before any pixel memory is taken,
    // so a mismatched or oversized image is named with its size without decoding.
    for (auto& loader : m_loaders)
        loader->SetSizeGate([this](int64_t width, int64_t height, int32_t) {
            if (!IsImageSizeAcceptable(width, height))
                m_refusal = "is " + std::to_string(width) + "x" + std::to_string(height)
                            + " pixels; the engine shows images of at most " + std::to_string(kMaxImageDimension)
                            + " pixels a side";
            else if (m_width > 0 && (width != m_width || height != m_height))
                m_refusal = "is " + std::to_string(width) + "x" + std::to_string(height) + " pixels but "
                            + PrintableText(m_files.front()) + ", the first frame, is " + std::to_string(m_width) + "x"
                            + std::to_string(m_height) + "; every frame must have the same size";
            return !m_refusal.empty();
        });
}

CStatus CImageFolderSource::ListFrames(const std::string& folder, const std::vector<std::string>& extensions,
                                       std::vector<std::string>& files)
{
    struct SFrame {
        std::string number;
        std::string path;
    };
    std::vector<SFrame> frames;
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::string ext = Extension(it->path());
        // A link that leads nowhere is no image, not a folder that cannot be read.
        std::error_code entryError;
        if (name[0] == '.' || std::find(extensions.begin(), extensions.end(), ext) == extensions.end()
            || !it->is_regular_file(entryError))
            continue;
        std::string number = FrameNumber(it->path().stem().string());
        if (number.empty())
            return CStatus::Fail(PrintableText(it->path().string()) + " has no frame number in its name");
        frames.push_back({std::move(number), it->path().string()});
    }
    if (ec)
        return CStatus::Fail("cannot read the folder " + PrintableText(folder) + ": " + ec.message());
    if (frames.empty())
        return CStatus::Fail("no PNG or JPEG images in " + PrintableText(folder));
    std::sort(frames.begin(), frames.end(), [](const SFrame& a, const SFrame& b) {
        return a.number != b.number ? NumberLess(a.number, b.number) : a.path < b.path;
    });
    for (size_t i = 1; i < frames.size(); ++i)
        if (frames[i].number == frames[i - 1].number)
            return CStatus::Fail(PrintableText(frames[i - 1].path) + " and " + PrintableText(frames[i].path)
                                 + " have the same frame number");
    files.clear();
    for (SFrame& frame : frames)
        files.push_back(std::move(frame.path));
    return CStatus::Ok();
}

CStatus CImageFolderSource::Open(const std::string& nativePath)
{
    std::vector<std::string> extensions, one;
    for (auto& loader : m_loaders) {
        loader->getExtensions(one);
        extensions.insert(extensions.end(), one.begin(), one.end());
    }
    m_next = 0;
    m_width = m_height = 0;
    return ListFrames(nativePath, extensions, m_files);
}

CStatus CImageFolderSource::Decode(size_t index, CSurface& surface)
{
    const std::string& path = m_files[index];
    auto file = std::make_shared<CFile>();
    if (file->Open(CDisk::FromNative(fs::absolute(path).lexically_normal().string())))
        return CStatus::Fail("cannot open " + PrintableText(path));
    // As the engine loads a layer image: the loader its extension names first,
    // then the others, for a file whose extension is wrong.
    const std::string ext = Extension(path);
    std::vector<IGraphicLoader*> order;
    for (auto& loader : m_loaders)
        order.push_back(loader.get());
    std::vector<std::string> extensions;
    std::stable_partition(order.begin(), order.end(), [&](IGraphicLoader* loader) {
        loader->getExtensions(extensions);
        return std::find(extensions.begin(), extensions.end(), ext) != extensions.end();
    });
    m_refusal.clear();
    for (IGraphicLoader* loader : order) {
        file->Seek(0, SEEK_SET);
        if (!loader->load(&surface, *file)) {
            if (m_width == 0) {
                m_width = surface.getWidth();
                m_height = surface.getHeight();
            }
            return CStatus::Ok();
        }
        // An image refused for its size is refused by every loader.
        if (!m_refusal.empty())
            return CStatus::Fail(PrintableText(path) + " " + m_refusal);
    }
    const std::string why = LoaderError(*order.front());
    return CStatus::Fail("cannot decode " + PrintableText(path) + (why.empty() ? "" : ": " + why));
}

CStatus CImageFolderSource::FindAlpha(bool& alpha)
{
    alpha = false;
    CSurface probe;
    for (size_t i = 0; i < m_files.size() && !alpha; ++i) {
        if (CStatus decoded = Decode(i, probe); decoded.Failed())
            return decoded;
        alpha = probe.getFormat() == SURFACE_FORMAT_ARGB;
    }
    return CStatus::Ok();
}

CStatus CImageFolderSource::Next(const ISurface*& picture, int64_t& copies)
{
    picture = nullptr;
    copies = 0;
    if (m_next >= m_files.size())
        return CStatus::Ok();
    if (CStatus decoded = Decode(m_next, m_picture); decoded.Failed())
        return decoded;
    ++m_next;
    picture = &m_picture;
    copies = 1;
    return CStatus::Ok();
}

} // namespace quorvel::mja
