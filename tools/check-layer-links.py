#!/usr/bin/env python3
"""Each core library's links in src/CMakeLists.txt name exactly the core folders its
code includes: a link nobody uses hides what a folder depends on, and an include that
works only because a linked library passes another one along breaks when that link
goes."""
import re
import sys
from pathlib import Path

SRC = Path(__file__).resolve().parent.parent / "src"
cmake = (SRC / "CMakeLists.txt").read_text()
failures = 0
for match in re.finditer(r"pennacard_layer\((\w+)([^)]*)\)", cmake):
    name, args = match.group(1), match.group(2)
    linked = set(re.findall(r"pennacard_(\w+)", args))
    included = set()
    for source in (SRC / name).rglob("*"):
        if source.suffix in (".cpp", ".h"):
            included |= set(re.findall(r'#include "(\w+)/', source.read_text(errors="replace")))
    included.discard(name)
    for folder in sorted(linked - included):
        print(f"src/CMakeLists.txt: {name} links pennacard_{folder} but includes nothing from it")
        failures += 1
    for folder in sorted(included - linked):
        print(f"src/{name}: includes {folder}/ without linking pennacard_{folder}")
        failures += 1
if failures:
    print("check-layer-links: make the links say what the code uses", file=sys.stderr)
sys.exit(1 if failures else 0)
