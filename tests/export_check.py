#!/usr/bin/env python3
"""Checks what brevix-export writes, with tools that know the formats:

    export_check.py json SCHEMA FILE...
        validates every file against the JSON Schema (draft 2020-12, python3-jsonschema) and
        checks that every target that names a section names one that the document holds
    export_check.py markdown TEXTS FILE...
        parses every file with the CommonMark reference parser (cmark -t xml) and checks that
        every link leads to an anchor of a heading in the same document, and that no raw HTML
        stands anywhere else; writes into TEXTS the text of every list item and every link as
        the parser reads it, one a line, for the caller to compare with the guide

Prints one line per problem and exits with 1 when there is any, else prints "ok".
"""
import json
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

NS = "{http://commonmark.org/xml/1.0}"
ANCHOR = re.compile(r'^<a id="([A-Za-z0-9_-]+)">$')


def check_json(schema_path, files):
    import jsonschema
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    problems = []
    for path in files:
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
        for error in validator.iter_errors(doc):
            problems.append("%s: %s at %s" % (path, error.message, list(error.absolute_path)))
        if problems:
            continue
        # Which sections the document holds, by offset: in which file (None: no file).
        held = {}
        for n, file in enumerate(doc["files"]):
            if file["number"] != n:
                problems.append("%s: file %d is numbered %d" % (path, n, file["number"]))
            for s in file["sections"]:
                held[s["offset"]] = n
        for s in doc["further_sections"]:
            held.setdefault(s["offset"], None)
        targets = [i["target"] for m in doc["menus"] for i in m["items"]]
        for s in [s for f in doc["files"] for s in f["sections"]] + doc["further_sections"]:
            if s["kind"] == "short":
                targets += [line["target"] for line in s["lines"]]
            else:
                targets += [see["target"] for see in s["see_also"]]
        for t in targets:
            if t is None or "section" not in t:
                continue
            if t["section"] != t["offset"] or t["section"] not in held \
                    or held[t["section"]] != t["file"]:
                problems.append("%s: target %s names no section of the document" % (path, t))
    return problems


def text_of(node):
    return "".join(n.text or "" for n in node.iter()
                   if n.tag in (NS + "text", NS + "code"))


def check_markdown(texts_path, files):
    problems = []
    texts = []
    for path in files:
        xml = subprocess.run(["cmark", "-t", "xml", path], check=True, capture_output=True).stdout
        root = ET.fromstring(xml)
        anchors = set()
        for heading in root.iter(NS + "heading"):
            for raw in heading.iter(NS + "html_inline"):
                m = ANCHOR.match(raw.text or "")
                if m:
                    anchors.add(m.group(1))
                elif raw.text != "</a>":
                    problems.append("%s: raw HTML in a heading: %s" % (path, raw.text))
        headings_raw = sum(1 for h in root.iter(NS + "heading") for _ in h.iter(NS + "html_inline"))
        all_raw = sum(1 for _ in root.iter(NS + "html_inline")) + \
            sum(1 for _ in root.iter(NS + "html_block"))
        if all_raw != headings_raw:
            problems.append("%s: raw HTML outside the headings" % path)
        for link in root.iter(NS + "link"):
            dest = link.get("destination")
            if not dest.startswith("#") or dest[1:] not in anchors:
                problems.append("%s: link to %s leads to no heading" % (path, dest))
            texts.append(text_of(link))
        for item in root.iter(NS + "item"):
            texts.append(text_of(item))
    with open(texts_path, "w", encoding="utf-8") as f:
        for t in texts:
            f.write(t.replace("\n", " ") + "\n")
    return problems


def main():
    mode = sys.argv[1]
    if mode == "json":
        problems = check_json(sys.argv[2], sys.argv[3:])
    elif mode == "markdown":
        problems = check_markdown(sys.argv[2], sys.argv[3:])
    else:
        sys.exit("unknown mode " + mode)
    for p in problems[:50]:
        print(p)
    if problems:
        sys.exit(1)
    print("ok")


if __name__ == "__main__":
    main()
