// Source-chain DMA: tag ids refe, cnt, next, ref, refs, call, ret and end, every address
// checked against the object before it is read.
#include "dma.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

namespace console::vu {
namespace {

enum TagId : uint32_t { kRefe, kCnt, kNext, kRef, kRefs, kCall, kRet, kEnd };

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
        uint64_t lo, hi;
        std::memcpy(&lo, reinterpret_cast<const void*>(addr), 8);
        std::memcpy(&hi, reinterpret_cast<const void*>(addr + 8), 8);
        const uint64_t qwc = lo & 0xffff;
        const uint32_t id = (lo >> 28) & 7;
        const uint64_t target = (lo >> 32) & 0x7fffffff;
        if (lo >> 63) {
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
        stream.push_back(static_cast<uint32_t>(hi));
        stream.push_back(static_cast<uint32_t>(hi >> 32));
        const uint64_t after = addr + 16;  // data that follows the tag
        switch (id) {
            case kRefe:
                return append(obj, target, qwc, stream, why);
            case kRef:
            case kRefs:
                if (!append(obj, target, qwc, stream, why))
                    return false;
                addr = after;
                break;
            case kCnt:
                if (!append(obj, after, qwc, stream, why))
                    return false;
                addr = after + qwc * 16;
                break;
            case kNext:
                if (!append(obj, after, qwc, stream, why))
                    return false;
                addr = target;
                break;
            case kCall:
                if (!append(obj, after, qwc, stream, why))
                    return false;
                if (depth == returns.size()) {
                    why = "call nested deeper than two levels";
                    return false;
                }
                returns[depth++] = after + qwc * 16;
                addr = target;
                break;
            case kRet:
                if (!append(obj, after, qwc, stream, why))
                    return false;
                if (depth == 0)
                    return true;
                addr = returns[--depth];
                break;
            case kEnd:
                return append(obj, after, qwc, stream, why);
        }
    }
}

}  // namespace console::vu
