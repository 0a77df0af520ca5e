// Shift-JIS lead bytes: the first byte of a two-byte character.
int IsSjisLeadByte(const char* p) {
  const unsigned char c = static_cast<unsigned char>(*p);
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC) ? 1 : 0;
}
