// The system report's lines and the end on a missing or old DirectX.
#include "library_fixture.h"

using SystemReportTest = LibraryTest;

// A plain start writes the report's lines in this order. Entries without a line end only fix how
// their line begins, because the build number and the vendor name that follow vary.
TEST_F(SystemReportTest, ReportsLibraryOsDirectXAndProcessor) {
  ASSERT_EQ(StartLibrary(), 0);
  EXPECT_TRUE(LogHasInOrder({
      "システムの情報を出力します\r\n",
      "\tＧｒａｌｔライブラリ Ver2.12d\r\n",
      "\tＯＳ  Windows ( Build ",
      "\tＤｉｒｅｃｔＸ　Ver7.0以上\r\n",
      "\tＣＰＵ動作速度：1000MHz\r\n",  // the virtual 1 GHz counter
      "\tＣＰＵベンダ：",
  }));
  // The OS line names the real system.
  EXPECT_NE(Log().find("Linux"), std::string::npos);
  // The expected MMX verdict and vendor come from plat::ReadCpuFacts, so the expectation follows
  // the processor the test runs on rather than a fixed answer.
  plat::CpuFacts cpu;
  plat::ReadCpuFacts(&cpu);
  EXPECT_EQ(IsMmxUsable(), cpu.hasMmx ? 1 : 0);
  EXPECT_TRUE(LogHasInOrder({cpu.hasMmx ? "ＭＭＸ命令を使用します\r\n" : "ＭＭＸは使えません\r\n",
                             cpu.vendor}));
}

TEST_F(SystemReportTest, WithoutCpuidOnlyThatIsSaid) {
  // Only the CPUID probe fails. Start-up still succeeds, and the vendor line, the speed line, TSC
  // use and MMX use are all absent.
  plat::test::FailNext(plat::Fault::CpuCpuid);
  ASSERT_EQ(StartLibrary(), 0);
  EXPECT_TRUE(LogHasInOrder({"ＣＰＵＩＤ命令は使えません\r\n"}));
  EXPECT_EQ(Log().find("ＣＰＵベンダ"), std::string::npos);
  EXPECT_EQ(Log().find("ＣＰＵ動作速度"), std::string::npos);
  EXPECT_EQ(WinData.TscUsable, 0);
  EXPECT_EQ(IsMmxUsable(), 0);
}

TEST_F(SystemReportTest, OldOrMissingDirectXEndsTheProgram) {
  struct Case {
    plat::Fault fault;
    const char* line;
  };
  const Case cases[] = {
      {plat::Fault::DxDdrawDll, "ＤｉｒｅｃｔＸ　Ver0.0以上\r\n"},
      {plat::Fault::DxDdraw2, "ＤｉｒｅｃｔＸ　Ver1.0以上\r\n"},
      {plat::Fault::DxDinputDll, "ＤｉｒｅｃｔＸ　Ver2.0以上\r\n"},
      {plat::Fault::DxCoopLevel, "ＤｉｒｅｃｔＸ　Ver3.0以上\r\n"},
      {plat::Fault::DxSurface4, "ＤｉｒｅｃｔＸ　Ver5.0以上\r\n"},
      {plat::Fault::DxDmusic, "ＤｉｒｅｃｔＸ　Ver6.0以上\r\n"},
      {plat::Fault::DxDdrawCreateEx, "ＤｉｒｅｃｔＸ　Ver6.1以上\r\n"},
  };
  // Each fault stops the check at a different step, and the logged line names the last version
  // that passed: failing at DxDdraw2 logs Ver1.0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    plat::test::FailNext(c.fault);
    EXPECT_EXIT(StartLibrary(), ::testing::ExitedWithCode(255), "DirectX");
    // The death test runs StartLibrary in a child process, so the fault armed here is still
    // pending in this process and must be cleared before the next case.
    plat::test::ClearFailures();
    EXPECT_TRUE(LogHasInOrder({c.line}));
    // The version check ends the program before COM start-up is ever logged.
    EXPECT_EQ(Log().find("ＣＯＭの初期化"), std::string::npos);
  }
}
