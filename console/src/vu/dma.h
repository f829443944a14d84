// The DMA controller's source-chain walk for the VIF1 channel: follows the tags of a chain
// that lies in a VU object and gathers the words the VIF would receive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vuobject.h"

namespace console::vu {

// Limits that stop a looping or runaway chain.
inline constexpr std::size_t kMaxChainTags = 1u << 16;
inline constexpr std::size_t kMaxChainQuadwords = 1u << 20;

// Walks the chain at tag. Each tag adds a quadword (two zero words, which the VIF reads as
// NOPs, then its two VIF codes) and then its data, so the stream keeps the quadword layout.
// On a bad chain returns false with the reason in why; stream is then unspecified.
bool gatherChain(const VuObject& obj, const void* tag, std::vector<uint32_t>& stream,
                 std::string& why);

}  // namespace console::vu
