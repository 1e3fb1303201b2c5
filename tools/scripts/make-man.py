#!/usr/bin/env python3
"""Writes a program's manual page (roff, section 1) from its --help text.

The programs of this project all print their usage the same way, and this script
reads that shape:

    usage: PROGRAM FORM...            the SYNOPSIS, one form a line; an indented
           PROGRAM OTHER FORM...      line that does not start with the program's
                                      name continues the form above it
    Prose lines.                      the DESCRIPTION, joined into a paragraph
      -switch VALUE   what it does    an option (indented, two spaces before the text)
    Exit status: 0 ..., 1 ....        the EXIT STATUS

The page is made at build time from the program just built, so it never tells
something other than the program's own --help.

    make-man.py --name NAME --summary TEXT --version V [--see-also A,B] [--doc-dir DIR]
                --output FILE -- PROGRAM [ARGUMENTS]
"""

import argparse
import os
import re
import subprocess
import sys

OPTION = re.compile(r"^\s+([-/]\S.*?)\s{2,}(\S.*)$")


def escape(text):
    """Roff text: backslashes and minus signs escaped, no line read as a request."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    if text.startswith((".", "'")):
        text = "\\&" + text
    return text


def parse(help_text, name):
    """Splits the usage into synopsis forms, description blocks and the exit status."""
    lines = help_text.splitlines()
    if not lines or not lines[0].startswith("usage: " + name):
        raise ValueError("the --help text does not begin with 'usage: %s'" % name)
    forms = [lines[0][len("usage: ") :].strip()]
    rest = 1
    while rest < len(lines) and lines[rest][:1].isspace():
        line = lines[rest].strip()
        if line.split(" ", 1)[0] == name:
            forms.append(line)
        else:
            forms[-1] += " " + line
        rest += 1

    # Blocks in order: ("text", [lines]) paragraphs and ("options", [(term, text)]).
    blocks = []
    exit_status = []
    for line in lines[rest:]:
        if exit_status:
            if not line.strip():
                break
            exit_status.append(line.strip())
            continue
        if line.startswith("Exit status:"):
            exit_status.append(line[len("Exit status:") :].strip())
            continue
        option = OPTION.match(line)
        if option:
            if not blocks or blocks[-1][0] != "options":
                blocks.append(("options", []))
            blocks[-1][1].append((option.group(1), option.group(2)))
        elif not line.strip():
            blocks.append(("text", []))
        else:
            if not blocks or blocks[-1][0] != "text":
                blocks.append(("text", []))
            blocks[-1][1].append(line.strip())
    if not exit_status:
        raise ValueError("the --help text has no 'Exit status:' line")
    return forms, [b for b in blocks if b[1]], " ".join(exit_status)


def roff(name, summary, version, forms, blocks, exit_status, see_also, doc_dir):
    out = ['.TH "%s" 1 "" "quorvel %s" "User Commands"' % (name.upper(), version)]
    out += [".SH NAME", "%s \\- %s" % (escape(name), escape(summary))]
    out.append(".SH SYNOPSIS")
    for i, form in enumerate(forms):
        if i:
            out.append(".br")
        program, _, args = form.partition(" ")
        out.append("\\fB%s\\fR %s" % (escape(program), escape(args)))
    out.append(".SH DESCRIPTION")
    for i, (kind, content) in enumerate(blocks):
        if kind == "text":
            if i:
                out.append(".PP")
            out.append(escape(" ".join(content)))
        else:
            for term, text in content:
                out += [".TP", "\\fB%s\\fR" % escape(term), escape(text)]
    out += [".SH \"EXIT STATUS\"", escape(exit_status)]
    if see_also or doc_dir:
        out.append('.SH "SEE ALSO"')
        if see_also:
            out.append(",\n".join("\\fB%s\\fR(1)" % escape(page) for page in see_also))
        if doc_dir:
            if see_also:
                out.append(".PP")
            out.append("The full documentation: README.md in " + escape(doc_dir)
                       + " below the prefix the programs are installed in (such as /usr/local).")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description="Writes a manual page from a program's --help text.")
    parser.add_argument("--name", required=True)
    parser.add_argument("--summary", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--see-also", default="")
    parser.add_argument("--doc-dir", default="")
    parser.add_argument("--output", required=True)
    parser.add_argument("program", nargs="+")
    args = parser.parse_args()

    run = subprocess.run(args.program + ["--help"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if run.returncode != 0:
        sys.exit("make-man: %s --help ended with status %d: %s"
                 % (args.program[0], run.returncode, run.stderr.decode("utf-8", "replace")))
    try:
        forms, blocks, exit_status = parse(run.stdout.decode("utf-8"), args.name)
    except ValueError as error:
        sys.exit("make-man: %s: %s" % (args.name, error))
    see_also = [page for page in args.see_also.split(",") if page and page != args.name]
    page = roff(args.name, args.summary, args.version, forms, blocks, exit_status, see_also, args.doc_dir)
    # Written whole under a temporary name, so a failed run leaves no page behind
    # for the build to take as made.
    temporary = args.output + ".tmp"
    with open(temporary, "w", encoding="utf-8") as f:
        f.write(page)
    os.replace(temporary, args.output)


if __name__ == "__main__":
    main()
