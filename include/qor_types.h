// Fixed-size types and the calling convention of every exported function and callback.
#ifndef QOR_TYPES_H
#define QOR_TYPES_H

#include <stddef.h>
#include <stdint.h>

typedef uint8_t u8;
typedef int8_t s8;
typedef uint16_t u16;
typedef int16_t s16;
typedef uint32_t u32;
typedef int32_t s32;
typedef uint64_t u64;
typedef int64_t s64;

// Exported functions and caller-supplied callbacks use the standard Windows convention
// (stdcall on i686); native builds of the portable modules have no such convention.
#if defined(_WIN32)
#define QORAPI __stdcall
#else
#define QORAPI
#endif

#endif
