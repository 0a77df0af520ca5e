// Direct3D as a machine without it answers: the start fails at its first
// step with its log lines, and nothing is ever in use.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>

#include "core/system_data.h"
#include "d3d/d3d.h"
#include "gralt.h"
#include "platform/testing.h"
#include "test_support.h"

TEST(Direct3DUnavailable, StartFailsWithItsLogLinesAndNothingIsInUse) {
  plat::test::UseVirtualClock(true, 0);
  WinData.ResetAll();
  std::strcpy(WinData.StartDirectory, TestProcessDir().c_str());
  unlink((TestProcessDir() + "/AppLog.txt").c_str());
  ResetLog();

  EXPECT_EQ(InitDirect3D(), -1);
  auto bytes = ReadFileBytes(TestProcessDir() + "/AppLog.txt");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            "0:Direct3D 関連の初期化を行います\r\n0:Ｄｉｒｅｃｔ３Ｄオブジェクトを取得します\r\n"
            "0:Direct3Dオブジェクトの作成に失敗しました\r\n");
  EXPECT_EQ(TermDirect3D(), -1);
  EXPECT_EQ(ReleaseDirect3D(), -1);
  EXPECT_EQ(RestoreDirect3D(), 0);
  EXPECT_EQ(IsD3DDrawingActive(), 0);
  EXPECT_EQ(GetD3DDevice(), nullptr);

  WinData.ResetAll();
  plat::test::UseVirtualClock(false);
}
