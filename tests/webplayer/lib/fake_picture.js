// The picture the stand-in engine (tests/webplayer/fake/) draws for a project file of `length`
// bytes on a width x height canvas, drawn here pixel by pixel to compare the browser's canvas with.
'use strict';
function fakePicture(width, height, length) {
  const rgba = Buffer.alloc(width * height * 4);
  const set = (x, y, r, g, b) => {
    const i = (y * width + x) * 4;
    rgba[i] = r; rgba[i + 1] = g; rgba[i + 2] = b; rgba[i + 3] = 255;
  };
  const side = 10 + (length % 50);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      if (x === 0 || y === 0 || x === width - 1 || y === height - 1) set(x, y, 0, 0, 0);
      else if (x >= 10 && x < 10 + side && y >= 10 && y < 10 + side) set(x, y, 255, 0, 0);
      else set(x, y, length % 256, (length >> 8) % 256, 128);
    }
  }
  return { width, height, rgba };
}
module.exports = { fakePicture };
