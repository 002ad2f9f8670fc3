#!/usr/bin/env bash
# For translators: lists, per language file, the texts of the program that have no
# line yet and the lines whose placeholders differ from the English. The build's
# LanguageFilesTest checks the same and more; this needs no build.
#
#   tools/check-translations.sh                 every file in data/Languages
#   tools/check-translations.sh German.lang.txt one file (a name or a path)
#
# Missing lines are printed ready to paste: "{English text}". Exit status 1 when
# anything is missing or broken.
set -euo pipefail
cd "$(dirname "$0")/.."
exec /usr/bin/env python3 - "$@" <<'PY'
import os, re, sys

SRC, LANG = "src", "data/Languages"

def strip_comments(code):
    out, i, n = [], 0, len(code)
    while i < n:
        c = code[i]
        if c in "\"'":
            j = i + 1
            while j < n and code[j] != c and code[j] != "\n":
                j += 2 if code[j] == "\\" else 1
            out.append(code[i:j + 1]); i = j + 1
        elif code.startswith("//", i):
            j = code.find("\n", i); j = n if j < 0 else j
            out.append(" " * (j - i)); i = j
        elif code.startswith("/*", i):
            j = code.find("*/", i + 2); j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", code[i:j])); i = j
        else:
            out.append(c); i += 1
    return "".join(out)

def unescape(body):
    raw = body.encode("utf-8").decode("unicode_escape").encode("latin-1")
    return raw.decode("utf-8", "replace")

def program_texts():
    texts = {}
    call = re.compile(r"\b(?:translateText|TEXT_NOOP)\s*\(")
    for root, _, files in sorted(os.walk(SRC)):
        for f in sorted(files):
            if not f.endswith((".cpp", ".h")):
                continue
            path = os.path.join(root, f)
            code = strip_comments(open(path, encoding="utf-8", errors="replace").read())
            for m in call.finditer(code):
                i, depth, cur, in_text = m.end(), 1, "", False
                while i < len(code) and depth:
                    c = code[i]
                    if c in "\"'":
                        j = i + 1
                        while j < len(code) and code[j] != c:
                            j += 2 if code[j] == "\\" else 1
                        if c == '"':
                            cur += unescape(code[i + 1:j]); in_text = True
                        i = j + 1
                        continue
                    if in_text and not c.isspace():
                        if cur:
                            texts.setdefault(cur, os.path.relpath(path, SRC))
                        cur, in_text = "", False
                    depth += c == "("
                    depth -= c == ")"
                    i += 1
                if in_text and cur:
                    texts.setdefault(cur, os.path.relpath(path, SRC))
    return texts

def placeholders(text):
    return sorted(re.findall(r"%(?:[0-9]+|[a-zA-Z]|%)", text))

def check(path, texts):
    data = open(path, "rb").read()
    if data.startswith(b"\xef\xbb\xbf"):
        data = data[3:]
    problems = []
    try:
        lines = data.decode("utf-8").splitlines()
    except UnicodeDecodeError as e:
        problems.append(f"  not valid UTF-8 (byte {e.start})")
        lines = data.decode("utf-8", "replace").splitlines()
    table = {}
    for line in lines:
        if line.startswith("{") and "}" in line:
            key, _, rest = line[1:].partition("}")
            table.setdefault(key, rest)
    if not table.get("INFO:Translated By", "").strip():
        problems.append("  no translators named: {INFO:Translated By}Name1, Name2")
    for text, where in texts.items():
        if text not in table:
            problems.append(f"  missing ({where}): {{{text}}}")
        elif not table[text].strip():
            problems.append(f"  empty: {{{text}}}")
        elif placeholders(table[text]) != placeholders(text):
            problems.append(f"  placeholders differ: {{{text}}}{table[text]}")
    return problems

texts = program_texts()
args = sys.argv[1:] or sorted(f for f in os.listdir(LANG) if f.endswith(".lang.txt"))
status = 0
for a in args:
    path = a if os.sep in a else os.path.join(LANG, a)
    problems = check(path, texts)
    print(f"{os.path.basename(path)}: " + (f"{len(problems)} to do" if problems else "complete"))
    for p in problems:
        print(p)
    status |= bool(problems)
print(f"{len(texts)} texts in the program")
sys.exit(status)
PY
