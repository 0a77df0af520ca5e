// The growable byte ring of the connection slots.
#include "net/ring_buffer.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kSpareBytes = 1000;  // so that small additions rarely reallocate

void CopyBytes(uint8_t* to, const uint8_t* from, int n) {
  if (n > 0) std::memcpy(to, from, static_cast<size_t>(n));
}

}  // namespace

void WrapRingIndices(RingBuffer* ring) {
  if (ring->readIndex == ring->capacity) ring->readIndex = 0;
  if (ring->writeIndex == ring->capacity) ring->writeIndex = 0;
}

// Grows by moving the held bytes into a fresh block of count plus n plus the spare bytes; for
// example, count 10, n 5 and capacity 12 give a block of 1015 with the bytes at its start.
int GrowRingBuffer(RingBuffer* ring, int n) {
  WrapRingIndices(ring);
  int64_t needed = int64_t{ring->count} + n;
  if (ring->capacity >= needed) return 0;
  int64_t capacity = needed + kSpareBytes;
  if (n < 0 || capacity > INT_MAX) return -1;
  auto* block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(capacity)));
  if (block == nullptr) return -1;
  // The held bytes go to the start of the new block in their order.
  int tail = ring->capacity - ring->readIndex;
  // The held bytes wrap past the block's end: with capacity 10, readIndex 8 and count 6, two bytes
  // come from index 8, then four from the start.
  if (ring->readIndex + ring->count > ring->capacity) {
    CopyBytes(block, ring->data + ring->readIndex, tail);
    CopyBytes(block + tail, ring->data, ring->count - tail);
  } else if (ring->count > 0) {
    CopyBytes(block, ring->data + ring->readIndex, ring->count);
  }
  std::free(ring->data);
  ring->data = block;
  ring->capacity = static_cast<int32_t>(capacity);
  ring->readIndex = 0;
  // After the move nothing wraps, so writing goes on right behind the held bytes.
  ring->writeIndex = ring->count;
  return 0;
}

int ReadRingBuffer(RingBuffer* ring, uint8_t* out, int n, int peek) {
  // On failure the ring and out are left untouched.
  if (n < 0 || ring->count < n) return -1;
  WrapRingIndices(ring);
  int next;
  // With capacity 10, readIndex 7 and n 5, three bytes come from the end and two from the start,
  // so the next read index is 2.
  if (ring->readIndex + n > ring->capacity) {
    int tail = ring->capacity - ring->readIndex;
    CopyBytes(out, ring->data + ring->readIndex, tail);
    CopyBytes(out + tail, ring->data, n - tail);
    next = n - tail;
  } else {
    CopyBytes(out, ring->data + ring->readIndex, n);
    next = ring->readIndex + n;
  }
  // A peek copies the same bytes but leaves them held.
  if (!peek) {
    ring->readIndex = next;
    ring->count -= n;
  }
  return 0;
}

// The all-zero record left behind is an empty ring that the next grow can fill again.
void FreeRingBuffer(RingBuffer* ring) {
  std::free(ring->data);
  *ring = {};
}
