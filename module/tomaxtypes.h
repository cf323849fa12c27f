#pragma once

#include <cstdint>

// Types of the module description (parameters, named constants, commands).

// One value of any description type; only the bytes of the type's size count.
union TM_VALUE
{
    int8_t c;
    uint8_t uc;
    int16_t i;
    uint16_t ui;
    int32_t l;
    uint32_t ul;
    float f;
};

enum TM_TYPE_CODE {
    TM_TYPE_CHAR = 1,
    TM_TYPE_INT = 2,
    TM_TYPE_LONG = 3,
    TM_TYPE_FLOAT = 4,
    TM_TYPE_UCHAR = 5,
    TM_TYPE_UINT = 6,
    TM_TYPE_ULONG = 7,
};

struct TM_PARAMETER_TYPE
{
    char name[255];
    char description[255];
    char help[2048];
    int32_t type;
    int32_t group;
    TM_VALUE minimum;
    TM_VALUE maximum;
    int32_t address;
    int32_t firstConstant;
    int32_t constantCount;
    int32_t arrayCount;
    int32_t article;
};

// Named constants and commands share one layout.
struct TM_CONSTANT_TYPE
{
    TM_VALUE value;
    int32_t type;
    char name[255];
    char description[255];
    int32_t article;
};
typedef TM_CONSTANT_TYPE TM_COMMAND_TYPE;
