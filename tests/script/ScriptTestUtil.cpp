/*
 * Renders parsed blocks as one compact line that tests can compare. Each block gets a prefix by
 * kind, and tag attributes are listed in the order the container iterates them. Error blocks are
 * shortened to codes by matching against the engine's own message text converted to the given
 * charset, so the codes hold for any charset.
 */
#include "ScriptTestUtil.h"

namespace quorvel::test {

namespace {

// Each known message is passed through `EngineText` in the block's charset before comparing. If
// none matches, the required-parameter template head + tag + mid + attribute + tail is tried,
// giving e.g. REQ(bg,file). Anything else comes back whole.
std::string ShortMessage(const std::string& message, int charset)
{
    const std::pair<const char*, const char*> known[] = {
        {"不正なタグです。", "BAD"},
        {"[ERROR] スクリプト内にラインタグを見つけましたが、タグ設定ファイルが見つからないため、無視されます。",
         "NOINI"},
        {"[ERROR] スクリプト内にラインタグを見つけましたが、タグ設定ファイルに該当のタグの設定が見つからないか、"
         "不足しているため、無視されます。",
         "NOCONF"},
        {"[ERROR] 未知のプリプロセッサが見つかりました。無視されます。", "UNKNOWN"},
        {"[ERROR] &scpsupport modeパラメータが不正です。", "SCPMODE"},
        {"[ERROR] [lua] の閉じタグが見つからないため、ファイルの終わりまで無視されます。", "RAWOPEN"},
        {"[ERROR] コメント /* が閉じられていないため、ファイルの終わりまで無視されます。", "COMMENTOPEN"},
        {"[ERROR] 挿入コマンドの入れ子が深すぎるため、無視されます。", "NESTING"},
    };
    for (auto& [text, code] : known)
        if (message == EngineText(text, charset))
            return code;
    std::string head = EngineText("[ERROR] タグ ", charset);
    std::string mid = EngineText(" の必須パラメータ ", charset);
    std::string tail = EngineText(" が見つかりません。このタグは無視されます。", charset);
    // The size check keeps `message.size() - tail.size()` from wrapping below zero on a short
    // message.
    if (message.rfind(head, 0) == 0 && message.size() > tail.size()
        && message.compare(message.size() - tail.size(), tail.size(), tail) == 0) {
        std::string inner = message.substr(head.size(), message.size() - head.size() - tail.size());
        // The tag name is what comes before `mid`, and the attribute is what comes after it.
        size_t m = inner.find(mid);
        if (m != std::string::npos)
            return "REQ(" + inner.substr(0, m) + "," + inner.substr(m + mid.size()) + ")";
    }
    return message;
}

} // namespace

std::string RenderBlocks(const std::vector<CScriptBlock>& blocks, int charset, bool withLines)
{
    std::string out;
    for (const CScriptBlock& b : blocks) {
        if (!out.empty())
            out += ' ';
        switch (b.kind) {
        case CScriptBlock::KIND_TEXT:
            out += "T:" + b.name;
            break;
        case CScriptBlock::KIND_LABEL:
            out += "L:" + b.name;
            break;
        case CScriptBlock::KIND_ERROR:
            out += "E:" + ShortMessage(b.name, charset);
            break;
        // Every kind other than text, label and error renders as a tag, with "{k=v,...}" only when
        // it has attributes.
        default: {
            out += "G:" + b.name;
            if (!b.attributes.empty()) {
                out += '{';
                bool first = true;
                for (auto& [k, v] : b.attributes) {
                    if (!first)
                        out += ',';
                    first = false;
                    out += k + "=" + v;
                }
                out += '}';
            }
            break;
        }
        }
        // "@line" follows each block's own rendering, e.g. "L:start@2".
        if (withLines)
            out += "@" + std::to_string(b.line);
    }
    return out;
}

} // namespace quorvel::test
