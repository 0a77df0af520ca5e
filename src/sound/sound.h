#pragma once
// The sound subsystem's own records and functions: the device state, the
// table of sounds, buffer creation, the decoders and the beep.
#include <vorbis/vorbisfile.h>

#include <cstdint>

#include "gralt.h"
#include "platform/dsound.h"

int ServiceMessages();

// ---- device and table ------------------------------------------------------------
constexpr int kMaxSoundCount = 512;
constexpr int kMaxSoundCopies = 10;
constexpr int kSoundHandleKind = 0x20000;

// One sound. Static sounds hold their whole PCM in each copy; stream-like
// ones (kind 1) a ring in Buffers[0].
struct SoundData {
  char FileName[168];
  plat::SoundBuffer* Buffers[kMaxSoundCopies];
  int BufferCount;
  WAVEFORMATEX* Format;
  uint8_t Kind;
  int Chunk;  // one second of the buffers' data, in bytes
};

struct SoundTableData {
  SoundData* Slots[kMaxSoundCount];
  int Count;
};
extern SoundTableData SoundTable;

// The device's objects; each null while absent.
struct SoundDeviceData {
  plat::SoundDevice* DirectSound;
  plat::SoundBuffer* PrimaryBuffer;
  plat::SoundBuffer* SilentBuffer;
  plat::SoundBuffer* BeepBuffer;
};
extern SoundDeviceData SoundDev;
extern int SoundDeviceMode;
extern int InitialMasterVolume;
extern int MusicSoundHandle;
extern int SoundLoadMode;
extern int OggWordSize;

int AddSoundData();
int CreateSoundBuffers(const WAVEFORMATEX* format, int bytes, int kind, int count, int handle);
// The record behind a valid handle of an open device, else null.
SoundData* GetSoundData(int handle);
int LogSoundDriver(const void* guid, const char* description, const char* module, void* context);

// ---- decoding ----------------------------------------------------------------------
// MPEG Layer III format: a wave format and its codec fields; 30 bytes.
#pragma pack(push, 1)
struct MPEGLAYER3WAVEFORMAT {
  WAVEFORMATEX wfx;
  uint16_t wID;
  uint32_t fdwFlags;
  uint16_t nBlockSize;
  uint16_t nFramesPerBlock;
  uint16_t nCodecDelay;
};
#pragma pack(pop)
static_assert(sizeof(MPEGLAYER3WAVEFORMAT) == 30);

// True when two formats agree in everything but their extra bytes.
bool IsSameWaveFormat(const WAVEFORMATEX* a, const WAVEFORMATEX* b);
int ReadSoundHeader(StreamSource* source, WAVEFORMATEX** formatOut, int* formatSizeOut,
                    int* isOggOut, OggVorbis_File* vorbis);
int ParseMp3Header(StreamSource* source, WAVEFORMATEX** formatOut, int* formatSizeOut);
int OpenOggSource(StreamSource* source, WAVEFORMATEX** formatOut, void* unused,
                  int* formatSizeOut, OggVorbis_File* vorbis);
size_t OggReadCallback(void* buffer, size_t size, size_t count, void* dataSource);
int OggSeekCallback(void* dataSource, ogg_int64_t offset, int origin);
int OggCloseCallback(void* dataSource);
long OggTellCallback(void* dataSource);
int DecodeSoundToPcm(StreamSource* source, void** dataOut, WAVEFORMATEX** formatOut, int toPcm,
                     const WAVEFORMATEX* targetFormat, const void* rawData, int rawSize,
                     const WAVEFORMATEX* rawFormat, int rawFormatSize);

// ---- beep ----------------------------------------------------------------------------
int CreateBeepBuffer(int frequency);

// ---- stream-like sounds (a later part of the subsystem) --------------------------
int AddSreamSound(StreamSource* stream, int repeat, int handle, int type, int* consumedOut,
                  const void* rawData, int rawSize, const WAVEFORMATEX* rawFormat,
                  int rawFormatSize);
int AddStreamSoundFile(const char* fileName, int repeat, int handle, int type);
int AddStreamSoundImage(const void* image, int imageSize, int repeat, int handle, int type);
int PlayStreamSound(int handle, int playType, int restart);
int StopStreamSound(int handle);
int IsStreamSoundPlaying(int handle);
int SetStreamSoundPosition(int bytes, int handle);
int GetStreamSoundPosition(int handle);
int SetStreamSoundTime(int milliseconds, int handle);
int GetStreamSoundTime(int handle);
