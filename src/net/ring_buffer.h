#pragma once
// A byte ring that grows when bytes to be added do not fit and never shrinks.
//
// Writers grow it first (GrowRingBuffer for the n bytes), then put the bytes
// at the write index, as far as the end of the block and the rest from its
// start, move the write index on and add n to count. An index equal to the
// capacity stands for 0. An all-zero record is an empty ring without storage.
#include <cstdint>

struct RingBuffer {
  uint8_t* data;
  int32_t readIndex;
  int32_t writeIndex;
  int32_t count;
  int32_t capacity;
};

// 0 when the ring can take n more bytes; -1 when the larger block cannot be
// had (the ring is then unchanged).
int GrowRingBuffer(RingBuffer* ring, int n);
// Copies n bytes out (and takes them unless peeking); -1 when fewer are held.
int ReadRingBuffer(RingBuffer* ring, uint8_t* out, int n, int peek);
void FreeRingBuffer(RingBuffer* ring);
// Sets an index that equals the capacity to 0.
void WrapRingIndices(RingBuffer* ring);
