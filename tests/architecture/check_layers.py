#!/usr/bin/env python3
"""The layers of the source tree, checked from its #include lines.

Every source file belongs to a module (by folder). A module may include the headers of
the modules listed for it below and no others; a module's private headers (all but
those listed as its public ones) are included only by the module itself and by tests,
benchmarks and fuzz targets; and the include graph between modules has no cycle.
Prints every violation with the file and line, and exits with 1 when there is one.

usage: check_layers.py SOURCE_ROOT
"""
import os
import re
import sys

# Longest prefix first: the module of a file is the first whose folder holds it.
MODULES = [
    ("drivers/tablefiles/", "tablefiles"),
    ("drivers/sqlite/", "sqlite_engine"),
    ("drivers/", "drivers"),
    ("framework/", "framework"),
    ("datamodel/", "datamodel"),
    ("destinations/", "destinations"),
    ("query/", "query"),
    ("localisation/", "localisation"),
    ("shell/Sorb32.cpp", "programs"),
    ("shell/SorbAdm32.cpp", "programs"),
    ("shell/windows/", "window_start"),
    ("shell/mxi/", "automation_library"),
    ("shell/dbus/", "bus_server"),
    ("shell/", "shell"),
    ("plugins/dictionary/", "dictionary"),
    ("plugins/odbc/", "odbc"),
    ("plugins/textfile/", "textfile"),
    ("plugins/office/", "office"),
    ("designer/", "designer"),
    ("admin/", "admin"),
    ("controls/", "controls"),
    ("tools/", "tools"),
    ("tests/", "tests"),
    ("bench/", "bench"),
    ("fuzz/", "fuzz"),
]

# What each module may include (besides itself). Plug-ins see only the interfaces.
INTERFACES = {"framework", "drivers", "destinations", "localisation", "dictionary"}
CORE = {"framework", "drivers", "tablefiles", "sqlite_engine", "datamodel", "destinations",
        "query", "localisation", "dictionary"}
ALLOWED = {
    "framework": set(),
    "drivers": {"framework"},
    "tablefiles": {"framework", "drivers"},
    "sqlite_engine": {"framework", "drivers", "tablefiles"},
    "datamodel": {"framework", "drivers"},
    "destinations": {"framework", "drivers", "datamodel"},
    "query": {"framework", "drivers", "tablefiles", "datamodel", "destinations"},
    "localisation": {"framework", "drivers", "dictionary"},
    "shell": CORE,
    "automation_library": CORE | {"shell"},
    "bus_server": CORE | {"shell"},
    "dictionary": set(),
    "odbc": INTERFACES,
    "textfile": INTERFACES,
    "office": INTERFACES,
    "tools": CORE | {"shell"},
    # windows: Qt Widgets over the core
    "controls": CORE,
    # the properties windows of destinations know what their library hands them
    "designer": CORE | {"controls", "textfile", "office"},
    "admin": CORE | {"controls", "designer"},
    "window_start": CORE | {"shell", "controls", "designer", "admin"},
    # the programs' main functions put the core together; their windows and session-bus
    # server are libraries they load (shell/ProgramLibraries.h), never included
    "programs": CORE | {"shell", "automation_library"},
}
# Modules that must never include Qt: batch runs and the automation library work without
# a display, and the programs load the window toolkit only with their windows.
QT_FREE = CORE | {"shell", "automation_library", "programs"}
EXEMPT = {"tests", "bench", "fuzz"}  # they may reach into what they test

# The headers other modules may include; a module not listed here has only public ones.
PUBLIC_HEADERS = {
    "tablefiles": {"drivers/tablefiles/TableFiles.h"},
    "sqlite_engine": {"drivers/sqlite/SqliteEngine.h"},
    "dictionary": {"plugins/dictionary/U_Trans.h"},
    "odbc": set(),
    "textfile": {"plugins/textfile/DestAsci.h", "plugins/textfile/TextFileWindow.h"},
    "office": {"plugins/office/DestMsOf.h", "plugins/office/ExcelWindow.h"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
QT_INCLUDE = re.compile(r'^\s*#\s*include\s+[<"](Q[A-Za-z]+|Qt[A-Za-z]*/[^>"]*)[>"]')


def module_of(path):
    for prefix, module in MODULES:
        if path.startswith(prefix):
            return module
    return None


def main():
    root = os.path.abspath(sys.argv[1])
    problems = []
    edges = {}  # (from, to) -> first place seen
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = [d for d in subfolders if d not in ("build", ".git")]
        for name in files:
            if not name.endswith((".h", ".cpp", ".c")):
                continue
            path = os.path.relpath(os.path.join(folder, name), root)
            source = module_of(path)
            if source is None:
                continue
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    if source in QT_FREE and QT_INCLUDE.match(line):
                        problems.append(f"{path}:{number}: {source} may not include Qt")
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    header = match.group(1)
                    if not os.path.exists(os.path.join(root, header)):
                        continue  # a plug-in's own header by bare name, generated files
                    target = module_of(header)
                    if target is None or target == source:
                        continue
                    place = f"{path}:{number}: includes {header}"
                    edges.setdefault((source, target), place)
                    if source in EXEMPT:
                        continue
                    if target not in ALLOWED.get(source, set()):
                        problems.append(f"{place}: {source} may not depend on {target}")
                    elif target in PUBLIC_HEADERS and header not in PUBLIC_HEADERS[target]:
                        problems.append(f"{place}: a private header of {target}")
    # cycles between modules (tests, benchmarks and fuzz targets are leaves)
    graph = {}
    for (source, target) in edges:
        if source not in EXEMPT:
            graph.setdefault(source, set()).add(target)
    state = {}

    def visit(module, trail):
        state[module] = "open"
        for target in sorted(graph.get(module, ())):
            if state.get(target) == "open":
                cycle = trail[trail.index(target):] + [target]
                steps = [edges[(a, b)] for a, b in zip(cycle, cycle[1:])]
                problems.append("include cycle " + " -> ".join(cycle) + "\n    " +
                                "\n    ".join(steps))
            elif target not in state:
                visit(target, trail + [target])
        state[module] = "done"

    for module in sorted(graph):
        if module not in state:
            visit(module, [module])
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} layering problem(s)")
        return 1
    print(f"layers: {len(edges)} module dependencies, none against the rules, no cycle")
    return 0


if __name__ == "__main__":
    sys.exit(main())
