#include "sound/Vorbis.h"

#include "base/Limits.h"
#include "resources/WholeFile.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

namespace quorvel {

struct CVorbis::SDecoder {
    OggVorbis_File file;
};

CVorbis::CVorbis() = default;

CVorbis::~CVorbis()
{
    CloseDecoder();
}

size_t CVorbis::ReadCallback(void* ptr, size_t size, size_t count, void* source)
{
    auto* self = static_cast<CVorbis*>(source);
    if (size == 0)
        return 0;
    const size_t left = self->m_buffer.size() - self->m_position;
    const size_t items = std::min(count, left / size);
    std::memcpy(ptr, self->m_buffer.data() + self->m_position, items * size);
    self->m_position += items * size;
    return items;
}

int CVorbis::SeekCallback(void* source, int64_t offset, int whence)
{
    auto* self = static_cast<CVorbis*>(source);
    int64_t base = 0;
    switch (whence) {
    case SEEK_SET:
        base = 0;
        break;
    case SEEK_CUR:
        base = int64_t(self->m_position);
        break;
    case SEEK_END:
        base = int64_t(self->m_buffer.size());
        break;
    default:
        return -1;
    }
    // A position outside the buffer is refused rather than clamped, so that the
    // decoder never reads past what the file holds.
    if (offset < -base || offset > int64_t(self->m_buffer.size()) - base)
        return -1;
    self->m_position = size_t(base + offset);
    return 0;
}

long CVorbis::TellCallback(void* source)
{
    return long(static_cast<CVorbis*>(source)->m_position);
}

bool CVorbis::OpenDecoder()
{
    CloseDecoder();
    m_position = 0;
    m_holes = 0;
    auto decoder = std::make_unique<SDecoder>();
    const ov_callbacks callbacks = {&ReadCallback, &SeekCallback, nullptr, &TellCallback};
    if (ov_open_callbacks(this, &decoder->file, nullptr, 0, callbacks) != 0)
        return true;
    m_decoder = std::move(decoder);
    return false;
}

void CVorbis::CloseDecoder()
{
    if (m_decoder) {
        ov_clear(&m_decoder->file);
        m_decoder.reset();
    }
}

bool CVorbis::Open(std::shared_ptr<CFile> file)
{
    CloseDecoder();
    m_buffer.clear();
    if (!file || ReadWholeFile(*file, m_buffer, kMaxSoundFileBytes) || OpenDecoder()) {
        m_buffer.clear();
        m_buffer.shrink_to_fit();
        return true;
    }
    const vorbis_info* info = ov_info(&m_decoder->file, -1);
    if (!info || info->channels < 1 || info->channels > 255 || info->rate < 1) {
        CloseDecoder();
        m_buffer.clear();
        return true;
    }
    m_sampleRate = uint32_t(info->rate);
    m_channels = uint16_t(info->channels);
    const ogg_int64_t samples = ov_pcm_total(&m_decoder->file, -1);
    m_totalBytes = samples > 0 ? uint64_t(samples) * m_channels * 2 : 0;
    return false;
}

int64_t CVorbis::Read(void* buffer, size_t bytes)
{
    if (!m_decoder)
        return kNotOpen;
    auto* out = static_cast<char*>(buffer);
    size_t produced = 0;
    // A run of holes without a single decoded sample between them is the end of
    // a stream that is damaged beyond repair.
    int holesInARow = 0;
    while (produced < bytes) {
        int section = 0;
        const size_t want = std::min<size_t>(bytes - produced, 1 << 20);
        const long got = ov_read(&m_decoder->file, out + produced, int(want), 0, 2, 1, &section);
        if (got == 0)
            break;
        if (got < 0) {
            // A damaged page in mid-stream (OV_HOLE, OV_EBADLINK) is skipped:
            // the decoder resumes at the next good page. Only 0 is the end.
            ++m_holes;
            if (++holesInARow > 64)
                break;
            continue;
        }
        holesInARow = 0;
        produced += size_t(got);
    }
    return int64_t(produced);
}

void CVorbis::Rewind()
{
    if (!m_decoder)
        return;
    if (OpenDecoder()) {
        // The same bytes opened before; failing now leaves the sound closed.
        CloseDecoder();
    }
}

bool CVorbisLoader::Load(std::shared_ptr<ISound>& out, std::shared_ptr<CFile> file)
{
    auto sound = std::make_shared<CVorbis>();
    if (sound->Open(std::move(file))) {
        out.reset();
        return true;
    }
    out = std::move(sound);
    return false;
}

} // namespace quorvel
