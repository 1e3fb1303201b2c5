// The generated tag reference (docs/tags.md): how script files are written, then
// every tag of the reference by family with its summary, its attributes and an
// example, and the var tag's system functions. quorvel-reference writes it with
// --tags-markdown; `make docs` regenerates the committed file.
#pragma once

#include <ostream>
#include <string>

namespace quorvel {

void WriteTagsMarkdown(std::ostream& out);

// A text made safe for one cell of a markdown table: '|' is escaped and '<' and
// '>' become entities, so that a placeholder such as <name> is shown, not taken
// for HTML.
std::string MarkdownCell(const std::string& text);

} // namespace quorvel
