// Loads an animated, textured X model (written into ./model_files by the
// test fixtures' generator: a box robot with a swinging arm) and turns it in
// front of the default camera under a directional light, until Esc, the
// window's close or SIGINT.
#include <gralt.h>
#include <sys/stat.h>
#include <time.h>

#include <csignal>
#include <cstdio>

#include "xfile_fixtures.h"

namespace {

volatile std::sig_atomic_t g_interrupted = 0;
constexpr int kKeyEscape = 1;

void OnInterrupt(int) { g_interrupted = 1; }

void SleepOneMillisecond() {
  timespec ts{0, 1000000L};
  nanosleep(&ts, nullptr);
}

}  // namespace

int main() {
  std::signal(SIGINT, OnInterrupt);
  mkdir("model_files", 0755);
  if (!WriteAnimatedModel("model_files")) {
    std::fprintf(stderr, "model: cannot write model_files/robot.x\n");
    return 1;
  }

  PresetWindowMode(1);
  SetMainWindowCaption("model");
  SetScreenMode(640, 480, 32, -1);
  CreateZBuffer();
  if (StartLibrary() == -1) return 1;
  const int model = LoadModelXFile("model_files/robot.x");
  if (model == -1) {
    EndLibrary();
    return 1;
  }
  SetModelAnimation(model, "Walk", 3);

  SetDrawScreen(-2);
  SetDefaultCamera();
  SetZBufferEnable(1);
  SetBackFaceCulling(1);
  Light3D light = {};
  light.Type = kLight3DDirectional;
  light.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
  light.Direction = {-0.4f, -0.5f, 0.75f};
  SetLight(0, &light);
  EnableLight(0, 1);

  const int white = RgbToScreenColor(255, 255, 255);
  float angle = 0.0f;
  uint32_t lastFrame = GetMilliCount(0);
  while (!g_interrupted) {
    if (ServiceMessages() != 0) break;
    if (IsKeyDown(kKeyEscape)) break;
    ClearDrawScreen();
    // Larger, turning, its top tipped towards the camera, at the screen's centre.
    TransformMatrix scale, turn, lean, place, world;
    CreateScaleMatrix(&scale, 1.4f, 1.4f, 1.4f);
    CreateRotationYMatrix(&turn, angle);
    CreateRotationXMatrix(&lean, -0.55f);
    CreateTranslationMatrix(&place, 320.0f, 240.0f, 0.0f);
    MultiplyMatrix(&world, &scale, &turn);
    MultiplyMatrix(&world, &world, &lean);
    MultiplyMatrix(&world, &world, &place);
    SetWorldMatrix(&world);
    DrawModel(model);
    DrawString(8, 8, "model: Esc quits", white, 0);
    FlipScreen();
    AdvanceModelAnimation(model, 0.5f);
    angle += 0.01f;
    // One frame whenever more than 16 ms have passed.
    while (!g_interrupted && GetMilliCount(0) - lastFrame <= 16) SleepOneMillisecond();
    lastFrame = GetMilliCount(0);
  }

  DeleteModel(model);
  EndLibrary();
  return 0;
}
