// Reads an ADIF file with a reader this project did not write (the npm
// package adif-parser-ts) and prints what it found: "header" and the
// header's fields as JSON, then one line of JSON a record, fields in the
// file's order, names in small letters. The bytes are read one to a
// character, so that a field's count in bytes is its count here.
//
// On top of the reading, each value is held to ADIF's rules for what the
// terminal writes: printable ASCII; QSO_DATE a real date from 1930 on;
// TIME_ON hhmm or hhmmss; FREQ a number in MHz; BAND one of the bands;
// MODE RTTY; RST_SENT and RST_RCVD three digits. A breach is printed
// ("invalid: ...") and the status is 2; a file the reader cannot read
// gives status 1.
//   node read.js FILE        (NODE_PATH: the folder with the package)
'use strict';
const fs = require('fs');
const { AdifParser } = require('adif-parser-ts');

const bands = new Set(['2190m', '630m', '560m', '160m', '80m', '60m', '40m', '30m', '20m', '17m', '15m', '12m',
  '10m', '6m', '4m', '2m', '1.25m', '70cm', '33cm', '23cm', '13cm', '9cm', '6cm', '3cm', '1.25cm', '6mm', '4mm',
  '2.5mm', '2mm', '1mm']);

function realDate(text) {
  if (!/^\d{8}$/.test(text)) return false;
  const y = +text.slice(0, 4), m = +text.slice(4, 6), d = +text.slice(6, 8);
  const date = new Date(Date.UTC(y, m - 1, d));
  return y >= 1930 && date.getUTCFullYear() === y && date.getUTCMonth() === m - 1 && date.getUTCDate() === d;
}

const rules = {
  qso_date: realDate,
  time_on: (v) => /^([01]\d|2[0-3])[0-5]\d([0-5]\d)?$/.test(v),
  freq: (v) => /^\d+(\.\d+)?$/.test(v) && +v > 0,
  band: (v) => bands.has(v.toLowerCase()),
  mode: (v) => v === 'RTTY',
  rst_sent: (v) => /^\d{3}$/.test(v),
  rst_rcvd: (v) => /^\d{3}$/.test(v),
};

let adif;
try {
  adif = AdifParser.parseAdi(fs.readFileSync(process.argv[2], 'latin1'));
} catch (e) {
  console.log('unreadable: ' + e.message);
  process.exit(1);
}
const breaches = [];
console.log('header ' + JSON.stringify(adif.header || {}));
for (const record of adif.records || []) {
  console.log(JSON.stringify(record));
  for (const [name, value] of Object.entries(record)) {
    if (!/^[\x20-\x7e]*$/.test(value)) breaches.push(name + ' is not printable ASCII: ' + JSON.stringify(value));
    if (rules[name] && !rules[name](value)) breaches.push(name + ' breaks its rule: ' + JSON.stringify(value));
  }
  if (!record.call) breaches.push('a record without CALL');
}
for (const b of breaches) console.log('invalid: ' + b);
process.exit(breaches.length ? 2 : 0);
