#pragma once

// Opening files, folders and web pages with the desktop's default handlers.
// Every "open the folder", "open the guide" and "show in file manager" of the
// program goes through here: xdg-open gets the one absolute path (or address)
// as its only argument, started from an argument vector without a shell, and
// runs detached, so nothing waits for it and it never stays a zombie. A file
// is handed to its handler, never executed, whatever its permissions.

#include <juce_core/juce_core.h>

namespace q57linux
{
// Opens an existing file or folder with its default handler. False when it
// does not exist, there is no xdg-open on PATH, or it could not be started.
bool openWithDesktop (const juce::File& fileOrFolder);

// Opens an http or https address in the default web browser; any other
// scheme is refused.
bool openWithDesktop (const juce::URL& webPage);

// The file manager on a folder itself, or on the folder holding a file.
bool showInFileManager (const juce::File& item);
} // namespace q57linux
