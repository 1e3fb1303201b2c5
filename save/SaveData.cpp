#include "save/SaveData.h"

#include "text/TweenInfoRecord.h"

#include "base/Charset.h"
#include "base/Limits.h"
#include "base/ScriptLog.h"
#include "base/Text.h"
#include "resources/Disk.h"
#include "resources/File.h"
#include "resources/FileName.h"
#include "resources/FileWriter.h"
#include "resources/PathAuthority.h"
#include "resources/Serializer.h"
#include "resources/WholeFile.h"
#include "resources/WriteBudget.h"
#include "script/TextFunctions.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace quorvel {

namespace {

// The largest body read for a kind of save file (base/Limits.h says why).
size_t MaxBodyBytes(char kind)
{
    switch (kind) {
    case CSaveData::KIND_GLOBAL:
        return kMaxGlobalSaveBytes;
    case CSaveData::KIND_SYSTEM:
        return kMaxSystemSaveBytes;
    default:
        return kMaxGameSaveBytes;
    }
}

// Writes a level-1 line: UTF-8 text around a name in the game's character set.
void Report(const char* before, const std::string& name, const std::string& after)
{
    CScriptLog& log = CScriptLog::Instance();
    int charset = log.GetCharset();
    log.Write(1, FromUtf8(before, charset) + name + FromUtf8(after, charset));
}

} // namespace

bool CSaveData::CTweenInfoSerializer::Save(CSerializer& s, const std::any& value)
{
    const CTextRenderer::CTweenInfo* info = nullptr;
    if (auto* p = std::any_cast<const CTextRenderer::CTweenInfo*>(&value))
        info = *p;
    else if (auto* q = std::any_cast<CTextRenderer::CTweenInfo*>(&value))
        info = *q;
    else if (auto* v = std::any_cast<CTextRenderer::CTweenInfo>(&value))
        info = v;
    if (!info)
        return false;
    // The backlog writes its entries as the same records, so both stay byte-equal.
    CTweenInfoRecord(*info).Serialize(s);
    return true;
}

bool CSaveData::CTweenInfoSerializer::Restore(CSerializer& s, const std::any& target)
{
    auto* p = std::any_cast<CTextRenderer::CTweenInfo*>(&target);
    if (!p || !*p)
        return false;
    CTweenInfoRecord record(**p);
    record.Deserialize(s);
    **p = record.info;
    return true;
}

CSaveData::CSaveData()
    : m_tweenSerializer(std::make_shared<CTweenInfoSerializer>()), m_writer(std::make_unique<CFileWriter>())
{
    CSerializer::RegisterExtension(m_tweenSerializer);
    CPathAuthority::SetPendingWriter(m_writer.get());
}

CSaveData::~CSaveData()
{
    Flush();
    if (CPathAuthority::GetPendingWriter() == m_writer.get())
        CPathAuthority::SetPendingWriter(nullptr);
    CSerializer::UnregisterExtension(m_tweenSerializer);
}

void CSaveData::Flush()
{
    m_writer->Flush();
    ReportWriteFailures();
}

void CSaveData::ReportWriteFailures()
{
    if (!m_writer->HasFailures())
        return;
    for (const CFileWriter::SFailure& failure : m_writer->TakeFailures())
        Report("セーブファイル \"", failure.name, "\" を書き込めませんでした。以前のファイルはそのまま残ります。");
}

CStatus CSaveData::WriteFile(const std::string& name, CSerializer& stream, EKind kind)
{
    std::string relative;
    if (CPathAuthority::Admit(name, CPathAuthority::ACCESS_WRITE, CPathAuthority::ROOT_SAVE, relative).Failed())
        return CStatus::Fail();
    // Refused when read as too large: the refusal said it stays as it is.
    if (IsKept(relative))
        return CStatus::Fail();
    std::string bytes("BOW", 3);
    bytes += static_cast<char>(kind);
    const int32_t version = kVersion;
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((static_cast<uint32_t>(version) >> (8 * i)) & 0xFF);
    stream.FinishTo(bytes);

    ReportWriteFailures();
    std::string folder = CFileName(relative).GetDirectory();
    if (!folder.empty()
        && CDisk::CreateDirectories(CPathAuthority::Place(CPathAuthority::ROOT_SAVE, folder)).Failed()) {
        Report("セーブファイル \"", name, "\" を書き込めませんでした。以前のファイルはそのまま残ります。");
        return CStatus::Fail();
    }
    const std::string path = CPathAuthority::Place(CPathAuthority::ROOT_SAVE, relative);
    // A save past the run's budget for the save folder is not written (the budget
    // says why the first time); the older file of that name stays.
    if (CWriteBudget::Instance().Take(CWriteBudget::GrowthOfReplacing(path, bytes.size()), name).Failed()) {
        Report("セーブファイル \"", name, "\" を書き込めませんでした。以前のファイルはそのまま残ります。");
        return CStatus::Fail();
    }
    m_writer->Submit(path, name, std::move(bytes));
    return CStatus::Ok();
}

CStatus CSaveData::ReadFile(const std::string& name, char& kind, std::string& stream, char onlyKind)
{
    ReportWriteFailures();
    stream.clear();
    kind = 0;
    std::string relative;
    if (CPathAuthority::Admit(name, CPathAuthority::ACCESS_READ, CPathAuthority::ROOT_SAVE, relative).Failed())
        return CStatus::Fail();
    CFile file;
    if (file.Open(CPathAuthority::Place(CPathAuthority::ROOT_SAVE, relative)))
        return CStatus::Fail(); // no such save yet: nothing to say
    // The header first, then the rest straight into the stream: no copy of the
    // (possibly large) body.
    std::string bytes(kHeaderSize, '\0');
    bytes.resize(file.Read(bytes.data(), kHeaderSize));
    if (bytes.size() < kHeaderSize) {
        Report("セーブファイル \"", name, "\" は短すぎるため読み込みません。");
        return CStatus::Fail();
    }
    if (bytes.compare(0, 3, "BOW") != 0) {
        Report("セーブファイル \"", name, "\" はセーブデータではないため読み込みません。");
        return CStatus::Fail();
    }
    uint32_t raw = 0;
    for (int i = 0; i < 4; ++i)
        raw |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[4 + i])) << (8 * i);
    const int32_t version = static_cast<int32_t>(raw);
    if (version < kVersion || version >= kVersion + kVersionSpan) {
        Report("セーブファイル \"", name,
               "\" のバージョン " + std::to_string(version) + " には対応していないため読み込みません。");
        return CStatus::Fail();
    }
    if (onlyKind != 0 && bytes[3] != onlyKind) {
        char code[8];
        std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned>(static_cast<uint8_t>(bytes[3])));
        Report("セーブファイル \"", name, std::string("\" の種類 (") + code + ") が違うため読み込みません。");
        return CStatus::Fail();
    }
    // A save is a plain file on the disk, so its size is known before any of the
    // body is read: too large a body is refused here, before it costs memory. The
    // body goes in one read into a buffer of that size; bytes past it (a file
    // that grew meanwhile) come the careful way, under the same cap.
    const size_t cap = MaxBodyBytes(bytes[3]);
    const int64_t size = file.Size();
    if (size > static_cast<int64_t>(kHeaderSize) && static_cast<uint64_t>(size) - kHeaderSize > cap) {
        const std::string sizes = "\" は大きすぎる（" + std::to_string(static_cast<uint64_t>(size) - kHeaderSize)
                                  + " バイト、上限 " + std::to_string(cap) + " バイト）ため読み込みません。";
        if (onlyKind != 0) {
            // The engine writes this file on its own; a fresh one would replace the
            // player's read marks or settings for good. The file is left as it is.
            Report("セーブファイル \"", name, sizes + "ファイルはそのまま残し、この実行中は書き込みません。");
            if (!IsKept(relative))
                m_kept.push_back(relative);
        } else {
            Report("セーブファイル \"", name, sizes);
        }
        return CStatus::Fail();
    }
    if (size > static_cast<int64_t>(kHeaderSize)) {
        stream.resize(static_cast<size_t>(size) - kHeaderSize);
        stream.resize(file.Read(stream.data(), stream.size()));
    }
    std::string rest;
    if (ReadWholeFile(file, rest, cap - stream.size()).Failed()) {
        stream.clear();
        return CStatus::Fail(); // logged by the reader
    }
    stream += rest;
    m_fileVersion = version;
    kind = bytes[3];
    return CStatus::Ok();
}

bool CSaveData::IsKept(const std::string& relative) const
{
    for (const std::string& kept : m_kept)
        if (EqualAsciiNoCase(kept, relative))
            return true;
    return false;
}

CStatus CSaveData::FileTime(const std::string& name, const std::string& pattern, std::string& out)
{
    out.clear();
    std::string path;
    if (CPathAuthority::Locate(name, CPathAuthority::ACCESS_READ, CPathAuthority::ROOT_SAVE, path).Failed())
        return CStatus::Fail();
    int64_t mtime = CDisk::GetModificationTime(path);
    if (mtime < 0)
        return CStatus::Fail();
    std::time_t t = static_cast<std::time_t>(mtime);
    std::tm local{};
    localtime_r(&t, &local);
    out = FormatFileTime(pattern.empty() ? "yyyy/MM/dd hh:mm:ss" : pattern, local);
    return CStatus::Ok();
}

void CSaveData::WriteTweenSets(CSerializer& s, const TweenSets& sets, int32_t field)
{
    s.Write(static_cast<uint32_t>(sets.size()), field);
    for (const auto& [layer, set] : sets) {
        s.Write(layer);
        s.Write(static_cast<uint32_t>(set.size()));
        for (const CTextRenderer::CTweenInfo& info : set)
            s.WriteExtended(std::any(&info));
    }
}

bool CSaveData::ReadTweenSets(CSerializer& s, TweenSets& sets, int32_t field)
{
    uint32_t count = 0;
    if (!s.Read(count, field))
        return false;
    sets.clear();
    // Every element takes bytes, so a count larger than the data ends at the
    // data's end; the one-byte read there is the short read that tells the
    // caller, never a long run of empty elements. A nested block that claims more
    // bytes than remain is a short read that consumes nothing, so a short read
    // ends the loop as well.
    auto ended = [&s] {
        if (s.HadShortRead())
            return true;
        if (s.GetStream().GetRemaining() > 0)
            return false;
        uint8_t none = 0;
        s.Read(none);
        return true;
    };
    for (uint32_t i = 0; i < count && !ended(); ++i) {
        std::string layer;
        uint32_t size = 0;
        s.Read(layer);
        s.Read(size);
        CTextRenderer::CTweenSet set;
        for (uint32_t j = 0; j < size && !ended(); ++j) {
            CTextRenderer::CTweenInfo info;
            s.ReadExtended(std::any(&info));
            set.push_back(info);
        }
        sets.emplace(std::move(layer), std::move(set));
    }
    return true;
}

} // namespace quorvel
