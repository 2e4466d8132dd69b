// Results and status numbers.
//
// New code gives a typed result: an enum class of outcomes, in a struct with
// what the caller tells of it when there is something to tell (a reason, an
// errno), as the list edits do (lists/edit_result.h). Never a bare number
// whose meaning the reader has to look up.
//
// The older functions keep the status numbers they have always returned;
// there are three conventions among them, named here so that a call site
// says what it checks. A function's header says which one it follows.
#pragma once

// Status: 1 done, 0 failed. Most functions (OpenSerialPort, QueAdd,
// LoadSettings, the lookups' answers as yes and no).
inline constexpr int kStatusDone = 1;
inline constexpr int kStatusFailed = 0;

// Failure flag: 0 done, 1 failed. CommSendData, createDllResources and
// mseek, the memory file's one exception to its own convention.
inline constexpr int kFlagDone = 0;
inline constexpr int kFlagFailed = 1;

// The memory file's: 0 (or a count) done, -1 failed, the reason in merrno.
inline constexpr int kMemFailed = -1;
