// For the few headers that the attributes library shares with its C callers.
#pragma once

#include <stdint.h>

// FWD_C_ENUM opens an enumeration of 32 bits that can hold any value that a caller or a peer sends.
#ifdef __cplusplus
#define FWD_C_BEGIN namespace fwd {
#define FWD_C_END }
#define FWD_C_ENUM(name) enum name : uint32_t
#else
#define FWD_C_BEGIN
#define FWD_C_END
#define FWD_C_ENUM(name)   \
    typedef uint32_t name; \
    enum
#endif
