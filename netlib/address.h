#pragma once
// IPv4 addresses as the programs keep them, and their texts.
#include <cstdint>

#include "netlib/text.h"

// Network order: the first number of the dotted form in the lowest-addressed byte.
using IpAddress = uint32_t;

// Positions are 1-based character positions in the text, as the algorithms count them.
uint16_t ParseDecimal(const Text& text, uint16_t& pos);
void ParseDottedQuad(const Text& text, IpAddress& addr, uint16_t& pos);
IpAddress TextToAddress(const Text& text);
Text AddressToText(IpAddress addr);
Text AddressToPaddedText(IpAddress addr);
