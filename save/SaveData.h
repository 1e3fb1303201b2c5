// CSaveData: the save files of a game. Three kinds share one layout: the
// signature "BOW", a kind byte ('S' a game save, 'G' the global file saveg.dat,
// 'X' the system file system.dat), a 32-bit little-endian version (1000 written,
// 1000-1099 read) and, from offset 8, a finished numbered serializer stream.
//
// This class knows the layout, the save folder and the value encodings the
// serializer cannot do by itself (the character tween sets of the message
// layers); what goes into a stream and how it is applied belongs to the
// interpreter, which hands finished streams in and takes checked ones out.
//
// Every name a script gives goes through the path authority under the save
// folder: folders the name holds are created there, and a name that climbs out
// is refused with the authority's message. Files are written whole under a
// temporary name and renamed over the old one, so a crash never leaves half a
// save where a good one was.
#pragma once

#include "base/Status.h"
#include "resources/Serializable.h"
#include "text/TextRenderer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quorvel {

class CFileWriter;
class CSerializer;

class CSaveData {
public:
    enum EKind : char {
        KIND_GAME = 'S',
        KIND_GLOBAL = 'G',
        KIND_SYSTEM = 'X',
    };
    static constexpr int32_t kVersion = 1000;
    // Versions read: kVersion up to kVersion + 99.
    static constexpr int32_t kVersionSpan = 100;
    static constexpr size_t kHeaderSize = 8;

    // Writes the nine members of a character tween setting with their own field
    // numbers; it accepts only CTextRenderer::CTweenInfo values (by value or by
    // pointer) and restores into a CTextRenderer::CTweenInfo*.
    class CTweenInfoSerializer : public ISerializerExtension {
    public:
        bool Save(CSerializer& s, const std::any& value) override;
        bool Restore(CSerializer& s, const std::any& target) override;
    };

    // Registers one tween extension in the process-wide registry; the destructor
    // takes it out again.
    CSaveData();
    ~CSaveData();
    CSaveData(const CSaveData&) = delete;
    CSaveData& operator=(const CSaveData&) = delete;

    // Finishes the stream and queues the file for writing under the save folder
    // (see CFileWriter: the disk work runs on the writer's thread). Fails when
    // nothing will be written: the name was refused (the authority logs it), the
    // file is kept as it is (see ReadFile) or its folder could not be made (logged
    // at level 1 with the name). A write that fails later is logged the same way
    // by ReportWriteFailures; an older file of that name is then left as it was.
    CStatus WriteFile(const std::string& name, CSerializer& stream, EKind kind);
    // Waits until every queued file is on the disk.
    void Flush();
    // Logs the queued writes that failed since the last call (cheap when none did).
    void ReportWriteFailures();

    // Reads a file of the save folder. Fails when there is nothing to apply: the
    // name is refused, the file is missing, shorter than a header, lacks the
    // signature, carries a version outside the range read or a body larger than
    // its kind's cap in base/Limits.h (all but a missing file are logged at level
    // 1). Otherwise kind is the kind byte and stream the bytes from offset 8; the
    // version is kept. With onlyKind (the engine reading a file of its own) a file
    // of another kind is refused before its body is read, and one refused as too
    // large is kept as it is: WriteFile writes nothing under its name for the rest
    // of the run, so the player's file survives.
    CStatus ReadFile(const std::string& name, char& kind, std::string& stream, char onlyKind = 0);
    // The version of the last file read (0 before).
    int32_t GetFileVersion() const { return m_fileVersion; }

    // The last-write time of a file in the save folder in local time, formatted
    // with the pattern (empty: "yyyy/MM/dd hh:mm:ss"). Fails when the file cannot
    // be found; out is then empty.
    static CStatus FileTime(const std::string& name, const std::string& pattern, std::string& out);

    // A map from message layer to character tween set, written as a map whose
    // elements are nested blocks of the tween extension.
    using TweenSets = std::map<std::string, CTextRenderer::CTweenSet>;
    static void WriteTweenSets(CSerializer& s, const TweenSets& sets, int32_t field);
    // Absent field: sets unchanged, false. Data cut short: the stream reports a
    // short read.
    static bool ReadTweenSets(CSerializer& s, TweenSets& sets, int32_t field);

private:
    // True when the normalised name is one of the files kept as they are.
    bool IsKept(const std::string& relative) const;

    std::shared_ptr<ISerializerExtension> m_tweenSerializer;
    std::unique_ptr<CFileWriter> m_writer;
    int32_t m_fileVersion = 0;
    // Engine files refused as too large, which this run must not replace.
    std::vector<std::string> m_kept;
};

} // namespace quorvel
