#pragma once
// Private records of the Direct3D back end: the state block that every
// start of Direct3D clears, the device records with their state cache and
// vertex batch, the texture tiles, and the helpers the row's files share.
#include <cstdint>

#include "d3d/d3d.h"
#include "graphics/graphics_api.h"
#include "graphics/graphics_backend.h"
#include "platform/d3d.h"

// ---------------------------------------------------------------------------
// Device records: the state cache and vertex batch of a device.
// ---------------------------------------------------------------------------
constexpr int kMaxD3DDevices = 10;
constexpr int kBatchVertices = 3000;

struct D3DDeviceRecord {
  int Used;
  plat::D3dDevice* Device;
  plat::DdSurface* DefaultTarget;
  plat::DdSurface* CurrentTarget;
  int BlendMode;
  int BlendParam;
  int InScene;
  int FilterMode;
  plat::DdSurface* Texture;
  int AlphaTextureMode;
  int ZEnable;
  int ShadeMode;
  int AddressMode;
  int Force;
  int Batching;
  ScreenVertex Batch[kBatchVertices];
  int BatchCount;
  plat::D3dViewport Viewport;
  int ColorKey;
};
extern D3DDeviceRecord D3DDeviceTable[kMaxD3DDevices];

// ---------------------------------------------------------------------------
// Texture formats and tiles
// ---------------------------------------------------------------------------
enum TextureFormatIndex { kPlain16, kPlain32, kAlpha16, kAlpha32, kKeyAlpha, kTextureFormatCount };
struct TextureFormatEntry {
  plat::DdPixelFormat Format;
  ColorInfo Info;
};

constexpr int kMaxTexData = 12000;

struct TexData {
  uint16_t X, Y;
  uint16_t TextureWidth, TextureHeight;
  uint16_t OffsetX, OffsetY;
  uint16_t SourceX, SourceY;
  uint16_t UsedWidth, UsedHeight;
  ScreenVertex Quad[4];  // top-left, top-right, bottom-left, bottom-right
  plat::DdSurface* Surface;
  uint32_t TransColor;  // 0x00RRGGBB
  int32_t Owner;
  uint8_t DepthIndex;
  uint8_t AlphaFlag;
  uint8_t KeyAsAlpha;
  uint8_t RenderTarget;
  int32_t SurfaceRecord;
  uint8_t Recreate;
  int32_t LockPitch;
  void* LockPixels;
  int32_t LockCount;
};

// ---------------------------------------------------------------------------
// The state block: cleared by every InitDirect3D except ZBufferRequested.
// ---------------------------------------------------------------------------
// What the program asks of the device before it starts: kept when a start
// clears the rest of the block.
struct D3DRequests {
  int ZBufferRequested;
};

struct D3DStateBlock : D3DRequests {
  plat::D3dObject* Direct3D;
  int CurrentD3DDevice;
  int ScreenD3DDevice;
  plat::D3dDeviceDesc D3DDeviceDesc;
  int TextureSizeMin, TextureSizeMax;
  TextureFormatEntry TextureFormatTable[kTextureFormatCount];
  TexData* TexDataTable[kMaxTexData];
  int TexCount;
  int TexHighWater;  // one past the highest slot in use
  // Texture settings.
  int TextureColorDepth;
  int ColorKeyAsAlpha;
  int TextureSplitDisabled;
  int RenderTargetTextureMode;
  int ImageConvertFlag;
  int ColorKeyInUse;
  int ViewportIsDrawArea;
  RECT D3DDrawArea;
  int EndSceneAfterDrawFlag;
  int DDrawOnlyTargetFlag;
  GraphDrawState* DrawState;
  plat::DdSurface* ZBufferSurface;
  plat::DdPixelFormat ZBufferPixelFormat;
  int D3DStartedFlag;
  // While a draw reads a graphic out of the texture it draws into: that
  // texture, and the copy taken before the draw that its quads read instead.
  plat::DdSurface* OwnTexture;
  plat::DdSurface* OwnTextureCopy;
  // While a subtraction draws its adding middle pass between the two
  // inverting white boxes.
  int SubtractionMiddlePass;

  // Back to the state before any start, the requests included.
  void Reset();
  // Clears the block and keeps the requests (what a start does).
  void ResetKeepingRequests();
};
extern D3DStateBlock D3D;

// ---------------------------------------------------------------------------
// Device lifecycle helpers
// ---------------------------------------------------------------------------
int EnumD3DDeviceCallback(const char* description, const char* name, const plat::D3dDeviceDesc* desc, void* found);
int EnumZBufferFormatCallback(const plat::DdPixelFormat* format, void* found);

// ---------------------------------------------------------------------------
// State cache, vertex batch and scene (device handle last)
// ---------------------------------------------------------------------------
// Inline: every drawing slot asks for the record several times a sprite.
inline D3DDeviceRecord* DeviceRecord(int device) {
  const int index = device & 0xFFFF;
  return index < kMaxD3DDevices ? &D3DDeviceTable[index] : nullptr;
}
// The current record when Direct3D is running and it is in use, else null.
inline D3DDeviceRecord* UsableRecord(int device) {
  D3DDeviceRecord* r = DeviceRecord(device);
  return D3D.Direct3D && r && r->Used ? r : nullptr;
}
inline int CurrentDevice() { return D3D.CurrentD3DDevice; }
// The drawing slots answer -1 while Direct3D is not started or the current
// record holds no device.
inline bool RowOff() { return UsableRecord(CurrentDevice()) == nullptr; }
int FlushVertexBatch(int device);
int AddQuadToBatch(const ScreenVertex quad[4], int device);
// SetDeviceTexture then AddQuadToBatch, the record looked up once (the
// sprite slots' path, taken for every tile).
int AddTexturedQuadToBatch(plat::DdSurface* texture, const ScreenVertex quad[4], int device);
int SetDeviceFilterMode(int mode, int device);
int SetDeviceBlendMode(int mode, int param, int device);
int SetDeviceViewport(const plat::D3dViewport* viewport, int device);
int SetDeviceRenderTarget(plat::DdSurface* surface, int device);
int SetDeviceTexture(plat::DdSurface* texture, int device);
int SetDeviceZEnable(int flag, int device);
int SetDeviceAddressMode(int mode, int device);
int SetDeviceColorKeyEnable(int flag, int device);
int ApplyTextureStageStates(int device);
void ReapplyDeviceStates(int device);
void BeginD3DScene();
void GetDrawDiffuseColor(ScreenVertex* vertex);
uint32_t DrawDiffuseColor();
// The viewport rule: the device viewport follows D3DDrawArea before drawing
// that relies on the device's clipping.
void ApplyViewportRule();
// Ends the scene after a draw while the front surface is the draw screen.
void EndSceneAfterDraw();

// ---------------------------------------------------------------------------
// Texture formats and tiles
// ---------------------------------------------------------------------------
int EnumTextureFormatCallback(const plat::DdPixelFormat* format, void* found);
void CompleteTextureFormatTable();
const plat::DdPixelFormat* GetTexturePixelFormat(int alphaFlag, int keyAsAlpha, int depthIndex);
int DepthIndexOfTextureDepth();
int SetTextureSplitEnable(int flag);
int SetRenderTargetTextureMode(int flag);

// Inline: the sprite slots look a tile up for every sprite.
inline TexData* GetTexData(int slot) { return slot >= 0 && slot < kMaxTexData ? D3D.TexDataTable[slot] : nullptr; }
int AddTexData(int textureWidth, int textureHeight, int x, int y, int usedWidth, int usedHeight, int sourceX,
               int sourceY, int owner, int shareFlag, const TexData* parent, int offsetX, int offsetY,
               int alphaFlag);
int InitTexData(TexData* tex, plat::DdDevice* device, int textureWidth, int textureHeight, int x, int y,
                int usedWidth, int usedHeight, int sourceX, int sourceY, int owner, uint32_t transColor,
                int depthIndex, int keyAsAlpha, int alphaFlag, int offsetX, int offsetY, int fromParent,
                const TexData* parent);
int CreateTextureSurface(plat::DdDevice* device, plat::DdSurface** out, const plat::DdPixelFormat* format,
                         int width, int height);
int DeleteTexData(int slot);
int SplitTextureSize(int length, int* sizes);
// Every tile deleted (graphics start-up and Direct3D's end).
void DeleteAllTexData();
// The tile steps of ReleaseDirect3D and RestoreDirect3D.
void ReleaseTextureSurfaces();
void RecreateTextureSurfaces();
// The tile's source colour key set again from its transparent colour.
void ApplyTileColorKey(const TexData* tex);
// The texture format of a tile.
const ColorInfo* TileColorInfo(const TexData* tex);
// Tile i of a Direct3D graphic, or null.
inline TexData* GraphTile(const GraphData* graph, int i) {
  return graph && i >= 0 && i < graph->PieceCount ? GetTexData(graph->Piece[i]) : nullptr;
}

// ---------------------------------------------------------------------------
// Transfers and locks
// ---------------------------------------------------------------------------
int TransferImageToTexture(const ColorInfo* sourceFormat, BitmapHandle bitmap, BitmapHandle alphaBitmap,
                           const RECT* sourceRect, int destX, int destY, int slot, int isBitmap,
                           const GraphImage* image, const GraphImage* alphaImage);
int LockTexData(int slot, int* pitch, void** bits);
// Forgets the whole-graphic copy a lock made for the graphic whose first
// tile is this slot (the tile is going).
void DropGraphLockCopy(int firstTile);
// Lets go of every lock the tiles hold, before their textures are released:
// a locked graphic keeps its block and writes it into the textures made
// again at its unlock.
void LetGoOfTileLocks();

// ---------------------------------------------------------------------------
// Sprite prologue and epilogue, shared by the sprite, quadrilateral and
// primitive slots.
// ---------------------------------------------------------------------------
// Steps 2 to 5 (scene, transparency, blend, alpha texture) for the tile.
void PrepareSpriteStates(const TexData* tile, int transFlag);
// Step 3 to 5 without the scene (the primitives open it themselves).
void PrepareTileStates(const TexData* tile, int transFlag);
// Adds the window origin (front surface in a window), sets the texture and
// batches the quad.
void EmitTileQuad(const TexData* tile, ScreenVertex quad[4]);
int SpriteEpilogue();

// ---------------------------------------------------------------------------
// The direct-draw frame of the shape and primitive slots.
// ---------------------------------------------------------------------------
// The draw-screen origin (client area for the front surface in a window).
int OriginX();
int OriginY();
// Frame step 5: a scene opened with every state re-applied.
void FrameBeginScene();
// The shape colour of a screen pixel value.
uint32_t ShapeDiffuse(int colour);
