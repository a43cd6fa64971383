#!/usr/bin/python3
"""Prints what libpff (pypff) finds in a PST, or what olefile finds in .msg files, as JSON: for
every message its folder path below "Top of Personal Folders" (PST), its subject, its message
flags (0x0E07) and its flag status (0x1090), so the label tests can compare them with what
they expect. Usage: label_state.py pst FILE.pst | label_state.py msg FILE.msg..."""
import json, struct, sys


def pst_state(path):
    import pypff
    store = pypff.file()
    store.open(path)
    out = []

    def walk(folder, names):
        for index in range(folder.number_of_sub_messages):
            message = folder.get_sub_message(index)
            entries = {}
            if message.number_of_record_sets:
                for entry in message.get_record_set(0).entries:
                    entries[entry.entry_type] = entry
            flags = entries.get(0x0E07)
            status = entries.get(0x1090)
            out.append({"folder": "/".join(names), "subject": message.subject or "",
                        "flags": flags.data_as_integer if flags is not None else None,
                        "flag_status": status.data_as_integer if status is not None else None})
        for index in range(folder.number_of_sub_folders):
            child = folder.get_sub_folder(index)
            walk(child, names + [child.name or ""])

    root = store.get_root_folder()
    for index in range(root.number_of_sub_folders):
        top = root.get_sub_folder(index)
        if top.name == "Top of Personal Folders":
            walk(top, [])
    store.close()
    return out


def msg_state(paths):
    import olefile
    out = []
    for path in paths:
        ole = olefile.OleFileIO(path)
        props = ole.openstream("__properties_version1.0").read()
        values = {}
        # A top-level message: a 32-byte header, then 16-byte entries (tag, flags, value).
        for at in range(32, len(props) - 15, 16):
            tag, _, value = struct.unpack_from("<IIQ", props, at)
            values[tag] = value & 0xFFFFFFFF
        subject = ""
        if ole.exists("__substg1.0_0037001F"):
            subject = ole.openstream("__substg1.0_0037001F").read().decode("utf-16-le")
        out.append({"file": path, "subject": subject, "flags": values.get(0x0E070003),
                    "flag_status": values.get(0x10900003)})
        ole.close()
    return out


if __name__ == "__main__":
    if sys.argv[1] == "pst":
        print(json.dumps(pst_state(sys.argv[2])))
    else:
        print(json.dumps(msg_state(sys.argv[2:])))
