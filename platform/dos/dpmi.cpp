/*
 * Stands in for DOS memory with zeroed heap blocks, kept in a map under made-up segment numbers,
 * and passes real-mode interrupts to an installed handler. The segment is only a key:
 * GlobalDosFree and DosMemoryAt find the block by it.
 */
#include "platform/dos/dpmi.h"

#include <map>
#include <vector>

namespace dos {
namespace {

RealModeHandler handler = nullptr;
bool allocFails = false;
uint16_t nextSegment = 0x1000;
std::map<uint16_t, std::vector<uint8_t>>& Blocks() {
  static std::map<uint16_t, std::vector<uint8_t>> blocks;
  return blocks;
}

}  // namespace

void SimulateRealModeInterrupt(uint8_t interrupt, RealModeCallStruct& regs) {
  // No shell answers here: the registers come back as they went in.
  if (handler != nullptr) handler(interrupt, regs);
}

void SetRealModeHandler(RealModeHandler h) { handler = h; }

DosBlock GlobalDosAlloc(uint32_t bytes) {
  if (allocFails || bytes == 0 || bytes > 0xFFFF0) return {};
  uint16_t segment = nextSegment++;
  // Wrapping past 0xFFFF skips the low numbers, so segment 0 is never handed out and freeing a
  // failed, empty DosBlock erases nothing.
  if (nextSegment == 0) nextSegment = 0x1000;
  std::vector<uint8_t>& block = Blocks()[segment];
  block.assign(bytes, 0);
  return {block.data(), segment};
}

void GlobalDosFree(DosBlock block) { Blocks().erase(block.segment); }

uint8_t* DosMemoryAt(uint16_t segment) {
  auto it = Blocks().find(segment);
  return it == Blocks().end() ? nullptr : it->second.data();
}

void SetDosAllocFails(bool fails) { allocFails = fails; }

}  // namespace dos
