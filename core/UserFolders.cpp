/*
 * Resolves the per-user base folders from the environment and builds the plug-in's own folders
 * below them. Each lookup prefers an absolute path from its variable and otherwise falls back to a
 * fixed place below the home folder. Paths below a base go through childInside, so a refused part
 * yields an empty File, which in turn makes the next childInside call return empty too.
 */
#include "core/UserFolders.h"

#include "core/Vocabulary.h"

#include <cstdlib>

namespace q57
{
namespace
{
juce::File homeFolder()
{
    if (const char* home = std::getenv ("HOME"); home != nullptr && home[0] == '/')
        return juce::File (juce::String::fromUTF8 (home));
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

juce::File xdgFolder (const char* variable, const char* fallbackBelowHome)
{
    if (const char* value = std::getenv (variable); value != nullptr && value[0] == '/')
        return juce::File (juce::String::fromUTF8 (value));

    return childInside (homeFolder(), fallbackBelowHome);
}
} // namespace

juce::File userConfigHome() { return xdgFolder ("XDG_CONFIG_HOME", ".config"); }
juce::File userDataHome() { return xdgFolder ("XDG_DATA_HOME", ".local/share"); }

juce::File productConfigFolder()
{
    return childInside (userConfigHome(), kCompanyName + "/" + kProductFolderName);
}

juce::File settingsFolder()
{
    return childInside (productConfigFolder(), "Settings");
}

juce::File childInside (const juce::File& root, const juce::String& relativePath)
{
    if (root == juce::File() || relativePath.isEmpty())
        return {};

    // Empty tokens are kept, so "a//b" splits into "a", "" and "b" and is refused below.
    auto parts = juce::StringArray::fromTokens (relativePath, "/", {});
    juce::String joined = root.getFullPathName();

    for (auto& part : parts)
    {
        if (part.isEmpty() || part == "." || part == ".." || part.startsWithChar ('~')
            || part.containsChar ('\\'))
            return {};

        for (auto p = part.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p < 0x20 || *p == 0x7f)
                return {};

        // A root of "/" already ends with the separator and must not get a second one.
        if (! joined.endsWithChar ('/'))
            joined << '/';
        joined << part;
    }

    juce::File result (joined);
    if (! result.isAChildOf (root))
        return {};
    return result;
}
} // namespace q57
