// The program's surface as the page shows it: one place for its size.

export const kScreenWidth = 640;
export const kScreenHeight = 350;

// The largest 4:3 rectangle that fits the area, in whole device pixels,
// centred: {width, height} in device pixels, {left, top, cssWidth,
// cssHeight} in CSS pixels.
export function fitPicture(areaWidth, areaHeight, ratio) {
  let w = Math.floor(areaWidth * ratio), h = Math.floor(areaHeight * ratio);
  if (w * 3 > h * 4) w = Math.floor(h * 4 / 3); else h = Math.floor(w * 3 / 4);
  return {
    width: w, height: h, cssWidth: w / ratio, cssHeight: h / ratio,
    left: Math.floor((areaWidth - w / ratio) / 2), top: Math.floor((areaHeight - h / ratio) / 2),
  };
}
