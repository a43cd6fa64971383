#!/usr/bin/python3
"""Lists, through libpff (pypff), the property tags each object of a PST carries, by kind, for
the store tests to compare with Outlook's own files. Prints JSON
{"store": [obj], "deleted items": [obj], "folder": [obj], "message": [obj], "attachment": [obj],
"embedded attachment": [obj]} where obj is
{"id": node id, "where": folder path, "tags": [tag, ...]}. A tag is "IIIITTTT" (id and type in
hex) or, for a named property, "{guid}:name/TTTT" ("{guid}:0xLID/TTTT" for a numeric name), so
that files with different name-to-id maps compare.
"folder" lists the normal folders below "Top of Personal Folders" but Deleted Items; "message" the messages of
class IPM.Note... in any folder; "attachment" their attachments of a file, "embedded attachment"
those holding a message.
Usage: pst_props.py FILE.pst"""
import json, struct, sys, uuid

import pypff

NORMAL_FOLDER = 0x02
NAMES = {}  # property id 0x8000 and above → its name


def read_names(pst):
    """The name-to-id map: entries of 8 bytes {name or LID, guid index << 1 | string, index}."""
    entries = {e.entry_type: e.data or b"" for e in pst.get_name_to_id_map().get_record_set(0).entries}
    guids, stream, strings = entries.get(2, b""), entries.get(3, b""), entries.get(4, b"")
    for at in range(0, len(stream) - 7, 8):
        key, guid_and_kind, index = struct.unpack_from("<IHH", stream, at)
        guid = guid_and_kind >> 1
        if guid == 1:
            space = "{00020328-0000-0000-c000-000000000046}"
        elif guid == 2:
            space = "{00020329-0000-0000-c000-000000000046}"
        else:
            start = 16 * (guid - 3)
            space = "{%s}" % uuid.UUID(bytes_le=guids[start:start + 16])
        if guid_and_kind & 1:
            size = struct.unpack_from("<I", strings, key)[0]
            name = strings[key + 4:key + 4 + size].decode("utf-16-le", "replace")
        else:
            name = "0x%04X" % key
        NAMES[0x8000 + index] = space + ":" + name


def tag_text(entry_type, value_type):
    if entry_type >= 0x8000 and entry_type in NAMES:
        return "%s/%04X" % (NAMES[entry_type], value_type)
    return "%04X%04X" % (entry_type, value_type)


def tags(item):
    if item.number_of_record_sets == 0:
        return []
    return sorted({tag_text(e.entry_type, e.value_type) for e in item.get_record_set(0).entries})


def message_class(message):
    if message.number_of_record_sets == 0:
        return ""
    for entry in message.get_record_set(0).entries:
        if entry.entry_type == 0x001A and entry.data is not None:
            if entry.value_type == 0x001F:
                return entry.data.decode("utf-16-le", "replace").rstrip("\0")
            return entry.data.decode("latin-1").rstrip("\0")
    return ""


def attach_method(attachment):
    for entry in attachment.get_record_set(0).entries if attachment.number_of_record_sets else []:
        if entry.entry_type == 0x3705 and entry.value_type == 0x0003:
            return entry.data_as_integer
    return None


def obj(item, where):
    return {"id": item.identifier, "where": where, "tags": tags(item)}


def walk(folder, where, out):
    if len(where) >= 2 and (folder.identifier & 0x1F) == NORMAL_FOLDER:
        # Deleted Items is a kind of its own: Outlook writes it with more than other folders.
        kind = "deleted items" if folder.identifier == 0x8062 else "folder"
        out[kind].append(obj(folder, "/".join(where)))
    for index in range(folder.number_of_sub_messages):
        message = folder.get_sub_message(index)
        if not message_class(message).upper().startswith("IPM.NOTE"):
            continue
        out["message"].append(obj(message, "/".join(where)))
        for a in range(message.number_of_attachments):
            attachment = message.get_attachment(a)
            kind = "embedded attachment" if attach_method(attachment) == 5 else "attachment"
            out[kind].append(obj(attachment, "/".join(where)))
    for index in range(folder.number_of_sub_folders):
        child = folder.get_sub_folder(index)
        walk(child, where + [child.name or ""], out)


def main():
    pst = pypff.file()
    pst.open(sys.argv[1])
    read_names(pst)
    out = {"store": [obj(pst.get_message_store(), "")], "deleted items": [], "folder": [], "message": [],
           "attachment": [], "embedded attachment": []}
    walk(pst.get_root_folder(), [], out)
    pst.close()
    json.dump(out, sys.stdout)


main()
