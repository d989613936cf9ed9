#include "core/GlobalSettings.h"

#include "core/UserFolders.h"
#include "core/Vocabulary.h"
#include "core/bank/SafeFileOps.h"
#include "engine/loopfiles/RegularFile.h"

#include <mutex>

namespace q57
{
std::atomic<int> helpLinesEnabled { 1 };

juce::PropertiesFile::Options globalSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = kProductFolderName + "_Globals";
    options.filenameSuffix = "settings";
    options.osxLibrarySubFolder = "Application Support";
    options.folderName = settingsFolder().getFullPathName();
    options.millisecondsBeforeSaving = 200;
    return options;
}

GlobalSettingsFile::GlobalSettingsFile (const juce::File& placeOfFile, bool load, const Options& settingsOptions)
    : juce::PropertiesFile (load ? placeOfFile : juce::File(), settingsOptions),
      place (placeOfFile),
      loaded (load)
{
}

bool GlobalSettingsFile::holdsWhatIsThere() const
{
    return loaded && isValidFile();
}

namespace
{
// What the file's bytes allow JUCE to load (see openGlobalSettings).
bool mayBeASettingsDocument (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! regularfile::readBytes (file, bytes, kMaxSettingsFileBytes))
        return false;

    if (bytes.getSize() >= 4)
    {
        const auto magic = (int) juce::ByteOrder::littleEndianInt (bytes.getData());
        if (magic == (int) juce::ByteOrder::makeInt ('P', 'R', 'O', 'P')
            || magic == (int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P'))
            return false;
    }

    // The text as JUCE's parser decodes it (UTF-16 after its byte-order
    // mark, else UTF-8). A document type would make it read the files its
    // entities name, a FIFO among them.
    const auto text = juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
    int markup = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p == '<' && ++markup > kMaxSettingsMarkup)
            return false;
    return ! text.containsIgnoreCase ("<!DOCTYPE");
}
} // namespace

std::unique_ptr<GlobalSettingsFile> openGlobalSettings()
{
    // JUCE 7's PropertiesFile loads its file by name with a blocking open and
    // reads it to the end: a FIFO in its place would hold the caller (the
    // processor's constructor among them), a link to a device never ends.
    // Anything but a regular file reads as no file, and the object is bound
    // to no file, so it is not written over either. (The name is checked just
    // before JUCE opens it; JUCE offers no load from an opened descriptor.)
    auto options = globalSettingsOptions();
    const auto place = options.getDefaultFile();
    if (regularfile::holdsSomethingElse (place))
        return std::make_unique<GlobalSettingsFile> (juce::File(), false, options);
    return std::make_unique<GlobalSettingsFile> (place, ! place.exists() || mayBeASettingsDocument (place), options);
}

int readGlobalSetting (const juce::String& key, int defaultValue)
{
    auto file = openGlobalSettings();
    return file->getIntValue (key, defaultValue);
}

bool writeGlobalSetting (const juce::String& key, const juce::var& value)
{
    auto file = openGlobalSettings();
    file->setValue (key, value);
    return saveGlobalSettings (*file);
}

namespace
{
// Moves a settings file that could be read but not loaded out of the way, to
// "<name>.damaged" (or "<name>.damaged2", 3, ... when taken), never over
// anything. The moved file, or none when it could not be moved.
juce::File keepDamagedFileAside (const juce::File& target)
{
    const auto base = target.getFullPathName() + ".damaged";
    for (int n = 1; n <= 1000; ++n)
    {
        const juce::File aside (n == 1 ? base : base + juce::String (n));
        if (safefile::entryExists (aside))
            continue;
        if (safefile::moveNoReplace (target, aside))
            return aside;
        if (! safefile::entryExists (aside))
            return {};
    }
    return {};
}
} // namespace

bool saveGlobalSettings (GlobalSettingsFile& file)
{
    if (! file.needsToBeSaved())
        return true;
    file.setNeedsToBeSaved (false);

    const auto target = file.placeOnDisk();
    if (target == juce::File() || target.isDirectory())
        return false;

    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory() && (folder.createDirectory().failed() || ! folder.isDirectory()))
        return false;

    // The document JUCE's XML storage writes: one VALUE per key, a value
    // that parses as XML stored as a child element.
    juce::XmlElement document ("PROPERTIES");
    const auto& properties = file.getAllProperties();
    for (int i = 0; i < properties.size(); ++i)
    {
        auto* e = document.createNewChildElement ("VALUE");
        e->setAttribute ("name", properties.getAllKeys()[i]);

        if (auto child = juce::parseXML (properties.getAllValues()[i]))
            e->addChildElement (child.release());
        else
            e->setAttribute ("val", properties.getAllValues()[i]);
    }

    // A file that is there but did not load holds keys this object never
    // saw; writing in its place would drop them. One that cannot be read is
    // left alone and the write fails. One that was read but is not a
    // settings document is kept beside the new file.
    juce::File aside;
    if (! file.holdsWhatIsThere() && target.exists())
    {
        if (regularfile::open (target) == nullptr)
            return false;
        aside = keepDamagedFileAside (target);
        if (aside == juce::File())
            return false;
    }

    const auto text = document.toString();
    if (safefile::writeAtomically (target, text.toRawUTF8(), text.getNumBytesAsUTF8()))
        return true;

    if (aside != juce::File())
        safefile::moveNoReplace (aside, target);
    return false;
}

void migrateSettingsFilesOnce()
{
    static std::once_flag once;
    std::call_once (once, [] {
        const auto target = settingsFolder();
        const juce::File oldFolders[] = {
            childInside (userConfigHome(), kCompanyName + "/" + kProductFolderName),
            childInside (userConfigHome(), kCompanyName),
        };

        for (auto& folder : oldFolders)
        {
            if (folder == juce::File() || folder == target || ! folder.isDirectory())
                continue;

            auto files = folder.findChildFiles (juce::File::findFiles, false,
                                                kProductFolderName + "_*.settings",
                                                juce::File::FollowSymlinks::yes);
            if (files.isEmpty())
                continue;

            if (! target.isDirectory())
                target.createDirectory();

            for (auto& file : files)
            {
                auto destination = target.getChildFile (file.getFileName());
                if (! destination.existsAsFile() && ! destination.exists())
                    file.moveFileTo (destination);
            }
        }
    });
}

void readGlobalSettingsOnce()
{
    static std::once_flag once;
    std::call_once (once, [] {
        helpLinesEnabled = readGlobalSetting (settingsKeys::tooltipOn, 1) != 0 ? 1 : 0;
    });
}
} // namespace q57
