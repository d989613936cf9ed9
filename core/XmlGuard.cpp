/*
 * Checks raw XML bytes before JUCE parses them. parseGuardedXml cuts the data at the first zero
 * byte, then requires limited nesting, no document type or entity declaration, and valid UTF-8;
 * the first failed check returns a null pointer. The checks work on the byte buffer without
 * building a document, so refused data never reaches the parser.
 */
#include "core/XmlGuard.h"

#include <cstring>

namespace q57
{
namespace
{
bool isAsciiLetter (unsigned char c) noexcept
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

unsigned char asciiUpper (unsigned char c) noexcept
{
    return (c >= 'a' && c <= 'z') ? (unsigned char) (c - 'a' + 'A') : c;
}

// Only the text is raised to upper case, so word must be given in capitals: "<!doctype" in the
// data matches "<!DOCTYPE". The length check keeps the comparison inside the buffer.
bool matchesAt (const unsigned char* p, size_t remaining, const char* word) noexcept
{
    const auto length = std::strlen (word);
    if (remaining < length)
        return false;

    for (size_t i = 0; i < length; ++i)
        if (asciiUpper (p[i]) != (unsigned char) word[i])
            return false;

    return true;
}
} // namespace

// Counts tag openings and closings byte pair by byte pair and returns the greatest depth reached.
// For "<a><b/></a>" the depth goes 1, 2, 1, 0, so the result is 2.
int xmlNestingDepth (const void* data, size_t size) noexcept
{
    if (data == nullptr || size < 2)
        return 0;

    const auto* bytes = static_cast<const unsigned char*> (data);
    long long depth = 0, deepest = 0;

    for (size_t i = 0; i + 1 < size; ++i)
    {
        const auto c = bytes[i], next = bytes[i + 1];

        if (c == '<' && next == '/')
            --depth;
        else if (c == '<' && isAsciiLetter (next))
        {
            if (++depth > deepest)
                deepest = depth;
        }
        else if (c == '/' && next == '>')
            --depth;
    }

    // The count is kept in a wider type and capped here so that it fits the int result.
    return deepest > 0x7fffffff ? 0x7fffffff : (int) deepest;
}

bool xmlNestingWithin (const void* data, size_t size, int maxDepth) noexcept
{
    return xmlNestingDepth (data, size) <= maxDepth;
}

bool xmlDeclaresDocumentType (const void* data, size_t size) noexcept
{
    if (data == nullptr)
        return false;

    const auto* bytes = static_cast<const unsigned char*> (data);

    for (size_t i = 0; i + 1 < size; ++i)
        if (bytes[i] == '<' && bytes[i + 1] == '!'
            && (matchesAt (bytes + i, size - i, "<!DOCTYPE") || matchesAt (bytes + i, size - i, "<!ENTITY")))
            return true;

    return false;
}

// Accepts an empty buffer, since the loop then never runs. Otherwise each pass decodes one
// character and moves past all of its bytes.
bool isValidUtf8 (const void* data, size_t size) noexcept
{
    const auto* p = static_cast<const unsigned char*> (data);
    size_t i = 0;

    while (i < size)
    {
        const unsigned c = p[i];

        if (c < 0x80)
        {
            ++i;
            continue;
        }

        int extra;
        unsigned value;
        if ((c & 0xe0) == 0xc0)
        {
            extra = 1;
            value = c & 0x1f;
        }
        else if ((c & 0xf0) == 0xe0)
        {
            extra = 2;
            value = c & 0x0f;
        }
        else if ((c & 0xf8) == 0xf0)
        {
            extra = 3;
            value = c & 0x07;
        }
        else
            return false;

        // The remaining size includes the lead byte, so a three-byte character needs more than 2
        // bytes left; a sequence cut off at the end is refused.
        if (size - i <= (size_t) extra)
            return false;

        for (int k = 1; k <= extra; ++k)
        {
            const unsigned cont = p[i + (size_t) k];
            if ((cont & 0xc0) != 0x80)
                return false;
            // Each continuation byte adds six bits: C3 A9 starts with 3 and becomes (3 << 6) |
            // 0x29 = 0xE9.
            value = (value << 6) | (cont & 0x3f);
        }

        // Indexed by the number of continuation bytes, this refuses characters written longer than
        // needed: C0 80 decodes to 0, below the 0x80 that two bytes must reach. Surrogates and
        // values above 0x10FFFF are refused as well.
        static constexpr unsigned smallest[] = { 0, 0x80, 0x800, 0x10000 };
        if (value < smallest[extra] || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            return false;

        i += (size_t) extra + 1;
    }

    return true;
}

bool xmlSafeToParse (const void* data, size_t size) noexcept
{
    return xmlNestingWithin (data, size, kMaxXmlNesting) && ! xmlDeclaresDocumentType (data, size);
}

std::unique_ptr<juce::XmlElement> parseGuardedXml (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};

    // The parser reads up to a zero byte; so does this text.
    const auto* bytes = static_cast<const char*> (data);
    // Must come before the checks, so that they judge exactly the bytes that are parsed. With
    // "<a/>", a zero byte and more data, size becomes 4.
    if (const void* zero = std::memchr (bytes, 0, size))
        size = (size_t) (static_cast<const char*> (zero) - bytes);

    // The upper limit keeps the cast of size to int below from overflowing.
    if (size == 0 || size > 0x7fffffff || ! xmlSafeToParse (bytes, size) || ! isValidUtf8 (bytes, size))
        return {};

    return juce::parseXML (juce::String::fromUTF8 (bytes, (int) size));
}
} // namespace q57
