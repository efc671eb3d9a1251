// nfc-pcsc on the virtual reader: authenticates sector 1 with Key A, reads block 4, writes
// block 5 and reads it back, then prints what it saw as one JSON line and exits.
'use strict';
const { NFC, KEY_TYPE_A } = require('nfc-pcsc');

const nfc = new NFC();
const give = (code, result) => {
  console.log(JSON.stringify(result));
  process.exit(code);
};
setTimeout(() => give(3, { error: 'no card within 10 s' }), 10000);

nfc.on('reader', (reader) => {
  reader.on('card', async (card) => {
    try {
      await reader.authenticate(4, KEY_TYPE_A, 'ffffffffffff');
      const before = await reader.read(4, 16, 16);
      const data = Buffer.from('4e46432d50435343206a756467652121', 'hex');
      await reader.write(5, data, 16);
      const after = await reader.read(5, 16, 16);
      let wrongKey = 'accepted';
      try {
        await reader.authenticate(8, KEY_TYPE_A, 'a0a1a2a3a4a5');
      } catch (error) {
        wrongKey = 'refused';
      }
      give(0, { reader: reader.name, uid: card.uid, standard: card.standard,
                block4: before.toString('hex'), block5: after.toString('hex'), wrongKey });
    } catch (error) {
      give(1, { error: String(error) });
    }
  });
  reader.on('error', (error) => give(2, { error: String(error) }));
});
nfc.on('error', (error) => give(2, { error: String(error) }));
