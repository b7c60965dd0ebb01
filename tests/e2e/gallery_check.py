#!/usr/bin/env python3
"""Reads a gallery page with Python's HTML parser and reports what a reader would meet.

    gallery_check.py DIR

Fails (exit 1, a line on stderr) when the page is not well formed: an end tag that closes no
open element, an element left open, or a picture that is missing or no PNG. Otherwise prints,
one per line:
    IMG <tab> src <tab> alt <tab> width <tab> height <tab> PNG width <tab> PNG height <tab> link
    SCRIPT <tab> tag          for every script element (there must be none)
    HANDLER <tab> attribute   for every on... attribute (there must be none)
    CSP <tab> content         the Content-Security-Policy of the page
    CELL <tab> class <tab> text   every table cell, its class and its text
    TEXT <tab> text           the whole text of the page, on one line
"""
import html.parser
import os
import struct
import sys

VOID = {"meta", "img", "br", "link", "input", "hr", "wbr", "source"}


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open = []
        self.problems = []
        self.images = []
        self.links = []
        self.scripts = []
        self.handlers = []
        self.csp = []
        self.cells = []
        self.cell = None
        self.text = []

    def handle_starttag(self, tag, attrs):
        values = dict(attrs)
        for name, _ in attrs:
            if name.startswith("on"):
                self.handlers.append(name)
        if tag == "script":
            self.scripts.append(tag)
        if tag == "meta" and (values.get("http-equiv") or "").lower() == "content-security-policy":
            self.csp.append(values.get("content") or "")
        if tag == "a":
            self.links.append(values.get("href"))
        if tag == "img":
            link = self.links[-1] if "a" in self.open else ""
            self.images.append((values.get("src"), values.get("alt"), values.get("width"),
                                values.get("height"), link))
        if tag == "td":
            self.cell = [values.get("class") or "", []]
        if tag not in VOID:
            self.open.append(tag)

    def handle_endtag(self, tag):
        if tag in VOID:
            return
        if not self.open or self.open[-1] != tag:
            self.problems.append(f"</{tag}> closes {self.open[-1] if self.open else 'nothing'}")
            return
        self.open.pop()
        if tag == "td" and self.cell is not None:
            self.cells.append((self.cell[0], " ".join("".join(self.cell[1]).split())))
            self.cell = None

    def handle_data(self, data):
        self.text.append(data)
        if self.cell is not None:
            self.cell[1].append(data + " ")


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if len(head) < 24 or head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def main():
    directory = sys.argv[1]
    page = Page()
    with open(os.path.join(directory, "index.html"), encoding="utf-8", errors="strict") as f:
        page.feed(f.read())
    page.close()
    if page.open:
        page.problems.append("left open: " + " ".join(page.open))
    for src, alt, width, height, link in page.images:
        path = os.path.join(directory, src or "")
        size = png_size(path) if src and os.path.isfile(path) else None
        if size is None:
            page.problems.append(f"picture {src!r} is missing or no PNG")
            continue
        print("\t".join(["IMG", src, alt or "", width or "", height or "", str(size[0]),
                         str(size[1]), link or ""]))
    if page.problems:
        for problem in page.problems:
            print("gallery_check: " + problem, file=sys.stderr)
        return 1
    for tag in page.scripts:
        print("SCRIPT\t" + tag)
    for name in page.handlers:
        print("HANDLER\t" + name)
    for content in page.csp:
        print("CSP\t" + content)
    for cls, text in page.cells:
        print("CELL\t" + cls + "\t" + text)
    print("TEXT\t" + " ".join("".join(page.text).split()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
