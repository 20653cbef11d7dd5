#pragma once
// The real-mode DOS call and DOS memory that the NetWare shell is reached
// through. No NetWare shell, DPMI host or DOS memory exists on Linux: the
// default call leaves the registers as they are (so a zeroed AL reads as "no
// connection") and DOS memory comes from an ordinary heap block. Tests install
// a double that plays the shell.
#include <cstdint>

namespace dos {

// The DPMI real-mode call structure, 50 bytes, registers at their offsets.
struct RealModeCallStruct {
  uint8_t bytes[50]{};
  uint8_t& Byte(int offset) { return bytes[offset]; }
  void SetWord(int offset, uint16_t value) {
    bytes[offset] = uint8_t(value);
    bytes[offset + 1] = uint8_t(value >> 8);
  }
  uint16_t Word(int offset) const { return uint16_t(bytes[offset] | bytes[offset + 1] << 8); }
};
constexpr int kRegEdi = 0, kRegEsi = 4, kRegEbp = 8, kRegEbx = 16, kRegEdx = 20, kRegEcx = 24,
              kRegEax = 28, kRegFlags = 32, kRegEs = 34, kRegDs = 36, kRegFs = 38, kRegGs = 40,
              kRegIp = 42, kRegCs = 44, kRegSp = 46, kRegSs = 48;
constexpr int kRegAl = kRegEax, kRegAh = kRegEax + 1;

// Simulates real-mode interrupt `interrupt` (DPMI INT 31h, AX=0300h).
void SimulateRealModeInterrupt(uint8_t interrupt, RealModeCallStruct& regs);

using RealModeHandler = void (*)(uint8_t interrupt, RealModeCallStruct& regs);
void SetRealModeHandler(RealModeHandler handler);  // nullptr: the platform's own (none)

// A block of DOS memory: the protected-mode address and the real-mode segment of it.
struct DosBlock {
  uint8_t* data = nullptr;
  uint16_t segment = 0;
};
// GlobalDosAlloc / GlobalDosFree. A failed allocation gives data == nullptr.
DosBlock GlobalDosAlloc(uint32_t bytes);
void GlobalDosFree(DosBlock block);
// The block a real-mode segment stands for (for a double that plays the shell).
uint8_t* DosMemoryAt(uint16_t segment);
// Tests: make the next allocations fail.
void SetDosAllocFails(bool fails);

}  // namespace dos
