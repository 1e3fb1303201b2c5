// Helpers shared by the script tests: a tokenizer that records its callbacks as
// one compact line, and a compact rendering of parsed blocks.
#pragma once

#include "script/QelParser.h"
#include "script/ScriptParser.h"

#include <string>
#include <vector>

namespace quorvel::test {

// Records every callback: head, text(..), end, blank, label(..), tag(name a=1),
// line(name|arg|arg), error. Line tags are off unless a test turns them on.
class CRecorder : public CScriptParser {
public:
    explicit CRecorder(int charset = 0, bool lineTags = false) : CScriptParser(charset) { SetLineTag(lineTags, 0); }

    std::string Run(const std::string& script, bool withLines = false)
    {
        m_withLines = withLines;
        m_out.clear();
        Parse(script.c_str());
        return m_out;
    }

protected:
    std::string m_out;
    bool m_withLines = false;

    void Add(const std::string& event)
    {
        if (!m_out.empty())
            m_out += ' ';
        m_out += event;
        if (m_withLines)
            m_out += "@" + std::to_string(GetLine());
    }
    void OnLineHead(const char*) override { Add("head"); }
    void OnText(const std::string& text) override { Add("text(" + text + ")"); }
    void OnLineEnd(const char*, size_t) override { Add("end"); }
    void OnLabel(const std::string& name) override { Add("label(" + name + ")"); }
    void OnTag(const std::string& name, const Attributes& attributes) override
    {
        std::string s = "tag(" + name;
        for (auto& [k, v] : attributes)
            s += " " + k + "=" + v;
        Add(s + ")");
    }
    void OnLineTag(const std::string& name, const Arguments& arguments) override
    {
        std::string s = "line(" + name;
        for (auto& a : arguments)
            s += "|" + a;
        Add(s + ")");
    }
    void OnError(const std::string& message) override
    {
        Add(message == BadTagMessage() ? "error" : "error:" + message);
    }
    void OnBlankLine() override { Add("blank"); }
};

// Blocks as "T:text G:name{a=1,b=2} L:label E:message", with known engine
// messages shortened to a code (BAD, NOINI, NOCONF, UNKNOWN, SCPMODE, RAWOPEN,
// REQ(tag,attr)).
std::string RenderBlocks(const std::vector<CScriptBlock>& blocks, int charset, bool withLines = false);

} // namespace quorvel::test
