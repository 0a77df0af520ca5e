// The stage scripts: regular enemies until the boss section, then the boss
// in its slot with its music; the climb of stage 3, the rain of stage 4 and
// the boss rush of stage 5.
#include <gralt.h>

#include "assets.h"
#include "enemies.h"
#include "fighters.h"
#include "game_scene.h"
#include "runtime.h"
#include "stage.h"

namespace {

void PlayOnce(int sound) { PlaySoundData(sound, 1, 1); }

// Same free rule as FreeSlot in stage.cpp: hp below 1.
bool SlotFree(int slot) { return EnemyTable[slot].hp < 1.0f; }

// Every boss waits for slots 0 to 3 to be empty, so regulars still alive delay its entry.
bool FirstSlotsClear() { return SlotFree(0) && SlotFree(1) && SlotFree(2) && SlotFree(3); }

void BossMusic() {
  StopSoundData(StageMusicSound);
  PlaySoundData(BossMusicSound, 3, 1);
}

// Keeps slots 0 to lastSlot filled with the stage's regular enemies; the
// spawned slot is handed to `dress` for the stage's own fields.
template <typename NewType, typename Dress>
void RefillRegulars(int lastSlot, NewType newType, Dress dress) {
  // lastSlot = Difficulty + 1 fills slots 0 and 1 on difficulty 0 and slots 0 to 3 on difficulty
  // 2. The kEnemySlots bound keeps a large lastSlot inside the table.
  for (int slot = 0; slot <= lastSlot && slot < kEnemySlots; ++slot) {
    if (!SlotFree(slot)) continue;
    SpawnEnemy(slot, newType());
    dress(EnemyTable[slot]);
  }
}

void RefillRegulars(int lastSlot, int (*newType)()) {
  RefillRegulars(lastSlot, newType, [](EnemyRecord&) {});
}

// A flier at a random height; one that would appear inside a wall or a
// floor is gone at once and tried again next frame.
void RefillFlier(int slot) {
  if (!SlotFree(slot)) return;
  SpawnEnemy(slot, 8);
  EnemyRecord& e = EnemyTable[slot];
  // Height 0 to 399. x is left as SpawnEnemy set it.
  e.y = GameRand() % 400;
  const int column = (e.x + e.boxLeft) / 32;
  // The cells at the hit box's top and bottom edges are tested in the column of its left edge.
  // Freeing the slot leaves it free for the next frame's try.
  if (StageCell((e.y + e.boxBottom) / 32, column) > 0 || StageCell((e.y + e.boxTop) / 32, column) > 0) e.hp = 0.0f;
}

}  // namespace

void RunStage0Script() {
  if (StageIndex != 0) return;
  // Regular types 1 to 3 keep coming only until BossPhase turns 1.
  if (BossPhase == 0) RefillRegulars(Difficulty + 1, [] { return 1 + GameRand() % 3; });
  if (ScrollX > 7300) {
    // Unlike stages 1, 2 and 4, the boss section here starts only while the boss slot is free.
    if (SlotFree(kBossSlot)) BossPhase = 1;
    if (BossPhase == 1 && FirstSlotsClear() && BossSpawned == 0) {
      BossMusic();
      SpawnEnemy(kBossSlot, 4);
      BossSpawned = 1;
      EnemyRecord& b = EnemyTable[kBossSlot];
      b.timer = 0;
      b.counter = 0.0f;
      // 740 puts the boss 100 pixels past the right edge of the 640-wide view, so it walks in.
      b.x = ScrollX + 740;
      b.facing = 1;
    }
  }
}

void RunStage1Script() {
  if (StageIndex != 1) return;
  if (BossPhase == 0) {
    // The bound is Difficulty, not Difficulty + 1: slot 0 alone on difficulty 0. Types are 5 to 7.
    RefillRegulars(Difficulty, [] { return 5 + GameRand() % 3; });
    if (Difficulty == 2) RefillFlier(4);
  }
  if (ScrollX > 11000) {
    BossPhase = 1;
    if (FirstSlotsClear() && BossSpawned == 0) {
      BossMusic();
      SpawnEnemy(kBossSlot, 9);
      BossSpawned = 1;
      EnemyRecord& b = EnemyTable[kBossSlot];
      b.x = ScrollX + 740;
      b.facing = 1;
      b.walkDir = -1;
    }
  }
}

void RunStage2Script() {
  if (StageIndex != 2) return;
  if (BossPhase == 0) {
    // Each new type-10 regular drops from y -192 walking left and plays its sound once per spawn.
    RefillRegulars(Difficulty + 1, [] { return 10; },
                   [](EnemyRecord& e) {
                     e.walkDir = -1;
                     e.y = -192;
                     PlayOnce(Velko01Sound);
                   });
    RefillFlier(6);
  }
  if (ScrollX > 8100) {
    BossPhase = 1;
    if (FirstSlotsClear() && BossSpawned == 0) {
      BossMusic();
      SpawnEnemy(kBossSlot, 11);
      PlayOnce(Dorvan01Sound);
      BossSpawned = 1;
      EnemyRecord& b = EnemyTable[kBossSlot];
      b.y = -192;
      // The boss's right edge sits on the view's right edge. drawWidth is read after SpawnEnemy
      // has set it.
      b.x = ScrollX + 640 - b.drawWidth;
      b.facing = 1;
      b.walkDir = 0;
      b.counter = 0.0f;
      // State 4 is the swinging boss's entering state, in which it sinks from y -192.
      b.state = 4;
    }
  }
}

void RunStage3Script() {
  if (StageIndex != 3) return;
  // From InitStage's -7600, one pixel a frame reaches -64 after 7,536 frames. The boss appears
  // only then.
  if (ScrollY < -64) ++ScrollY;
  for (EnemyRecord& e : EnemyTable) {
    // Anything more than 480 pixels below the player is freed, so its slot can be reused.
    if (e.hp > 0.0f && e.y > Player.y + 480) e.hp = 0.0f;
  }
  if (ScrollY == -64 && BossSpawned == 0) {
    // A ledge at the top for the fight.
    for (int column = 16; column <= 18; ++column) {
      // A three-cell ledge, columns 16 to 18: tile 2 in row 15 over tile 8 in row 16. It is
      // written into VerticalStageMap itself.
      SetVerticalCell(15, column, 2);
      SetVerticalCell(16, column, 8);
    }
    SpawnEnemy(kBossSlot, 14);
    BossMusic();
    BossSpawned = 1;
    EnemyRecord& b = EnemyTable[kBossSlot];
    b.y = -256;
    b.x = 128;
    b.facing = 1;
    b.walkDir = 0;
    b.counter = 0.0f;
    b.state = 0;
  }
}

void RunStage4Script() {
  if (StageIndex != 4) return;
  if (BossPhase == 0) {
    RefillRegulars(Difficulty + 1, [] { return 15; });
    if (Difficulty == 2) RefillFlier(6);
  }
  // After the event, RainCounter is 1,000,000, so it cannot run twice in one stage; InitStage sets
  // it back to 0.
  if (RainCounter < 100000 && ScrollX > 9100) {
    if (CameraEventPhase == 0 && BossPhase == 0) {
      BossPhase = 1;
      CameraEventPhase = 1;
      Player.walkDir = 0;
      Player.attackFrame = 0;
      // Regulars in slots 0 to 4 are cleared so the pan starts on an empty field.
      for (int slot = 0; slot <= 4; ++slot) EnemyTable[slot].hp = 0.0f;
    }
    if (BossPhase == 1) {
      if (CameraEventPhase == 1) {
        // The camera pans right 10 pixels a frame. From just past 9100 that takes about 90 frames
        // to pass 10000.
        ScrollX += 10;
        if (ScrollX > 10000) {
          CameraEventPhase = 2;
          // It rains hoppers into every slot.
          for (int slot = 0; slot < kEnemySlots; ++slot) {
            // Every slot, the boss slot included, is overwritten with a type-16 hopper. x runs
            // from ScrollX to ScrollX + 1099, and y from 0 up to 999 pixels above the top.
            SpawnEnemy(slot, 16);
            EnemyRecord& e = EnemyTable[slot];
            e.x = ScrollX + GameRand() % 1100;
            e.state = 0;
            e.y = -(GameRand() % 1000);
          }
        }
      } else if (CameraEventPhase == 2) {
        // Phase 2 lasts until RainCounter reaches 181.
        if (++RainCounter > 180) CameraEventPhase = 3;
      } else if (CameraEventPhase == 3) {
        ScrollX -= 10;
        // The pan back ends below 9100. BossPhase 0 lets regulars refill until ScrollX passes
        // 12500.
        if (ScrollX < 9100) {
          CameraEventPhase = 0;
          BossPhase = 0;
          RainCounter = 1000000;
        }
      }
    }
  }
  if (ScrollX > 12500) {
    BossPhase = 1;
    if (FirstSlotsClear() && BossSpawned == 0) {
      SpawnEnemy(kBossSlot, 17);
      BossMusic();
      BossSpawned = 1;
      EnemyRecord& b = EnemyTable[kBossSlot];
      b.state = 0;
      b.x = ScrollX + 740;
      b.facing = 1;
      b.walkDir = -1;
    }
  }
}

void OpenBossRushFloor() {
  // Example: ScrollX 2600 gives s 81, clearing row 12 columns 87 to 106 and row 11 columns 91 to
  // 110. SetStageCell ignores columns past the map.
  const int s = ScrollX / 32;
  for (int j = 0; j < 20; ++j) {
    SetStageCell(12, s + 6 + j, 0);
    SetStageCell(11, s + 10 + j, 0);
  }
}

void RunBossRush() {
  if (StageIndex != 5) return;
  EnemyRecord& b = EnemyTable[kBossSlot];
  // The lambda captures b by reference, so each call reads the boss's hp at that moment.
  auto bossDead = [&] { return b.hp < 1.0f; };
  // Each boss enters once the first slots are clear; its death, tested
  // only while its step's condition holds, moves the rush on.
  if (BossRushStep == 0 && ScrollX > 640) {
    // As in stage 0, step 0 enters the boss section only while the boss slot is free.
    if (bossDead()) BossPhase = 1;
    if (BossPhase == 1 && FirstSlotsClear()) {
      if (BossSpawned == 0) {
        SpawnEnemy(kBossSlot, 4);
        BossSpawned = 1;
        b.speed = 2;
        b.timer = 0;
        b.counter = 0.0f;
        b.x = ScrollX + 740;
        b.facing = 1;
      }
      // The death test runs in the same frame as the spawn. It only advances the rush once the
      // spawned boss's hp is below 1.
      if (bossDead()) {
        BossRushStep = 1;
        BossPhase = 0;
        BossSpawned = 0;
      }
    }
  }
  // Steps 1 to 3 open at ScrollX 1280, 1920 and 2560, one view width apart.
  if (BossRushStep == 1 && ScrollX > 1280) {
    if (BossPhase == 0) BossPhase = 1;
    if (FirstSlotsClear()) {
      if (BossSpawned == 0) {
        SpawnEnemy(kBossSlot, 9);
        BossSpawned = 1;
        b.x = ScrollX + 740;
        b.facing = 1;
        b.walkDir = -1;
      }
      if (bossDead()) {
        BossRushStep = 2;
        BossPhase = 0;
        BossSpawned = 0;
      }
    }
  }
  if (BossRushStep == 2 && ScrollX > 1920) {
    if (BossPhase == 0) BossPhase = 1;
    if (FirstSlotsClear()) {
      if (BossSpawned == 0) {
        SpawnEnemy(kBossSlot, 11);
        BossSpawned = 1;
        b.y = -192;
        b.x = ScrollX + 640 - b.drawWidth;
        b.facing = 1;
        b.walkDir = 0;
        b.counter = 0.0f;
        b.state = 4;
      }
      if (bossDead()) {
        BossRushStep = 3;
        BossPhase = 0;
        BossSpawned = 0;
      }
    }
  }
  if (BossRushStep == 3 && ScrollX > 2560) {
    if (BossPhase == 0) BossPhase = 1;
    if (FirstSlotsClear()) {
      if (BossSpawned == 0) {
        SpawnEnemy(kBossSlot, 18);
        BossSpawned = 1;
        // Only the step-3 boss switches to boss music; steps 0 to 2 keep the stage music.
        StopSoundData(StageMusicSound);
        PlaySoundData(BossMusicSound, 3, 1);
        PlayOnce(Pelt01Sound);
        b.y = -256;
        b.x = ScrollX + 384;
        b.facing = 1;
        b.walkDir = 0;
        b.counter = 0.0f;
        b.state = 0;
      }
      if (bossDead()) {
        // BossPhase is left at 1 here and at step 4, so steps 4 and 5 need no ScrollX threshold
        // and begin at once.
        BossRushStep = 4;
        BossSpawned = 0;
        OpenBossRushFloor();
      }
    }
  }
  if (BossRushStep == 4 && BossPhase == 1 && FirstSlotsClear()) {
    if (BossSpawned == 0) {
      SpawnEnemy(kBossSlot, 19);
      BossSpawned = 1;
      PlayOnce(Pelt04Sound);
      // It starts at y 480, the bottom edge of the view, at the screen's left edge.
      b.y = 480;
      b.x = ScrollX;
      b.facing = 0;
      b.walkDir = 0;
      b.counter = 0.0f;
      b.state = 0;
    }
    if (bossDead()) {
      BossRushStep = 5;
      BossSpawned = 0;
      OpenBossRushFloor();
    }
  }
  // The last step has no death test, so BossRushStep stays 5.
  if (BossRushStep == 5 && BossPhase == 1 && FirstSlotsClear() && BossSpawned == 0) {
    SpawnEnemy(kBossSlot, 20);
    BossSpawned = 1;
    PlayOnce(Pelt06Sound);
    b.y = -480;
    b.x = ScrollX + 475;
    b.facing = 0;
    b.walkDir = -1;
    b.counter = 0.0f;
    b.state = 0;
  }
}
