// The system report of start-up: library, OS, DirectX and processor.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "core/system_data.h"
#include "platform/clock.h"
#include "platform/system.h"

namespace {

// Logs the OS name and sets WinData.OsVersion: the 95 family gets 0 to 3 and the NT family 0x104
// to 0x107. A minor or major number not listed here, and the Other platform, leave OsVersion as it
// was, and only the build line is logged.
void ReportOs() {
  plat::OsVersionInfo os;
  plat::ReadOsVersion(&os);
  WriteLog("ＯＳ  Windows");
  switch (os.platform) {
    case plat::OsPlatform::Win32s:
      WriteLog("Windows3.1");
      WinData.OsVersion = 0;
      break;
    case plat::OsPlatform::Windows95:
      if (os.minor == 0) {
        WriteLog("95");
        WinData.OsVersion = 1;
        // Only the first character of the service-pack text is tested for the OSR2 and SE
        // suffixes.
        if (os.servicePack[0] == 'C') WriteLog("OSR2");
      } else if (os.minor == 10) {
        WriteLog("98");
        WinData.OsVersion = 2;
        if (os.servicePack[0] == 'A') WriteLog("SE");
      } else if (os.minor == 90) {
        WriteLog("Me");
        WinData.OsVersion = 3;
      }
      break;
    case plat::OsPlatform::WindowsNT:
      if (os.major == 3) {
        WriteLog("NT 3.51");
        WinData.OsVersion = 0x104;
      } else if (os.major == 4) {
        WriteLog("NT 4.0");
        WinData.OsVersion = 0x105;
      } else if (os.major == 5 && os.minor == 0) {
        WriteLog("2000");
        WinData.OsVersion = 0x106;
      } else if (os.major == 5 && os.minor == 1) {
        WriteLog("XP");
        WinData.OsVersion = 0x107;
      }
      break;
    case plat::OsPlatform::Other:
      break;
  }
  // Runs for every platform, so the build number and service-pack text are logged even when no
  // name matched.
  WriteLogFmt(" ( Build %d %s )", os.build, os.servicePack);
}

// Tries what each DirectX generation added; the last step reached names it.
int ProbeDirectXVersion() {
  using plat::DxProbeStep;
  using plat::ProbeDirectX;
  // Each generation's probe runs only after the earlier ones pass, so the first failure fixes the
  // result. The value holds the major number in bits 16 to 23 and the minor number in bits 8 to
  // 15, so 0x60100 stands for 6.1. Failing the first two steps gives 0, which ReportSystem treats
  // as no DirectX.
  if (!ProbeDirectX(DxProbeStep::DDrawLibrary) || !ProbeDirectX(DxProbeStep::DirectDrawCreate))
    return 0;
  if (!ProbeDirectX(DxProbeStep::DirectDraw2)) return 0x10000;
  if (!ProbeDirectX(DxProbeStep::DInputLibrary)) return 0x20000;
  if (!ProbeDirectX(DxProbeStep::CooperativeLevel) || !ProbeDirectX(DxProbeStep::PrimarySurface) ||
      !ProbeDirectX(DxProbeStep::Surface3))
    return 0x30000;
  if (!ProbeDirectX(DxProbeStep::Surface4)) return 0x50000;
  if (!ProbeDirectX(DxProbeStep::DirectMusic)) return 0x60000;
  if (!ProbeDirectX(DxProbeStep::DirectDrawCreateEx)) return 0x60100;
  if (!ProbeDirectX(DxProbeStep::D3D8Library)) return 0x70000;
  if (!ProbeDirectX(DxProbeStep::DPNHPastLibrary)) return 0x80000;
  return 0x80100;
}

void ReportDirectX() {
  int v = ProbeDirectXVersion();
  WinData.DirectXVersion = v;
  char text[64];
  // A letter is printed only when the low byte is a lowercase letter. No value ProbeDirectXVersion
  // returns has one, so 0x80100 prints as "8.1".
  int letter = v & 0xFF;
  if (letter >= 'a' && letter <= 'z') {
    std::snprintf(text, sizeof text, "%d.%d%c", (v >> 16) & 0xFF, (v >> 8) & 0xFF, letter);
  } else {
    std::snprintf(text, sizeof text, "%d.%d", (v >> 16) & 0xFF, (v >> 8) & 0xFF);
  }
  WriteLog("ＤｉｒｅｃｔＸ　Ver");
  WriteLog(text);
  WriteLog("以上\n");
}

void ReportProcessor() {
  // Cleared first, so it ends as 1 only when the MMX branch below is reached.
  WinData.MmxUsable = 0;
  plat::CpuFacts cpu;
  plat::ReadCpuFacts(&cpu);
  WinData.TscUsable = cpu.hasTsc ? 1 : 0;
  if (WinData.TscUsable == 1) {
    uint64_t before = plat::ReadTsc();
    uint32_t start = plat::TimeGetTime();
    while (plat::TimeGetTime() - start < 500) plat::SpinPause();
    int64_t c = static_cast<int64_t>(plat::ReadTsc() - before);
    // Doubling assumes the wait took 500 ms. For example, 1,000,000,000 ticks give 2,000,000,000
    // per second, and c / 500000 gives 2000 MHz.
    WinData.TscTicksPerSecond = 2 * c;
    WriteLogFmt("ＣＰＵ動作速度：%dMHz", static_cast<int>(c / 500000));
  }
  if (!cpu.hasCpuid) {
    WriteLog("ＣＰＵＩＤ命令は使えません\n");
  } else if (!cpu.hasMmx) {
    WriteLog("ＭＭＸは使えません\n");
  } else {
    WriteLog("ＭＭＸ命令を使用します\n");
    WinData.MmxUsable = 1;
  }
  if (cpu.hasCpuid) {
    WriteLog("ＣＰＵベンダ：");
    // The 12 vendor bytes are logged as three four-byte pieces, each terminated here, so the
    // vendor array needs no terminator of its own.
    for (int part = 0; part < 3; ++part) {
      char four[5];
      std::memcpy(four, cpu.vendor + part * 4, 4);
      four[4] = '\0';
      WriteLog(four);
    }
    WriteLog("\n");
    if (cpu.name[0] != '\0') {
      WriteLog("ＣＰＵ名：");
      WriteLog(cpu.name);
      WriteLog("\n");
    }
  }
}

}  // namespace

int ReportSystem() {
  WriteLog("システムの情報を出力します\n");
  LogIndentUp();
  WriteLog("Ｇｒａｌｔライブラリ Ver2.12d\n");
  ReportOs();
  ReportDirectX();
  ReportProcessor();
  LogIndentDown();

  // Anything below 0x70000, including 0 when nothing was found, shows a message box and ends the
  // process, so a return of 0 means DirectX 7 or later.
  if (WinData.DirectXVersion < 0x70000) {
    plat::ShowMessageBox("エラー", WinData.DirectXVersion == 0
                                       ? "DirectX がインストールされていないのでここで終了します"
                                       : "DirectX バージョン 7 以前なのでソフトを起動することが出来ません");
    std::exit(-1);
  }
  return 0;
}
