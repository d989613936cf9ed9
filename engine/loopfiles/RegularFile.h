#pragma once

// Reading a file whose place outside hands may have filled with something
// else. Every file the program reads is opened here: the open does not block
// (O_NONBLOCK: a FIFO without a writer would hold an ordinary open for
// ever), and only what the opened descriptor shows to be a regular file is
// read (fstat of the descriptor itself, so nothing can swap the entry between
// the check and the read). A folder, FIFO, socket or device (a link to
// /dev/zero never ends) reads like a missing file. Names that already show
// something else are refused before any open, so no device is ever opened.

#include <juce_core/juce_core.h>

#include <memory>

namespace regularfile
{
// A stream over the file, or none when it is not a regular file we may read.
// The stream's length is the file's size when it was opened.
std::unique_ptr<juce::InputStream> open (const juce::File& file);

// The whole file, when it is a regular file of at most maxBytes bytes.
bool readBytes (const juce::File& file, juce::MemoryBlock& bytes, juce::int64 maxBytes);

// The same as text, decoded as File::loadFileAsString decodes (UTF-8, or
// UTF-16 after its byte-order mark).
bool readText (const juce::File& file, juce::String& text, juce::int64 maxBytes);

// Something that is not a regular file has this name (links followed): a
// folder, FIFO, socket or device. False for a regular file and for a name
// that holds nothing (a dangling link included).
bool holdsSomethingElse (const juce::File& file);
} // namespace regularfile
