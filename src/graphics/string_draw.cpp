// Strings on the screen: row 0's string entry (straight into the draw
// target, or through the font's screen-sized piece when the string must be
// blended) and the public text front ends (plain, formatted and numbers).
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "d3d/d3d.h"
#include "graphics/ddraw_drawing.h"
#include "graphics/font.h"
#include "graphics/front_dispatch.h"
#include "graphics/graph_manage.h"

namespace {

// Uses DDrawData.State when it is set, otherwise the graphics manager's own draw state.
GraphDrawState& Row0State() { return DDrawData.State ? *DDrawData.State : GraphManage.DrawState; }
GraphDrawState& St() { return GraphManage.DrawState; }

int ClampInt(int64_t v) { return int(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v); }

// A handle counts only when it is within 0..kMaxFonts-1 and its slot holds a font.
bool LiveFont(int handle) { return handle >= 0 && handle < kMaxFonts && GraphManage.Font[handle]; }

// Logs the call and exits, so callers never continue past a bad handle; a null text is logged as
// empty.
[[noreturn]] void BadFront(const char* where, int x, int y, const char* text, int colour, int fontHandle) {
  WriteLog("フォントハンドル値が異常です終了します\n");
  WriteLogFmt("\tin %s  x = %d, y = %d, String = %s  Color = %d, FontHandle = %d  ", where, x, y, text ? text : "",
              colour, fontHandle);
  ExitWithError("");
}

// Integer digits in a radix (2..36; others are taken as 10), least
// significant first and then reversed. `out` holds at least 34 bytes.
void IntegerText(int value, int radix, char* out) {
  if (radix < 2 || radix > 36) radix = 10;
  // 32 binary digits are the most a 32-bit value can produce, so 34 bytes leave room.
  char digits[34];
  int n = 0;
  bool negative = false;
  uint32_t v;
  // Only radix 10 gets a sign. Example: -255 gives v = 255, digits "552", output "-255". In other
  // radices the bits print unsigned: -1 in radix 16 gives "ffffffff".
  if (radix == 10 && value < 0) {
    negative = true;
    v = 0u - static_cast<uint32_t>(value);
  } else {
    v = static_cast<uint32_t>(value);
  }
  do {
    const uint32_t d = v % static_cast<uint32_t>(radix);
    digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + (d - 10));
    v /= static_cast<uint32_t>(radix);
  } while (v != 0);
  int pos = 0;
  if (negative) out[pos++] = '-';
  while (n > 0) out[pos++] = digits[--n];
  out[pos] = '\0';
}

void FloatText(double value, int digits, char* out, size_t size) {
  char format[52];
  // The format is built from the digit count first. Example: digits 3 gives "%.3f", and 2.5 prints
  // as "2.500".
  std::snprintf(format, sizeof format, "%%.%df", digits);
  std::snprintf(out, size, format, value);
}

int DrawFormatted(int x, int y, int colour, int fontHandle, int edgeColour, int verticalFlag, const char* format,
                  va_list args) {
  char text[1024];
  // A longer text is cut to the buffer.
  std::vsnprintf(text, sizeof text, format, args);
  return DrawStringToHandle(x, y, text, colour, fontHandle, edgeColour, verticalFlag);
}

}  // namespace

// Returns -1 when a Direct3D target is set or a draw fails, and 0 when graphics are disabled or
// the handle has no font.
int G_DDraw_DrawString(int x, int y, const char* string, int colour, int fontHandle, int edgeColour,
                       int verticalFlag) {
  FontManageData* font = GetFontManageDataToHandle(fontHandle);
  if (DDrawData.D3DTarget) return -1;
  // A pending Direct3D scene is ended before any DirectDraw drawing.
  if (EndD3DSceneFirstFlag) EndD3DScene();
  GraphDrawState& s = Row0State();
  if (s.GraphicsDisabled || !font) return 0;
  plat::DdSurface* mask = s.MaskUse ? GetMaskSurface() : nullptr;
  // With the mask in use, the text goes into the mask surface instead of the draw target.
  plat::DdSurface* dest = mask ? mask : DDrawData.DrawTarget;
  const int bits = GetScreenColorDepth();
  const bool antiAliased = (font->FontType & 2) != 0;

  if ((s.BlendMode == 0 || bits == 8) && !antiAliased) {
    // The draw area is relative to the screen area and is shifted into surface coordinates.
    // Example: DrawArea {0,0,320,240} with ScreenArea left 100 and top 50 gives a clip of
    // {100,50,420,290}.
    RECT clip = s.DrawArea;
    clip.left += s.ScreenArea.left;
    clip.right += s.ScreenArea.left;
    clip.top += s.ScreenArea.top;
    clip.bottom += s.ScreenArea.top;
    const int r = FontCacheStringDrawToHandle(1, ClampInt(int64_t(x) + s.ScreenArea.left),
                                              ClampInt(int64_t(y) + s.ScreenArea.top), string, colour, dest,
                                              nullptr, 0, &clip, bits, 1, fontHandle, edgeColour, -1, verticalFlag,
                                              nullptr);
    return r == -1 ? -1 : 0;
  }

  // Blended or anti-aliased: draw into the font's piece over a key colour,
  // then blit the piece.
  if (font->CachePiece < 0 || !BmpDataTable.Data[font->CachePiece]) return -1;
  BmpData& piece = *BmpDataTable.Data[font->CachePiece];
  const bool keyed = s.BlendMode == 1 || antiAliased;
  uint32_t key = 0;
  if (keyed && bits != 8) {
    // The key comes from the bitwise inverse of colour + edgeColour + 100, masked to the screen's
    // RGB bits. Example: colour 0 and edge 0 give 100 (0x64), inverse 0xFFFFFF9B, so r 0xFF, g
    // 0xFF, b 0x9B.
    const uint32_t inverse = ~static_cast<uint32_t>(colour + edgeColour + 100);
    key = static_cast<uint32_t>(RgbToScreenColor((inverse >> 16) & 0xFF, (inverse >> 8) & 0xFF, inverse & 0xFF)) &
          (ScreenColorInfo.RedMask | ScreenColorInfo.GreenMask | ScreenColorInfo.BlueMask);
  }
  piece.TransColor = key;
  const uint32_t fill =
      bits == 8 ? 0 : static_cast<uint32_t>(RgbToScreenColor((key >> 16) & 0xFF, (key >> 8) & 0xFF, key & 0xFF));
  plat::SetDdColorKey(piece.Surface, fill, fill);

  int size[2] = {0, 0};
  // Mode 0 with no surface only measures: size receives the text's width and height.
  FontCacheStringDrawToHandle(0, 0, 0, string, 0, nullptr, nullptr, 0, nullptr, 0, 0, fontHandle, 0, -1,
                              verticalFlag, size);
  int screenW = 0, screenH = 0;
  GetScreenSize(&screenW, &screenH);
  RECT box{0, 0, size[0], size[1]};
  const RECT screen{0, 0, screenW, screenH};
  // The box is clipped to the screen so that the fill and the draw stay inside the piece.
  ClipRect(&box, &screen);
  plat::BltDdColorFill(piece.Surface, &box, fill);
  if (FontCacheStringDrawToHandle(1, 0, 0, string, colour, piece.Surface, piece.AlphaBuffer, piece.AlphaPitch, &box,
                                  bits, 1, fontHandle, edgeColour, -1, verticalFlag, nullptr) == -1)
    return -1;

  // The draw area is narrowed to the text's box for the blit and restored afterwards, so only the
  // text's part of the piece reaches the target.
  const RECT saved = s.DrawArea;
  RECT area{x, y, ClampInt(int64_t(x) + box.right), ClampInt(int64_t(y) + box.bottom)};
  ClipRect(&area, &saved);
  s.DrawArea = area;
  // The piece is drawn with transparency only when the key was set.
  G_DDraw_DrawGraph(x, y, font->CachePiece, keyed ? 1 : 0);
  s.DrawArea = saved;
  return 0;
}

int DrawStringToHandle(int x, int y, const char* string, int colour, int fontHandle, int edgeColour,
                       int verticalFlag) {
  // A null or empty string returns 0 before the refusal and handle checks.
  if (!string || !string[0]) return 0;
  if (DrawRefused()) return DrawRefusedAnswer();
  if (!LiveFont(fontHandle)) BadFront("DrawStringToHandle", x, y, string, colour, fontHandle);
  WaitActiveAndRestore();
  // The band the text runs along: across to the area's right edge, or for
  // vertical text down to its bottom edge.
  const int64_t across = int64_t(GraphManage.Font[fontHandle]->Size) + 3;
  const RECT rect = verticalFlag ? RECT{x, y, ClampInt(x + across), St().DrawArea.bottom}
                                 : RECT{x, y, St().DrawArea.right, ClampInt(y + across)};
  return DispatchInMaskSteps(BackEndForSets(), rect, [&](const GraphBackEndRow& row) {
    return row.DrawString(x, y, string, colour, fontHandle, edgeColour, verticalFlag);
  });
}

int DrawString(int x, int y, const char* string, int colour, int edgeColour) {
  return DrawStringToHandle(x, y, string, colour, GraphManage.DefaultFontHandle, edgeColour, 0);
}

int DrawVString(int x, int y, const char* string, int colour, int edgeColour) {
  return DrawStringToHandle(x, y, string, colour, GraphManage.DefaultFontHandle, edgeColour, 1);
}

int DrawVStringToHandle(int x, int y, const char* string, int colour, int fontHandle, int edgeColour) {
  return DrawStringToHandle(x, y, string, colour, fontHandle, edgeColour, 1);
}

int DrawFormatString(int x, int y, int colour, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The default font is used with edge colour 0 and horizontal text.
  const int r = DrawFormatted(x, y, colour, GraphManage.DefaultFontHandle, 0, 0, format, args);
  va_end(args);
  return r;
}

int DrawFormatVString(int x, int y, int colour, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int r = DrawFormatted(x, y, colour, GraphManage.DefaultFontHandle, colour, 1, format, args);
  va_end(args);
  return r;
}

// The handle is checked before anything is formatted, so the message shows
// the format text.
int DrawFormatStringToHandle(int x, int y, int colour, int fontHandle, const char* format, ...) {
  if (DrawRefused()) return DrawRefusedAnswer();
  if (!LiveFont(fontHandle)) BadFront("DrawFormatStringToHandle", x, y, format, colour, fontHandle);
  va_list args;
  va_start(args, format);
  const int r = DrawFormatted(x, y, colour, fontHandle, colour, 0, format, args);
  va_end(args);
  return r;
}

int DrawFormatVStringToHandle(int x, int y, int colour, int fontHandle, const char* format, ...) {
  if (DrawRefused()) return DrawRefusedAnswer();
  if (!LiveFont(fontHandle)) BadFront("DrawFormatVStringToHandle", x, y, format, colour, fontHandle);
  va_list args;
  va_start(args, format);
  const int r = DrawFormatted(x, y, colour, fontHandle, colour, 1, format, args);
  va_end(args);
  return r;
}

// 52 bytes is more than the sign, 32 digits and terminator that IntegerText can write.
int DrawNumberToIToHandle(int x, int y, int value, int radix, int colour, int fontHandle, int edgeColour) {
  char text[52];
  IntegerText(value, radix, text);
  return DrawStringToHandle(x, y, text, colour, fontHandle, edgeColour, 0);
}

int DrawNumberToFToHandle(int x, int y, double value, int digits, int colour, int fontHandle, int edgeColour) {
  char text[256];
  FloatText(value, digits, text, sizeof text);
  return DrawStringToHandle(x, y, text, colour, fontHandle, edgeColour, 0);
}

int DrawNumberPlusToIToHandle(int x, int y, const char* name, int value, int radix, int colour, int fontHandle,
                              int edgeColour) {
  char text[256];
  char number[52];
  IntegerText(value, radix, number);
  // A null name shows as empty. Example: name "hp" and value 42 draw "hp=42".
  std::snprintf(text, sizeof text, "%s=%s", name ? name : "", number);
  // The function returns 0 whatever the draw returns.
  DrawStringToHandle(x, y, text, colour, fontHandle, edgeColour, 0);
  return 0;
}

int DrawNumberPlusToFToHandle(int x, int y, const char* name, double value, int digits, int colour, int fontHandle,
                              int edgeColour) {
  char text[256];
  char number[80];
  FloatText(value, digits, number, sizeof number);
  // The text is limited to 256 bytes; snprintf cuts anything longer.
  std::snprintf(text, sizeof text, "%s=%s", name ? name : "", number);
  DrawStringToHandle(x, y, text, colour, fontHandle, edgeColour, 0);
  return 0;
}

int DrawNumberToI(int x, int y, int value, int radix, int colour, int edgeColour) {
  return DrawNumberToIToHandle(x, y, value, radix, colour, GraphManage.DefaultFontHandle, edgeColour);
}

int DrawNumberToF(int x, int y, double value, int digits, int colour, int edgeColour) {
  return DrawNumberToFToHandle(x, y, value, digits, colour, GraphManage.DefaultFontHandle, edgeColour);
}

int DrawNumberPlusToI(int x, int y, const char* name, int value, int radix, int colour, int edgeColour) {
  return DrawNumberPlusToIToHandle(x, y, name, value, radix, colour, GraphManage.DefaultFontHandle, edgeColour);
}

int DrawNumberPlusToF(int x, int y, const char* name, double value, int digits, int colour, int edgeColour) {
  return DrawNumberPlusToFToHandle(x, y, name, value, digits, colour, GraphManage.DefaultFontHandle, edgeColour);
}
