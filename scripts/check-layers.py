#!/usr/bin/env python3
"""Holds the engine to its layers. engine/CMakeLists.txt lists the files of each
layer (OSTREL_<LAYER>_SOURCES); this check fails when a file of the engine belongs
to no layer or to more than one, or includes a header of a layer its own layer may
not use. (Static libraries link whatever lies on the command line: the linker
alone does not see a header of a higher layer that is only included.) The engine's
folders hold to an order too: no two folders include each other, directly or
around a circle.

usage: scripts/check-layers.py [ENGINE_DIR]   exit status 0 when the layers hold."""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Each layer and the layers its files may include (its own among them); the
# same as the target_link_libraries of engine/CMakeLists.txt.
USES = {
    "BYTES": {"BYTES"},
    "MODEL": {"BYTES", "MODEL"},
    "READERS": {"BYTES", "MODEL", "READERS"},
    "VIEWS": {"BYTES", "MODEL", "READERS", "VIEWS"},
    "SESSION": {"BYTES", "MODEL", "READERS", "VIEWS", "SESSION"},
    "UPDATE": {"BYTES", "MODEL", "UPDATE"},
}

LIST = re.compile(r"set\(OSTREL_([A-Z]+)_SOURCES\s+([^)]*)\)", re.S)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def layers_of(engine):
    """File (relative to the engine folder) -> layer, and the problems of the lists."""
    with open(os.path.join(engine, "CMakeLists.txt"), encoding="utf-8") as f:
        text = re.sub(r"#[^\n]*", "", f.read())
    layer_of, problems = {}, []
    for layer, body in LIST.findall(text):
        if layer not in USES:
            problems.append(f"CMakeLists.txt: unknown layer {layer}")
            continue
        for name in body.split():
            if name in layer_of:
                problems.append(f"{name}: in layers {layer_of[name]} and {layer}")
            layer_of[name] = layer
    return layer_of, problems


def check(engine):
    layer_of, problems = layers_of(engine)
    folder_edges = {}  # folder -> folder it includes -> one include that does
    for name in sorted(layer_of):
        if not os.path.isfile(os.path.join(engine, name)):
            problems.append(f"{name}: listed in layer {layer_of[name]} but missing")
    for folder, _, files in sorted(os.walk(engine)):
        for file in sorted(files):
            if not file.endswith((".h", ".cpp")):
                continue
            name = os.path.relpath(os.path.join(folder, file), engine)
            layer = layer_of.get(name)
            if layer is None:
                problems.append(f"{name}: in no layer")
                continue
            with open(os.path.join(engine, name), encoding="utf-8") as f:
                includes = INCLUDE.findall(f.read())
            for header in includes:
                used = layer_of.get(header)
                if used is None:
                    if os.path.isfile(os.path.join(engine, header)):
                        problems.append(f"{name}: includes {header}, which is in no layer")
                    continue
                if used not in USES[layer]:
                    problems.append(f"{name} ({layer.lower()}) includes {header} "
                                    f"({used.lower()}), a layer it may not use")
            for header in includes:
                if os.path.isfile(os.path.join(engine, header)):
                    folder_edges.setdefault(FolderOf(name), {}).setdefault(
                        FolderOf(header), name + " includes " + header)
    problems += folder_circles(folder_edges)
    return problems


def FolderOf(name):
    return name.split("/")[0]


def folder_circles(edges):
    """The circles among the folders: for each, the includes that make it."""
    problems, done = [], set()
    for start in sorted(edges):
        # Depth-first from each folder, looking for a way back to it.
        stack = [(start, [start])]
        seen = set()
        while stack:
            folder, path = stack.pop()
            for target in sorted(edges.get(folder, {})):
                if target == folder:
                    continue
                if target == start:
                    circle = frozenset(path)
                    if circle not in done:
                        done.add(circle)
                        steps = [edges[a][b] for a, b in zip(path, path[1:] + [start])]
                        problems.append("folders include each other: " + " -> ".join(path + [start])
                                        + " (" + "; ".join(steps) + ")")
                elif target not in seen:
                    seen.add(target)
                    stack.append((target, path + [target]))
    return problems


def main():
    engine = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "engine")
    problems = check(engine)
    for problem in problems:
        print(problem)
    print(f"layers: {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
