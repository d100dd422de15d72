// The guide database as Brevix reads it: the plain header, then coded menu sections, short
// entries and long entries up to the end of the file.
#pragma once

#include <cstdint>

namespace brevix {

// Plain header: 8 bytes nobody looks at, the title field, five credit lines.
inline constexpr int kHeaderLeadBytes = 8;
inline constexpr int kTitleBytes = 40;
inline constexpr int kCreditLines = 5;
inline constexpr int kCreditLineBytes = 66;
inline constexpr int kHeaderBytes =
    kHeaderLeadBytes + kTitleBytes + kCreditLines * kCreditLineBytes;  // 378
// Offset of the header's last byte: where the position counter stands once the header is read.
inline constexpr int kHeaderLast = kHeaderBytes - 1;

// Every byte behind the header is stored XOR this key.
inline constexpr int kCodeKey = 0x1A;
// What a decoded read returns when it finds no byte. None of 0, 1, 2, 0xFF, so no section
// reading mistakes the end of the input for a type, a line end or a space run.
inline constexpr int kEndOfInput = 5;

// First byte of a section's 2-byte type.
inline constexpr int kShortEntry = 0;
inline constexpr int kLongEntry = 1;
inline constexpr int kMenu = 2;

// Text coding in short and long texts: NUL ends a line, 0xFF n stands for n spaces.
inline constexpr int kLineEnd = 0;
inline constexpr int kSpaceRun = 0xFF;

// Section heads are 26 bytes, type included. The fields that are read sit at:
//   menu:  +2 (2) unexamined, +4 item count n, +6 (20) unexamined, +26 targets 4 x (n - 1),
//          then 8 x n unexamined, the title, n - 1 prompts, 1 unexamined byte
//   short: +2 body size S, +4 line count L, +6 (20) unexamined, +26 line items of 6 bytes
//          (2 unexamined, 4 target), then the short text
//   long:  +2 body size S, +4 (2) unexamined, +6 text length T, +8 (18) unexamined, +26 text,
//          then the see-also block when T differs from S
inline constexpr int kSectionHeadBytes = 26;
inline constexpr int kLineItemBytes = 6;

}  // namespace brevix
