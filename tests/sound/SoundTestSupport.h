// Fixture makers for the decoder tests: WAVE files built field by field (so a
// test can break exactly one field), Ogg Vorbis files encoded with libvorbisenc,
// Ogg page surgery, and the reference decode through bare vorbisfile.
#pragma once

#include "sound/Sound.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::test {

// A RIFF chunk: id, little-endian size (the payload's unless claimed says
// otherwise) and the payload, without a pad byte.
std::string Chunk(const std::string& id, const std::string& payload, int64_t claimed = -1);

// A WAVE file; every field can be set to a wrong value.
struct SWave {
    uint16_t tag = 1;
    uint16_t channels = 2;
    uint32_t rate = 44100;
    uint16_t bits = 16;
    int64_t byteRate = -1;   // -1: consistent with the fields above
    int64_t blockAlign = -1; // -1: consistent
    int64_t fmtClaimed = -1; // size written in the fmt chunk header; -1: its real size
    std::string fmtExtra;    // bytes after the 16 standard format bytes
    std::string beforeFmt;   // whole chunks between "WAVE" and "fmt "
    std::string beforeData;  // whole chunks between "fmt " and "data"
    bool withData = true;
    int64_t dataClaimed = -1; // size written in the data chunk header; -1: the PCM size
    std::string pcm;

    std::string Build() const;
};

// Interleaved 16-bit PCM of a few mixed tones, different per channel.
std::string TonePcm16(int channels, long rate, long frames);

// An Ogg Vorbis stream of TonePcm16(channels, rate, frames) at the quality
// given (vorbisenc's -0.1..1 scale), under the Ogg serial number; empty when
// the encoder has no mode for the format.
std::string EncodeVorbis(int channels, long rate, long frames, int serial = 1, float quality = 0.3f);
// The same for any interleaved 16-bit PCM.
std::string EncodeVorbisPcm(const std::string& pcm, int channels, long rate, int serial = 1, float quality = 0.3f);

// The start offset and length of every page of an Ogg stream.
struct SPage {
    size_t offset;
    size_t size;
};
std::vector<SPage> OggPages(const std::string& ogg);
// Sets a page's granule position and makes its checksum right again.
void SetGranule(std::string& ogg, const SPage& page, int64_t granule);
// Recomputes a page's checksum after its bytes were changed on purpose.
void FixChecksum(std::string& ogg, const SPage& page);

// The whole PCM as bare vorbisfile gives it: ov_fopen / ov_open_callbacks and
// an ov_read loop (16-bit little-endian signed). With stopAtError the loop ends
// at the first negative result, as a reader that takes any error for the end.
std::string VorbisfileDecodeFile(const std::string& nativePath);
std::string VorbisfileDecodeMemory(const std::string& ogg, bool stopAtError = false);

// Everything a sound produces from where it stands, read in pieces of chunk bytes.
std::string ReadToEnd(ISound& sound, size_t chunk = 4096);

} // namespace quorvel::test
