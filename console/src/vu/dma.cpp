// Source-chain DMA: tag ids refe, cnt, next, ref, refs, call, ret and end, every address
// checked against the object before it is read.
#include "dma.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "ps2vpu.h"
#include "wire/dma_tag.h"

namespace console::vu {
namespace {

bool append(const VuObject& obj, uint64_t addr, uint64_t qwc, std::vector<uint32_t>& stream,
            std::string& why) {
    if (qwc == 0)
        return true;
    if (addr % 16 != 0 || !obj.contains(addr, qwc * 16)) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "%llu quadwords at 0x%llx lie outside the object",
                      static_cast<unsigned long long>(qwc), static_cast<unsigned long long>(addr));
        why = buf;
        return false;
    }
    const std::size_t at = stream.size();
    stream.resize(at + qwc * 4);
    std::memcpy(stream.data() + at, reinterpret_cast<const void*>(addr), qwc * 16);
    return true;
}

}  // namespace

bool gatherChain(const VuObject& obj, const void* tag, std::vector<uint32_t>& stream,
                 std::string& why) {
    stream.clear();
    uint64_t addr = reinterpret_cast<uintptr_t>(tag);
    std::array<uint64_t, 2> returns{};
    std::size_t depth = 0;
    std::size_t total = 0;
    char buf[96];
    for (std::size_t steps = 0;; ++steps) {
        if (steps == kMaxChainTags) {
            why = "more than " + std::to_string(kMaxChainTags) + " tags (a loop?)";
            return false;
        }
        if (addr % 16 != 0 || !obj.contains(addr, 16)) {
            std::snprintf(buf, sizeof buf, "tag at 0x%llx lies outside the object",
                          static_cast<unsigned long long>(addr));
            why = buf;
            return false;
        }
        ps2_dmatag record;
        std::memcpy(&record, reinterpret_cast<const void*>(addr), sizeof record);
        const wire::DmaTag tag = wire::DmaTag::decode(record);
        const uint64_t qwc = tag.qwc;
        const uint64_t target = tag.addr;
        if (tag.spr) {
            why = "a tag addresses scratchpad memory, which the stand-in does not have";
            return false;
        }
        total += qwc;
        if (total > kMaxChainQuadwords) {
            why = "more than " + std::to_string(kMaxChainQuadwords) + " quadwords of data";
            return false;
        }
        stream.push_back(0);
        stream.push_back(0);
        stream.push_back(tag.vif0);
        stream.push_back(tag.vif1);
        const uint64_t after = addr + 16;  // data that follows the tag
        switch (tag.id) {
            case PS2_DMATAG_REFE:
                return append(obj, target, qwc, stream, why);
            case PS2_DMATAG_REF:
            case PS2_DMATAG_REFS:
                if (!append(obj, target, qwc, stream, why))
                    return false;
                addr = after;
                break;
            case PS2_DMATAG_CNT:
                if (!append(obj, after, qwc, stream, why))
                    return false;
                addr = after + qwc * 16;
                break;
            case PS2_DMATAG_NEXT:
                if (!append(obj, after, qwc, stream, why))
                    return false;
                addr = target;
                break;
            case PS2_DMATAG_CALL:
                if (!append(obj, after, qwc, stream, why))
                    return false;
                if (depth == returns.size()) {
                    why = "call nested deeper than two levels";
                    return false;
                }
                returns[depth++] = after + qwc * 16;
                addr = target;
                break;
            case PS2_DMATAG_RET:
                if (!append(obj, after, qwc, stream, why))
                    return false;
                if (depth == 0)
                    return true;
                addr = returns[--depth];
                break;
            case PS2_DMATAG_END:
                return append(obj, after, qwc, stream, why);
        }
    }
}

}  // namespace console::vu
