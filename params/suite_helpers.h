// Obtaining and giving back a host suite within one command. A failure is
// shown to the user through reply bit 0x100 and the given text.
#pragma once

#include <cstdint>

#include "host/records.h"

namespace fraywick {

// Texts used when the string table has none for the failure.
inline constexpr const char *kAcquireFallbackText = "Not able to acquire KeloFX Suite.";
inline constexpr const char *kReleaseFallbackText = "Not able to release KeloFX Suite.";

// 0 when acquireSuite left a non-null pointer in *suite, else fx::kErrSuite
// after flagging the failure with `failureText` (or the fixed fallback when
// it is null). Never sets *suite itself: the caller nulls it beforehand.
fx::Err obtainSuite(const fx::HostRequest *request, fx::HostReply *reply, const char *name,
                    std::int32_t version, const char *failureText, const void **suite);

// releaseSuite and 0 when the host has a suite service, else fx::kErrSuite
// after flagging the failure with `failureText` (or the fixed fallback).
fx::Err returnSuite(const fx::HostRequest *request, fx::HostReply *reply, const char *name,
                    std::int32_t version, const char *failureText);

}  // namespace fraywick
