#pragma once
// Test controls: what a real platform offers only through a person or
// hardware. Only tests and tools include this; the library never calls it.
#include <cstdint>
#include <iosfwd>

namespace plat {

// The points where a stand-in can be made to refuse, as a real platform
// could. Each is armed by some test; a point no test arms is not kept.
enum class Fault : uint8_t {
  // system
  CpuCpuid,       // the processor offers no CPUID
  CpuAvx2,        // the processor reports no AVX2
  CpuAvx512,      // the processor reports no AVX-512
  FileReplace,    // replacing a file keeps the old one
  ComInit,        // COM does not start
  DxDdrawDll,     // DirectX probe: no DirectDraw library (version 0)
  DxDdraw2,       // DirectX probe: no DirectDraw 2 (version 1)
  DxDinputDll,    // DirectX probe: no DirectInput library (version 2)
  DxCoopLevel,    // DirectX probe: no exclusive mode (version 3)
  DxSurface4,     // DirectX probe: no fourth surface interface (version 5)
  DxDmusic,       // DirectX probe: no DirectMusic (version 6.0)
  DxDdrawCreateEx,  // DirectX probe: no DirectDraw 7 creation (version 6.1)
  // window
  WindowRegisterClass,  // a window class is not registered
  WindowCreate,         // a window is not created
  // input
  DinputCreate,                     // the input system object is not created
  DinputInitialize,                 // the input system does not initialise
  DinputKeyboardCreate,             // the keyboard device is not created
  DinputKeyboardDataFormat,         // the keyboard's data format is refused
  DinputKeyboardCooperativeLevel,   // the keyboard's cooperative level is refused
  DinputKeyboardEventNotification,  // the keyboard's event is refused
  DinputKeyboardAcquire,            // the keyboard is not acquired
  DinputKeyboardRead,               // a keyboard read reports the input lost
  DinputJoypadCreate,               // a joypad device is not created
  DinputJoypadDataFormat,           // a joypad's data format is refused
  DinputJoypadCooperativeLevel,     // a joypad's cooperative level is refused
  DinputJoypadAxisRange,            // a joypad's axis range is refused
  DinputJoypadDeadZone,             // a joypad's dead zone is refused
  DinputJoypadEventNotification,    // a joypad's event is refused
  DinputJoypadAcquire,              // a joypad is not acquired
  DinputJoypadRead,                 // a joypad read reports the input lost
  // DirectDraw
  DdrawCreate,         // the device object is not created
  DdrawInitialize,     // the device object does not initialise
  DdrawCreateSurface,  // a surface is not created
  DdrawLock,           // a surface lock is refused
  // Direct3D
  D3dCreateDevice,  // the 3D device is not created
  D3dSetTransform,  // a transform is refused
  D3dSetMaterial,   // a material is refused
  D3dLoad,          // a texture load (surface copy) is refused
  // GDI
  GdiCreateDibSection,  // a DIB section is not created
  GdiCreateFont,        // a font is not created
  GdiGlyphOutline,      // a glyph outline is not given
  // sound
  DsoundCreate,            // the sound device is not created
  DsoundCooperativeLevel,  // the sound cooperative level is refused
  DsoundCreatePrimary,     // the primary buffer is not created
  DsoundCreateBuffer,      // a secondary buffer is not created
  DsoundSetFormat,         // the primary buffer's format is refused
  DsoundLock,              // a buffer lock is refused
  DsoundUnlock,            // a buffer unlock is refused
  DsoundPlay,              // a buffer does not play
  // compressed audio
  AcmSuggest,    // no PCM format is suggested
  AcmOpen,       // a conversion stream is not opened
  AcmSize,       // a conversion size is not given
  AcmConvert,    // a conversion fails
  AcmBusy,       // an unprepare reports busy (once per armed count)
  AcmUnprepare,  // an unprepare fails outright
  AcmClose,      // a stream close is refused (the stream is freed all the same)
  // movies and music
  MediaOpen,          // a movie file is not opened
  MediaCreateSample,  // a movie's frame sample is not created
  MediaMusicOpen,     // a music file is not opened
  MediaMusicRun,      // a music file does not start
  MidiStatus,         // the MIDI port is not reported
  MidiPlay,           // MIDI playback does not start
  // network
  NetStartup,  // the socket layer does not start
  NetNotify,   // the event notification ring is refused
  NetSocket,   // a socket is not created
  NetSelect,   // event delivery is not registered
  NetConnect,  // a connect is refused
  NetBind,     // a bind is refused
  NetListen,   // a listen is refused
  NetAccept,   // an accept is refused
  NetSend,     // a send fails
  NetReceive,  // a receive fails (the connection is reset)
  Count
};
constexpr int kFaultCount = static_cast<int>(Fault::Count);
// For test messages: "fault <number>".
std::ostream& operator<<(std::ostream& out, Fault point);

}  // namespace plat

namespace plat::test {

// Virtual clock: once enabled, TimeGetTime, the performance counter, RDTSC
// and sleeps follow it instead of the real clock.
void UseVirtualClock(bool on, uint32_t startMs = 0);
void AdvanceClock(uint32_t ms);
// The virtual performance counter advances this many counts per call
// (0: it only moves with AdvanceClock); lets tests model a stuck counter.
void SetCounterStep(int64_t counts);
// The virtual performance counter stops at its present value while the
// millisecond tick goes on (a counter that does not advance between reads).
void FreezeCounter(bool frozen);

// Make the next `count` calls at a point fail (count < 0: all).
void FailNext(Fault point, int count = 1);
void ClearFailures();
// How often a point was asked (whether it failed or not).
int CallCount(Fault point);

// The processor is reported without AVX2 (until switched back), so that the
// pixel loops chosen at the next DirectDraw start run on the baseline.
void HideAvx2(bool hidden);

}  // namespace plat::test

// Each platform service adds its own controls in a testing_<service>.h.
#include "platform/testing_window.h"
#include "platform/testing_dinput.h"
#include "platform/testing_ddraw.h"
#include "platform/testing_dsound.h"
#include "platform/testing_ime.h"
#include "platform/testing_d3d.h"
#include "platform/testing_net.h"
