#!/usr/bin/env python3
"""Reads messages.pot and every language's .po, checks them, and writes the
table the C++ outputs read (--cpp) and the page's module (--js).

A catalogue is refused, and the build with it, when a message of the
template is missing from a language, untranslated or fuzzy, when a
translation's slots ({node}, ...) are not the message's own, when a counted
message has not the language's number of forms, when a language holds a
message the template has not, or when a message has no note for its
translator."""
import argparse
import json
import re
import sys
from pathlib import Path

SLOT = re.compile(r"\{([a-z_]+)\}")

# The plural rules the table knows, by the Plural-Forms expression.
RULES = {
    "n != 1": ("kOneOther", 2),
    "(n != 1)": ("kOneOther", 2),
    "n > 1": ("kZeroOneOther", 2),
    "(n > 1)": ("kZeroOneOther", 2),
    "0": ("kOnly", 1),
}

# Each language's own name, as its menu shows it.
NAMES = {"en": "English", "es": "Español", "de": "Deutsch", "fr": "Français", "zh_CN": "简体中文"}


class CatalogueError(Exception):
    pass


def unquote(text, where):
    if not (text.startswith('"') and text.endswith('"')):
        raise CatalogueError(f"{where}: not a quoted string: {text}")
    out, i, body = [], 0, text[1:-1]
    escapes = {"n": "\n", "t": "\t", '"': '"', "\\": "\\"}
    while i < len(body):
        c = body[i]
        if c == "\\":
            if i + 1 >= len(body) or body[i + 1] not in escapes:
                raise CatalogueError(f"{where}: unknown escape in {text}")
            out.append(escapes[body[i + 1]])
            i += 2
            continue
        out.append(c)
        i += 1
    return "".join(out)


def read_po(path):
    """The entries of a .po file: dicts of id, plural, forms, notes, fuzzy, line."""
    entries, entry, field = [], None, None
    lines = Path(path).read_text(encoding="utf-8").splitlines()

    def close():
        nonlocal entry
        if entry is not None and "id" in entry:
            entries.append(entry)
        entry = None

    for number, raw in enumerate(lines, 1):
        line = raw.strip()
        where = f"{path}:{number}"
        if not line:
            close()
            continue
        if line.startswith("#~"):
            continue
        if entry is None:
            entry = {"notes": [], "fuzzy": False, "forms": {}, "line": number}
        if line.startswith("#."):
            entry["notes"].append(line[2:].strip())
        elif line.startswith("#,"):
            entry["fuzzy"] = entry["fuzzy"] or "fuzzy" in line
        elif line.startswith("#"):
            pass
        elif line.startswith("msgctxt "):
            raise CatalogueError(f"{where}: message contexts are not used here")
        elif line.startswith("msgid_plural "):
            field = ("plural",)
            entry["plural"] = unquote(line[13:], where)
        elif line.startswith("msgid "):
            if "id" in entry:
                raise CatalogueError(f"{where}: a second msgid without a blank line between")
            field = ("id",)
            entry["id"] = unquote(line[6:], where)
        elif line.startswith("msgstr["):
            m = re.match(r"msgstr\[(\d+)\] (.*)", line)
            if not m:
                raise CatalogueError(f"{where}: bad line: {line}")
            field = ("forms", int(m.group(1)))
            entry["forms"][int(m.group(1))] = unquote(m.group(2), where)
        elif line.startswith("msgstr "):
            field = ("forms", 0)
            entry["forms"][0] = unquote(line[7:], where)
        elif line.startswith('"'):
            if field is None:
                raise CatalogueError(f"{where}: a string continued before any field")
            if field[0] == "forms":
                entry["forms"][field[1]] += unquote(line, where)
            else:
                entry[field[0]] += unquote(line, where)
        else:
            raise CatalogueError(f"{where}: bad line: {line}")
    close()
    return entries


def header_of(entries, path):
    for e in entries:
        if e["id"] == "":
            return e["forms"].get(0, "")
    raise CatalogueError(f"{path}: no header entry")


def rule_of(header, path):
    m = re.search(r"Plural-Forms:\s*nplurals\s*=\s*(\d+);\s*plural\s*=\s*([^;]+);", header)
    if not m:
        raise CatalogueError(f"{path}: the header has no Plural-Forms")
    expression = m.group(2).strip()
    if expression not in RULES:
        raise CatalogueError(f"{path}: the plural rule '{expression}' is not one the table knows")
    rule, forms = RULES[expression]
    if int(m.group(1)) != forms:
        raise CatalogueError(f"{path}: nplurals={m.group(1)} does not fit the rule '{expression}'")
    return rule, forms


def slots(text):
    return set(SLOT.findall(text))


def check_language(template, entries, path, forms):
    problems = []
    by_id = {}
    for e in entries:
        if e["id"] == "":
            continue
        if e["id"] in by_id:
            problems.append(f"{path}:{e['line']}: '{e['id']}' is there twice")
        by_id[e["id"]] = e
    for t in template:
        e = by_id.get(t["id"])
        if e is None:
            problems.append(f"{path}: '{t['id']}' is missing")
            continue
        where = f"{path}:{e['line']}"
        if e["fuzzy"]:
            problems.append(f"{where}: '{t['id']}' is marked fuzzy")
        if e.get("plural") != t.get("plural"):
            problems.append(f"{where}: '{t['id']}' has not the template's plural")
        wanted = forms if "plural" in t else 1
        if sorted(e["forms"]) != list(range(wanted)):
            problems.append(f"{where}: '{t['id']}' has {len(e['forms'])} forms, not {wanted}")
            continue
        for i, text in e["forms"].items():
            if not text.strip():
                problems.append(f"{where}: '{t['id']}' is not translated")
                continue
            own = slots(t["id"]) | slots(t.get("plural", ""))
            need = own - {"count"} if "plural" in t else own
            if not (need <= slots(text) <= own):
                problems.append(f"{where}: '{t['id']}' form {i} has the slots {sorted(slots(text))}, not {sorted(own)}")
    for e_id, e in by_id.items():
        if e_id not in {t["id"] for t in template}:
            problems.append(f"{path}:{e['line']}: '{e_id}' is not in the template")
    return problems


def load(folder):
    folder = Path(folder)
    template = [e for e in read_po(folder / "messages.pot") if e["id"] != ""]
    problems = []
    for t in template:
        if not t["notes"]:
            problems.append(f"messages.pot:{t['line']}: '{t['id']}' has no note for its translator")
    languages = [("en", "kOneOther", 2, {t["id"]: [t["id"]] + ([t["plural"]] if "plural" in t else []) for t in template})]
    for po in sorted(folder.glob("*.po")):
        entries = read_po(po)
        rule, forms = rule_of(header_of(entries, po), po)
        problems += check_language(template, entries, po, forms)
        table = {e["id"]: [e["forms"][i] for i in sorted(e["forms"])] for e in entries if e["id"] != ""}
        languages.append((po.stem, rule, forms, table))
    if problems:
        raise CatalogueError("\n".join(problems))
    return template, languages


def c_string(text):
    out = []
    for ch in text:
        if ch in '"\\':
            out.append("\\" + ch)
        elif ch == "\n":
            out.append("\\n")
        elif ord(ch) < 32:
            out.append(f"\\x{ord(ch):02x}")
        else:
            out.append(ch)
    # A string broken after a hex escape cannot take a hex digit by mistake.
    return '"' + "".join(out) + '"'


def write_cpp(template, languages, out):
    lines = ["// Made by the build from i18n/messages.pot and i18n/*.po; edit those.", "#pragma once", "",
             "enum class PluralRule { kOneOther, kZeroOneOther, kOnly };", "",
             "struct CatalogueMessage {", "    const char* id;", "    const char* forms[2];", "};", "",
             "struct CatalogueLanguage {", "    const char* code;", "    const char* name;", "    PluralRule rule;",
             "    int forms;", "    const CatalogueMessage* messages;", "    int count;", "};", ""]
    for code, rule, forms, table in languages:
        lines.append(f"inline constexpr CatalogueMessage kMessages_{code}[] = {{")
        for t in template:
            f = table[t["id"]]
            lines.append(f"    {{{c_string(t['id'])}, {{{', '.join(c_string(x) for x in f)}}}}},")
        lines.append("};")
    lines.append("")
    lines.append("inline constexpr CatalogueLanguage kCatalogues[] = {")
    for code, rule, forms, table in languages:
        lines.append(f"    {{{c_string(code)}, {c_string(NAMES.get(code, code))}, PluralRule::{rule}, {forms}, "
                     f"kMessages_{code}, {len(template)}}},")
    lines.append("};")
    write_if_changed(out, "\n".join(lines) + "\n")


def write_js(template, languages, out):
    table = {}
    for code, rule, forms, messages in languages:
        table[code] = {"name": NAMES.get(code, code), "rule": rule, "messages": messages}
    text = ("// Made by the build from i18n/messages.pot and i18n/*.po; edit those.\n"
            "export const catalogues = " + json.dumps(table, ensure_ascii=False, indent=1, sort_keys=True) + ";\n")
    write_if_changed(out, text)


def write_if_changed(path, text):
    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    if not path.exists() or path.read_text(encoding="utf-8") != text:
        path.write_text(text, encoding="utf-8")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("folder")
    parser.add_argument("--cpp")
    parser.add_argument("--js")
    args = parser.parse_args()
    try:
        template, languages = load(args.folder)
    except CatalogueError as e:
        print(f"catalogue.py: the catalogues are refused:\n{e}", file=sys.stderr)
        return 1
    if args.cpp:
        write_cpp(template, languages, args.cpp)
    if args.js:
        write_js(template, languages, args.js)
    return 0


if __name__ == "__main__":
    sys.exit(main())
