#!/usr/bin/python3
"""Reads a mail file with Python's email parser and prints what the tests check as JSON: the
headers, the HTML text, and each attachment's name, type, size and bytes (base64)."""
import base64
import email
import email.policy
import json
import sys

with open(sys.argv[1], "rb") as f:
    message = email.message_from_binary_file(f, policy=email.policy.default)

html = message.get_body(preferencelist=("html",))
attachments = []
for part in message.iter_attachments():
    data = part.get_payload(decode=True) or b""
    attachments.append({
        "name": part.get_filename(),
        "type": part.get_content_type(),
        "size": len(data),
        "data": base64.b64encode(data).decode(),
    })
print(json.dumps({
    "from": str(message["from"] or ""),
    "to": str(message["to"] or ""),
    "cc": str(message["cc"] or ""),
    "bcc": str(message["bcc"] or ""),
    "subject": str(message["subject"] or ""),
    "multipart": message.get_content_type(),
    "defects": len(message.defects),
    "html": html.get_content() if html is not None else None,
    "attachments": attachments,
}))
