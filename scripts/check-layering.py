#!/usr/bin/python3
"""Checks every #include of the tree against the "Folders and who may include whom" table of
ARCHITECTURE.md. Usage: check-layering.py [SOURCE_DIR]

The last column of the table lists, separated by commas, the folders of ours and the outside
libraries (GMime, Qt) that files of the row's folder may include; "nothing of ours" allows none,
"anything" turns the check off for that folder. A file always may include its own folder. When
rows nest (`store/` and `store/import/`), the longest matching folder decides. Other system and
library headers are not checked. Exits 1 and names each offending line when a rule is broken,
or when a folder with C++ files has no row."""
import os
import re
import sys

# Outside libraries the table may name, and the include paths that belong to them.
LIBRARIES = {
    "GMime": re.compile(r"^(gmime/|glib\.h$|glib/|glib-object\.h$|gobject/|gio/)"),
    "Qt": re.compile(r"^(Q[A-Za-z]+$|Qt[A-Za-z]*/|q[a-z]+\.h$)"),
}
SOURCE_SUFFIXES = (".cpp", ".cc", ".h", ".hpp")
SKIPPED_FOLDERS = {".git", "node_modules"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def read_rules(architecture):
    """{folder: set of allowed names, or None for anything} from the table."""
    rules = {}
    in_table = False
    for line in open(architecture, encoding="utf-8"):
        if line.startswith("## "):
            in_table = line.strip() == "## Folders and who may include whom"
            continue
        if not in_table or not line.startswith("|"):
            continue
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        match = re.fullmatch(r"`([a-z0-9_/]+/)`", cells[0])
        if match is None or len(cells) < 4:
            continue  # the heading, the rule under it, or a pattern such as tests/<folder>/
        allowed = cells[-1]
        if allowed == "anything":
            rules[match.group(1)] = None
        elif allowed == "nothing of ours":
            rules[match.group(1)] = set()
        else:
            rules[match.group(1)] = {name.strip() for name in allowed.split(",")}
    return rules


def rule_for(path, rules):
    matches = [folder for folder in rules if path.startswith(folder)]
    return max(matches, key=len) if matches else None


def offences(root, rules):
    ours = {folder.split("/")[0] for folder in rules}
    found = []
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = sorted(name for name in subfolders if name not in SKIPPED_FOLDERS
                               and not name.startswith("build") and not name.startswith("."))
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.relpath(os.path.join(folder, name), root)
            owner = rule_for(path, rules)
            if owner is None:
                if "/" in path:
                    found.append(f"{path}: its folder has no row in ARCHITECTURE.md")
                continue
            allowed = rules[owner]
            if allowed is None:
                continue
            own = owner.split("/")[0]
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as handle:
                for number, line in enumerate(handle, 1):
                    match = INCLUDE.match(line)
                    if match is None:
                        continue
                    target = match.group(2)
                    if match.group(1) == '"' and "/" in target:
                        top = target.split("/")[0]
                        if top in ours and top != own and top not in allowed:
                            found.append(f"{path}:{number}: {owner} may not include {target}")
                        continue
                    for library, pattern in LIBRARIES.items():
                        if pattern.match(target) and library not in allowed:
                            found.append(f"{path}:{number}: {owner} may not use {library} "
                                         f"({target})")
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    rules = read_rules(os.path.join(root, "ARCHITECTURE.md"))
    if not rules:
        print("ARCHITECTURE.md: no table of who may include whom found")
        return 1
    found = offences(root, rules)
    for offence in found:
        print(offence)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
