#pragma once

#include <cstdint>
#include <span>

// One text of the compiled-in string table: UTF-8, CR LF written as "\r\n".
struct TStringTableEntry
{
    uint16_t Id;
    const char* Text;
};

// The whole table, sorted by id, each id once.
std::span<const TStringTableEntry> StringTableEntries();

// The text of id, or nullptr when the table has none.
const char* FindStringTableText(uint16_t id);
