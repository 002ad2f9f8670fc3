#!/usr/bin/env python3
"""Fails when README.md, CONTRIBUTING.md or docs/ name a file, function, class or test
that the tree no longer has. Names are what the documents put in backticks:
  - a path under one of the tree's folders must exist (a trailing * is a glob);
  - Suite.Case must be a test (TEST, TEST_F or TEST_P, or a parametrised suite);
  - an identifier written like code (Camel or camel case, Class::member, name()) must
    appear as a whole word somewhere in the tree's code, tests, tools or packaging.
Placeholders in capitals (TARGET, NUMBER) and anything with a blank are left alone.
"""
import glob
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
DOCS = ["README.md", "CONTRIBUTING.md"] + sorted(
    str(p.relative_to(ROOT)) for p in (ROOT / "docs").rglob("*") if p.is_file()
    and p.suffix in (".md", ".scd", ".txt", "") and "screenshots" not in p.parts)
TOP_FOLDERS = {"src", "tests", "tools", "docs", "packaging", "bench", "fuzz", "i18n", ".ci"}
CODE_PATHS = ["src", "tests", "bench", "fuzz", "tools", "packaging", "i18n", "CMakeLists.txt"]

IDENTIFIER = re.compile(r"^~?[A-Za-z_][A-Za-z0-9_]*(::~?[A-Za-z_][A-Za-z0-9_]*)*(\(\))?$")
TEST_NAME = re.compile(r"^([A-Z][A-Za-z0-9]*)\.([A-Z][A-Za-z0-9]*|\*)$")
SUITE_NAME = re.compile(r"^[A-Z][A-Za-z0-9]*Test$")


def names_in(doc):
    text = (ROOT / doc).read_text(encoding="utf-8", errors="replace")
    # Fenced code blocks are shell sessions and examples, not names.
    text = re.sub(r"```.*?```", "", text, flags=re.S)
    for lineno, line in enumerate(text.splitlines(), 1):
        for name in re.findall(r"`([^`\n]+)`", line):
            yield lineno, name.strip()


def word_in_tree(word):
    result = subprocess.run(["git", "grep", "-q", "-w", "-F", word, "--"] + CODE_PATHS,
                            cwd=ROOT)
    return result.returncode == 0


def test_exists(suite, case):
    if case == "*":
        pattern = rf"(TEST(_F|_P)?|INSTANTIATE_TEST_SUITE_P)\(\s*(\w+,\s*)?{suite}\b"
    else:
        pattern = rf"TEST(_F|_P)?\(\s*{suite},\s*{case}\s*\)"
    result = subprocess.run(["git", "grep", "-q", "-E", pattern, "--", "tests", "fuzz"],
                            cwd=ROOT)
    return result.returncode == 0


def path_exists(name):
    path = name.rstrip("/")
    if any(ch in path for ch in "*?["):
        return bool(glob.glob(str(ROOT / path)))
    if (ROOT / path).exists():
        return True
    # A folder of the core named on its own, as in "gui/".
    return name.endswith("/") and (ROOT / "src" / path).is_dir()


def problem(name):
    if " " in name or name.startswith(("-", "/", "~", "$", "../", "http")):
        return None
    first = name.split("/")[0]
    if "/" in name and first in TOP_FOLDERS:
        if re.search(r"[A-Z]{3,}", name.replace(".md", "")):  # fuzz/seeds/TARGET/
            return None
        return None if path_exists(name) else "no such file"
    if re.fullmatch(r"[a-z]+/", name):
        return None if path_exists(name) or first in ("build", "build-bench") else "no such folder"
    match = TEST_NAME.match(name)
    if match:
        return None if test_exists(*match.groups()) else "no such test"
    if SUITE_NAME.match(name):
        return None if test_exists(name, "*") else "no such test suite"
    if not IDENTIFIER.match(name):
        return None
    bare = name.removesuffix("()")
    looks_like_code = "::" in bare or name.endswith("()") or (
        re.search(r"[a-z]", bare) and re.search(r"[A-Z]", bare[1:]))
    if not looks_like_code:
        return None
    missing = [part.lstrip("~") for part in bare.split("::") if not word_in_tree(part.lstrip("~"))]
    return "not in the code: " + ", ".join(missing) if missing else None


def main():
    failures = 0
    for doc in DOCS:
        for lineno, name in names_in(doc):
            why = problem(name)
            if why:
                print(f"{doc}:{lineno}: `{name}`: {why}")
                failures += 1
    if failures:
        print(f"check-docs: {failures} stale name(s); correct the document or the code",
              file=sys.stderr)
        return 1
    print(f"check-docs: names in {len(DOCS)} documents are in the tree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
