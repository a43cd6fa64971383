"""Prints, for every file in the folder given, its name and how many attachments Python's
email parser finds in it (leaf parts with a file name or an attachment disposition), or -1
when the parser gives up. The judge of what our EML output keeps."""
import email
import email.policy
import os
import sys


def count(data):
    try:
        message = email.message_from_bytes(data, policy=email.policy.compat32)
        found = 0
        for part in message.walk():
            if part.is_multipart():
                continue
            if part.get_content_disposition() == "attachment" or part.get_filename():
                found += 1
        return found
    except Exception:  # a message the parser cannot read has no count to compare
        return -1


folder = sys.argv[1]
for name in sorted(os.listdir(folder)):
    with open(os.path.join(folder, name), "rb") as handle:
        print(f"{name}\t{count(handle.read())}")
