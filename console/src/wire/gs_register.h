// GS register values and the records of ps2gsreg.h: a register's 64 bits read as its record
// (fields by name) and a record turned back into the value an A+D write carries. The register
// numbers are ps2gsreg.h's PS2_GS_* addresses, the one list of them.
#pragma once

#include <bit>
#include <cstdint>

#include "ps2gsreg.h"

namespace console::wire {

template <class Record>
Record gsRecord(uint64_t value) {
    static_assert(sizeof(Record) == sizeof(uint64_t));
    return std::bit_cast<Record>(value);
}

template <class Record>
uint64_t gsValue(const Record& record) {
    static_assert(sizeof(Record) == sizeof(uint64_t));
    return std::bit_cast<uint64_t>(record);
}

}  // namespace console::wire
