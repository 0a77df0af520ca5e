#pragma once
// Helpers shared by every test program.
#include <string>
#include <vector>

// The fresh directory this test process runs in (also its XDG_RUNTIME_DIR).
const std::string& TestProcessDir();

// Whole file as bytes; empty when missing.
std::vector<unsigned char> ReadFileBytes(const std::string& path);
bool FileExists(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes);

// Peak resident memory of this process in KiB (VmHWM), and a reset of the
// peak to what is resident now where the kernel allows it.
long PeakResidentKb();
void ResetPeakResident();
