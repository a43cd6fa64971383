#!/usr/bin/env node
// Lists, through pst-extractor, the columns each recipient row of a PST carries, for the store
// tests to compare with Outlook's own files: {"recipient": [{"where", "tags"}]} for the
// messages of class IPM.Note... of every folder. A tag is "IIIITTTT" (id and type in hex).
// Usage: node pst_extractor_props.js FILE.pst
'use strict';

const fs = require('fs');
const { PSTFile } = require('pst-extractor');

const errors = [];
console.log = console.error = (...args) => errors.push(args.join(' '));

function hex4(value) {
  return value.toString(16).toUpperCase().padStart(4, '0');
}

function rowTags(row) {
  const tags = [];
  for (const [id, item] of row) tags.push(hex4(id) + hex4(item.entryValueType));
  return tags.sort();
}

function walk(folder, where, out) {
  if (folder.contentCount > 0) {
    for (let child = folder.getNextChild(); child !== null; child = folder.getNextChild()) {
      if (!String(child.messageClass || '').toUpperCase().startsWith('IPM.NOTE')) continue;
      const rows = child.numberOfRecipients > 0 ? child.recipientTable.getItems() : [];
      for (const row of rows) out.recipient.push({ where: where.join('/'), tags: rowTags(row) });
    }
  }
  if (folder.hasSubfolders) {
    for (const sub of folder.getSubFolders()) walk(sub, where.concat([sub.displayName]), out);
  }
}

function main() {
  const pst = new PSTFile(fs.readFileSync(process.argv[2]));
  const out = { recipient: [] };
  walk(pst.getRootFolder(), [], out);
  pst.close();
  out.errors = errors;
  process.stdout.write(JSON.stringify(out));
}

main();
