#!/usr/bin/env python3
"""Fails on a file in src/ of more than 800 lines or a function of more than 120.
A long file or function is split along its seams when it grows, not in a later
clean-up; this keeps the next change from slipping past that.

Functions are found as clang-format lays them out (.clang-format, BreakBeforeBraces:
Linux): the body's opening brace alone on its line, the closing brace at the same
indentation. Namespace braces are not function bodies."""
import re
import subprocess
import sys
from pathlib import Path

MAX_FILE_LINES = 800
MAX_FUNCTION_LINES = 120
ROOT = Path(__file__).resolve().parent.parent


def signature_before(lines, index):
    """The nearest non-blank line above index, or ""."""
    for line in reversed(lines[max(0, index - 12):index]):
        if line.strip():
            return line.strip()
    return ""


def long_functions(lines):
    for start, line in enumerate(lines):
        if line.strip() != "{":
            continue
        before = signature_before(lines, start)
        if re.match(r"(namespace\b|extern\s+\"C\"|(class|struct|union|enum)\b[^;(]*$)", before):
            continue
        indent = line[: len(line) - len(line.lstrip())]
        for end in range(start + 1, len(lines)):
            if lines[end].startswith(indent + "}") and not lines[end].startswith(indent + " "):
                body = end - start - 1
                if body > MAX_FUNCTION_LINES:
                    yield start + 1, body, before
                break


def main():
    files = subprocess.run(["git", "ls-files", "--", "src/*.cpp", "src/*.h"], cwd=ROOT,
                           capture_output=True, text=True, check=True).stdout.split()
    failures = 0
    for name in files:
        lines = (ROOT / name).read_text(encoding="utf-8", errors="replace").splitlines()
        if len(lines) > MAX_FILE_LINES:
            print(f"{name}: {len(lines)} lines (at most {MAX_FILE_LINES})")
            failures += 1
        for line_no, body, signature in long_functions(lines):
            print(f"{name}:{line_no}: function of {body} lines (at most "
                  f"{MAX_FUNCTION_LINES}): {signature[:70]}")
            failures += 1
    if failures:
        print("check-sizes: split along the seams (CONTRIBUTING.md, \"Layout\")", file=sys.stderr)
        return 1
    print(f"check-sizes: {len(files)} files, none over {MAX_FILE_LINES} lines, "
          f"no function over {MAX_FUNCTION_LINES}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
