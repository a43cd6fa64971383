#!/usr/bin/env node
// Reads a PST through pst-extractor and prints what it found as JSON, for the store tests to
// compare with what they wrote (the same shape as pst_dump.py's, plus the texts themselves).
// Usage: node pst_extractor_dump.js FILE.pst
'use strict';

const fs = require('fs');
const zlib = require('zlib');
const { PSTFile, PSTRecipient } = require('pst-extractor');

// pst-extractor reports a message it cannot load with console.log and carries on without it,
// and a string it cannot decode with console.error and an empty string; keep those lines out
// of the JSON on stdout and hand them to the caller as errors.
const errors = [];
console.log = console.error = (...args) => errors.push(args.join(' '));

function crc32(bytes) {
  if (typeof zlib.crc32 === 'function') return zlib.crc32(bytes) >>> 0;
  let crc = 0xffffffff;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; ++k) crc = crc & 1 ? (crc >>> 1) ^ 0xedb88320 : crc >>> 1;
  }
  return (crc ^ 0xffffffff) >>> 0;
}

// Dates come back as JavaScript Dates: milliseconds since 1970, the resolution this reader has.
function unixMs(date) {
  return date === null || date === undefined ? null : date.getTime();
}

function attachmentBytes(attachment) {
  const stream = attachment.fileInputStream;
  if (stream === null) return Buffer.alloc(0);
  const data = Buffer.alloc(stream.length.toNumber());
  if (data.length > 0) stream.readCompletely(data);
  return data;
}

function messageDict(message) {
  // getRecipient(i) decodes the whole recipient table twice on every call, which takes
  // minutes for a message of 1,000 recipients; decode it once and wrap the rows as it does.
  const recipients = [];
  const rows = message.numberOfRecipients > 0 ? message.recipientTable.getItems() : [];
  for (const row of rows) {
    const r = new PSTRecipient(message.pstFile, row);
    recipients.push({
      name: r.displayName,
      email: r.emailAddress,
      type: r.recipientType,
    });
  }
  const attachments = [];
  for (let i = 0; i < message.numberOfAttachments; ++i) {
    const a = message.getAttachment(i);
    const entry = { name: a.longFilename || a.filename || a.displayName, method: a.attachMethod };
    if (a.attachMethod === 5) {
      // pst-extractor builds attachments without their message's node, and embeddedPSTMessage
      // returns null whenever that node is missing, so it never yields an embedded message on
      // any file. Hand the attachment the node of its message as the getter expects; the
      // embedded message's own property context and subnodes are still what it then reads.
      if (!a.descriptorIndexNode) a.descriptorIndexNode = message.descriptorIndexNode;
      const inner = a.embeddedPSTMessage;
      entry.embedded = inner === null ? null : messageDict(inner);
    } else {
      const data = attachmentBytes(a);
      entry.size = data.length;
      entry.crc32 = crc32(data);
    }
    attachments.push(entry);
  }
  return {
    subject: message.subject,
    message_size: Number(message.messageSize),
    sender_name: message.senderName,
    sender_email: message.senderEmailAddress,
    submit_ms: unixMs(message.clientSubmitTime),
    delivery_ms: unixMs(message.messageDeliveryTime),
    body: message.body,
    html: message.bodyHTML,
    importance: message.importance,
    sensitivity: message.sensitivity,
    display_to: message.displayTo,
    display_cc: message.displayCC,
    recipients,
    attachments,
  };
}

function folderDict(folder) {
  const messages = [];
  if (folder.contentCount > 0) {
    for (let child = folder.getNextChild(); child !== null; child = folder.getNextChild())
      messages.push(messageDict(child));
  }
  const folders = folder.hasSubfolders ? folder.getSubFolders().map(folderDict) : [];
  return { name: folder.displayName, messages, folders };
}

function main() {
  // Given a file name, pst-extractor reads it a few bytes per system call (seconds for a PST
  // of a few MB); the bytes in memory read the same, far faster. Huge files stay on disk.
  const path = process.argv[2];
  const inMemory = fs.statSync(path).size < 1024 * 1024 * 1024;
  const pst = new PSTFile(inMemory ? fs.readFileSync(path) : path);
  const tree = folderDict(pst.getRootFolder());
  pst.close();
  tree.errors = errors;
  process.stdout.write(JSON.stringify(tree));
}

main();
