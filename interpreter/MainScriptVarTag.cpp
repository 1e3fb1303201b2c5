// The var tag: assignment with `data`, or one named system function whose result
// goes to the variable (or array) named by `name`.
#include "base/Charset.h"
#include "base/DynamicVariables.h"
#include "base/Saturate.h"
#include "interpreter/MainScript.h"
#include "resources/Disk.h"
#include "resources/PackFile.h"
#include "resources/PathAuthority.h"
#include "script/QelVariables.h"
#include "script/TextFunctions.h"
#include "script/Variant.h"
#include "text/FontEnumerator.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace quorvel {

namespace {

int32_t Number(const std::string& text)
{
    return ParseInt32Saturated(text);
}

// A flag is on when it is present with any value other than "0", so an empty value also counts as
// on.
bool Flag(const CScriptBlock& block, const char* name)
{
    return block.Has(name) && block.Get(name) != "0";
}

} // namespace

ETagFlow CMainScript::TagVar(const CScriptBlock& block, bool)
{
    const std::string& name = block.Get("name");
    // With data present, the value is stored as a string and any system attribute is ignored.
    if (block.Has("data")) {
        m_variables->SetString(name, block.Get("data"));
        return ETagFlow::Continue;
    }
    // The system functions may write into their block; they get a copy.
    CScriptBlock copy = block;
    VarSystem(copy);
    return ETagFlow::Continue;
}

// The var tag and the system functions of the interpreter itself; other files
// add theirs (the backlog's) with AddVarFunction too.
void CMainScript::RegisterVarTags()
{
    AddTag("var", &CMainScript::TagVar);
    AddVarFunction("var_exist", [this](CScriptBlock& block, const std::string& name) {
        const std::string& target = block.Get("target");
        bool exists;
        // With local, only the innermost scope is searched, and no scope at all gives 0. Otherwise
        // the whole variable store is asked through Find.
        if (Flag(block, "local")) {
            CQelVariables* scope = m_variables->TopScope();
            exists = scope && scope->Find(target) != nullptr;
        } else {
            exists = m_variables->Find(target) != nullptr;
        }
        m_variables->SetInt(name, exists ? 1 : 0);
    });
    // Only name.size is set to 0; elements name.0 and up that are already stored stay, but fall
    // outside the size.
    AddVarFunction("array", [this](CScriptBlock&, const std::string& name) { m_variables->SetInt(name + ".size", 0); });
    AddVarFunction("random", [this](CScriptBlock& block, const std::string& name) {
        int32_t r = Random16();
        int32_t min = Number(block.Get("min"));
        int32_t max = Number(block.Get("max"));
        // With min and max both 0, the raw Random16 value is stored.
        if (min == 0 && max == 0) {
            m_variables->SetInt(name, r);
        } else {
            // The range is computed in 64 bits because max - min + 1 can overflow int32:
            // min=INT32_MIN with max=INT32_MAX gives 2^32. With min=1 and max=6 the range is 6, so
            // r % 6 + 1 falls in 1..6.
            int64_t range = static_cast<int64_t>(max) - min + 1;
            // An empty or reversed range has no defined result; it yields min.
            m_variables->SetInt(name, range > 0 ? static_cast<int32_t>(r % range + min) : min);
        }
    });
    AddVarFunction("length", [this](CScriptBlock& block, const std::string& name) {
        // The result counts bytes of source, not characters.
        m_variables->SetInt(name, static_cast<int32_t>(block.Get("source").size()));
    });
    AddVarFunction("find", [this](CScriptBlock& block, const std::string& name) {
        size_t pos = block.Get("source").find(block.Get("string"));
        // The result is the byte offset of the first match, or -1 when there is none.
        m_variables->SetInt(name, pos == std::string::npos ? -1 : static_cast<int32_t>(pos));
    });
    AddVarFunction("substr", [this](CScriptBlock& block, const std::string& name) {
        const std::string& source = block.Get("source");
        int64_t position = Number(block.Get("position"));
        int64_t length = Number(block.Get("length"));
        // The bounds are checked in 64 bits, and the substring may end exactly at the end. For
        // example, "abcde" with position 3 and length 2 gives "de", while length 3 logs and leaves
        // name unchanged.
        if (position >= 0 && length >= 0 && position + length <= static_cast<int64_t>(source.size())) {
            m_variables->SetString(name, source.substr(static_cast<size_t>(position), static_cast<size_t>(length)));
        } else {
            Log(1, "%s(%d): positionパラメータとlengthパラメータの合計が、sourceパラメータの長さを超えています。",
                m_position.caret.file.c_str(), block.line);
        }
    });
    AddVarFunction("implode", [this](CScriptBlock& block, const std::string& name) {
        if (!block.Has("source"))
            return;
        const std::string& source = block.Get("source");
        std::string delimiter = block.Has("delimiter") ? block.Get("delimiter") : ",";
        // The source array is read as source.0 .. source.(size-1); a size of 0 or less stores an
        // empty string.
        int32_t n = m_variables->GetInt(source + ".size");
        std::string out;
        // The delimiters alone may already pass the string limit.
        if (n > 1 && CVariant::RefuseLength(uint64_t(n - 1) * delimiter.size(), Where(block), "[var system=implode]"))
            return;
        // Each step checks the length out would reach before appending, so out never passes the
        // limit. On a refusal the function returns, and name keeps its old value. For example,
        // items a, b and c with the default delimiter give "a,b,c".
        for (int32_t i = 0; i < n; ++i) {
            const std::string& item = m_variables->GetString(source + "." + std::to_string(i));
            if (CVariant::RefuseLength(uint64_t(out.size()) + (i ? delimiter.size() : 0) + item.size(), Where(block),
                                       "[var system=implode]"))
                return;
            if (i)
                out += delimiter;
            out += item;
        }
        m_variables->SetString(name, out);
    });
    AddVarFunction("explode", [this](CScriptBlock& block, const std::string& name) {
        if (!block.Has("source"))
            return;
        // The delimiter defaults to a comma and the escape to a backslash. SplitEscaped splits the
        // source, and the pieces are stored as an array under name.
        std::string delimiter = block.Has("delimiter") ? block.Get("delimiter") : ",";
        std::string escape = block.Has("escape") ? block.Get("escape") : "\\";
        std::vector<std::string> items = SplitEscaped(block.Get("source"), delimiter, escape);
        SetArray(name, items);
    });
    {
        auto function = [this](CScriptBlock& block, const std::string& name) {
            const std::string& system = block.Get("system");
            // The result grows from a source that is within the string limit (at most
            // three times), so it is built and then refused when it passed the limit.
            const std::string& source = block.Get("source");
            // The system value picks the encoding. Every name other than to_utf8 and url_encode
            // falls through to Base64, and only base64_encode reaches that branch, since the
            // lambda is registered under just these three names.
            std::string out = system == "to_utf8"      ? ToUtf8(source, 0)
                              : system == "url_encode" ? UrlEncode(source)
                                                       : Base64Encode(source);
            if (!CVariant::RefuseLength(out.size(), Where(block), ("[var system=" + system + "]").c_str()))
                m_variables->SetString(name, out);
        };
        AddVarFunction("to_utf8", function);
        AddVarFunction("url_encode", function);
        AddVarFunction("base64_encode", function);
    }
    AddVarFunction("hmac_sha1_base64", [this](CScriptBlock& block, const std::string& name) {
        const std::string& key = block.Get("key");
        // A key shorter than 20 bytes stores an empty string instead of a digest.
        m_variables->SetString(name,
                               key.size() < 20 ? std::string() : Base64Encode(HmacSha1(key, block.Get("message"))));
    });
    AddVarFunction("unixtime", [this](CScriptBlock&, const std::string& name) {
        // The time_t value is narrowed to int32_t.
        m_variables->SetInt(name, static_cast<int32_t>(std::time(nullptr)));
    });
    AddVarFunction("os", [this](CScriptBlock&, const std::string& name) { m_variables->SetString(name, "windows"); });
    {
        auto function = [this](CScriptBlock& block, const std::string& name) {
            const std::string& system = block.Get("system");
            // Both values come from the ini settings in the dynamic variables, not from the live
            // window. The system name picks which one is stored.
            int32_t width = CDynamicVariables::Instance().GetInt("ini.Width");
            int32_t height = CDynamicVariables::Instance().GetInt("ini.Height");
            m_variables->SetInt(name, system == "screen_width" ? width : height);
        };
        AddVarFunction("screen_width", function);
        AddVarFunction("screen_height", function);
    }
    AddVarFunction("fullscreen", [this](CScriptBlock&, const std::string& name) {
        // isFullscreen is an optional link, and when it is unset the answer is 0.
        m_variables->SetInt(name, m_links.isFullscreen && m_links.isFullscreen() ? 1 : 0);
    });
    AddVarFunction("get_layer_info", [this](CScriptBlock& block, const std::string& name) {
        // With style=map, entries are keyed by layer id (name.<id>.left); otherwise they are keyed
        // by enumeration index (name.0.left). In both cases name.size holds the count.
        bool map = block.Get("style") == "map";
        int32_t count = 0;
        EnumerateLayers([&](const std::string& id, const SLayerInfo& info) {
            std::string key = name + "." + (map ? id : std::to_string(count)) + ".";
            // xscale and yscale are held as 16.16 fixed point and reported in whole percent, with
            // the fraction rounded down. For example, 0x18000 has whole 1 and fraction 0x8000, so
            // 100 + 32768*100/65536 gives 150.
            auto percent = [](int32_t fixed) {
                int64_t whole = fixed >> 16;
                int64_t fraction = fixed & 0xFFFF;
                return static_cast<int32_t>(whole * 100 + fraction * 100 / 65536);
            };
            m_variables->SetString(key + "id", id);
            m_variables->SetInt(key + "left", info.left);
            m_variables->SetInt(key + "top", info.top);
            m_variables->SetInt(key + "width", info.width);
            m_variables->SetInt(key + "height", info.height);
            m_variables->SetInt(key + "alpha", info.alpha);
            m_variables->SetInt(key + "xscale", percent(info.xscale));
            m_variables->SetInt(key + "yscale", percent(info.yscale));
            m_variables->SetInt(key + "rotate", info.rotate);
            m_variables->SetInt(key + "layermode", info.layermode);
            m_variables->SetInt(key + "visible", info.visible);
            ++count;
        });
        m_variables->SetInt(name + ".size", count);
    });
    AddVarFunction("get_sound_info", [this](CScriptBlock&, const std::string& name) {
        // Only the current music channel is reported as name.playing. Sound effects follow as
        // name.0 onward, in the order m_sound.keys yields them.
        const SMusicChannel& music = m_sound.music[m_sound.current];
        m_variables->SetInt(name + ".playing", music.player ? music.player->IsPlaying() : 0);
        int32_t index = 0;
        for (auto& [id, key] : m_sound.keys) {
            std::string prefix = name + "." + std::to_string(index++) + ".";
            m_variables->SetString(prefix + "id", id);
            m_variables->SetInt(prefix + "playing", m_sound.manager->IsPlaying(key));
            m_variables->SetInt(prefix + "gain", m_sound.manager->GetGain(key));
        }
        m_variables->SetInt(name + ".size", index);
    });
    AddVarFunction("file_exist", [this](CScriptBlock& block, const std::string& name) {
        const std::string& file = block.Get("file");
        bool exists;
        // With save, the file is looked up under the save root and must also open. Otherwise it is
        // opened through the pack files. A zero result from Open means the file was found.
        if (Flag(block, "save")) {
            std::string path;
            CFile f;
            exists =
                CPathAuthority::Locate(file, CPathAuthority::ACCESS_READ, CPathAuthority::ROOT_SAVE, path).Succeeded()
                && !f.Open(path);
        } else {
            CQelPackFile f;
            exists = !f.Open(file);
        }
        m_variables->SetInt(name, exists ? 1 : 0);
    });
    AddVarFunction("file_update_time", [this](CScriptBlock& block, const std::string& name) {
        std::string time;
        // When the time cannot be read, the text of the noexist attribute is stored instead.
        if (CSaveData::FileTime(block.Get("file"), block.Get("format"), time).Failed())
            m_variables->SetString(name, block.Get("noexist"));
        else
            m_variables->SetString(name, time);
    });
    AddVarFunction("file_crc", [this](CScriptBlock& block, const std::string& name) {
        CQelPackFile f;
        // A file that cannot be opened stores an empty string.
        if (f.Open(block.Get("file"))) {
            m_variables->SetString(name, "");
            return;
        }
        // The file is read in 1 MiB pieces, so it is never held whole. The CRC starts at 0 and is
        // updated piece by piece until a read returns nothing.
        std::vector<char> piece(1 << 20);
        uint32_t crc = 0;
        for (;;) {
            size_t got = f.Read(piece.data(), piece.size());
            if (got == 0)
                break;
            crc = Crc32Update(crc, piece.data(), got);
        }
        // zerox adds a 0x prefix and caps uses upper-case digits; for example, crc 0xab12 with
        // both gives "0xAB12". The 16-byte buffer holds 0x, eight digits and the terminator.
        const char* format =
            Flag(block, "zerox") ? (Flag(block, "caps") ? "0x%X" : "0x%x") : (Flag(block, "caps") ? "%X" : "%x");
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, format, crc);
        m_variables->SetString(name, buffer);
    });
    AddVarFunction("get_message_tags", [this](CScriptBlock& block, const std::string&) { VarMessageTags(block); });
    AddVarFunction("get_font", [this](CScriptBlock& block, const std::string& name) {
        std::vector<std::string> fonts;
        CFontEnumerator::ListJapaneseFamilies(fonts, m_charset, Flag(block, "monospace"), Flag(block, "vertical"));
        SetArray(name, fonts);
    });
}

// One table holds every system function, by name; an unknown name does nothing.
void CMainScript::VarSystem(CScriptBlock& block)
{
    // The function gets the block and the block's name attribute, which is the variable that
    // receives the result.
    if (auto it = m_varFunctions.find(block.Get("system")); it != m_varFunctions.end())
        it->second(block, block.Get("name"));
}

// The current page of a message layer as recorded for saving, in the block text
// form; with allfont the font state the page started from comes first.
void CMainScript::VarMessageTags(CScriptBlock& block)
{
    const std::string& id = block.Get("id");
    auto page = m_text.pageRecords.find(id);
    // With no page record for the id, the name variable is left unchanged.
    if (page == m_text.pageRecords.end())
        return;
    std::vector<std::string> items;
    if (Flag(block, "allfont")) {
        auto state = m_text.states.find(id);
        if (state != m_text.states.end())
            for (const CFontProperty& font : state->second.fontRecords)
                items.push_back(font.ToText());
    }
    for (const CScriptBlock& recorded : page->second)
        items.push_back(recorded.ToText());
    SetArray(block.Get("name"), items);
}

void CMainScript::SetArray(const std::string& name, const std::vector<std::string>& items)
{
    // The size is written first, then name.0 onward. Elements beyond the new size, left over from
    // an earlier and longer array, stay in place.
    m_variables->SetInt(name + ".size", static_cast<int32_t>(items.size()));
    for (size_t i = 0; i < items.size(); ++i)
        m_variables->SetString(name + "." + std::to_string(i), items[i]);
}

} // namespace quorvel
