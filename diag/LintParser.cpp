/*
 * Wraps the engine's parser so that each callback first notes the line where the element began,
 * lets the base parser build its blocks, then gives every new block that line. Errors are noted in
 * the lint's words: OnTag exposes the tag it is handling so that an error raised inside it can be
 * explained through ExplainTagError, and OnLineTag records each line tag and, when some argument
 * has no configured attribute, swallows the parser's next error through m_explained. Engine
 * messages are converted from the game's character set to UTF-8 before they are stored.
 */
#include "diag/LintParser.h"

#include "base/Charset.h"
#include "base/Multibyte.h"

namespace quorvel {

namespace {

// What each error of the scan means, in the lint's words.
const char* ScanErrorText(CScriptParser::EParseError kind)
{
    // Maps each scan error kind to a sentence; PARSE_ERROR_NONE and any kind not listed fall
    // through to the generic text, which ExplainTagError asks for by passing PARSE_ERROR_NONE.
    switch (kind) {
    case CScriptParser::PARSE_ERROR_TAG_UNCLOSED:
        return "the tag that begins here is not closed: the file ends before its ']'";
    case CScriptParser::PARSE_ERROR_TAG_INTERRUPTED:
        return "the tag that begins here is not closed: another '[' comes before its ']', and the tag is dropped";
    case CScriptParser::PARSE_ERROR_TAG_NAME_EMPTY:
        return "a tag without a name";
    case CScriptParser::PARSE_ERROR_ATTRIBUTE_EMPTY:
        return "an '=' without an attribute name before it: the rest of the tag is dropped";
    case CScriptParser::PARSE_ERROR_VALUE_EMPTY:
        return "an attribute with '=' but no value: the tag is dropped";
    case CScriptParser::PARSE_ERROR_QUOTE_UNCLOSED:
        return "the quoted value that begins here is not closed: the file ends before its closing '\"'";
    case CScriptParser::PARSE_ERROR_COMMENT_UNCLOSED:
        return "the comment that begins here is not closed: the rest of the file is ignored";
    case CScriptParser::PARSE_ERROR_RAW_UNCLOSED:
        return "this block is not closed: there is no closing tag before the end of the file, and the rest of the "
               "file is ignored";
    case CScriptParser::PARSE_ERROR_NESTING:
        return "inserted fragments insert fragments too deep: this one is ignored";
    case CScriptParser::PARSE_ERROR_FRAGMENT_BUDGET:
        return "inserted fragments take too much: the rest are ignored";
    case CScriptParser::PARSE_ERROR_NONE:
        break;
    }
    return "the script parser refuses this";
}

} // namespace

CLintParser::CLintParser(int charset, SParsedScript& sink) : CQelParser(charset), m_sink(sink) {}

void CLintParser::NoteStartLines(int32_t line)
{
    // startLines is kept the same length as the block list: with 3 lines noted and 5 blocks now,
    // blocks 3 and 4 get line, and when blocks were dropped the extra lines are cut off first.
    std::vector<int32_t>& lines = m_sink.startLines;
    const size_t count = Blocks().size();
    // Past the memory budget the parser drops every block it made.
    if (lines.size() > count)
        lines.resize(count);
    lines.resize(count, line);
}

void CLintParser::Note(int32_t line, const std::string& english, const std::string& engineMessage)
{
    // The engine's message is in the game's character set and is converted to UTF-8 before it
    // joins the lint's text.
    m_sink.notes.push_back({line, LINT_ERROR, WithEngineMessage(english, ToUtf8(engineMessage, GetCharset()))});
}

void CLintParser::OnText(const std::string& text)
{
    // The line is read before the base handler runs, so every block that handler makes is given
    // the line of this element.
    const int32_t line = GetElementLine();
    CQelParser::OnText(text);
    NoteStartLines(line);
}

void CLintParser::OnLabel(const std::string& name)
{
    const int32_t line = GetElementLine();
    CQelParser::OnLabel(name);
    NoteStartLines(line);
}

void CLintParser::OnError(const std::string& message)
{
    const int32_t line = GetElementLine();
    // An error already explained in the lint's own finding is counted off here instead of being
    // noted twice.
    if (m_explained > 0)
        --m_explained;
    else if (m_tagName)
        ExplainTagError(line, *m_tagName, *m_tagAttributes, message);
    else
        Note(line, ScanErrorText(GetErrorKind()), message);
    CQelParser::OnError(message);
    NoteStartLines(line);
}

void CLintParser::OnTag(const std::string& name, const Attributes& attributes)
{
    // The parser refuses a tag here only for a missing required attribute or a
    // bad directive; which one is looked at only then, off the common path.
    const int32_t line = GetElementLine();
    // The pointers live only for the base call, so errors raised outside a tag are not explained
    // as tag errors.
    m_tagName = &name;
    m_tagAttributes = &attributes;
    CQelParser::OnTag(name, attributes);
    m_tagName = nullptr;
    m_tagAttributes = nullptr;
    NoteStartLines(line);
}

void CLintParser::ExplainTagError(int32_t line, const std::string& name, const Attributes& attributes,
                                  const std::string& message)
{
    const int charset = GetCharset();
    // Only the first missing required attribute is reported, since the parser drops the tag for
    // it.
    for (const std::string& required : RequiredAttributes(name)) {
        if (!attributes.count(required)) {
            Note(line,
                 "[" + ToUtf8(name, charset) + "] needs the attribute " + ToUtf8(required, charset)
                     + ", and the tag is dropped without it",
                 message);
            return;
        }
    }
    if (name == "&scpsupport")
        Note(line, "[&scpsupport] takes mode=init, add or addsp", message);
    else if (!name.empty() && name[0] == '&')
        Note(line, "[" + ToUtf8(name, charset) + "] is no preprocessor directive (&linetag, &autoinsert, &scpsupport)",
             message);
    else
        Note(line, ScanErrorText(PARSE_ERROR_NONE), message);
}

void CLintParser::OnLineTag(const std::string& name, const Arguments& arguments)
{
    const int32_t line = GetElementLine();
    SLineTag tag;
    tag.name = name;
    tag.line = line;
    tag.arguments = arguments.size();
    if (!arguments.empty()) {
        const CTagConfig* config = GetTagConfig();
        tag.tagIni = config != nullptr;
        // configured stays true only while every argument index, as "0", "1" and so on, has an
        // attribute in tag.ini; without a tag.ini it becomes false at the first argument.
        for (size_t i = 0; tag.configured && i < arguments.size(); ++i)
            tag.configured = config && !config->Get(name, std::to_string(i)).empty();
        // The lint says what went wrong in its own finding about the line tag.
        if (!tag.configured)
            m_explained = 1;
    }
    const size_t before = Blocks().size();
    CQelParser::OnLineTag(name, arguments);
    // Reset after the base call, so a line tag whose error was never raised cannot swallow a later
    // one.
    m_explained = 0;
    NoteStartLines(line);
    // The block index is kept only when the call added exactly one block and it is a tag;
    // otherwise block stays -1.
    if (Blocks().size() == before + 1 && Blocks()[before].kind == CScriptBlock::KIND_TAG)
        tag.block = static_cast<int32_t>(before);
    m_sink.lineTags.push_back(std::move(tag));
}

} // namespace quorvel
