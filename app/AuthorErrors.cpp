/*
 * Turns script log lines into error records, queues them for display and reads the script line
 * each error names. The queue folds an error repeated in a row into a count and only counts errors
 * past its limit. The source cache reads each file once and keeps an empty text for a file it
 * cannot read, so that file is not opened again until Clear.
 */
#include "app/AuthorErrors.h"

#include "base/Limits.h"
#include "base/Text.h"
#include "resources/PackFile.h"
#include "resources/WholeFile.h"

namespace quorvel {

SScriptError SScriptError::FromLogLine(const std::string& text, const std::string& file, int32_t line)
{
    size_t begin = text.find_first_not_of(' ');
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r'))
        --end;
    // A line of only blanks leaves begin at npos or past end; moving it to end gives an empty body
    // instead of an out-of-range substr.
    if (begin == std::string::npos || begin >= end)
        begin = end;
    const std::string body = text.substr(begin, end - begin);

    SScriptError error;
    error.file = file;
    error.line = line;
    error.message = body;
    // The first "(digits): " with a name before it is the place; a message may
    // hold parentheses of its own later on.
    for (size_t close = body.find("): "); close != std::string::npos; close = body.find("): ", close + 1)) {
        const size_t open = body.rfind('(', close);
        // The parenthesis needs a name before it and one to nine characters inside, so stol sees
        // at most nine digits and the number fits int32_t. Example: "a.txt(12): bad (x): y" gives
        // a.txt, 12 and "bad (x): y".
        if (open == std::string::npos || open == 0 || open + 1 == close || close - open > 10)
            continue;
        if (body.find_first_not_of("0123456789", open + 1) != close)
            continue;
        error.file = body.substr(0, open);
        error.line = static_cast<int32_t>(std::stol(body.substr(open + 1, close - open - 1)));
        error.message = body.substr(close + 3);
        break;
    }
    return error;
}

void CScriptErrorQueue::Add(const SScriptError& error)
{
    // Only the last entry is compared, so the same error with another one between gets an entry of
    // its own.
    if (!m_errors.empty() && m_errors.back().SamePlaceAndText(error)) {
        ++m_errors.back().repeats;
        return;
    }
    if (m_errors.size() >= kMaxKept) {
        ++m_notKept;
        return;
    }
    m_errors.push_back(error);
}

void CScriptErrorQueue::Dismiss()
{
    if (!m_errors.empty())
        m_errors.pop_front();
    // Once the queue is empty, the errors that were only counted go with it, so Waiting starts
    // again from zero.
    if (m_errors.empty())
        m_notKept = 0;
}

void CScriptErrorQueue::Clear()
{
    m_errors.clear();
    m_notKept = 0;
}

std::string CScriptSourceLines::Line(const std::string& file, int32_t line)
{
    if (file.empty() || line <= 0)
        return std::string();
    auto found = m_texts.find(file);
    if (found == m_texts.end()) {
        // Read as the script store reads it; a file that cannot be read has no lines.
        std::string text;
        CQelPackFile script;
        if (!script.Open(file)) {
            if (ReadWholeFile(script, text, kMaxScriptFileBytes).Failed())
                text.clear();
            script.Close();
        }
        text.erase(0, Utf8BomLength(text));
        found = m_texts.emplace(file, std::move(text)).first;
    }
    const std::string& text = found->second;
    size_t start = 0;
    for (int32_t n = 1; n < line; ++n) {
        start = text.find('\n', start);
        if (start == std::string::npos)
            return std::string();
        ++start;
    }
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
        end = text.size();
    while (end > start && text[end - 1] == '\r')
        --end;
    while (start < end && (text[start] == ' ' || text[start] == '\t'))
        ++start;
    return text.substr(start, end - start);
}

} // namespace quorvel
