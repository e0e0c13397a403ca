// Quoted-printable (RFC 2045): decoding letter texts, encoding and writing reply bodies.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace tessa {

// Decodes quoted-printable TEXT in place: soft line breaks go, "=XX" becomes its byte ("=00"
// keeps the "="), kludge lines (byte 1) stay as they are.
void decodeQuotedPrintable(std::string& text);

// The quoted-printable form of TEXT, as writeQuotedPrintable writes it.
std::string encodeQuotedPrintable(std::string_view text);

// Writes TEXT to FILE as quoted-printable (8-bit bytes and "=" as "=XX", soft breaks after
// 72 characters). False at the first write error.
bool writeQuotedPrintable(std::FILE* file, std::string_view text);

// Appends the escape "=XX" of byte C to OUT, as quoted-printable and encoded words write it.
void appendQuotedHex(std::string& out, unsigned char c);

}  // namespace tessa
