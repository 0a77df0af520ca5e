#pragma once
// The sound subsystem's own records and functions: the device state, the
// table of sounds, buffer creation, the decoders and the beep.
#include <cstdint>

#include "gralt.h"
#include "sound/sound_api.h"
#include "platform/acm.h"
#include "platform/dsound.h"

// An open Ogg Vorbis decoder: vorbisfile's record, known here only by name so
// that the decoder library stays inside the files that call it.
struct OggVorbis_File;

// ---- device and table ------------------------------------------------------------
constexpr int kMaxSoundCount = 512;
constexpr int kMaxSoundCopies = 10;
constexpr int kSoundHandleKind = 0x20000;

constexpr int kMaxStreamSources = 9;

// One source of a stream-like sound, all zero when added.
struct StreamSoundSource {
  int8_t Repeat;  // further plays after the first; -1 forever
  // 0 PCM in the ring's format in memory, 1 other data in memory converted
  // while playing, 2 read from its stream while playing.
  int Kind;
  StreamSource Stream;  // kind 2: the stream read from
  int DataStart;        // kind 2: stream position of the first audio byte
  int DataSize;         // kind 2: audio bytes (an Ogg source: decoded PCM bytes)
  WAVEFORMATEX* Format;  // kinds 1 and 2: the source's own format, owned
  uint8_t SameFormat;    // kind 2: copied into the ring unconverted
  void* MemoryData;      // kinds 0 and 1, owned
  int MemorySize;
  plat::AcmStream* Conversion;  // open only while the sound plays
  OggVorbis_File* Vorbis;  // while IsOgg: the open decoder, owned
  int IsOgg;
  int OggWordSize;
};

// One sound. Static sounds hold their whole PCM in each copy; stream-like
// ones (kind 1) a ring in Buffers[0], refilled from a chain of sources.
struct SoundData {
  char FileName[168];
  plat::SoundBuffer* Buffers[kMaxSoundCopies];
  int BufferCount;
  WAVEFORMATEX* Format;
  uint8_t Kind;
  StreamSoundSource Sources[kMaxStreamSources + 1];
  uint8_t SourceOwned[kMaxStreamSources + 1];  // the sound closes the source's stream
  // Stream control.
  int SourceCount;
  int CurrentSource;
  uint8_t RepeatCounter;  // plays of the current source finished
  int WritePosition;      // next chunk to fill; kRingUnprimed until a play primes it
  int RefillThreshold;    // the play cursor lets the next chunk be written from here
  int ReadPosition;       // bytes of the current source taken, in its own bytes
  unsigned char* DecodeBuffer;  // 2 chunks ready for the ring
  int DecodeOffset;
  int DecodeLeft;
  unsigned char* CompressedBuffer;  // 2 chunks of source bytes awaiting conversion
  int CompressedOffset;
  int CompressedLeft;
  uint8_t PlayType;
  uint8_t EndFlag;   // the chain's data has ended; silence is being added
  int EndPosition;   // ring offset just after the last data byte
  int EndCursor;     // play cursor when the end was reached; 0 while priming
  int Chunk;  // one second of the buffers' data, in bytes
};
constexpr int kRingUnprimed = -800;
constexpr int kRingChunks = 6;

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
  void Reset() { *this = SoundDeviceData{}; }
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
// An Ogg source comes out open in *vorbisOut (closed by CloseOggSource).
int ReadSoundHeader(StreamSource* source, WAVEFORMATEX** formatOut, int* formatSizeOut,
                    int* isOggOut, OggVorbis_File** vorbisOut);
int ParseMp3Header(StreamSource* source, WAVEFORMATEX** formatOut, int* formatSizeOut);
int OpenOggSource(StreamSource* source, WAVEFORMATEX** formatOut, void* unused,
                  int* formatSizeOut, OggVorbis_File** vorbisOut);
// Frees an open decoder; null is ignored.
void CloseOggSource(OggVorbis_File* vorbis);
int DecodeSoundToPcm(StreamSource* source, void** dataOut, WAVEFORMATEX** formatOut, int toPcm,
                     const WAVEFORMATEX* targetFormat, const void* rawData, int rawSize,
                     const WAVEFORMATEX* rawFormat, int rawFormatSize);

// ---- beep ----------------------------------------------------------------------------
int CreateBeepBuffer(int frequency);

// ---- stream-like sounds ------------------------------------------------------------
// Frees what the sources of a stream-like sound own (its ring excepted).
void FreeStreamSoundSources(SoundData* sound);
// Readies the current source for reading from the read position.
void PrepareStreamSource(SoundData* sound);
// The locked part of a ring during one refill.
struct StreamRegions {
  int LockOffset;
  unsigned char* Region[2];
  int Length[2];
  int Written[2];
  int Free[2];
};
int RefillStreamSound(int handle);
void AdvanceStreamSource(SoundData* sound, StreamRegions* regions, int playCursor);
void FillStreamSilence(SoundData* sound, StreamRegions* regions, int bytes);
void CopyToStreamRegions(StreamRegions* regions, const void* data, int bytes);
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

// ---- music ---------------------------------------------------------------------------
// Stops the music file, whatever plays it (the MIDI fallback uses it).
int StopMusicFilePlayback();
