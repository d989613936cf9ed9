#include "engine/loopfiles/RegularFile.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace regularfile
{
namespace
{
// Reads at explicit positions, so the descriptor's own offset never matters.
class DescriptorStream final : public juce::InputStream
{
public:
    DescriptorStream (int descriptor, juce::int64 size) noexcept
        : fd (descriptor),
          length (size)
    {}
    ~DescriptorStream() override { ::close (fd); }

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = std::max<juce::int64> (0, newPosition);
        return true;
    }

    int read (void* destination, int bytes) override
    {
        if (destination == nullptr || bytes <= 0)
            return 0;

        int done = 0;
        while (done < bytes)
        {
            const auto n = ::pread (fd, static_cast<char*> (destination) + done, (size_t) (bytes - done),
                                    (off_t) position);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += (int) n;
            position += n;
        }
        return done;
    }

private:
    const int fd;
    const juce::int64 length;
    juce::int64 position = 0;
};

std::string pathOf (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}
} // namespace

bool holdsSomethingElse (const juce::File& file)
{
    struct stat info;
    return file != juce::File() && ::stat (pathOf (file).c_str(), &info) == 0 && ! S_ISREG (info.st_mode);
}

std::unique_ptr<juce::InputStream> open (const juce::File& file)
{
    if (file == juce::File() || holdsSomethingElse (file))
        return {};

    const int fd = ::open (pathOf (file).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return {};

    struct stat info;
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return {};
    }

    // A regular file reads the same with or without the flag; cleared so
    // that the stream behaves as any file read does.
    ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) & ~O_NONBLOCK);
    return std::make_unique<DescriptorStream> (fd, (juce::int64) info.st_size);
}

bool readBytes (const juce::File& file, juce::MemoryBlock& bytes, juce::int64 maxBytes)
{
    bytes.reset();
    auto stream = open (file);
    if (stream == nullptr)
        return false;

    const auto size = stream->getTotalLength();
    if (size < 0 || size > maxBytes || size > 0x7fffffff)
        return false;

    bytes.setSize ((size_t) size);
    const int got = stream->read (bytes.getData(), (int) size);
    bytes.setSize ((size_t) std::max (0, got)); // a file cut meanwhile gives what it still holds
    return true;
}

bool readText (const juce::File& file, juce::String& text, juce::int64 maxBytes)
{
    text.clear();
    juce::MemoryBlock bytes;
    if (! readBytes (file, bytes, maxBytes))
        return false;
    text = juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
    return true;
}
} // namespace regularfile
