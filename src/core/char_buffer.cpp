// The typed-character ring: bytes of typed characters (Shift-JIS), control
// codes and the editing-key codes, appended by the main window procedure and
// taken out by the game or the text-input fields.
#include "core/input.h"

#include "core/text_input.h"
#include "gralt.h"

CharCodeBufferData CharCodeBuffer;

const KeyCharPair KeyCharMap[] = {
    {0x2E, 0x10},  // Delete
    {0x25, 0x1D},  // Left
    {0x27, 0x1C},  // Right
    {0x26, 0x1E},  // Up
    {0x28, 0x1F},  // Down
    {0, 0},
};

namespace {

int Next(int index) { return index == kCharBufferSize - 1 ? 0 : index + 1; }
int Previous(int index) { return index == 0 ? kCharBufferSize - 1 : index - 1; }

bool RingEmpty() { return CharCodeBuffer.ReadIndex == CharCodeBuffer.WriteIndex; }

bool RingFull() { return Next(CharCodeBuffer.WriteIndex) == CharCodeBuffer.ReadIndex; }

// The byte at the head; removed when `consume` is set. 0xFF is noted in the
// log: it should never be typed.
unsigned char TakeByte(bool consume) {
  const unsigned char byte = CharCodeBuffer.Bytes[CharCodeBuffer.ReadIndex];
  if (consume) CharCodeBuffer.ReadIndex = Next(CharCodeBuffer.ReadIndex);
  if (byte == 0xFF) WriteLog("おいおいおい\n");
  return byte;
}

}  // namespace

int InitCharBuffer() {
  WriteLog("文字コードバッファの初期化を行います... ");
  CharCodeBuffer.Reset();
  ResetTextInput();
  ResetImeState();
  WriteLog("完了しました\n");
  return 0;
}

int PushInputChar(unsigned char code) {
  CharCodeBufferData& b = CharCodeBuffer;
  const int due = b.SecondByteDue;
  b.SecondByteDue = 0;
  if (due == 2) return -1;
  if (RingFull()) {
    // A lead byte left alone at the end would take the next byte typed as
    // its second one.
    if (due == 1) b.WriteIndex = Previous(b.WriteIndex);
    else if (IsSjisLeadByte(reinterpret_cast<const char*>(&code))) b.SecondByteDue = 2;
    return -1;
  }
  b.Bytes[b.WriteIndex] = code;
  b.WriteIndex = Next(b.WriteIndex);
  if (due == 0 && IsSjisLeadByte(reinterpret_cast<const char*>(&code))) b.SecondByteDue = 1;
  return 0;
}

int ClearCharBuffer() {
  // Messages serviced here may still deliver typed bytes; they are taken too.
  while (!RingEmpty()) {
    if (TakeByte(true) == 0) break;
    if (ServiceMessages() != 0) break;
  }
  CharCodeBuffer.ReadIndex = 0;
  CharCodeBuffer.WriteIndex = 0;
  return 0;
}

int ReadInputByte(int consume) {
  if (RingEmpty()) return 0;
  return TakeByte(consume != 0);
}

int ReadInputChar(char* buffer, int consume) {
  buffer[0] = 0;
  buffer[1] = 0;
  if (RingEmpty()) return 0;

  buffer[0] = static_cast<char>(CharCodeBuffer.Bytes[CharCodeBuffer.ReadIndex]);
  CharCodeBuffer.ReadIndex = Next(CharCodeBuffer.ReadIndex);
  int result = 1;
  if (IsSjisLeadByte(buffer) != 0) {
    if (RingEmpty()) {
      // The second byte has not arrived: the lead byte waits in the ring.
      CharCodeBuffer.ReadIndex = Previous(CharCodeBuffer.ReadIndex);
      return 0;
    }
    buffer[1] = static_cast<char>(CharCodeBuffer.Bytes[CharCodeBuffer.ReadIndex]);
    if (consume != 0) CharCodeBuffer.ReadIndex = Next(CharCodeBuffer.ReadIndex);
    result = 2;
  }
  if (consume == 0) CharCodeBuffer.ReadIndex = Previous(CharCodeBuffer.ReadIndex);
  return result;
}

int WaitInputByte(int consume) {
  if (ServiceMessages() != 0) return 0;
  for (;;) {
    if (!RingEmpty()) {
      const unsigned char byte = TakeByte(consume != 0);
      if (byte != 0) return byte;
    }
    if (ServiceMessages() != 0) return 0;
  }
}

int WaitInputChar(char* buffer, int consume) {
  if (ServiceMessages() != 0) return 0;
  for (;;) {
    const int result = ReadInputChar(buffer, consume);
    if (result != 0) return result;
    if (ServiceMessages() != 0) return 0;
  }
}

int IsMappedKeyCode(unsigned char code) {
  for (const KeyCharPair* pair = KeyCharMap; pair->VirtualKey != 0; ++pair)
    if (pair->Code == code) return 1;
  return 0;
}
