/*
 * Asks the NetWare shell for the connection number and login name through simulated real-mode
 * interrupts, passing request and reply through one DOS memory block that real-mode code can
 * reach.
 */
#include "ftp/netware.h"

#include <cstring>

namespace {

constexpr int kRequestSize = 4, kReplySize = 130, kNameOffset = 8, kNameSize = 48;

}  // namespace

void RealModeDosCall(dos::RealModeCallStruct& regs) { dos::SimulateRealModeInterrupt(0x21, regs); }

uint8_t NetWareConnectionNumber() {
  dos::RealModeCallStruct regs;
  regs.Byte(dos::kRegAh) = 0xDC;
  RealModeDosCall(regs);
  return regs.Byte(dos::kRegAl);
}

Text NetWareLoginName(uint8_t connection) {
  // Function E3h, subfunction 16h: get connection information.
  uint8_t request[kRequestSize] = {kRequestSize, 0, 0x16, connection};
  // The buffer starts with its own length as a word, low byte first: 130, 0.
  uint8_t reply[kReplySize] = {kReplySize, 0};
  dos::DosBlock block = dos::GlobalDosAlloc(kRequestSize + kReplySize);
  if (block.data == nullptr) return "";
  std::memcpy(block.data, request, kRequestSize);
  std::memcpy(block.data + kRequestSize, reply, kReplySize);

  dos::RealModeCallStruct regs;
  regs.Byte(dos::kRegAh) = 0xE3;
  regs.SetWord(dos::kRegDs, block.segment);
  regs.SetWord(dos::kRegEsi, 0);
  regs.SetWord(dos::kRegEs, block.segment);
  // The reply area follows the 4 request bytes in the same block.
  regs.SetWord(dos::kRegEdi, kRequestSize);
  RealModeDosCall(regs);

  std::memcpy(reply, block.data + kRequestSize, kReplySize);
  dos::GlobalDosFree(block);
  if (regs.Byte(dos::kRegAl) != 0) return "";
  // After the length word: object ID (4 bytes), object type (2), then the name.
  const char* name = reinterpret_cast<const char*>(reply + kNameOffset);
  // A name that fills all 48 bytes has no closing 0, so the search for one is bounded.
  return Text(name, strnlen(name, kNameSize));
}
