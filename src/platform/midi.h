#pragma once
// The MIDI sequencer: standard MIDI files rendered by FluidSynth with a
// General MIDI sound font into one sound buffer of the software mixer, so a
// piece plays (and ends) on the mixer's clock, headless included. One
// sequencer is open at a time. When a piece played with a notify window
// reaches its end, PollMidi (called from the message pump) posts
// kMsgMciNotify to that window once.
// Every step a real sequencer could refuse asks plat::ShouldFail.
//
// Results: bool for success or failure, a result code (an enum) only where
// the library branches on which failure it was; objects come back as a
// pointer or id (null or 0 on failure), amounts as values.
#include <cstddef>
#include <cstdint>

#include "platform/dsound.h"
#include "platform/window.h"

namespace plat {

// The port a sequencer reports when it plays through the MIDI mapper.
constexpr uint32_t kMidiMapperPort = 0xFFFF;
// The longest piece rendered; anything after it is cut.
constexpr int kMidiMaxSeconds = 600;

// Whether the bytes are a well-formed standard MIDI file: header and track
// chunks whose every length stays inside the file.
bool IsMidiFileValid(const uint8_t* data, size_t size);

// Opens `path` (a Windows-style path) on the device's mixer. Returns the
// sequencer's id (never 0), or 0 when the file cannot be read or is not a
// MIDI file.
int OpenMidiSequencer(SoundDevice* device, const char* path);
bool QueryMidiPort(int id, uint32_t* port);                       // Fault::MidiStatus
// Plays from the current position, or from the start; `notify` (may be null)
// receives kMsgMciNotify when the piece ends.
bool PlayMidiSequencer(int id, bool fromStart, WindowHandle notify);  // Fault::MidiPlay
void CloseMidiSequencer(int id);
void PollMidi();

}  // namespace plat
