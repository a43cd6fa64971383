#!/usr/bin/python3
"""Reads a PST through libpff (pypff, pffexport) and prints what it found as JSON, for the
store tests to compare with what they wrote. Usage: pst_dump.py FILE.pst"""
import json, os, subprocess, sys, tempfile, zlib

import pypff


def entry_map(record_set):
    out = {}
    for entry in record_set.entries:
        out[entry.entry_type] = entry
    return out


def text(entry):
    if entry is None or entry.data is None:
        return None
    return entry.data.decode("utf-16-le", "replace")


def recipients(export_folder):
    path = os.path.join(export_folder, "Recipients.txt")
    if not os.path.exists(path):
        return []
    rows, row = [], {}
    with open(path, encoding="utf-8", errors="replace") as handle:
        for line in handle:
            line = line.rstrip("\n")
            if not line.strip():
                if row:
                    rows.append(row)
                row = {}
                continue
            if ":" in line:
                key, value = line.split(":", 1)
                row[key.strip()] = value.strip()
    if row:
        rows.append(row)
    return [{"name": r.get("Display name", ""), "email": r.get("Email address", ""),
             "type": r.get("Recipient type", "")} for r in rows]


def integer(entry):
    return entry.data_as_integer if entry is not None else None


def message_dict(message, export_folder):
    entries = entry_map(message.get_record_set(0)) if message.number_of_record_sets else {}
    attachments = []
    for index in range(message.number_of_attachments):
        attachment = message.get_attachment(index)
        record = entry_map(attachment.get_record_set(0))
        size = attachment.size
        data = attachment.read_buffer(size) if size else b""
        method = record.get(0x3705)
        # An embedded message's reference: its node id, then the size it gives for it.
        reference = record.get(0x3701)
        object_size = None
        if reference is not None and reference.value_type == 0x000D and reference.data:
            object_size = int.from_bytes(reference.data[4:8], "little")
        attachments.append({
            "name": text(record.get(0x3707)) or text(record.get(0x3001)) or "",
            "size": len(data), "crc32": zlib.crc32(data),
            "method": method.data_as_integer if method is not None else None,
            "object_size": object_size})
    plain = message.plain_text_body
    html = message.html_body
    sender_email = text(entries.get(0x0C1F))
    return {
        "subject": message.subject or "",
        "sender_name": message.sender_name or "",
        "sender_email": sender_email or "",
        "submit": message.get_client_submit_time_as_integer(),
        "delivery": message.get_delivery_time_as_integer(),
        "plain_crc32": zlib.crc32(plain) if plain else None,
        "plain": plain.decode("utf-8", "replace") if plain else "",
        "html_crc32": zlib.crc32(html) if html else None,
        "plain": plain.decode("utf-8", "replace") if plain else None,
        "html": html.decode("utf-8", "replace") if html else None,
        "headers": message.transport_headers or "",
        "importance": integer(entries.get(0x0017)),
        "sensitivity": integer(entries.get(0x0036)),
        "display_to": text(entries.get(0x0E04)),
        "display_cc": text(entries.get(0x0E03)),
        "attachments": attachments,
        "recipients": recipients(export_folder) if export_folder else [],
    }


def folder_dict(folder, export_path):
    messages = []
    for index in range(folder.number_of_sub_messages):
        message_folder = os.path.join(export_path, "Message%05d" % (index + 1)) if export_path else None
        messages.append(message_dict(folder.get_sub_message(index), message_folder))
    children = []
    for index in range(folder.number_of_sub_folders):
        child = folder.get_sub_folder(index)
        child_path = os.path.join(export_path, child.name or "") if export_path else None
        children.append(folder_dict(child, child_path))
    return {"name": folder.name or "", "messages": messages, "folders": children}


def main():
    path = sys.argv[1]
    with tempfile.TemporaryDirectory() as scratch:
        target = os.path.join(scratch, "x")
        subprocess.run(["pffexport", "-q", "-t", target, path], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)
        export_root = target + ".export"
        pst = pypff.file()
        pst.open(path)
        tree = folder_dict(pst.get_root_folder(), export_root if os.path.isdir(export_root) else None)
        pst.close()
    json.dump(tree, sys.stdout)


main()
