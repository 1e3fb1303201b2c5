/*
 * Turns the base scanner's callbacks into a list of CScriptBlock records. Each callback does one
 * of two things: it appends a block through Append, which charges an estimated memory cost against
 * the budget, or it re-parses one of the stored insertion fragments through ParseFragment. OnTag
 * checks every tag against a fixed table of required attributes. Names starting with '&' are then
 * applied at once by ApplyDirective, which changes the fragments and line-tag settings that later
 * callbacks use. OnLineTag maps positional arguments to attribute names taken from the tag
 * configuration, then passes the result through OnTag.
 */
#include "script/QelParser.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

namespace quorvel {

namespace {

using RequiredTable = std::unordered_map<std::string, std::vector<std::string>>;

// The map is built once, by the lambda, on the first call; every later lookup reads that same map.
// A tag absent from it has no required attributes.
const RequiredTable& Required()
{
    static const RequiredTable table = [] {
        RequiredTable t = {
            {"&linetag", {"allow"}},
            {"&autoinsert", {"target"}},
            {"calllua", {"function"}},
            {"debug", {"mode"}},
            {"caption", {"data"}},
            {"direction", {"dir"}},
            {"openbrowser", {"url"}},
            {"autosave", {"allow"}},
            {"rclick", {"allow"}},
            {"save", {"file"}},
            {"load", {"file"}},
            {"slider", {"x", "y", "background_path", "controller_path", "var_min", "var_max", "var_name", "id"}},
            {"uidel", {"id"}},
            {"scetween", {"mode", "type"}},
            {"ruby", {"text"}},
            {"automode", {"allow"}},
            {"skip", {"allow"}},
            {"hide", {"allow"}},
            {"backlog", {"allow"}},
            {"exec", {"command"}},
            {"lyc", {"id", "file"}},
            {"lydel", {"id"}},
            {"lyprop", {"id"}},
            {"lytween", {"id", "from", "to", "msec", "param"}},
            {"lytweendel", {"id"}},
            {"anime", {"id", "mode"}},
            {"animedel", {"id"}},
            {"trans", {"type"}},
            {"splay", {"file"}},
            {"sfadein", {"file", "time"}},
            {"sfadeout", {"time"}},
            {"sxfade", {"file", "time"}},
            {"seplay", {"id", "file"}},
            {"sefadein", {"id", "file", "time"}},
            {"sefadeout", {"id", "time"}},
            {"sestop", {"id"}},
            {"video", {"file"}},
            {"var", {"name"}},
            {"if", {"estimate"}},
            {"loop", {"estimate"}},
            {"macroadd", {"file"}},
        };
        // The six handler tags share one rule, added by this loop: each needs only an id.
        for (const char* name :
             {"setonclick", "delonclick", "setonrollover", "delonrollover", "setonrollout", "delonrollout"})
            t[name] = {"id"};
        return t;
    }();
    return table;
}

// Decimal reading of directive values: leading blanks and a sign allowed, stops
// at the first non-digit, non-numeric text is 0.
long ReadDecimal(const std::string& s)
{
    // With a null end pointer, text after the digits is ignored, so "1x" reads as 1.
    return std::strtol(s.c_str(), nullptr, 10);
}

} // namespace

const std::vector<std::string>& CQelParser::RequiredAttributes(const std::string& tag)
{
    // A reference to a static empty vector lets callers loop over the result without testing for
    // null.
    static const std::vector<std::string> none;
    auto it = Required().find(tag);
    return it == Required().end() ? none : it->second;
}

CQelParser::CQelParser(int charset) : CScriptParser(charset)
{
    // The configuration is kept only when loading succeeds, so m_tagConfig is either a loaded
    // configuration or null, which OnLineTag tests.
    auto config = std::make_unique<CTagConfig>(charset);
    if (config->Load("tag.ini").Succeeded())
        m_tagConfig = std::move(config);
    Init();
}

CQelParser::CQelParser(int charset, const std::string* tagConfig) : CScriptParser(charset)
{
    // Any non-null text yields a configuration object, whatever that text holds.
    if (tagConfig) {
        m_tagConfig = std::make_unique<CTagConfig>(charset);
        m_tagConfig->Parse(*tagConfig);
    }
    Init();
}

void CQelParser::Init()
{
    // Both constructors end here, so either kind of parser treats "lua" as a raw tag.
    AddRawTag("lua");
}

void CQelParser::OnLineHead(const char* position)
{
    (void)position;
    // The fragment that &autoinsert stored for target linehead is parsed as script at each line
    // head; an empty one is skipped by ParseFragment.
    ParseFragment(m_lineHead);
}

void CQelParser::OnText(const std::string& text)
{
    Append(CScriptBlock(CScriptBlock::KIND_TEXT, GetLine(), text));
}

void CQelParser::OnLineEnd(const char* position, size_t offset)
{
    (void)position;
    (void)offset;
    // Parses the fragment stored for target lineend.
    ParseFragment(m_lineEnd);
}

void CQelParser::OnLabel(const std::string& name)
{
    Append(CScriptBlock(CScriptBlock::KIND_LABEL, GetLine(), name));
}

void CQelParser::OnError(const std::string& message)
{
    Append(CScriptBlock(CScriptBlock::KIND_ERROR, GetLine(), message));
}

void CQelParser::OnBlankLine()
{
    // Parses the fragment stored for target blankline.
    ParseFragment(m_blankLine);
}

void CQelParser::OnTag(const std::string& name, const Attributes& attributes)
{
    // The required check runs before anything else, directives included. A missing attribute adds
    // an error block naming the tag and the attribute, and the tag is dropped. For example,
    // [lytween id=1 from=0 to=10 msec=500] lacks param and is ignored.
    for (const std::string& required : RequiredAttributes(name)) {
        if (!attributes.count(required)) {
            OnError(EngineText("[ERROR] タグ ", GetCharset()) + name + EngineText(" の必須パラメータ ", GetCharset())
                    + required + EngineText(" が見つかりません。このタグは無視されます。", GetCharset()));
            return;
        }
    }
    // Because the required check already ran, ApplyDirective can dereference allow for &linetag
    // and target for &autoinsert without testing them.
    if (!name.empty() && name[0] == '&') {
        ApplyDirective(name, attributes);
        return;
    }
    CScriptBlock block(CScriptBlock::KIND_TAG, GetLine(), name);
    block.attributes = attributes;
    Append(std::move(block));
}

size_t CQelParser::EstimateBlockBytes(const CScriptBlock& block)
{
    // Strings past the short-string buffer own a heap block; a map node holds its
    // links and both strings. The block itself is counted twice: the vector of
    // blocks may hold up to twice its size while it grows.
    constexpr size_t kMapNodeBytes = 32 + 2 * sizeof(std::string);
    // 15 is taken as the short-string capacity. A longer string adds its capacity plus one for the
    // terminator: a name of capacity 20 adds 21 bytes.
    auto heap = [](const std::string& s) { return s.capacity() > 15 ? s.capacity() + 1 : 0; };
    size_t bytes = 2 * sizeof(CScriptBlock) + heap(block.name);
    for (const auto& [key, value] : block.attributes)
        bytes += kMapNodeBytes + heap(key) + heap(value);
    return bytes;
}

void CQelParser::Append(CScriptBlock&& block)
{
    if (m_overBudget)
        return;
    const size_t bytes = EstimateBlockBytes(block);
    // The subtraction is clamped so it cannot wrap. Example: with a budget of 1000 and an estimate
    // of 900, a 150-byte block exceeds the 100 bytes left and trips the budget. After that, every
    // later Append returns at once, so the list stays empty.
    if (bytes > m_budget - std::min(m_estimate, m_budget)) {
        // The blocks made so far go at once: the caller refuses the whole script.
        m_overBudget = true;
        m_blocks.clear();
        m_blocks.shrink_to_fit();
        return;
    }
    m_estimate += bytes;
    m_blocks.push_back(std::move(block));
}

void CQelParser::OnLineTag(const std::string& name, const Arguments& arguments)
{
    // A line tag with no arguments needs no configuration and becomes a tag with no attributes.
    if (arguments.empty()) {
        OnTag(name, {});
        return;
    }
    if (!m_tagConfig) {
        OnError(EngineText(
            "[ERROR] スクリプト内にラインタグを見つけましたが、タグ設定ファイルが見つからないため、無視されます。",
            GetCharset()));
        return;
    }
    Attributes attributes;
    // Argument i takes the attribute name stored under key i for this tag. Example: if 0=file and
    // 1=time, arguments (a, b) become file=a and time=b. Any index without a name drops the whole
    // line tag. A name listed under two indexes keeps the later argument.
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string attr = m_tagConfig->Get(name, std::to_string(i));
        if (attr.empty()) {
            OnError(EngineText(
                "[ERROR] スクリプト内にラインタグを見つけましたが、タグ設定ファイルに該当のタグの設定が見つからないか、"
                "不足しているため、無視されます。",
                GetCharset()));
            return;
        }
        attributes[attr] = arguments[i];
    }
    OnTag(name, attributes);
}

void CQelParser::ApplyDirective(const std::string& name, const Attributes& attributes)
{
    // Returning a pointer lets an absent optional attribute (prefix, command, char, mode) be told
    // apart from an empty value.
    auto get = [&](const char* key) -> const std::string* {
        auto it = attributes.find(key);
        return it == attributes.end() ? nullptr : &it->second;
    };
    if (name == "&linetag") {
        const std::string* prefix = get("prefix");
        // Enabling with no prefix, or an empty one, passes 0, which the scanner takes as line tags
        // without a prefix character. Disabling keeps the current prefix.
        if (ReadDecimal(*get("allow")) != 0)
            SetLineTag(true, prefix && !prefix->empty() ? (*prefix)[0] : 0);
        else
            SetLineTag(false, GetLineTagPrefix());
        return;
    }
    if (name == "&autoinsert") {
        const std::string& target = *get("target");
        const std::string* command = get("command");
        std::string fragment = command ? *command : std::string();
        // An absent command clears the fragment for the target. An unknown target changes nothing
        // and reports no error.
        if (target == "blankline")
            m_blankLine = fragment;
        else if (target == "linehead")
            m_lineHead = fragment;
        else if (target == "lineend")
            m_lineEnd = fragment;
        return;
    }
    if (name == "&scpsupport") {
        // &scpsupport with no attributes acts like mode=init.
        if (attributes.empty()) {
            ClearLineEndCommands();
            return;
        }
        const std::string* mode = get("mode");
        if (mode && *mode == "init") {
            ClearLineEndCommands();
        } else if (mode && (*mode == "add" || *mode == "addsp")) {
            const std::string* command = get("command");
            const std::string* chr = get("char");
            std::string fragment = command ? *command : std::string();
            // With char, the fragment is tied to text lines ending in that character; without it,
            // the fragment joins the list used for all other line ends. The modes add and addsp
            // are handled alike here.
            if (chr)
                AddLineEndCommand(*chr, fragment);
            else
                AddLineEndCommand(fragment);
        } else {
            OnError(EngineText("[ERROR] &scpsupport modeパラメータが不正です。", GetCharset()));
        }
        return;
    }
    // Any other '&' name is reported as an error block and has no effect.
    OnError(EngineText("[ERROR] 未知のプリプロセッサが見つかりました。無視されます。", GetCharset()));
}

} // namespace quorvel
