#pragma once

// Checks made on XML bytes read from disk or from the host, before any
// parsing: element nesting (counted over the raw bytes), document type
// declarations (the parser would expand their entities) and UTF-8 validity.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace q57
{
// Deepest element nesting allowed in any XML this program reads.
constexpr int kMaxXmlNesting = 64;

// One pass over the bytes, each byte looked at with the one after it:
// "</" and "/>" go one level up, "<" followed by an ASCII letter one level
// down; the deepest level reached is returned (0 for fewer than two bytes).
int xmlNestingDepth (const void* data, size_t size) noexcept;

// True when the bytes nest no deeper than maxDepth.
bool xmlNestingWithin (const void* data, size_t size, int maxDepth = kMaxXmlNesting) noexcept;

// True when the bytes hold "<!DOCTYPE" or "<!ENTITY" (ASCII case ignored)
// anywhere. None of our files carries one, and the parser would expand the
// entities it declares without limit.
bool xmlDeclaresDocumentType (const void* data, size_t size) noexcept;

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF, no cut-off sequence).
bool isValidUtf8 (const void* data, size_t size) noexcept;

// The guards together: nesting within kMaxXmlNesting and no document type.
bool xmlSafeToParse (const void* data, size_t size) noexcept;

// Parses XML text after every guard above; none when a guard refuses or the
// text is not well-formed. A zero byte ends the text.
std::unique_ptr<juce::XmlElement> parseGuardedXml (const void* data, size_t size);
} // namespace q57
