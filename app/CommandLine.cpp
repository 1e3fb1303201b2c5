#include "app/CommandLine.h"

#include <sys/stat.h>

namespace quorvel {

namespace {

bool IsSwitchStart(char c)
{
    return c == '/' || c == '-';
}

size_t SkipSpaces(const std::string& text, size_t pos)
{
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    return pos;
}

// Reads a value starting at pos: quoted up to the same quote character, otherwise up
// to the next space. The closing quote or space is consumed and the spaces after it
// are skipped.
size_t ReadValue(const std::string& text, size_t pos, std::string& value)
{
    if (pos < text.size() && (text[pos] == '"' || text[pos] == '\'')) {
        char quote = text[pos++];
        size_t end = text.find(quote, pos);
        if (end == std::string::npos) {
            value = text.substr(pos);
            return text.size();
        }
        value = text.substr(pos, end - pos);
        return SkipSpaces(text, end + 1);
    }
    size_t end = text.find(' ', pos);
    if (end == std::string::npos) {
        value = text.substr(pos);
        return text.size();
    }
    value = text.substr(pos, end - pos);
    return SkipSpaces(text, end + 1);
}

} // namespace

CommandLineMap ParseCommandLine(const std::string& text)
{
    CommandLineMap args;
    int positional = 0;
    size_t pos = SkipSpaces(text, 0);
    // A text made only of spaces still yields one empty positional value: the loop
    // body runs once for it, as the first item starts where the spaces end.
    bool first = true;
    while (pos < text.size() || (first && !text.empty())) {
        first = false;
        std::string key;
        if (pos < text.size() && IsSwitchStart(text[pos])) {
            size_t end = text.find(' ', pos + 1);
            if (end == std::string::npos) {
                args[text.substr(pos + 1)] = std::string();
                break;
            }
            key = text.substr(pos + 1, end - pos - 1);
            pos = SkipSpaces(text, end);
            if (pos >= text.size()) {
                args[key] = std::string();
                break;
            }
            if (IsSwitchStart(text[pos])) {
                args[key] = std::string();
                continue;
            }
        } else {
            key = std::to_string(positional++);
        }
        std::string value;
        pos = ReadValue(text, pos, value);
        args[key] = value;
    }
    return args;
}

std::string JoinArguments(int argc, const char* const* argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i] ? argv[i] : "";
        // A lone "-" (standard error for -log) is a value, never an empty switch.
        bool quote = arg.empty() || arg == "-" || arg == "/" || arg.find(' ') != std::string::npos || arg[0] == '"'
                     || arg[0] == '\'';
        if (!quote && arg[0] == '/') {
            struct stat st;
            quote = arg.find('/', 1) != std::string::npos || ::stat(arg.c_str(), &st) == 0;
        }
        if (!line.empty())
            line += ' ';
        if (quote) {
            // A value holding a double quote is wrapped in single quotes instead.
            char q = arg.find('"') == std::string::npos ? '"' : '\'';
            line += q;
            line += arg;
            line += q;
        } else {
            line += arg;
        }
    }
    return line;
}

} // namespace quorvel
