#include "sound/Vorbis.h"

#include "base/Charset.h"
#include "base/Limits.h"
#include "base/ScriptLog.h"
#include "resources/WholeFile.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace quorvel {

namespace {

// vorbisfile looks for the first page within about 64 KiB of the start; a file
// without the Ogg capture pattern in a wider window than that is not read whole.
constexpr size_t kOggSearchBytes = 128 * 1024;

// Holes reported one after another without a decoded sample between them: past
// this many the stream is taken as damaged beyond repair and ends.
constexpr int kMaxHolesInARow = 64;

// The largest single ov_read request; vorbisfile hands out at most one packet's
// samples per call anyway.
constexpr size_t kMaxDecodeRequest = size_t(1) << 20;

void Report(const std::string& name, const std::string& reasonUtf8)
{
    CScriptLog& log = CScriptLog::Instance();
    const int charset = log.GetCharset();
    log.Write(1, FromUtf8("Ogg Vorbis ファイル \"", charset) + name + FromUtf8("\": " + reasonUtf8, charset));
}

// True when the bytes hold an Ogg page start (capture pattern, version 0).
bool HasOggCapture(const std::string& bytes)
{
    for (size_t at = bytes.find("OggS"); at != std::string::npos; at = bytes.find("OggS", at + 1))
        if (at + 4 < bytes.size() && bytes[at + 4] == 0)
            return true;
    return false;
}

uint64_t SaturatingAdd(uint64_t a, uint64_t b)
{
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

uint64_t SaturatingMul(uint64_t a, uint64_t b)
{
    return b != 0 && a > std::numeric_limits<uint64_t>::max() / b ? std::numeric_limits<uint64_t>::max() : a * b;
}

} // namespace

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

int CVorbis::OpenDecoder()
{
    CloseDecoder();
    m_position = 0;
    m_holes = 0;
    m_ended = false;
    m_section = 0;
    m_partial.clear();
    m_partialUsed = 0;
    auto decoder = std::make_unique<SDecoder>();
    const ov_callbacks callbacks = {&ReadCallback, &SeekCallback, nullptr, &TellCallback};
    if (const int error = ov_open_callbacks(this, &decoder->file, nullptr, 0, callbacks); error != 0)
        return error; // ov_open_callbacks clears the decoder itself on failure
    m_decoder = std::move(decoder);
    return 0;
}

void CVorbis::CloseDecoder()
{
    if (m_decoder) {
        ov_clear(&m_decoder->file);
        m_decoder.reset();
    }
}

CStatus CVorbis::Open(std::shared_ptr<CFile> file)
{
    CloseDecoder();
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    if (!file)
        return CStatus::Fail();
    m_name = file->Name();
    // A look at the start first: a file of another kind (the WAV the fallback
    // pass offers to every loader) is neither read whole nor logged.
    const int64_t start = file->Tell();
    std::string head(kOggSearchBytes, '\0');
    head.resize(file->Read(head.data(), head.size()));
    if (start < 0 || !HasOggCapture(head) || file->Seek(start, 0) != 0)
        return CStatus::Fail();
    head = std::string();
    if (ReadWholeFile(*file, m_buffer, kMaxSoundFileBytes).Failed())
        return CStatus::Fail(); // the size refusal is logged there
    const vorbis_info* info = nullptr;
    if (const int error = OpenDecoder(); error != 0) {
        Report(m_name, "Ogg Vorbis のストリームとして開けません (vorbisfile のエラー " + std::to_string(error) + ")");
    } else if (info = ov_info(&m_decoder->file, 0);
               !info || info->channels < 1 || info->channels > 255 || info->rate < 1 || info->rate > 0x7fffffff) {
        Report(m_name, "チャンネル数かサンプリングレートが不正です");
        info = nullptr;
    }
    if (!info) {
        CloseDecoder();
        m_buffer.clear();
        m_buffer.shrink_to_fit();
        return CStatus::Fail();
    }
    m_sampleRate = uint32_t(info->rate);
    m_channels = uint16_t(info->channels);
    // The length is what the granule positions of the links that will play
    // claim: a hint, saturated rather than wrapped when a forged file overdoes it.
    uint64_t total = 0;
    const long links = ov_streams(&m_decoder->file);
    for (long link = 0; link < links; ++link) {
        const vorbis_info* linkInfo = ov_info(&m_decoder->file, int(link));
        if (!linkInfo || linkInfo->rate != info->rate || linkInfo->channels != info->channels)
            break;
        const ogg_int64_t samples = ov_pcm_total(&m_decoder->file, int(link));
        if (samples > 0)
            total = SaturatingAdd(total, SaturatingMul(uint64_t(samples), uint64_t(m_channels) * 2));
    }
    m_totalBytes = total;
    return CStatus::Ok();
}

long CVorbis::DecodeSome(char* out, size_t bytes)
{
    OggVorbis_File& vf = m_decoder->file;
    int section = m_section;
    const long got = ov_read(&vf, out, int(bytes), 0, 2, 1, &section);
    if (got == 0) {
        m_ended = true;
        return 0;
    }
    // A link with another format ends the sound. vorbisfile has then already
    // read that link's headers, so the check covers both a first decoded block
    // from it and a refusal because the request is smaller than its frame.
    const vorbis_info* info = ov_info(&vf, got > 0 ? section : -1);
    if (!info || uint32_t(info->rate) != m_sampleRate || info->channels != m_channels) {
        Report(m_name, "連結されたストリームの途中で形式が変わるため、そこで終わります");
        m_ended = true;
        return 0;
    }
    if (got < 0) {
        // A damaged page in mid-stream (OV_HOLE, OV_EBADLINK) is skipped: the
        // decoder resumes at the next good page. Only 0 is the end.
        ++m_holes;
        if (!m_reportedHole) {
            m_reportedHole = true;
            Report(m_name, "壊れた箇所を飛ばして再生を続けます");
        }
        return -1;
    }
    m_section = section;
    return got;
}

int64_t CVorbis::Read(void* buffer, size_t bytes)
{
    if (!m_decoder)
        return kNotOpen;
    auto* out = static_cast<char*>(buffer);
    const size_t frame = size_t(m_channels) * 2;
    size_t produced = 0;
    int holesInARow = 0;
    while (produced < bytes) {
        if (m_partialUsed < m_partial.size()) {
            const size_t count = std::min(bytes - produced, m_partial.size() - m_partialUsed);
            std::memcpy(out + produced, m_partial.data() + m_partialUsed, count);
            m_partialUsed += count;
            produced += count;
            continue;
        }
        if (m_ended)
            break;
        // vorbisfile hands out whole frames only; a request for less than one is
        // decoded into the partial frame and handed out from there.
        const size_t whole = std::min(bytes - produced, kMaxDecodeRequest) / frame * frame;
        long got;
        if (whole == 0) {
            m_partial.resize(frame);
            m_partialUsed = 0;
            got = DecodeSome(m_partial.data(), frame);
            m_partial.resize(got > 0 ? size_t(got) : 0);
        } else {
            got = DecodeSome(out + produced, whole);
            if (got > 0)
                produced += size_t(got);
        }
        if (got == 0)
            break;
        if (got < 0) {
            if (++holesInARow > kMaxHolesInARow) {
                Report(m_name, "壊れた箇所が続くため、そこで終わります");
                m_ended = true;
                break;
            }
            continue;
        }
        holesInARow = 0;
    }
    return int64_t(produced);
}

void CVorbis::Rewind()
{
    if (!m_decoder)
        return;
    if (OpenDecoder() != 0) {
        // The same bytes opened before; failing now leaves the sound closed.
        CloseDecoder();
    }
}

CStatus CVorbisLoader::Load(std::shared_ptr<ISound>& out, std::shared_ptr<CFile> file)
{
    return LoadSoundAs<CVorbis>(out, std::move(file));
}

} // namespace quorvel
