// The MIDI sequencer stand-in: FluidSynth renders the whole piece at open
// into a mixer buffer; playing it is playing that buffer once, and its end is
// noticed by PollMidi from the message pump.
#include "platform/midi.h"

#include <fluidsynth.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/faults.h"
#include "platform/file.h"

namespace plat {
namespace {

// Sound font that Render loads into the synth; if it cannot be loaded, Render fails and so does
// OpenMidiSequencer.
constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
// The largest file read: far beyond any real piece.
constexpr long kMaxFileBytes = 16 << 20;

// The one sequence that can be open (id 0: none). Reset when it is closed.
struct Sequencer {
  // Nonzero while a sequence is open; OpenMidiSequencer refuses a second one, and every other call
  // checks its id against this.
  int id = 0;
  // Held from a successful open until CloseMidiSequencer stops and releases it.
  SoundBuffer* buffer = nullptr;
  WindowHandle notify = nullptr;
  // Set by a successful play and cleared by PollMidi once the buffer stops, so each play notifies
  // at most once.
  bool playing = false;

  // Survives a reset, so that a closed sequence's id does not come back at once.
  int nextId = 1;

  // Clears the open sequence but keeps nextId, so ids keep advancing across opens.
  void Reset() {
    id = 0;
    buffer = nullptr;
    notify = nullptr;
    playing = false;
  }
};
Sequencer g_seq;

// Big-endian read: bytes 00 00 00 06 give 6.
uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// A variable-length quantity of at most four bytes inside [p, end).
bool ReadVarLen(const uint8_t*& p, const uint8_t* end, uint32_t* out) {
  // Seven bits per byte, most significant first: 0x81 0x00 gives (1 << 7) | 0 = 128; a fourth byte
  // that still has its top bit set fails.
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    if (p >= end) return false;
    uint8_t b = *p++;
    v = (v << 7) | (b & 0x7F);
    if ((b & 0x80) == 0) {
      *out = v;
      return true;
    }
  }
  return false;
}

bool IsTrackValid(const uint8_t* p, const uint8_t* end) {
  uint8_t running = 0;
  while (p < end) {
    uint32_t delta;
    // Every event is a delta time followed by at least a status byte.
    if (!ReadVarLen(p, end, &delta) || p >= end) return false;
    uint8_t status = *p;
    if (status == 0xFF) {  // meta event: type, length, data
      if (end - p < 2) return false;
      // Skips 0xFF and the meta type byte; the length that follows must fit the track.
      p += 2;
      uint32_t length;
      if (!ReadVarLen(p, end, &length) || length > static_cast<size_t>(end - p)) return false;
      p += length;
      continue;
    }
    if (status == 0xF0 || status == 0xF7) {  // system exclusive
      ++p;
      uint32_t length;
      if (!ReadVarLen(p, end, &length) || length > static_cast<size_t>(end - p)) return false;
      p += length;
      // A system exclusive message ends running status, so a bare data byte after it is rejected.
      running = 0;
      continue;
    }
    if (status >= 0xF0) return false;  // nothing else belongs in a file
    // A status byte becomes the running status; a data byte reuses the last one, and with none it
    // is invalid.
    if (status & 0x80) {
      running = status;
      ++p;
    } else if (running == 0) {
      return false;
    }
    // Program change (0xC_) and channel pressure (0xD_) carry one data byte, all other channel
    // messages two, each below 0x80.
    int dataBytes = ((running & 0xF0) == 0xC0 || (running & 0xF0) == 0xD0) ? 1 : 2;
    if (end - p < dataBytes) return false;
    for (int i = 0; i < dataBytes; ++i) {
      if (p[i] & 0x80) return false;
    }
    p += dataBytes;
  }
  return true;
}

void Quiet(int, const char*, void*) {}

// Renders the piece into stereo 16-bit frames at the mixer's rate.
bool Render(const std::vector<uint8_t>& file, std::vector<int16_t>* out) {
  // Installs the no-op logger at every level so the library prints nothing.
  for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
    fluid_set_log_function(level, Quiet, nullptr);
  }
  fluid_settings_t* settings = new_fluid_settings();
  if (settings == nullptr) return false;
  fluid_settings_setnum(settings, "synth.sample-rate", kMixRate);
  // The player must follow the samples written, not the wall clock.
  fluid_settings_setstr(settings, "player.timing-source", "sample");
  fluid_settings_setint(settings, "synth.lock-memory", 0);
  bool ok = false;
  fluid_synth_t* synth = new_fluid_synth(settings);
  fluid_player_t* player = synth ? new_fluid_player(synth) : nullptr;
  // Any failed step leaves ok false, and the cleanup below still runs.
  if (player != nullptr && fluid_synth_sfload(synth, kSoundFont, 1) != FLUID_FAILED &&
      fluid_player_add_mem(player, file.data(), file.size()) == FLUID_OK &&
      fluid_player_play(player) == FLUID_OK) {
    constexpr int kChunk = 1024;
    const size_t maxFrames = static_cast<size_t>(kMidiMaxSeconds) * kMixRate;
    out->clear();
    // out holds interleaved left/right samples, so size / 2 is frames; since the check comes
    // before each 1024-frame write, the result can pass the limit by less than one chunk.
    while (fluid_player_get_status(player) == FLUID_PLAYER_PLAYING && out->size() / 2 < maxFrames) {
      size_t at = out->size();
      out->resize(at + kChunk * 2);
      // Left at offset 0 and right at offset 1, both with stride 2, interleave the channels in one
      // vector.
      fluid_synth_write_s16(synth, kChunk, out->data() + at, 0, 2, out->data() + at, 1, 2);
    }
    ok = !out->empty();
  }
  // Freed in reverse order of creation: player, synth, settings.
  if (player != nullptr) {
    fluid_player_stop(player);
    delete_fluid_player(player);
  }
  if (synth != nullptr) delete_fluid_synth(synth);
  delete_fluid_settings(settings);
  return ok;
}

bool ReadFile(const char* path, std::vector<uint8_t>* out) {
  std::FILE* f = OpenFile(path, "rb");
  if (f == nullptr) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  long size = ok ? std::ftell(f) : -1;
  // Empty files and files above kMaxFileBytes are refused before anything is read.
  ok = ok && size > 0 && size <= kMaxFileBytes && std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    out->resize(static_cast<size_t>(size));
    ok = std::fread(out->data(), 1, out->size(), f) == out->size();
  }
  std::fclose(f);
  return ok;
}

}  // namespace

bool IsMidiFileValid(const uint8_t* data, size_t size) {
  // 14 bytes is the 8-byte chunk header plus the 6 header fields read below.
  if (data == nullptr || size < 14 || std::memcmp(data, "MThd", 4) != 0) return false;
  uint32_t headerLength = Be32(data + 4);
  if (headerLength < 6 || headerLength > size - 8) return false;
  int format = (data[8] << 8) | data[9];
  int tracks = (data[10] << 8) | data[11];
  int division = (data[12] << 8) | data[13];
  if (format > 2 || tracks == 0 || division == 0) return false;
  size_t at = 8 + headerLength;
  int found = 0;
  // Chunks of other types are stepped over; a tail shorter than a chunk header ends the walk.
  while (size - at >= 8) {
    uint32_t length = Be32(data + at + 4);
    if (length > size - at - 8) return false;
    const uint8_t* body = data + at + 8;
    if (std::memcmp(data + at, "MTrk", 4) == 0) {
      if (!IsTrackValid(body, body + length)) return false;
      ++found;
    }
    at += 8 + length;
  }
  // At least one track chunk must have been seen and checked.
  return found > 0;
}

int OpenMidiSequencer(SoundDevice* device, const char* path) {
  if (device == nullptr || path == nullptr || g_seq.id != 0) return 0;
  std::vector<uint8_t> file;
  if (!ReadFile(path, &file) || !IsMidiFileValid(file.data(), file.size())) return 0;
  std::vector<int16_t> pcm;
  if (!Render(file, &pcm)) return 0;
  SoundBuffer* buffer = CreateMixedPcmBuffer(device, pcm.data(), pcm.size());
  if (buffer == nullptr) return 0;
  // The sequencer state is touched only after everything that can fail has succeeded.
  g_seq.Reset();
  g_seq.id = g_seq.nextId++;
  if (g_seq.nextId <= 0) g_seq.nextId = 1;
  g_seq.buffer = buffer;
  return g_seq.id;
}

bool QueryMidiPort(int id, uint32_t* port) {
  if (ShouldFail(Fault::MidiStatus) || id == 0 || id != g_seq.id || port == nullptr) return false;
  *port = kMidiMapperPort;
  return true;
}

bool PlayMidiSequencer(int id, bool fromStart, WindowHandle notify) {
  if (ShouldFail(Fault::MidiPlay) || id == 0 || id != g_seq.id) return false;
  // Without fromStart, play resumes from wherever the buffer stopped.
  if (fromStart) SetSoundBufferPosition(g_seq.buffer, 0);
  if (!PlaySoundBuffer(g_seq.buffer, false)) return false;
  g_seq.notify = notify;
  g_seq.playing = true;
  return true;
}

void CloseMidiSequencer(int id) {
  if (id == 0 || id != g_seq.id) return;
  StopSoundBuffer(g_seq.buffer);
  ReleaseSoundBuffer(g_seq.buffer);
  g_seq.Reset();
}

void PollMidi() {
  if (g_seq.id == 0 || !g_seq.playing) return;
  uint32_t status = 0;
  // A failed status query leaves playing set, so the next poll asks again.
  if (!GetSoundBufferStatus(g_seq.buffer, &status) || (status & kSoundStatusPlaying) != 0) return;
  // Cleared before the post so the notification is sent once.
  g_seq.playing = false;
  if (g_seq.notify != nullptr) PostMessage(g_seq.notify, kMsgMciNotify, 1, g_seq.id);
}

}  // namespace plat
