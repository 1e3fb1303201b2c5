/*
 * Builds the inputs and references the sound decoder tests compare against. WAVE files are
 * assembled field by field from SWave through Chunk and PutLe. Ogg Vorbis streams come from
 * TonePcm16 fed to libvorbisenc by EncodeVorbisPcm. OggPages locates pages so a test can edit
 * their bytes, after which SetGranule or FixChecksum must run to make the CRC right again. The
 * reference PCM comes from a plain vorbisfile read loop, and ReadToEnd drains any ISound the same
 * way.
 */
#include "SoundTestSupport.h"

#include "common/BareVorbisMemory.h"

#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstring>

namespace quorvel::test {

namespace {

// Writes the lowest `bytes` bytes of value, least significant first; higher bits are dropped, so
// 0x12345 with bytes 2 gives 45 23.
void PutLe(std::string& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xff);
}

void AppendPage(std::string& out, const ogg_page& page)
{
    out.append(reinterpret_cast<const char*>(page.header), size_t(page.header_len));
    out.append(reinterpret_cast<const char*>(page.body), size_t(page.body_len));
}

std::string ReadLoop(OggVorbis_File& vf, bool stopAtError)
{
    std::string pcm;
    char buffer[4096];
    for (;;) {
        int section = 0;
        // Arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples. Zero means end of
        // stream. A negative result is a hole or error: the loop either stops on it or reads on
        // past it.
        const long got = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section);
        if (got == 0 || (got < 0 && stopAtError))
            break;
        if (got > 0)
            pcm.append(buffer, size_t(got));
    }
    // The decoder is cleared here on every path, so callers must not clear vf again.
    ov_clear(&vf);
    return pcm;
}

} // namespace

std::string Chunk(const std::string& id, const std::string& payload, int64_t claimed)
{
    std::string out = id;
    // A negative claim writes the real payload size; any other claim is cut to its low 4 bytes.
    PutLe(out, claimed < 0 ? payload.size() : uint64_t(claimed), 4);
    return out + payload;
}

std::string SWave::Build() const
{
    // Bytes per frame, e.g. 2 channels of 16 bits give 4, so the default byte rate at 44100 Hz is
    // 176400.
    const uint32_t frame = uint32_t(channels) * (bits / 8);
    std::string format;
    PutLe(format, tag, 2);
    PutLe(format, channels, 2);
    PutLe(format, rate, 4);
    PutLe(format, byteRate < 0 ? uint64_t(frame) * rate : uint64_t(byteRate), 4);
    PutLe(format, blockAlign < 0 ? frame : uint64_t(blockAlign), 2);
    PutLe(format, bits, 2);
    format += fmtExtra;
    // The extra chunks go in verbatim, with no pad byte added.
    std::string body = "WAVE" + beforeFmt + Chunk("fmt ", format, fmtClaimed) + beforeData;
    if (withData)
        body += Chunk("data", pcm, dataClaimed);
    // The RIFF size counts everything after its own field: "WAVE" and all chunks.
    return Chunk("RIFF", body);
}

std::string TonePcm16(int channels, long rate, long frames)
{
    std::string pcm;
    pcm.reserve(size_t(frames) * channels * 2);
    for (long i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        for (int c = 0; c < channels; ++c) {
            const double f = 330.0 * (c + 1);
            // Two partials per channel with peaks summing to at most 0.6, so v * 32767 always fits
            // in int16.
            const double v = 0.4 * std::sin(2 * M_PI * f * t) + 0.2 * std::sin(2 * M_PI * (f * 2.5 + 40 * t) * t);
            PutLe(pcm, uint16_t(int16_t(std::lround(v * 32767))), 2);
        }
    }
    return pcm;
}

std::string EncodeVorbis(int channels, long rate, long frames, int serial, float quality)
{
    return EncodeVorbisPcm(TonePcm16(channels, rate, frames), channels, rate, serial, quality);
}

std::string EncodeVorbisPcm(const std::string& pcm, int channels, long rate, int serial, float quality)
{
    // A trailing partial frame is ignored.
    const long frames = long(pcm.size() / (size_t(channels) * 2));
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
        vorbis_info_clear(&vi);
        return std::string(); // the encoder has no mode for this format
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, serial);

    std::string out;
    ogg_page page;
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    // Flushing here ends the header pages, so the audio packets start on a page of their own.
    while (ogg_stream_flush(&os, &page))
        AppendPage(out, page);

    // Takes every block the encoder has ready and turns its packets into pages; pageout emits only
    // full pages, so partial pages stay buffered.
    auto drain = [&] {
        ogg_packet packet;
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page))
                    AppendPage(out, page);
            }
        }
    };
    const auto* samples = reinterpret_cast<const unsigned char*>(pcm.data());
    for (long done = 0; done < frames;) {
        const long n = std::min(1024L, frames - done);
        float** buffer = vorbis_analysis_buffer(&vd, int(n));
        for (long i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c) {
                const size_t at = (size_t(done + i) * channels + c) * 2;
                // Rebuilds the little-endian signed sample and scales it to -1..1.
                buffer[c][i] = float(int16_t(samples[at] | (samples[at + 1] << 8))) / 32768.0f;
            }
        vorbis_analysis_wrote(&vd, int(n));
        drain();
        done += n;
    }
    // Zero frames marks the end of input, so the last blocks are released; the flush then writes
    // the final short page.
    vorbis_analysis_wrote(&vd, 0);
    drain();
    while (ogg_stream_flush(&os, &page))
        AppendPage(out, page);

    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

std::vector<SPage> OggPages(const std::string& ogg)
{
    std::vector<SPage> pages;
    size_t at = 0;
    // A page header is 27 bytes with the segment count at byte 26, then one lacing byte per
    // segment whose sum is the body length. The scan stops at the first spot without "OggS" or
    // where the header and table do not fit.
    while (at + 27 <= ogg.size() && ogg.compare(at, 4, "OggS") == 0) {
        const size_t segments = uint8_t(ogg[at + 26]);
        size_t size = 27 + segments;
        if (at + size > ogg.size())
            break;
        for (size_t i = 0; i < segments; ++i)
            size += uint8_t(ogg[at + 27 + i]);
        pages.push_back({at, size});
        at += size;
    }
    return pages;
}

void FixChecksum(std::string& ogg, const SPage& page)
{
    ogg_page og;
    auto* bytes = reinterpret_cast<unsigned char*>(ogg.data() + page.offset);
    og.header = bytes;
    og.header_len = long(27 + bytes[26]);
    og.body = bytes + og.header_len;
    og.body_len = long(page.size) - og.header_len;
    // Computes the CRC over header and body and stores it in the header, which points straight
    // into ogg.
    ogg_page_checksum_set(&og);
}

void SetGranule(std::string& ogg, const SPage& page, int64_t granule)
{
    // The granule position occupies header bytes 6 to 13, little-endian.
    for (int i = 0; i < 8; ++i)
        ogg[page.offset + 6 + i] = char((uint64_t(granule) >> (8 * i)) & 0xff);
    FixChecksum(ogg, page);
}

std::string VorbisfileDecodeFile(const std::string& nativePath)
{
    OggVorbis_File vf;
    // On failure it returns a marker text, not empty PCM, so comparisons against it fail.
    if (ov_fopen(nativePath.c_str(), &vf) != 0)
        return "<ov_fopen failed>";
    return ReadLoop(vf, false);
}

std::string VorbisfileDecodeMemory(const std::string& ogg, bool stopAtError)
{
    SBareVorbisMemory memory{&ogg, 0};
    OggVorbis_File vf;
    const ov_callbacks callbacks = SBareVorbisMemory::Callbacks();
    if (ov_open_callbacks(&memory, &vf, nullptr, 0, callbacks) != 0)
        return "<ov_open_callbacks failed>";
    return ReadLoop(vf, stopAtError);
}

std::string ReadToEnd(ISound& sound, size_t chunk)
{
    std::string pcm;
    std::string buffer(chunk, '\0');
    for (;;) {
        const int64_t got = sound.Read(buffer.data(), chunk);
        // Zero (the end) and negative results such as kNotOpen both end the loop.
        if (got <= 0)
            break;
        pcm.append(buffer, 0, size_t(got));
    }
    return pcm;
}

} // namespace quorvel::test
