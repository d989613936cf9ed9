// The global settings file is read when the host loads the module: no file in
// its place, however it was made, may hold that up or bring it down. Files
// JUCE would read as its binary formats, or that would make its XML reading
// run away, read as the defaults, and the next writer keeps them aside.

#include "PresetBankTestHelpers.h"

#include "core/GlobalSettings.h"
#include "core/UserFolders.h"
#include "core/bank/Favourites.h"

#include <sys/stat.h>
#include <zlib.h>

using namespace bankTest;

namespace
{
std::string le32 (uint32_t v)
{
    std::string s (4, '\0');
    for (int i = 0; i < 4; ++i)
        s[(size_t) i] = (char) ((v >> (8 * i)) & 0xff);
    return s;
}

// A zlib stream (the form JUCE's compressed properties use) of head and then
// megabytes times the megabyte `fill`. Every megabyte after the first packs
// into the same bytes, so that is repeated rather than packed.
std::string packed (const std::string& head, int megabytes, const std::string& fill)
{
    z_stream z {};
    deflateInit (&z, 9);
    const auto run = [&z] (const std::string& in, int flush) {
        std::string out (in.size() + 65536, '\0');
        z.next_in = (Bytef*) in.data();
        z.avail_in = (uInt) in.size();
        z.next_out = (Bytef*) out.data();
        z.avail_out = (uInt) out.size();
        deflate (&z, flush);
        out.resize (out.size() - z.avail_out);
        return out;
    };
    auto stream = run (head, Z_NO_FLUSH);
    if (megabytes > 0)
    {
        std::string megabyte;
        while (megabyte.size() < (1u << 20))
            megabyte += fill;
        megabyte.resize (1u << 20);
        stream += run (megabyte, Z_SYNC_FLUSH);
        const auto next = run (megabyte, Z_SYNC_FLUSH);
        for (int i = 1; i < megabytes; ++i)
            stream += next;
    }
    stream += run ({}, Z_FINISH);
    deflateEnd (&z);
    return stream;
}

const std::string labelsOff = "<VALUE name=\"labels_on\" val=\"0\"/>";
const std::string labelsOffBinary = std::string ("labels_on\0"
                                                 "0\0",
                                                 12);
} // namespace

TEST (GlobalSettingsFile, FilesJuceWouldReadOtherThanAsOurXmlReadAsDefaultsAndAreKeptAside)
{
    const auto valid = xmlHeader + "<PROPERTIES>" + labelsOff + "</PROPERTIES>";
    std::string deep = xmlHeader + "<PROPERTIES>" + labelsOff + "<VALUE name=\"x\">";
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";
    std::string manyKeys = xmlHeader + "<PROPERTIES>" + labelsOff;
    for (int i = 0; manyKeys.size() < (4u << 20); ++i)
        manyKeys += "<VALUE name=\"k" + std::to_string (i) + "\" val=\"\"/>";
    manyKeys += "</PROPERTIES>";

    struct Case
    {
        const char* what;
        std::string bytes;
        bool loads = false; // a settings document of ours: readers see labels_on 0
    };
    const Case cases[] = {
        { "plain binary, a count of 2^31", "PROP" + le32 (0x80000000u) + labelsOffBinary },
        { "plain binary, a count of 2^31 - 1", "PROP" + le32 (0x7fffffffu) + labelsOffBinary },
        { "compressed binary", "CPRP" + packed (le32 (1) + labelsOffBinary, 0, {}) },
        { "compressed binary, a huge count and a gigabyte of keys",
          "CPRP" + packed (le32 (0x7fffffffu) + labelsOffBinary, 1024, std::string ("k\0v\0", 4)) },
        { "compressed binary, a key of four gigabytes",
          "CPRP" + packed (le32 (0x7fffffffu) + labelsOffBinary, 4096, "A") },
        { "XML larger than 16 MB",
          xmlHeader + "<PROPERTIES>" + labelsOff + std::string (17u << 20, ' ') + "</PROPERTIES>" },
        { "XML nested 200000 deep", deep },
        { "XML with 100000 keys", manyKeys },
        { "XML whose document type reads a FIFO",
          xmlHeader + "<!DOCTYPE PROPERTIES SYSTEM \"pipe\"><PROPERTIES>" + labelsOff
              + "<VALUE name=\"x\" val=\"&e;\"/></PROPERTIES>" },
        { "damaged XML", valid.substr (0, valid.size() / 2) },
        { "valid", valid, true },
    };

    const auto relative = q57::globalSettingsOptions().getDefaultFile().getRelativePathFrom (q57::userConfigHome());
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SharedScratch scratch;
        const auto config = child (scratch.folder, "config");
        const auto target = child (config, relative);
        const auto dir = target.getParentDirectory();
        ASSERT_TRUE (dir.createDirectory().wasOk());
        ASSERT_TRUE (target.replaceWithData (c.bytes.data(), c.bytes.size()));
        ASSERT_EQ (::mkfifo (child (dir, "pipe").getFullPathName().toRawUTF8(), 0600), 0);

        // In a child: a crash is its exit code, and a hang ends it.
        const int code = runInChild ([&] {
            ::setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
            q57test::Watchdog watchdog (20.0);
            watchdog.doing (std::string ("reading the settings file: ") + c.what);
            const auto entries = entryNames (dir);
            if (q57::readGlobalSetting (q57::settingsKeys::labelsOn, 7) != (c.loads ? 0 : 7))
                return 10;
            if (! q57::PresetStore::loadFavouritesList().isEmpty())
                return 11;
            if (entryNames (dir) != entries)
                return 12; // a reader moved or wrote something
            watchdog.doing (std::string ("writing the settings file over: ") + c.what);
            return q57::writeGlobalSetting (q57::settingsKeys::tooltipOn, 0) ? 0 : 20;
        });
        EXPECT_EQ (code, 0);

        const juce::File aside (target.getFullPathName() + ".damaged");
        if (c.loads)
        {
            EXPECT_FALSE (aside.exists()) << "a file was moved aside";
        }
        else
        {
            EXPECT_TRUE (aside.existsAsFile() && readBytes (aside) == c.bytes) << "the file was not kept aside";
        }
        const auto after = readBytes (target);
        EXPECT_NE (after.find ("<VALUE name=\"tooltip_on\" val=\"0\"/>"), std::string::npos) << after.substr (0, 200);
        EXPECT_EQ (after.find ("labels_on") != std::string::npos, c.loads) << after.substr (0, 200);
        EXPECT_TRUE (leftoverTempFiles (dir).isEmpty());
    }
}
