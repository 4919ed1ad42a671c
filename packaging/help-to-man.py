#!/usr/bin/env python3
"""Writes the manual page of a program from its own --help text, so that
the page and the program cannot tell different stories.

    help-to-man.py PROGRAM NAME VERSION SUMMARY OUTPUT [SYNOPSIS...]

The help is read as: a first line "Usage: ..." (the synopsis), paragraphs separated by
empty lines, and headed paragraphs ("Options:" then indented lines). Indented lines of
a switch and its description (three spaces or more between them) become a list of
options; other indented lines are kept as they are. SYNOPSIS adds forms of the command
line that the help does not show (a program's windows).
"""
import os
import re
import subprocess
import sys
import tempfile

OPTION_LINE = re.compile(r"^ {2}(\S.*?)(?: {3,}(\S.*))?$")
CONTINUATION = re.compile(r"^ {6,}(\S.*)$")


def help_of(program, config_dir):
    # a settings directory of its own: the help in the default language, whatever the
    # settings of whoever builds
    environment = dict(os.environ, XDG_CONFIG_HOME=config_dir, LC_ALL="C.UTF-8")
    environment.pop("SORBELIN_ROOTDIR", None)
    return subprocess.run([program, "--help"], env=environment, check=True,
                          capture_output=True, text=True).stdout


def escape(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text.startswith((".", "'")) else text


def paragraphs(lines):
    block = []
    for line in lines:
        if line.strip():
            block.append(line.rstrip())
        elif block:
            yield block
            block = []
    if block:
        yield block


def indented_block(lines):
    """An option list when every line is a switch, a description or its continuation."""
    items = []
    for line in lines:
        continued = CONTINUATION.match(line)
        option = OPTION_LINE.match(line)
        if continued and items and items[-1][1]:
            items[-1][1] += " " + continued.group(1)
        elif option and option.group(1).startswith("-"):
            items.append([option.group(1), option.group(2) or ""])
        else:
            return [".nf", ".RS 2"] + [escape(l[2:] if l.startswith("  ") else l) for l in lines] + [".RE", ".fi"]
    out = []
    for switch, description in items:
        out += [".TP", "\\fB" + escape(switch) + "\\fR"]
        if description:
            out.append(escape(description))
    return out


def to_man(name, summary, version, help_text, more_synopses):
    lines = help_text.splitlines()
    usage = lines[0]
    synopsis = usage.split(":", 1)[1].strip() if ":" in usage else usage
    program, _, arguments = synopsis.partition(" ")
    out = [
        '.\\" Written by help-to-man.py from "%s --help": change the help, not this file.' % name,
        '.TH "%s" 1 "" "Sorbelin %s" "User Commands"' % (name.upper(), version),
        ".SH NAME",
        "%s \\- %s" % (escape(name), escape(summary)),
        ".SH SYNOPSIS",
        "\\fB%s\\fR %s" % (escape(program), escape(arguments)),
    ]
    for more in more_synopses:
        out += [".br", "\\fB%s\\fR %s" % (escape(program), escape(more))]
    out.append(".SH DESCRIPTION")
    for block in paragraphs(lines[1:]):
        head, rest = block[0], block[1:]
        if head.endswith(":") and not head.startswith(" ") and rest and rest[0].startswith("  "):
            out.append('.SH "%s"' % escape(head.rstrip(" :").upper()))
            out += indented_block(rest)
        elif head.startswith("  "):
            out += indented_block(block)
        else:
            out += [".PP"] + [escape(line) for line in block]
    out += [".SH SEE ALSO", "\\fBSorb32\\fR(1), \\fBmxconvert\\fR(1)"]
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) < 6:
        sys.exit("usage: help-to-man.py PROGRAM NAME VERSION SUMMARY OUTPUT [SYNOPSIS...]")
    program, name, version, summary, output = sys.argv[1:6]
    with tempfile.TemporaryDirectory() as config_dir:
        help_text = help_of(program, config_dir)
    with open(output, "w", encoding="utf-8") as page:
        page.write(to_man(name, summary, version, help_text, sys.argv[6:]))


if __name__ == "__main__":
    main()
