#pragma once
// Test controls of the sound device and the audio compression stand-in.
//
// Operations that can be made to fail with plat::test::FailNext:
//   Fault::DsoundCreate, Fault::DsoundCooperativeLevel, Fault::DsoundCreatePrimary,
//   Fault::DsoundCreateBuffer (secondary buffers),
//   Fault::DsoundSetFormat, Fault::DsoundLock, Fault::DsoundUnlock, Fault::DsoundPlay
//   Fault::AcmSuggest, Fault::AcmOpen, Fault::AcmSize, Fault::AcmConvert, Fault::AcmClose,
//   Fault::AcmUnprepare   (fails outright), Fault::AcmBusy (reports busy once per count)
#include <cstdint>
#include <vector>

#include "platform/dsound.h"

namespace plat::test {

// Mixes `frames` output frames as the audio output would pull them and
// returns them (stereo, signed 16-bit, interleaved, at kMixRate); play
// cursors advance and one-shot buffers that reach their end stop. Headless
// the cursors also follow the clock: a frozen virtual clock leaves them to this.
std::vector<int16_t> StepMixer(int frames);

// The capabilities that devices created from now on report (as a sound card
// would); ResetSoundCaps goes back to the mixer's own.
void SetSoundCaps(const SoundCaps& caps);
void ResetSoundCaps();

// Secondary and primary buffers alive, for leak checks.
int LiveSoundBufferCount();

}  // namespace plat::test
