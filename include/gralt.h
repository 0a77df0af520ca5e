// Gralt: the game library's public interface.
// Every text passed to or returned by the library is Shift-JIS.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Shared records
// ---------------------------------------------------------------------------

// Four 32-bit ints: left, top, right, bottom.
struct RECT {
  int left;
  int top;
  int right;
  int bottom;
};

// One pixel format.
struct ColorInfo {
  uint8_t BitsPerPixel;
  uint8_t BytesPerPixel;
  uint8_t RedWidth, GreenWidth, BlueWidth, AlphaWidth;
  uint8_t RedShift, GreenShift, BlueShift, AlphaShift;
  uint32_t RedMask, GreenMask, BlueMask, AlphaMask;
};

// A decoded image in memory; rows top first; pixels owned by the image.
struct GraphImage {
  ColorInfo format;
  int32_t width;
  int32_t height;
  int32_t pitch;
  void* pixels;
};

// A stream as a loader sees it; argument orders are those of ftell, fseek,
// fread, feof and fclose so that a FILE* serves as user data unwrapped.
struct StreamSource {
  int32_t (*Tell)(void* userData);
  int (*Seek)(void* userData, int32_t offset, int origin);
  uint32_t (*Read)(void* buffer, uint32_t size, uint32_t count, void* userData);
  int (*Eof)(void* userData);
  int (*Close)(void* userData);
  void* UserData;
};

// The first five fields of a StreamSource.
struct StreamAccess {
  int32_t (*Tell)(void* userData);
  int (*Seek)(void* userData, int32_t offset, int origin);
  uint32_t (*Read)(void* buffer, uint32_t size, uint32_t count, void* userData);
  int (*Eof)(void* userData);
  int (*Close)(void* userData);
};

// A read/write cursor over a caller's block; never owns or resizes it.
struct MemStream {
  unsigned char* data;
  int32_t size;
  int32_t position;
  int8_t eof;
};

// ---------------------------------------------------------------------------
// Library core: log and error exit
// ---------------------------------------------------------------------------
int WriteLog(const char* text);
int WriteLogFmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
int LogIndentUp();
int LogIndentDown();
int ResetLog();
int LogNoOp();
[[noreturn]] void ExitWithError(const char* text);
[[noreturn]] void ExitWithErrorFmt(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---------------------------------------------------------------------------
// Library core: streams
// ---------------------------------------------------------------------------
extern const StreamAccess FileStreamAccess;
extern const StreamAccess MemStreamAccess;
const StreamAccess* GetFileStreamAccess();
const StreamAccess* GetMemStreamAccess();
MemStream* OpenMemStream(void* data, int32_t size);
int CloseMemStream(void* stream);
int32_t TellMemStream(void* stream);
int SeekMemStream(void* stream, int32_t offset, int origin);
uint32_t ReadMemStream(void* buffer, uint32_t size, uint32_t count, void* stream);
uint32_t WriteMemStream(const void* source, uint32_t size, uint32_t count, void* stream);
int IsMemStreamEof(void* stream);

// ---------------------------------------------------------------------------
// Library core: random numbers
// ---------------------------------------------------------------------------
int GetRandomValue(int n);
int SeedRandom(uint32_t seed);

// ---------------------------------------------------------------------------
// Library core: start-up, window, messages, settings, queries, clocks
// ---------------------------------------------------------------------------
// (core section)
int StartLibrary();
int EndLibrary();
int ServiceMessages();
int AddPumpedWindow(void* window);
int RemovePumpedWindow(void* window);
int WaitMilliseconds(int milliseconds);
int WaitForAnyKey();
int FitWindowToScreen();
int ApplyWindowStyle();

// Settings (most are made before StartLibrary).
int PresetWindowMode(int flag);
int ChangeWindowMode(int flag);
int SetMainWindowCaption(const char* text);
int SetLogOutput(int flag);
int SetAlwaysRun(int flag);
int SetWindowIcon(int iconId);
int SetDoubleStartAllowed(int flag);
int SetCursorVisible(int flag);
// Called first with every message of the main window; its result is unused.
int SetUserMessageHook(int (*hook)(void* window, unsigned int message, uintptr_t wParam,
                                   intptr_t lParam));

// Queries.
int GetClientScreenRect(RECT* out);
int IsAppActive();
int IsMainWindowActive();
void* QueryMainWindow();
int IsWindowMode();
int GetDesktopInfo(int* width, int* height, int* bits);
int IsCursorShown();
int IsAlwaysRun();
int GetVersionCodes(int* library, int* directX, int* os);
int IsMmxUsable();
int IsCloseRequested();
void* GetInstanceHandle();
int HasWindowRegion();

// Mouse.
int GetMousePosition(int* x, int* y);
int SetMousePosition(int x, int y);
int GetMouseButtons();
int TakeWheelCount();

// Clocks. useTsc 1 reads the processor's time-stamp counter where usable.
uint32_t GetMilliCount(int useTsc);
int64_t GetMicroCount(int useTsc);
// year, month (1-12), day, hour, minute, second of the local time.
int GetLocalDateTime(int* out);

// ---------------------------------------------------------------------------
// Library core: keyboard, joypads, typed characters
// ---------------------------------------------------------------------------
// (input section)
// Key codes are keyboard scan codes 0 to 255 (Esc 1, Z 44, Space 57, F10 68,
// F12 88, the arrows 200/203/205/208 ...). Pad numbers are 1 to 8 in the
// order found; adding 0x1000 folds the keyboard layout into the result.
int IsKeyDown(int key);
int GetFirstPressedKey();
int GetAllKeyStates(char* keyStates);  // 256 bytes, 0 or 1 each
int GetJoypadCount();
int GetPadInputBits(int type);
int GetPadAnalog(int* x, int* y, int type);  // -1000 to 1000

// Typed characters (Shift-JIS bytes, control codes and the editing-key
// codes 0x10 Delete, 0x1D Left, 0x1C Right, 0x1E Up, 0x1F Down).
int ClearCharBuffer();
int ReadInputByte(int consume);
int ReadInputChar(char* buffer, int consume);  // buffer of 2 bytes; 0, 1 or 2
int WaitInputByte(int consume);
int WaitInputChar(char* buffer, int consume);
int IsMappedKeyCode(unsigned char code);

// ---------------------------------------------------------------------------
// Library core: text-input fields and the IME display
// ---------------------------------------------------------------------------
// (text input section)
// Up to 20 single-line fields (handles 0 to 19) edited from typed characters
// by message servicing; only the active one is edited. Texts are Shift-JIS;
// maxLength counts bytes. While any field exists the IME is in use.
int CreateInputField(int maxLength, int cancelAllowed, int singleByteOnly, int digitsOnly);
int DeleteInputField(int handle);
int DeleteAllInputFields();
int ActivateInputField(int handle);
int GetInputFieldState(int handle);  // 0 editing, 1 done, 2 cancelled, -1 no field
int SetInputFieldText(const char* string, int handle);
int SetInputFieldNumber(int number, int handle);
int GetInputFieldText(char* buffer, int handle);  // buffer of maxLength + 1 bytes
int GetInputFieldNumber(int handle);
int UpdateInputFields();
int DrawInputField(int x, int y, int handle);
// Blocking entry on the front screen: 1 entered (text in buffer), 2
// cancelled, -1 error, 0 when the program must end.
int InputStringBlocking(int x, int y, int maxLength, char* buffer, int cancelAllowed, int singleByteOnly,
                        int digitsOnly);
int InputText(int x, int y, int maxLength, char* buffer, int cancelAllowed);
int InputSingleByteText(int x, int y, int maxLength, char* buffer, int cancelAllowed);
// A number from min to max; max + 1 when cancelled; min - 1 on error or
// when the program must end.
int InputNumber(int x, int y, int max, int min, int cancelAllowed);

int SetImeUse(int flag);
int TakeImeMessageFlag();
int DrawImeComposition(int x, int y, int candidatesPerPage);
int DrawWrappedText(int x, int y, int lineHeight, const char* string, int colour);
int DrawWrappedBox(int x1, int y1, int x2, int y2, int lineHeight, int colour, int fillFlag);
int GetImeModeName(char* buffer);  // at least 13 bytes
int DrawImeModeName(int x, int y);
// Screen colours; -1 keeps a colour.
int SetInputColors(int text, int cursor, int compositionBack, int imeCursor, int clauseLine, int selected,
                   int modeName);
int SetInputCursorBlinkTime(int milliseconds);
int SetInputCursorBlinkFlag(int flag);
int ResetInputCursorBlink();
int GetStringBytesForChars(const char* string, int chars);
int GetStringCharsInBytes(const char* string, int bytes);
int StoreRequestedDrawArea(const RECT* rect);

// ---------------------------------------------------------------------------
// 2D graphics: device, screen modes, pixel formats, surfaces, drawing state
// ---------------------------------------------------------------------------
// (graphics device section)
// Screen mode.
int SetScreenMode(int width, int height, int depth, int refreshRate);
int PrepareDirectDrawInit();
// Device settings and queries.
int SetVSyncWaitFlag(int flag);
int SetGraphVideoMemoryFlag(int flag);
int SetNo3DFlag(int flag);
int SetCoarseBlendFlag(int flag);
int SetUse3DSurfaces(int flag);
int SetGdiPresentMode(int flag);
int SetRefreshRate(int rate);
int SetMultiThreadFlag(int flag);
int SetDisplayModeChanged(int flag);
int GetScreenSize(int* width, int* height);
int GetScreenBitDepth();
int GetScreenColorDepth();
int IsDrawTargetWindowPrimary();
int GetDisplayModeChanged();
int IsGraphVideoMemoryAllowed();
int GetNo3DSurfacesFlag();
int GetNo3DFlag();
int GetGdiPresentMode();
int GetVideoMemorySize(int* total, int* free);
int SetEndD3DSceneFirstFlag(int flag);
int SetDirectDrawDeviceGuid(const void* guid);  // null: the default display driver
void* GetDrawScreenDC();
int ReleaseDrawScreenDC(void* dc);
// Palette and pixel formats.
int SetPaletteEntry(int index, int red, int green, int blue);
int ApplyPaletteEntries();
int GetPaletteEntry(int index, int* red, int* green, int* blue);
int LoadPaletteFile(const char* fileName);
int LoadPaletteFileRange(const char* fileName, int sourceStart, int count, int destinationStart);
int SetColorInfoFromMasks(ColorInfo* out, int bitsPerPixel, unsigned redMask, unsigned greenMask,
                          unsigned blueMask, unsigned alphaMask);
int SetColorInfoRgb24(ColorInfo* out);
int SetColorInfoPalette8(ColorInfo* out);
int RgbToScreenColor(int red, int green, int blue);
int RgbToColorInFormat(const ColorInfo* format, int red, int green, int blue);
int ScreenColorToRgb(int pixel, int* red, int* green, int* blue);
int PixelToRgbInFormat(const ColorInfo* format, int pixel, int* red, int* green, int* blue);
unsigned ConvertPixelBetweenFormats(const ColorInfo* destination, const ColorInfo* source, unsigned pixel);
// Drawing state.
int SetDrawMode(int mode);
int SetDrawBlendMode(int mode, int param);
int SetDrawBright(int red, int green, int blue);
int SetDrawScreen(int screen);
int SetDrawArea(int x1, int y1, int x2, int y2);
int SetCreate3DGraphFlag(int flag);
int SetTransColor(int red, int green, int blue);
int SetRestoreGraphCallback(int (*callback)());
int SetCreateGraphAlphaFlag(int flag);
int SetTopLeftTransColorFlag(int flag);
int SetDibUse16BitFlag(int flag);
int GetDrawBlendMode(int* mode, int* param);
int GetDrawBright(int* red, int* green, int* blue);
int GetTransColor(int* red, int* green, int* blue);
int CopyScreenToGraph(int x1, int y1, int x2, int y2, int handle, int drawScreenCoords);
int LockGraph(int handle, int* pitch, void** pixels);
int UnlockGraph(int handle);
int GetGraphSize(int handle, int* width, int* height);
int GetDrawScreen();
int GetDrawArea(RECT* out);
int GetScreenState(int* width, int* height, int* bits);
int IsRestoreGraphCallbackSet();
int GetHandleIndex(int handle);

// ---------------------------------------------------------------------------
// 2D graphics: handles, image decoding, graphic creation, presentation, masks
// ---------------------------------------------------------------------------
// (graphics handles section)
#include <cstdio>

// A DIB header as GDI lays it out: 40 bytes, little-endian.
struct BITMAPINFOHEADER {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;  // negative: rows run top-down
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;  // 0 RGB, 1 RLE8, 2 RLE4, 3 bit fields
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
struct RGBQUAD {
  uint8_t rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
// Header plus the first colour-table entry (or mask); longer tables follow.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};
// A DIB section in memory (see src/platform/gdi_dib.h).
struct GdiBitmap;
typedef GdiBitmap* HBITMAP;

// Image decoders: stream decoders (0 / -1) and file-or-memory decoders.
int DecodeBmpImage(StreamSource* source, GraphImage* out);
int DecodeJpegImage(StreamSource* source, GraphImage* out);
int DecodePngImage(StreamSource* source, GraphImage* out);
int DecodeBgraImage(StreamSource* source, GraphImage* out);
int LoadBmpImage(void* source, int size, int isMemory, int wantDib, GraphImage* out,
                 BITMAPINFO** outInfo, void** outBits);
int LoadJpegImage(void* source, int size, int isMemory, int wantDib, GraphImage* out,
                  BITMAPINFO** outInfo, void** outBits);
int LoadPngImage(void* source, int size, int isMemory, int wantDib, GraphImage* out,
                 BITMAPINFO** outInfo, void** outBits);
int LoadBgraImage(void* source, int size, int isMemory, int wantDib, GraphImage* out,
                  BITMAPINFO** outInfo, void** outBits);
int ClipRect(RECT* rect, const RECT* bounds);

// Image decoding chain.
typedef int (*UserImageLoader)(void* source, int size, int isMemory, int wantDib, GraphImage* out,
                               BITMAPINFO** outInfo, void** outBits);
typedef int (*UserDibLoader)(void* source, int size, int isMemory, BITMAPINFO** outInfo,
                             void** outBits);
typedef int (*UserFileDibLoader)(FILE* file, BITMAPINFO** outInfo, void** outBits);
int AddUserImageLoader(UserImageLoader loader);
int RemoveUserImageLoader(UserImageLoader loader);
int AddUserDibLoader(UserDibLoader loader);
int RemoveUserDibLoader(UserDibLoader loader);
int AddUserFileDibLoader(UserFileDibLoader loader);
int RemoveUserFileDibLoader(UserFileDibLoader loader);
int DecodeGraphImage(StreamSource* source, GraphImage* out);
int LoadImageFromSource(const char* fileName, const void* data, int size, int isMemory,
                        int wantDib, int reverse, GraphImage* out, BITMAPINFO** outInfo,
                        void** outBits);
int LoadGraphImage(const char* fileName, const void* data, int size, int isMemory,
                   GraphImage* out, int reverse);
int LoadGraphImageWithAlpha(const char* fileName, const void* data, int size, int isMemory,
                            const void* alphaData, int alphaSize, int alphaIsMemory,
                            GraphImage* image, GraphImage* alpha, int reverse);
int FreeGraphImage(GraphImage* image);
uint32_t GetGraphImagePixel(const GraphImage* image, int x, int y);
int ConvertDibToGraphImage(const BITMAPINFO* info, void* bits, GraphImage* out, int copyFlag);
int ConvertGraphImageToDib(const GraphImage* image, BITMAPINFO* info, void** bits, int copyFlag);

// Graphic handles and the graphics manager.
int CreateBlankGraph(int width, int height, int use3D, int alphaFlag);
int CreateBlankGraph3D(int width, int height);
int CreateBlankGraphNo3D(int width, int height, int notUse3D);
int DeleteGraph(int handle);
int DeleteAllGraphs(int logFlag);
int RestoreGraph(int handle);
int RestoreAllGraphs();

// Graphic loading from files.
int LoadGraphFile(const char* fileName, int use3D, int reverse, int movieSurfaceKind);
int LoadDivGraphFile(const char* fileName, int allNum, int xNum, int yNum, int width, int height,
                     int* handles, int use3D, int reverse);
int LoadGraph(const char* fileName);
int LoadGraphNo3D(const char* fileName, int notUse3D);
int LoadReverseGraph(const char* fileName);
int LoadReverseGraphNo3D(const char* fileName, int notUse3D);
int LoadMovieGraph(const char* fileName);
int LoadDivGraph(const char* fileName, int allNum, int xNum, int yNum, int width, int height,
                 int* handles);
int LoadDivGraphNo3D(const char* fileName, int allNum, int xNum, int yNum, int width, int height,
                     int* handles, int notUse3D);
int LoadReverseDivGraph(const char* fileName, int allNum, int xNum, int yNum, int width,
                        int height, int* handles);
int LoadReverseDivGraphNo3D(const char* fileName, int allNum, int xNum, int yNum, int width,
                            int height, int* handles, int notUse3D);
int ReloadGraph(const char* fileName, int handle, int reverse);
int ReloadDivGraph(const char* fileName, int allNum, int xNum, int yNum, int width, int height,
                   const int* handles, int reverse);
int ReloadReverseGraph(const char* fileName, int handle);
int ReloadReverseDivGraph(const char* fileName, int allNum, int xNum, int yNum, int width,
                          int height, const int* handles);
int SetGraphTransColor(int handle, int red, int green, int blue);
int LoadGraphFromResource(int resourceId);
int LoadAndDrawGraph(int x, int y, const char* fileName, int transFlag);
HBITMAP CreateDIBGraph(const char* fileName, const void* data, int size, int isMemory, int reverse,
                       ColorInfo* format);
HBITMAP CreateDIBGraphFromFile(const char* fileName, int reverse, ColorInfo* format);
int CreateDIBGraphFromFileWithAlpha(const char* fileName, HBITMAP* out, HBITMAP* alphaOut,
                                    int reverse, ColorInfo* format);
int CreateDIBGraphPair(const char* fileName, const void* data, int size, const void* alphaData,
                       int alphaSize, int isMemory, HBITMAP* out, HBITMAP* alphaOut, int reverse,
                       ColorInfo* format);
HBITMAP CreateDIBGraphFromBmpData(const BITMAPINFO* info, const void* bits, int reverse,
                                  ColorInfo* format);

// Graphic creation from memory images, DIBs, decoded images and raw rows.
int CreateGraphFromMemImage(const void* data, int size, const void* alphaData, int alphaSize,
                            int use3D, int reverse);
int ReCreateGraphFromMemImage(const void* data, int size, int handle, const void* alphaData,
                              int alphaSize, int unused, int reverse);
int CreateDivGraphFromMemImage(const void* data, int size, int allNum, int xNum, int yNum,
                               int width, int height, int* handles, int use3D, int reverse,
                               const void* alphaData, int alphaSize);
int ReCreateDivGraphFromMemImage(const void* data, int size, int allNum, int xNum, int yNum,
                                 int width, int height, const int* handles, int unused,
                                 int reverse, const void* alphaData, int alphaSize);
int CreateGraphFromDib(const BITMAPINFO* info, void* bits, const BITMAPINFO* alphaInfo,
                       void* alphaBits, int use3D);
int ReCreateGraphFromDib(const BITMAPINFO* info, void* bits, int handle,
                         const BITMAPINFO* alphaInfo, void* alphaBits, int unused1, int unused2);
int CreateDivGraphFromDib(const BITMAPINFO* info, void* bits, int allNum, int xNum, int yNum,
                          int width, int height, int* handles, int use3D, int reverse,
                          const BITMAPINFO* alphaInfo, void* alphaBits);
int ReCreateDivGraphFromDib(const BITMAPINFO* info, void* bits, int allNum, int xNum, int yNum,
                            int width, int height, const int* handles, int unused, int reverse,
                            const BITMAPINFO* alphaInfo, void* alphaBits);
int CreateGraphFromGraphImage(const GraphImage* image, int use3D);
int ReCreateGraphFromGraphImage(const GraphImage* image, int handle);
int CreateDivGraphFromGraphImage(const GraphImage* image, int allNum, int xNum, int yNum,
                                 int width, int height, int* handles, int use3D, int reverse);
int ReCreateDivGraphFromGraphImage(const GraphImage* image, int allNum, int xNum, int yNum,
                                   int width, int height, const int* handles, int unused,
                                   int reverse);
int CreateGraphFromRgbData(int width, int height, int pitch, const void* rgb, const void* alpha,
                           int handle);
int ReCreateGraphFromRgbData(int width, int height, int pitch, const void* rgb, int handle,
                             const void* alpha);
int MakeDibFromRgbData(BITMAPINFO* info, int width, int height, int pitch, const void* rgb,
                       void** outBits);
int MakeGraphForGraphImage(const GraphImage* image, const GraphImage* alpha, int use3D);
int CreateGRDivGraph(const GraphImage* image, const GraphImage* alpha, int allNum, int xNum,
                     int yNum, int width, int height, int* handles, int use3D);
int DeriveGraph(int srcX, int srcY, int width, int height, int source);

// Image transfer into graphics.
int BltImageToGraph(const ColorInfo* format, HBITMAP bitmap, HBITMAP alphaBitmap,
                    const char* fileName, int isBitmap, const GraphImage* image,
                    const GraphImage* alpha, int srcX, int srcY, int handle, int reverse);
int BltBitmapToGraph(const ColorInfo* format, HBITMAP bitmap, HBITMAP alphaBitmap,
                     const char* fileName, int srcX, int srcY, int handle, int reverse);
int BltImageRectToGraph(const ColorInfo* format, HBITMAP bitmap, HBITMAP alphaBitmap,
                        const char* fileName, int isBitmap, const GraphImage* image,
                        const GraphImage* alpha, const RECT* srcRect, int destX, int destY,
                        int handle, int reverse);
int BltBmpToDivGraph(const ColorInfo* format, HBITMAP bitmap, HBITMAP alphaBitmap,
                     const char* fileName, int isBitmap, const GraphImage* image,
                     const GraphImage* alpha, int allNum, int xNum, int yNum, int width,
                     int height, const int* handles, int reverse);
int BltBitmapToDivGraph(const ColorInfo* format, HBITMAP bitmap, HBITMAP alphaBitmap,
                        const char* fileName, int allNum, int xNum, int yNum, int width,
                        int height, const int* handles, int reverse);
int GetNewGraphColorFormat(int use3D, ColorInfo* out, int alphaFlag);

// Presentation and screen operations.
int FlipScreen();
int WaitVerticalBlank(int count);
int ReadScreenPixel(int x, int y);
int FloodFillScreen(int x, int y, int fillColour, int borderColour);
int ClearScreenSurfaces();
int SaveScreenRectBmp(int left, int top, int right, int bottom, const char* fileName);

// Mask screen.
int CreateMaskScreen();
int DeleteMaskScreen();
int SetMaskScreenUse(int flag);
int GetMaskScreenUse();
int FillMaskScreen(int flag);
int DrawRawDataOnMaskScreen(int x, int y, int width, int height, const uint8_t* data, int mode);
int TileRawDataOnMaskScreen(int x1, int y1, int x2, int y2, int width, int height,
                            const uint8_t* data);
int MakeMask(int width, int height);
int DeleteMask(int handle);
int DeleteAllMasks();
int GetMaskSize(int* width, int* height, int handle);
int CopyDataToMask(int width, int height, const uint8_t* data, int handle);
int LoadMask(const char* fileName);
int LoadDivMask(const char* fileName, int allNum, int xNum, int yNum, int width, int height,
                int* handles);
int DrawMask(int x, int y, int handle, int mode);
int DrawFillMask(int x1, int y1, int x2, int y2, int handle);
int CopyMaskScreenToMask(int x1, int y1, int x2, int y2, int handle);
int SetMaskColorKey(int key);

// ---------------------------------------------------------------------------
// Sound
// ---------------------------------------------------------------------------
// (sound section)

// A wave format: 18 bytes, packed, as sound files store it.
#pragma pack(push, 1)
struct WAVEFORMATEX {
  uint16_t wFormatTag;  // 1 PCM, 0x55 MPEG Layer III ...
  uint16_t nChannels;
  uint32_t nSamplesPerSec;
  uint32_t nAvgBytesPerSec;
  uint16_t nBlockAlign;
  uint16_t wBitsPerSample;
  uint16_t cbSize;  // bytes of format-specific data after these 18
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);

// Sound device and the table of sounds (handles are 0x20000 | slot).
int InitSoundDevice();
int TermSoundDevice();
int DeleteSoundData(int handle, int logFlag);
int DeleteAllSoundData(int logFlag);
void* GetDirectSoundObject();

// Static sounds: loading (copies 1 to 10) and playing.
// Play types: 0 play once and wait, 1 play once, 3 loop (others act as 1).
int LoadSoundFileBase(const char* fileName, int copies);
int LoadSoundFile(const char* fileName);
int LoadSoundFileCopies(const char* fileName, int copies);
int LoadSoundImageBase(const void* image, int imageSize, int copies, const void* rawData,
                       int rawSize, const WAVEFORMATEX* rawFormat, int rawFormatSize);
int LoadSoundImage(const void* image, int imageSize);
int LoadSoundImageCopies(const void* image, int imageSize, int copies);
int LoadSoundRawPcm(const void* rawData, int rawSize, const WAVEFORMATEX* rawFormat,
                    int rawFormatSize);
int SetSoundLoadMode(int mode);
int PlaySoundData(int handle, int playType, int restart);
int StopSoundData(int handle);
int IsSoundDataPlaying(int handle);
// Setters take the value first, the handle second.
int SetSoundDataPan(int pan, int handle);
int SetSoundDataVolume(int volume, int handle);
int SetSoundDataFrequency(int frequency, int handle);
int SetSoundDataPosition(int bytes, int handle);
int GetSoundDataPosition(int handle);
int SetSoundDataTime(int milliseconds, int handle);
int GetSoundDataTime(int handle);

// Whole sounds decoded to PCM in memory; the block and format are the caller's (free()).
int DecodeSoundFileToPcm(const char* fileName, void** dataOut, WAVEFORMATEX** formatOut,
                         int toPcm, const WAVEFORMATEX* targetFormat);
int DecodeSoundImageToPcm(const void* image, int imageSize, void** dataOut,
                          WAVEFORMATEX** formatOut, const void* rawData, int rawSize,
                          const WAVEFORMATEX* rawFormat, int rawFormatSize);

// The beep tone (a sine prepared at start-up), looping.
int PlayBeep();
int StopBeep();

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------
// (drawing section)

// A 4 x 4 matrix of floats, row-major (64 bytes): element i is m[i / 4][i % 4].
// Points are row vectors multiplied on the left, so the translation lies in
// m[3][0..2]; A x B applies A first.
struct TransformMatrix {
  float m[4][4];
};

// Caller vertices of the primitives: pre-transformed (28 bytes) and world
// space with a normal (36 bytes); diffuse is A8R8G8B8. Graphic -5: no texture.
struct ScreenVertex {
  float x, y, z, rhw;
  uint32_t diffuse;
  float u, v;
};
static_assert(sizeof(ScreenVertex) == 28);
struct WorldVertex {
  float x, y, z;
  float nx, ny, nz;
  uint32_t diffuse;
  float u, v;
};
static_assert(sizeof(WorldVertex) == 36);

// Image drawing. Angles in radians, scales as factors; transFlag keys out the
// transparent colour, turnFlag mirrors left to right.
int ClearDrawScreen();
int DrawGraph(int x, int y, int handle, int transFlag);
int DrawExtendGraph(int x1, int y1, int x2, int y2, int handle, int transFlag);
int DrawRotaGraph(int x, int y, double scale, double angle, int handle, int transFlag, int turnFlag);
int DrawRotaGraphCenter(int x, int y, int cx, int cy, double scale, double angle, int handle, int transFlag,
                        int turnFlag);
// Corners going round: top-left, top-right, bottom-right, bottom-left.
int DrawModiGraph(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, int handle, int transFlag);
int DrawModiGraphFloat(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int handle,
                       int transFlag);
// map: cellsY rows of mapPitch ints, each an index into handles or -1.
int DrawChipMap(int x, int y, int cellsX, int cellsY, const int* map, int mapPitch, int count, const int* handles,
                int transFlag);
int DrawChipMapPart(int mapWidth, int mapHeight, const int* map, int count, const int* handles, int transFlag,
                    int startX, int startY, int cellsX, int cellsY, int x, int y);
int DrawTileGraph(int x1, int y1, int x2, int y2, int offsetX, int offsetY, double scale, double angle, int handle,
                  int transFlag);
int DrawReverseGraph(int x, int y, int handle, int transFlag);
int DrawGraphRect(int x, int y, int srcX, int srcY, int width, int height, int handle, int transFlag, int turnFlag);
int DrawRectRotaGraph(int x, int y, int srcX, int srcY, int width, int height, double scale, double angle, int handle,
                      int transFlag, int turnFlag);
// Primitive types: 1 point list, 2 line list, 3 line strip, 4 triangle list,
// 5 triangle strip, 6 triangle fan.
int DrawPrimitive(const ScreenVertex* vertices, int count, int primitiveType, int handle, int transFlag);
int DrawIndexedPrimitive(const ScreenVertex* vertices, int vertexCount, const uint16_t* indices, int indexCount,
                         int primitiveType, int handle, int transFlag);
int DrawPrimitive3D(const WorldVertex* vertices, int count, int primitiveType, int handle, int transFlag);
int DrawIndexedPrimitive3D(const WorldVertex* vertices, int vertexCount, const uint16_t* indices, int indexCount,
                           int primitiveType, int handle, int transFlag);

// ---------------------------------------------------------------------------
// Direct3D settings (take effect while Direct3D is in use)
// ---------------------------------------------------------------------------
// A 16-bit depth buffer: asked for before the library starts, it is made
// with every start of Direct3D.
int CreateZBuffer();
int DeleteZBuffer();
int SetZBufferEnable(int flag);
int IsD3DDrawingActive();
// Device states of the current device (flat 1, Gouraud 2; texture address
// wrap 1, mirror 2, clamp 3, border 4).
int SetShadeMode(int mode);
int SetNormalizeNormals(int flag);
int SetTextureAddressMode(int mode);
// Sprites collect in one vertex batch while batching is on (default).
int SetVertexBatching(int flag);
int FlushD3DBatch();
// Textures of new graphics: colour depth 16 or 32, the transparent colour
// as alpha 0, splitting of graphics into several textures, textures that
// can be drawn into, and dithering of conversions (0 none, 1 ordered,
// 2 error diffusion).
int SetTextureColorDepth(int bits);
int GetTextureColorDepth();
int SetColorKeyAsAlpha(int flag);
int GetColorKeyAsAlpha();
int SetTextureSplitEnable(int flag);
int SetRenderTargetTextureMode(int flag);
int SetImageConvertFlag(int mode);
int GetImageConvertFlag();

// ---------------------------------------------------------------------------
// Network: TCP connections, length-prefixed or raw
// ---------------------------------------------------------------------------
// (network section)
// An IPv4 address, first octet first (as 32 bits: the lowest byte is the first).
struct IPv4Address {
  uint8_t octet[4];
};

// parent 0: the main window. The calls that need the network start it.
int StartNetWork(void* parentWindow);
int EndNetWork();
// 0, -1 when the name is not found, -2 when it has no IPv4 address.
int LookupHostAddress(const char* hostName, IPv4Address* out);
// Port -1 means 10001. The slot (0 to 15) or -1.
int ConnectToHost(IPv4Address address, int port);
int StartListening(int port);
int StopListening();
int CloseConnection(int slot);
int IsConnectionAlive(int slot);
int GetReceivedLength(int slot);
int GetUnsentLength(int slot);
// An accepted connection not yet handed out, once; -1 when none.
int TakeNewConnection();
// A lost slot, freed as it is handed out; -1 when none.
int TakeLostConnection();
int GetPeerAddress(int slot, IPv4Address* out);
int GetOwnAddress(IPv4Address* out);
// 0 means 20000 ms.
int SetConnectTimeout(int milliseconds);
// Nonzero: new slots use length-prefixed chunks; 0: raw socket data.
int SetNetProtocolUse(int use);
// Length-prefixed: 0 once n bytes were there, else -1 and nothing taken.
// Raw: the socket's own result.
int ReceiveData(int slot, void* buffer, int n);
int PeekData(int slot, void* buffer, int n);
int SendData(int slot, const void* data, int n);

// ---------------------------------------------------------------------------
// Fonts and text
// ---------------------------------------------------------------------------
// (font section)
// A font handle is a slot 0..19. Font type: bit 0 edge, bit 1 anti-aliased.
// Char-set index: 0 default, 1 Shift-JIS, 2 Hangul. A bad handle passed to a
// drawing or query function ends the program.
int CFont(const char* faceName, int size, int thickness, int fontType, int charSetIndex, int handle);
int DeleteFontHandle(int fontHandle);
int CheckFontHandle(int fontHandle);
int GetDefaultFontHandle();
int ChangeDefaultFont(const char* faceName, int size, int thickness);
int SetDefaultFontSize(int size);
int SetDefaultFontThickness(int thickness);
int SetDefaultFontFace(const char* faceName, int charSetIndex);
int SetDefaultFontType(int fontType);
int SetFontTextureCacheFlag(int flag);
int SetFontCacheCharMax(int count);
// names: maxCount entries of 64 bytes (null only counts).
int EnumFontFaces(char* names, int maxCount, int japaneseOnly);
int GetFontMaxWidth();
int GetFontMaxWidthToHandle(int fontHandle);
int GetFontStateToHandle(char* faceName, int* size, int* thickness, int fontHandle);
// -1 for an empty slot or a handle outside the table (no error).
int GetFontSize();
int GetFontSizeToHandle(int fontHandle);
int GetDrawStringWidth(const char* string, int length, int verticalFlag);
int GetDrawStringWidthToHandle(const char* string, int length, int fontHandle, int verticalFlag);
int GetDrawFormatStringWidth(const char* format, ...) __attribute__((format(printf, 1, 2)));
int GetDrawFormatStringWidthToHandle(int fontHandle, const char* format, ...) __attribute__((format(printf, 2, 3)));
int IsSjisLeadByte(const char* p);
// Strings are Shift-JIS; edgeColour outlines the glyphs of edge fonts.
int DrawString(int x, int y, const char* string, int colour, int edgeColour);
int DrawVString(int x, int y, const char* string, int colour, int edgeColour);
int DrawStringToHandle(int x, int y, const char* string, int colour, int fontHandle, int edgeColour,
                       int verticalFlag);
int DrawVStringToHandle(int x, int y, const char* string, int colour, int fontHandle, int edgeColour);
int DrawFormatString(int x, int y, int colour, const char* format, ...) __attribute__((format(printf, 4, 5)));
int DrawFormatVString(int x, int y, int colour, const char* format, ...) __attribute__((format(printf, 4, 5)));
int DrawFormatStringToHandle(int x, int y, int colour, int fontHandle, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
int DrawFormatVStringToHandle(int x, int y, int colour, int fontHandle, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
int DrawNumberToI(int x, int y, int value, int radix, int colour, int edgeColour);
int DrawNumberToF(int x, int y, double value, int digits, int colour, int edgeColour);
int DrawNumberPlusToI(int x, int y, const char* name, int value, int radix, int colour, int edgeColour);
int DrawNumberPlusToF(int x, int y, const char* name, double value, int digits, int colour, int edgeColour);
int DrawNumberToIToHandle(int x, int y, int value, int radix, int colour, int fontHandle, int edgeColour);
int DrawNumberToFToHandle(int x, int y, double value, int digits, int colour, int fontHandle, int edgeColour);
int DrawNumberPlusToIToHandle(int x, int y, const char* name, int value, int radix, int colour, int fontHandle,
                              int edgeColour);
int DrawNumberPlusToFToHandle(int x, int y, const char* name, double value, int digits, int colour, int fontHandle,
                              int edgeColour);

// (streams section)
// Stream-like sounds: a chain of up to nine sources played through a ring
// that message servicing refills. Types are load modes: 0 decode now, 1 keep
// in memory as stored, 2 read while playing. Repeat -1 repeats for ever.
int AddStreamSoundFile(const char* fileName, int repeat, int handle, int type);
int AddStreamSoundImage(const void* image, int imageSize, int repeat, int handle, int type);
int LoadIntroLoopSoundFiles(const char* introFile, const char* loopFile);
int LoadIntroLoopSoundImages(const void* introImage, int introSize, const void* loopImage,
                             int loopSize);
int PlayStreamSound(int handle, int playType, int restart);
int StopStreamSound(int handle);
int IsStreamSoundPlaying(int handle);
int SetStreamSoundPosition(int bytes, int handle);
int GetStreamSoundPosition(int handle);
int SetStreamSoundTime(int milliseconds, int handle);
int GetStreamSoundTime(int handle);

// (shapes section)
// Untextured shapes in one colour (a screen pixel value) with the current
// blend mode and bright. Boxes cover x1..x2-1 by y1..y2-1; a line leaves out
// its end point; fillFlag nonzero fills.
int DrawLine(int x1, int y1, int x2, int y2, int colour);
int DrawBox(int x1, int y1, int x2, int y2, int colour, int fillFlag);
int DrawFillBox(int x1, int y1, int x2, int y2, int colour);
int DrawLineBox(int x1, int y1, int x2, int y2, int colour);
int DrawCircle(int x, int y, int radius, int colour, int fillFlag);
int DrawFillCircle(int x, int y, int radius, int colour);
int DrawOval(int x, int y, int radiusX, int radiusY, int colour, int fillFlag);
int DrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, int colour, int fillFlag);
int DrawPixel(int x, int y, int colour);
// Sets of points and lines, each in its own colour, drawn plainly in
// software (no bright, no blending); on Direct3D each record's alpha
// (0-255) becomes its vertices' alpha. Lines leave out their end point.
// -1 for a missing array with a positive count.
struct PixelPoint {
  int x;
  int y;
  int colour;
  int alpha;
};
static_assert(sizeof(PixelPoint) == 16);
struct LineSegment {
  int x1;
  int y1;
  int x2;
  int y2;
  int colour;
  int alpha;
};
static_assert(sizeof(LineSegment) == 24);
int DrawPixelSet(const PixelPoint* points, int count);
int DrawLineSet(const LineSegment* lines, int count);

// (settings section)
// Window settings beyond the core ones; most are made before StartLibrary.
// The picture shown centred while the program is inactive (NULL: none).
int SetInactiveBitmap(const char* fileName);
// Whether Alt+Enter and maximising switch the mode; the callback runs after
// each such switch with `value`.
int SetModeChangeAllowed(int flag, void (*callback)(intptr_t), intptr_t value);
// 0 to 4; -1 for any other index.
int SetWindowStyleIndex(int index);
// hookLibrary NULL: "MesHook.dll". No hook library loads on this platform.
int SetSystemKeysDisabled(int flag, const char* hookLibrary);
// The key event a low-level keyboard hook receives (lParam points to it).
struct KeyboardHookEvent {
  uint32_t VirtualKey;
  uint32_t ScanCode;
  uint32_t Flags;  // 0x20 Alt held, 0x80 key released
  uint32_t Time;
  uintptr_t ExtraInfo;
};
int KeyboardHookProc(int code, uintptr_t wParam, intptr_t lParam);
// A region of the pixels that are not all zero; bytes per pixel 1 to 4.
void* CreateRegionFromPixels(int width, int height, const void* pixels, int pitch,
                             int bytesPerPixel);
// The window's shape from the non-black pixels of an image (NULL: none);
// -1 when the image cannot be loaded.
int SetWindowRegionFromImage(const char* fileName);
// No menu resources exist in a program here: any id but -1 fails with a window.
int SetMenuResource(int menuId, void (*callback)(unsigned int));
int SetMenuShownInFullScreen(int flag);
// Music as a sound: one piece at a time, replaced by each new one.
int PlayMusicSound(const char* fileName, int playType);
int IsMusicSoundPlaying();
int StopMusicSound();
int SetMusicSoundVolume(int volume);
// 0: DirectSound with the MIDI sequencer; 1: through a DirectMusic performance.
int SetSoundDeviceMode(int mode);
int SetMusicVolume(int volume);

// (movies section)
// A movie plays into a graphic made by the file loader for a file that no
// image decoder reads; one movie is open at a time. The controls take the
// graphic's handle.
int PlayMovieToGraph(int graphHandle);
int PauseMovieToGraph(int graphHandle);
int SeekMovieToGraph(int graphHandle, int milliseconds);
int SeekMovieFrameToGraph(int graphHandle, int frame);
// 1 while playing, 0 when paused or ended.
int GetMovieStateToGraph(int graphHandle);
// 0 (silent) to 10000 (loudest).
int SetMovieVolumeToGraph(int volume, int graphHandle);
int GetMovieTimeToGraph(int graphHandle);
int GetMovieFrameToGraph(int graphHandle);
// Time per frame in 100 ns units.
int64_t GetMovieFrameTimeToGraph(int graphHandle);
// Shows a movie through a hardware overlay; -1 where there is none.
int DrawMovieOverlay(int x, int y, int scale, int showFlag, int graphHandle);
// Plays a movie centred on the screen until it ends or (noSkip 0) a key is pressed.
int PlayMovieFullScreen(const char* fileName, int scale, int noSkip);

// (console section)
// A debugging console drawn over every flip while visible: white text with a
// black edge from the top-left corner, wrapped at the screen's right edge and
// scrolled when the screen is full. ConsolePrintf shows it; the others don't.
int InitScreenConsole();
int ConsoleNewLine();
// Bytes taken: 2 for a Shift-JIS character, else 1.
int ConsolePutChar(const char* p);
// Tab writes four spaces; BEL, BS, VT, FF, CR and '?' are not shown.
int ConsolePutString(const char* string);
int ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int ClearConsoleText();
int ClearConsole();
int SetConsoleVisible(int flag);
int IsConsoleVisible();
int DrawConsole();

// (music section)
// MIDI files; play type 3 loops. A file the sequencer refuses plays as a music file.
int PlayMidiFile(const char* fileName, int playType);
int StopMidi();
int IsMidiPlaying();
// Music files (any format the media layer decodes); play type 3 loops.
int PlayMusicFile(const char* fileName, int playType);
int StopMusicFile();
// 0 (silent) to 255 (full level).
int SetMusicFileVolume(int volume);
int SeekMusicFile(int milliseconds);
int IsMusicFilePlaying();
int QueryMusicFilePlaying();

// ---------------------------------------------------------------------------
// 3D: transforms, vector maths, meshes and X-file models
// ---------------------------------------------------------------------------
// (3d section)
// View and projection are left-handed: the camera looks along its own +z.
struct Vector3 {
  float x, y, z;
};
// The scalar part first.
struct Quaternion {
  float w, x, y, z;
};
struct ColorValue {
  float r, g, b, a;
};
// The device's material: colours, then the specular power.
struct Material3D {
  ColorValue Diffuse, Ambient, Specular, Emissive;
  float Power;
};
static_assert(sizeof(Material3D) == 68);
// Light types.
enum : int { kLight3DPoint = 1, kLight3DSpot = 2, kLight3DDirectional = 3 };
// The device's light: spot cone angles Theta (inner) and Phi (outer) in radians.
struct Light3D {
  int Type;
  ColorValue Diffuse, Specular, Ambient;
  Vector3 Position;
  Vector3 Direction;
  float Range;
  float Falloff;
  float Attenuation0, Attenuation1, Attenuation2;
  float Theta, Phi;
};
static_assert(sizeof(Light3D) == 104);

// The 3D state. The three matrices are also kept by the library (zero until
// first set, and again after every screen-mode change); the rest lives only in
// the device. Without Direct3D the setters only record the matrices.
int SetWorldMatrix(const TransformMatrix* matrix);
int SetViewMatrix(const TransformMatrix* matrix);
int SetProjectionMatrix(const TransformMatrix* matrix);
int GetWorldMatrix(TransformMatrix* out);
int GetViewMatrix(TransformMatrix* out);
int GetProjectionMatrix(TransformMatrix* out);
int SetLight(int index, const Light3D* light);
int EnableLight(int index, int enable);
int SetMaterial(const Material3D* material);
// Nonzero culls counter-clockwise faces; 0 culls none.
int SetBackFaceCulling(int flag);
int SetAmbientColor(uint32_t colour);
// A camera fitted to the draw screen: the plane z = 0 shows the screen's
// pixels (world y grows upwards), 60 degrees of vertical view, a white
// material and a grey ambient light.
int SetDefaultCamera();
// r, g, b and a are shifted into place unmasked.
ScreenVertex* SetScreenVertex(ScreenVertex* vertex, float x, float y, float z, float rhw, int r, int g, int b, int a,
                              float u, float v);

// Matrix builders; angles in radians.
int CreateIdentityMatrix(TransformMatrix* out);
int CreateLookAtMatrix(TransformMatrix* out, const Vector3* eye, const Vector3* target, const Vector3* up);
// Yaw 0 and pitch 0 look along +x; yaw pi/2 along +z; pitch tilts toward +y.
int CreateAngleViewMatrix(TransformMatrix* out, const Vector3* eye, double yaw, double pitch);
// fovY is the vertical field; the aspect ratio is the screen mode's. -1 (out
// untouched) when far and near are within 0.01 or the angle is near 0.
int CreatePerspectiveMatrix(TransformMatrix* out, float fovY, float nearZ, float farZ);
int CreateScaleMatrix(TransformMatrix* out, float sx, float sy, float sz);
int CreateRotationXMatrix(TransformMatrix* out, float angle);
int CreateRotationYMatrix(TransformMatrix* out, float angle);
int CreateRotationZMatrix(TransformMatrix* out, float angle);
int CreateTranslationMatrix(TransformMatrix* out, float tx, float ty, float tz);
// out = a x b; out may be a or b.
int MultiplyMatrix(TransformMatrix* out, const TransformMatrix* a, const TransformMatrix* b);
int MultiplyMatrixModel(TransformMatrix* out, const TransformMatrix* a, const TransformMatrix* b);

// Vectors. The rotations write only the two components they turn; the
// third of out stays as it was.
int NormalizeVector(Vector3* v);
int ScaleVector(Vector3* out, const Vector3* in, float s);
int AddVector(Vector3* out, const Vector3* a, const Vector3* b);
int SubVector(Vector3* out, const Vector3* a, const Vector3* b);
int CrossVector(Vector3* out, const Vector3* a, const Vector3* b);
float DotVector(const Vector3* a, const Vector3* b);
int RotateVectorYZ(Vector3* out, const Vector3* in, double angle);
int RotateVectorXZ(Vector3* out, const Vector3* in, double angle);
int RotateVectorXY(Vector3* out, const Vector3* in, double angle);
// Divides by m[3][3] only: exact for matrices whose last column is (0, 0, 0, s).
int TransformPoint(Vector3* out, const Vector3* in, const TransformMatrix* m);
int TransformDirection(Vector3* out, const Vector3* in, const TransformMatrix* m);
// The full 4-vector product, no division; out must not be in.
int TransformPointW(Vector3* out, float* outW, const Vector3* in, const float* inW, const TransformMatrix* m);

// Quaternions. The axis is normalised in place; the half angle is angle x 0.05,
// so q v q* turns v by a tenth of the angle.
int CreateAxisQuaternion(Quaternion* out, float angle, Vector3* axis);
int MultiplyQuaternion(Quaternion* out, const Quaternion* a, const Quaternion* b);
// out = (q (0, v) qRight).xyz; nothing is conjugated or normalised here.
int RotateVectorByQuaternion(Vector3* out, const Quaternion* q, const Vector3* v, const Quaternion* qRight);

// Mesh builders: new arrays (release them with free()) of vertices in the
// given diffuse colour, and (all but the disc) 16-bit triangle-list indices,
// clockwise seen from outside. Draw the disc as a triangle fan. Division
// counts start at 1; -1 (outputs null and 0) for smaller ones and for
// meshes whose vertices 16-bit indices cannot reach.
int CreateBallMesh(WorldVertex** vertices, int* vertexCount, uint16_t** indices, int* indexCount, float cx, float cy,
                   float cz, float radius, int divisions, uint32_t diffuse);
int CreateCircleMesh(WorldVertex** vertices, int* vertexCount, float cx, float cy, float cz, float radiusX,
                     float radiusZ, int divisions, uint32_t diffuse);
int CreatePaperMesh(WorldVertex** vertices, int* vertexCount, uint16_t** indices, int* indexCount, float cx,
                    float cy, float cz, float width, float height, int divisions, uint32_t diffuse);
int CreateCubeMesh(WorldVertex** vertices, int* vertexCount, uint16_t** indices, int* indexCount, float cx, float cy,
                   float cz, float width, float height, float depth, int divisionsA, int divisionsB, int divisionsC,
                   uint32_t diffuse);
int CreateTriangularpyramidMesh(WorldVertex** vertices, int* vertexCount, uint16_t** indices, int* indexCount,
                                float cx, float cy, float cz, float radius, float height, int rings, int sides,
                                uint32_t diffuse);

// X-file models (text or binary .x). A model handle is a slot 0..999.
// Textures named in the file load relative to its folder ('\', ':' and '/'
// separate folders) and are deleted with the model.
int LoadModelXFile(const char* path);
int DeleteModel(int handle);
int DeleteModelData(int handle);
// Plays the animation set of that name from time 0; play mode 3 loops.
int SetModelAnimation(int handle, const char* animationSetName, int playMode);
int StopModelAnimation(int handle);
// Time is in the units of the file's key times.
int AdvanceModelAnimation(int handle, float step);
// Draws every mesh in its frame's pose under the current 3D state (the world
// matrix applies on top of the model's own frames).
int DrawModel(int handle);
