#!/usr/bin/python3
"""Writes the two page archives of the private-file bundle:

  resources/Private/Help/vexa_web_help.zip
      the help site: index.htm, which shows the topic named after "#t=" in
      its address, First_Time_User.htm and one page for every topic that the
      program's help-context table names (read from src/app/HelpFiles.cpp,
      so the site and the table cannot drift apart), in the folders that the
      topics' "%2F" stand for. Each page's body is written in helppages/
      beside this script, at the topic's path; a topic without one stops the
      script. A body may open with "<!--title: TEXT-->" (the page's title,
      otherwise made from its file name), and a line "<!--#cite NAME-->"
      becomes the reference in resources/Private/Citations/NAME.htm, the text
      the result captions cite; a link that starts with "@/" starts at the
      site's root. The table of contents on index.htm follows
      help_contents.txt beside this script ("# heading" lines, then one topic
      path a line; "##" starts a comment); every page stands in it once;
  resources/Private/OptionsDialogs/vexa_web_dialogs.zip
      the HTML option pages, from the folder webdialogs/ beside this script
      (each file at the archive's root, with its sub-folders). Markup that
      several pages share lives once in webdialogs/include/: a page line
      "<!--#include NAME key=value key="a value" ...-->" becomes that file,
      with each "{{key}}" in it replaced by its value (and its own include
      lines expanded in turn). The include folder itself is
      not archived.

The archives are deterministic: entries sorted, all dated 1980-01-01.
Run from anywhere: /usr/bin/python3 scripts/resources/make_web_archives.py
"""
import html
import os
import re
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
TABLE = os.path.join(ROOT, "src", "app", "HelpFiles.cpp")
HELP_ZIP = os.path.join(ROOT, "resources", "Private", "Help", "vexa_web_help.zip")
DIALOGS_ZIP = os.path.join(ROOT, "resources", "Private", "OptionsDialogs", "vexa_web_dialogs.zip")
DIALOG_PAGES = os.path.join(HERE, "webdialogs")
DIALOG_INCLUDES = os.path.join(DIALOG_PAGES, "include")
HELP_PAGES = os.path.join(HERE, "helppages")
HELP_CONTENTS = os.path.join(HERE, "help_contents.txt")
CITATIONS = os.path.join(ROOT, "resources", "Private", "Citations")
DEFAULT_TOPIC = "First_Time_User.htm"


def help_topics():
    source = open(TABLE, encoding="utf-8").read()
    # A prefix may be split into adjacent literals, as the formatter wraps it.
    prefixes = {name: "".join(re.findall(r'"([^"]*)"', literals)) for name, literals in
                re.findall(r'constexpr const char (\w+)\[\] =((?:\s*"[^"]*")+);', source)}
    topics = set()
    for prefix, page in re.findall(r'\{\d+,\s*(\w+),\s*"([^"]+)"\}', source):
        topics.add(("" if prefix == "nullptr" else prefixes[prefix]) + page)
    if len(topics) < 100:
        raise SystemExit("the help-context table of %s was not found" % TABLE)
    return sorted(topics)


PAGE = """<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>{title}</title>
<link rel="stylesheet" href="{up}help.css">
</head>
<body>
<p class="nav"><a href="{up}index.htm" target="_top">Contents</a></p>
<h1>{title}</h1>
{body}
</body>
</html>
"""

INDEX = """<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>VEXA Help</title>
<link rel="stylesheet" href="help.css">
<script>
// "#t=<topic>" names the page to show; "%2F" in a topic stands for a folder.
function showTopic() {
  var topic = "First_Time_User.htm";
  var hash = window.location.hash;
  if (hash.indexOf("#t=") === 0 && hash.length > 3) {
    var named = decodeURIComponent(hash.substring(3));
    // Only pages of this site: no scheme, no leading slash, no climbing.
    if (!/^[a-z]+:/i.test(named) && named.charAt(0) !== "/" && named.split("/").indexOf("..") < 0)
      topic = named;
  }
  // Replacing the frame's page keeps it out of the history, so Back and
  // Forward step through the topics (the "#t=" addresses) only.
  var frame = document.getElementById("topic");
  frame.setAttribute("data-topic", topic);
  frame.contentWindow.location.replace(topic);
}
window.addEventListener("hashchange", showTopic);
window.addEventListener("load", showTopic);
</script>
</head>
<body class="index">
<nav id="contents" aria-label="Contents">
<p class="brand">VEXA Help</p>
{contents}
</nav>
<iframe id="topic" name="topic" title="Help topic"></iframe>
</body>
</html>
"""

CSS = """body { font-family: sans-serif; margin: 1em 2em; color: #333333; line-height: 1.4; }
body.index { margin: 0; overflow: hidden; display: flex; height: 100vh; }
nav#contents { width: 19em; flex: none; overflow-y: auto; height: 100vh; box-sizing: border-box;
  padding: 0.5em 0.8em; background: #f3f5f9; border-right: 1px solid #c8cfdc; font-size: 0.85em; }
nav#contents p.brand { font-weight: bold; color: #000080; font-size: 1.2em; margin: 0.3em 0 0.6em; }
nav#contents details { margin: 0.2em 0; }
nav#contents summary { cursor: pointer; font-weight: bold; color: #000060; padding: 0.15em 0; }
nav#contents ul { list-style: none; margin: 0.2em 0 0.4em 0.6em; padding: 0; }
nav#contents li { margin: 0.15em 0; }
nav#contents a { text-decoration: none; color: #1a3d8f; }
nav#contents a:hover { text-decoration: underline; }
iframe#topic { display: block; border: none; flex: 1; height: 100vh; }
h1 { font-size: 1.4em; color: #000080; }
h2 { font-size: 1.15em; color: #000080; margin-top: 1.3em; }
h3 { font-size: 1em; color: #000080; }
p.nav { font-size: 0.9em; }
table { border-collapse: collapse; margin: 0.5em 0 1em; }
th, td { border: 1px solid #c8cfdc; padding: 0.25em 0.5em; text-align: left; vertical-align: top; }
th { background: #eef1f7; }
code, kbd { font-family: monospace; background: #f3f3f3; padding: 0 0.2em; }
p.ref { margin: 0.3em 0 0.3em 1.5em; text-indent: -1.5em; font-size: 0.95em; }
p.note { background: #fff8e0; border-left: 4px solid #e0b000; padding: 0.4em 0.7em; }
p.see { font-size: 0.95em; }
"""


def title_of(path):
    name = os.path.splitext(os.path.basename(path))[0]
    return name.replace("_s_", "'s ").replace("___", "/").replace("_", " ").strip()


TITLE_LINE = re.compile(r"^\s*<!--title: ([^>]*?)-->\s*")
CITE_LINE = re.compile(r"^[ \t]*<!--#cite ([\w.-]+)-->[ \t]*$", re.M)


def cite(page, match):
    path = os.path.join(CITATIONS, match.group(1) + ".htm")
    if not os.path.isfile(path):
        raise SystemExit("helppages/%s cites %s, which is not in resources/Private/Citations/" % (page, match.group(1)))
    text = re.sub(r"<[^>]*>", "", open(path, encoding="utf-8").read())
    return '<p class="ref">%s</p>' % " ".join(text.split())


def page_of(path):
    written = os.path.join(HELP_PAGES, path)
    if not os.path.isfile(written):
        raise SystemExit("the help topic %s has no page in helppages/" % path)
    body = open(written, encoding="utf-8").read().strip()
    title = title_of(path)
    named = TITLE_LINE.match(body)
    if named:
        title = named.group(1).strip()
        body = body[named.end():]
    body = CITE_LINE.sub(lambda m: cite(path, m), body)
    # "@/" at the start of a link is the site's root, wherever the page lives.
    body = re.sub(r'(href|src)="@/', lambda m: '%s="%s' % (m.group(1), "../" * path.count("/")), body)
    return title, body


def contents_of(titles):
    sections = []
    for number, line in enumerate(open(HELP_CONTENTS, encoding="utf-8"), 1):
        line = line.strip()
        if not line or line.startswith("##"):
            continue
        if line.startswith("# "):
            sections.append((line[2:].strip(), []))
        elif sections and line in titles:
            sections[-1][1].append(line)
        else:
            raise SystemExit("help_contents.txt:%d: %s is no page of the help site" % (number, line))
    listed = [p for _, pages in sections for p in pages]
    for path in titles:
        if listed.count(path) != 1:
            raise SystemExit("help_contents.txt lists %s %d times" % (path, listed.count(path)))
    parts = []
    for number, (heading, pages) in enumerate(sections):
        items = "\n".join('<li><a href="%s" target="topic">%s</a></li>' % (p, html.escape(titles[p])) for p in pages)
        parts.append("<details%s><summary>%s</summary>\n<ul>\n%s\n</ul>\n</details>"
                     % (" open" if number == 0 else "", html.escape(heading), items))
    return "\n".join(parts)


def add(archive, name, data):
    info = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
    info.compress_type = zipfile.ZIP_DEFLATED
    info.external_attr = 0o100644 << 16
    archive.writestr(info, data)


def write_help():
    entries = {"help.css": CSS}
    titles = {}
    for topic in help_topics() + [DEFAULT_TOPIC]:
        path = topic.replace("%2F", "/")
        up = "../" * path.count("/")
        title, body = page_of(path)
        titles[path] = title
        entries[path] = PAGE.format(title=html.escape(title), up=up, body=body)
    entries["index.htm"] = INDEX.replace("{contents}", contents_of(titles))
    for folder, _, files in os.walk(HELP_PAGES):
        for f in files:
            path = os.path.relpath(os.path.join(folder, f), HELP_PAGES).replace(os.sep, "/")
            if path not in entries:
                raise SystemExit("helppages/%s is no topic of the help-context table" % path)
    os.makedirs(os.path.dirname(HELP_ZIP), exist_ok=True)
    with zipfile.ZipFile(HELP_ZIP, "w") as archive:
        for name in sorted(entries):
            add(archive, name, entries[name].encode("utf-8"))


INCLUDE_LINE = re.compile(r'^[ \t]*<!--#include ([\w.-]+)((?: [\w-]+=(?:"[^"]*"|[^ >"]*))*)-->[ \t]*$', re.M)
INCLUDE_VALUE = re.compile(r'([\w-]+)=(?:"([^"]*)"|([^ >"]*))')


def expand_includes(page, text, depth=0):
    if depth > 8:
        raise SystemExit("%s: the includes of webdialogs/include/ include each other" % page)

    def one(match):
        name = match.group(1)
        path = os.path.join(DIALOG_INCLUDES, name)
        if not os.path.isfile(path):
            raise SystemExit("%s includes %s, which is not in webdialogs/include/" % (page, name))
        part = open(path, encoding="utf-8").read().rstrip("\n")
        for key, quoted, bare in INCLUDE_VALUE.findall(match.group(2)):
            part = part.replace("{{%s}}" % key, quoted or bare)
        left = re.findall(r"\{\{(\w+)\}\}", part)
        if left:
            raise SystemExit("%s includes %s without a value for %s" % (page, name, ", ".join(sorted(set(left)))))
        return expand_includes(page, part, depth + 1)
    return INCLUDE_LINE.sub(one, text)


def write_dialogs():
    names = []
    for folder, _, files in os.walk(DIALOG_PAGES):
        if os.path.abspath(folder).startswith(DIALOG_INCLUDES):
            continue
        for f in files:
            full = os.path.join(folder, f)
            names.append(os.path.relpath(full, DIALOG_PAGES).replace(os.sep, "/"))
    os.makedirs(os.path.dirname(DIALOGS_ZIP), exist_ok=True)
    with zipfile.ZipFile(DIALOGS_ZIP, "w") as archive:
        for name in sorted(names):
            with open(os.path.join(DIALOG_PAGES, name), "rb") as f:
                data = f.read()
            if name.endswith(".html"):
                data = expand_includes(name, data.decode("utf-8")).encode("utf-8")
            add(archive, name, data)


if __name__ == "__main__":
    write_help()
    write_dialogs()
