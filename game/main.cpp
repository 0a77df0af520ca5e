// The executable: the runtime's entry hands over to the game's.
#include "input.h"

int main() { return WinMain(nullptr, nullptr, nullptr, 1); }
