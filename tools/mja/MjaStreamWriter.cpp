/*
 * Writes a stream into a temporary file named after the output plus ".tmp" and the process id, and
 * renames it to the output in Finish. Open writes an 8-byte header: three letters, an alpha flag
 * byte, then the frame rate. Each frame then follows as one or two chunks, each a 32-bit length
 * and the JPEG bytes. Calls go Open, WriteFrame for each frame, then Finish. A null m_out means no
 * stream is open; Abandon, from the destructor or a new Open, deletes an unfinished temporary
 * file.
 */
#include "MjaStreamWriter.h"

#include "base/Text.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace quorvel::mja {

namespace {

// Little-endian: 30 becomes the bytes 30, 0, 0, 0.
void PutU32(uint8_t* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace

CMjaStreamWriter::~CMjaStreamWriter()
{
    Abandon();
}

void CMjaStreamWriter::Abandon()
{
    // Finish sets m_out to null, so a finished stream's renamed file is never removed here.
    if (!m_out)
        return;
    std::fclose(m_out);
    m_out = nullptr;
    std::remove(m_tempPath.c_str());
}

CStatus CMjaStreamWriter::Open(const std::string& nativePath, bool alpha, uint32_t framesPerSecond)
{
    Abandon();
    m_path = nativePath;
    // The process id keeps two runs writing the same output from sharing one temporary file.
    m_tempPath = nativePath + ".tmp" + std::to_string(::getpid());
    m_alpha = alpha;
    // "x": a file of that name already there is never written through.
    m_out = std::fopen(m_tempPath.c_str(), "wbx");
    if (!m_out)
        return CStatus::Fail("cannot write " + PrintableText(m_tempPath) + ": " + std::strerror(errno));
    uint8_t header[8] = {'M', 'J', 'A', static_cast<uint8_t>(alpha ? 1 : 0)};
    PutU32(header + 4, framesPerSecond);
    return WriteBytes(header, sizeof header);
}

CStatus CMjaStreamWriter::WriteBytes(const void* data, size_t size)
{
    if (!m_out)
        return CStatus::Fail("the stream is not open");
    if (size > 0 && std::fwrite(data, 1, size, m_out) != size)
        return CStatus::Fail("cannot write " + PrintableText(m_tempPath) + ": " + std::strerror(errno));
    return CStatus::Ok();
}

CStatus CMjaStreamWriter::WriteChunk(const std::vector<uint8_t>& bytes)
{
    // The length prefix holds only 32 bits, so a longer chunk could not be described.
    if (bytes.size() > UINT32_MAX)
        return CStatus::Fail("a frame's JPEG is larger than a chunk holds");
    uint8_t length[4];
    PutU32(length, static_cast<uint32_t>(bytes.size()));
    if (CStatus written = WriteBytes(length, sizeof length); written.Failed())
        return written;
    return WriteBytes(bytes.data(), bytes.size());
}

CStatus CMjaStreamWriter::WriteFrame(const std::vector<uint8_t>& colour, const std::vector<uint8_t>* alpha)
{
    // The header's alpha flag tells a reader whether each frame has one chunk or two, so every
    // frame must match it.
    if ((alpha != nullptr) != m_alpha)
        return CStatus::Fail(m_alpha ? "a frame without the alpha image the stream promises"
                                     : "an alpha image in a stream without alpha");
    if (CStatus written = WriteChunk(colour); written.Failed())
        return written;
    return alpha ? WriteChunk(*alpha) : CStatus::Ok();
}

CStatus CMjaStreamWriter::Finish()
{
    if (!m_out)
        return CStatus::Fail("the stream is not open");
    int error = 0;
    if (std::fflush(m_out) != 0 || ::fsync(::fileno(m_out)) != 0)
        error = errno;
    // Keeps the first error, from flush or sync, over a later close error.
    if (std::fclose(m_out) != 0 && error == 0)
        error = errno;
    m_out = nullptr;
    // Renames only after flush, sync and close all succeed; on any failure the temporary file is
    // removed and the output name is left as it was.
    if (error == 0 && std::rename(m_tempPath.c_str(), m_path.c_str()) != 0)
        error = errno;
    if (error != 0) {
        std::remove(m_tempPath.c_str());
        return CStatus::Fail("cannot write " + PrintableText(m_path) + ": " + std::strerror(error));
    }
    return CStatus::Ok();
}

} // namespace quorvel::mja
