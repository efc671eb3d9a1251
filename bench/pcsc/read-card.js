// nfc-pcsc reading the 64 blocks of the card in the virtual reader, sector by sector with
// Key A, as many times as asked; prints the milliseconds of each whole-card read, one JSON line.
'use strict';
const { NFC, KEY_TYPE_A } = require('nfc-pcsc');

const runs = Number(process.argv[2] || 5);
const nfc = new NFC();
const give = (code, result) => {
  console.log(JSON.stringify(result));
  process.exit(code);
};
setTimeout(() => give(3, { error: 'no card within 10 s' }), 10000);

nfc.on('reader', (reader) => {
  reader.on('card', async () => {
    try {
      const times = [];
      for (let run = 0; run < runs; ++run) {
        const start = process.hrtime.bigint();
        for (let sector = 0; sector < 16; ++sector) {
          await reader.authenticate(sector * 4, KEY_TYPE_A, 'ffffffffffff');
          for (let block = 0; block < 4; ++block) {
            await reader.read(sector * 4 + block, 16, 16);
          }
        }
        times.push(Number(process.hrtime.bigint() - start) / 1e6);
      }
      give(0, { milliseconds: times });
    } catch (error) {
      give(1, { error: String(error) });
    }
  });
});
