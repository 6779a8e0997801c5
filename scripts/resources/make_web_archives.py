#!/usr/bin/python3
"""Writes the two page archives of the private-file bundle:

  resources/Private/Help/vexa_web_help.zip
      the help site: index.htm, which shows the topic named after "#t=" in
      its address, First_Time_User.htm and one page for every topic that the
      program's help-context table names (read from src/app/HelpFiles.cpp,
      so the site and the table cannot drift apart), in the folders that the
      topics' "%2F" stand for. A page written in helppages/ beside this
      script (its body, at the topic's path) is used as it is; every other
      topic gets a page that names it;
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
DEFAULT_TOPIC = "First_Time_User.htm"


def help_topics():
    source = open(TABLE, encoding="utf-8").read()
    prefixes = dict(re.findall(r'constexpr const char (\w+)\[\] =\s*"([^"]*)";', source))
    topics = set()
    for prefix, page in re.findall(r'\{\d+, (\w+), "([^"]+)"\}', source):
        topics.add(("" if prefix == "nullptr" else prefixes[prefix]) + page)
    if len(topics) < 100:
        raise SystemExit("the help-context table of %s was not found" % TABLE)
    return sorted(topics)


def title_of(path):
    name = os.path.splitext(os.path.basename(path))[0]
    return name.replace("_s_", "'s ").replace("_", " ").strip()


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
<iframe id="topic" title="Help topic"></iframe>
</body>
</html>
"""

CSS = """body { font-family: sans-serif; margin: 1em 2em; color: #333333; }
body.index { margin: 0; overflow: hidden; }
iframe#topic { display: block; border: none; width: 100%; height: 100vh; }
h1 { font-size: 1.4em; color: #000080; }
p.nav { font-size: 0.9em; }
"""


def add(archive, name, data):
    info = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
    info.compress_type = zipfile.ZIP_DEFLATED
    info.external_attr = 0o100644 << 16
    archive.writestr(info, data)


def write_help():
    entries = {"index.htm": INDEX, "help.css": CSS}
    for topic in help_topics() + [DEFAULT_TOPIC]:
        path = topic.replace("%2F", "/")
        up = "../" * path.count("/")
        title = html.escape(title_of(path))
        written = os.path.join(HELP_PAGES, path)
        if os.path.isfile(written):
            body = open(written, encoding="utf-8").read().strip()
        else:
            body = "<p>This page of the VEXA help covers <em>%s</em>.</p>" % title
        entries[path] = PAGE.format(title=title, up=up, body=body)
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
