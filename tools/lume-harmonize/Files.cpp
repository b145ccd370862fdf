/*
 * Writes an output under a temporary name beside its destination and renames it into place once
 * complete, after path checks that catch bad names early. PendingFile::create makes the temporary,
 * createStream hands a writer a buffered Stream over it, and commit() syncs, closes and renames;
 * destroying an uncommitted object deletes the temporary instead. The stream has to be gone before
 * commit(), because its last bytes reach the descriptor on destruction. The first error is
 * remembered in the PendingFile and stops later writes. A fixed table of slots shares the
 * temporary paths with the signal handler.
 */
#include "Files.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lume::cli
{
namespace
{
juce::String systemError(int error)
{
    return juce::String(std::strerror(error));
}

// Temporaries a signal handler must remove. Fixed storage, because a handler
// may only call async-signal-safe functions and must not allocate.
constexpr int slotCount = 8;
char slotPaths[slotCount][PATH_MAX];
// Set once the path is fully copied, so the handler never reads half a name from a slot in use.
std::atomic<bool> slotUsed[slotCount];

// Returns the slot index, or -1 when the path does not fit or all eight slots are taken. The run
// goes on with -1: discard() still removes the file, only the signal handler does not know of it.
int registerTemporary(const juce::String& path)
{
    const auto utf8 = path.toRawUTF8();
    if (std::strlen(utf8) >= PATH_MAX)
        return -1;
    for (int i = 0; i < slotCount; ++i)
    {
        if (!slotUsed[i].load())
        {
            std::strcpy(slotPaths[i], utf8);
            slotUsed[i].store(true);
            return i;
        }
    }
    return -1;
}

void unregisterTemporary(int slot)
{
    if (slot >= 0)
        slotUsed[slot].store(false);
}

extern "C" void removeTemporariesAndDie(int signalNumber)
{
    for (int i = 0; i < slotCount; ++i)
        if (slotUsed[i].load())
            ::unlink(slotPaths[i]);
    // The default action is restored and the same signal raised again, so the parent process sees
    // a death by that signal and not a normal exit.
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

// The folder part resolved through links, so that two spellings of a file
// that does not exist yet still compare equal.
juce::String canonicalPath(const juce::File& f)
{
    char resolved[PATH_MAX];
    // realpath() fails for a file that does not exist, so only the parent is resolved and the file
    // name is put back on.
    if (::realpath(f.getParentDirectory().getFullPathName().toRawUTF8(), resolved) != nullptr)
        return juce::String(juce::CharPointer_UTF8(resolved)) + "/" + f.getFileName();
    return f.getFullPathName();
}

mode_t newFileMode(const juce::File& destination)
{
    struct stat existing;
    // An existing destination passes its permission bits on, since the rename would otherwise
    // replace them with the temporary's.
    if (::stat(destination.getFullPathName().toRawUTF8(), &existing) == 0)
        return existing.st_mode & 07777;
    // umask() can only be read by setting it, hence the second call that puts it back. A mask of
    // 022 gives 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}
} // namespace

Path Path::fromArgument(const juce::String& argument)
{
    return {argument, juce::File::getCurrentWorkingDirectory().getChildFile(argument)};
}

Outcome checkReadable(const Path& input, const juce::String& what)
{
    const auto prefix = "cannot read " + what + " " + quoted(input.typed) + ": ";
    if (input.file.isDirectory())
        return runtimeFailure(prefix + "it is a folder");
    if (!input.file.existsAsFile())
        return runtimeFailure(prefix + "no such file");
    const int fd = ::open(input.file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return runtimeFailure(prefix + systemError(errno));
    ::close(fd);
    return {};
}

// Write permission is not tested here; PendingFile::create learns of it when mkostemp() fails.
Outcome checkWritable(const Path& destination, const juce::String& what)
{
    const auto prefix = "cannot write " + what + " " + quoted(destination.typed) + ": ";
    const auto folder = destination.file.getParentDirectory();
    if (!folder.exists())
        return runtimeFailure(prefix + "folder " + quoted(folder.getFullPathName()) + " does not exist");
    if (!folder.isDirectory())
        return runtimeFailure(prefix + quoted(folder.getFullPathName()) + " is not a folder");
    if (destination.file.isDirectory())
        return runtimeFailure(prefix + "it is a folder");
    return {};
}

bool isSameFile(const juce::File& a, const juce::File& b)
{
    struct stat sa, sb;
    const bool aExists = ::stat(a.getFullPathName().toRawUTF8(), &sa) == 0;
    const bool bExists = ::stat(b.getFullPathName().toRawUTF8(), &sb) == 0;
    // Device and inode together identify a file, so hard links match too, though their paths
    // differ.
    if (aExists && bExists)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (aExists != bExists)
        return false;
    return canonicalPath(a) == canonicalPath(b);
}

//==============================================================================
// Buffered, because the WAV writer hands over one block at a time and a
// block may be a single sample.
class PendingFile::Stream : public juce::OutputStream
{
public:
    explicit Stream(PendingFile& f) : owner(f) { buffer.reserve(bufferSize); }
    ~Stream() override { flushBuffer(); }

    void flush() override { flushBuffer(); }

    bool setPosition(juce::int64 newPosition) override
    {
        // Buffered bytes belong at the old offset, so they go out before the seek.
        if (!flushBuffer())
            return false;
        if (::lseek(owner.fd, static_cast<off_t>(newPosition), SEEK_SET) < 0)
            return owner.noteError(errno);
        position = newPosition;
        return true;
    }

    juce::int64 getPosition() override { return position; }

    bool write(const void* data, size_t size) override
    {
        if (owner.failed)
            return false;
        position += static_cast<juce::int64>(size);
        // With 65,000 bytes waiting, 1,000 more would make 66,000, over the limit of 65,536, so
        // the buffer is emptied first.
        if (buffer.size() + size > bufferSize && !flushBuffer())
            return false;
        // A block this large skips the buffer. Order is kept: had anything been waiting, the sum
        // above would have passed the limit and flushed it.
        if (size >= bufferSize)
            return owner.write(data, size);
        const auto* bytes = static_cast<const char*>(data);
        buffer.insert(buffer.end(), bytes, bytes + size);
        return true;
    }

private:
    static constexpr size_t bufferSize = 1 << 16;

    bool flushBuffer()
    {
        if (buffer.empty())
            return !owner.failed;
        const bool ok = owner.write(buffer.data(), buffer.size());
        buffer.clear();
        return ok;
    }

    PendingFile& owner;
    std::vector<char> buffer;
    juce::int64 position = 0;
};

Expected<std::unique_ptr<PendingFile>> PendingFile::create(const Path& destination, const juce::String& what)
{
    if (auto problem = checkWritable(destination, what))
        return *problem;

    const auto folder = destination.file.getParentDirectory();
    // The same folder keeps the temporary on the destination's file system, which rename() needs.
    // out.wav becomes .out.wav.partial- plus six characters that mkostemp() fills in.
    auto pattern = folder.getChildFile("." + destination.file.getFileName() + ".partial-XXXXXX").getFullPathName();
    // mkostemp() rewrites the name in place, so it gets a mutable copy with its terminating zero.
    std::vector<char> name(pattern.toRawUTF8(), pattern.toRawUTF8() + pattern.getNumBytesAsUTF8() + 1);
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return runtimeFailure("cannot write " + what + " " + quoted(destination.typed) + ": " + systemError(errno));
    ::fchmod(fd, newFileMode(destination.file));
    return std::unique_ptr<PendingFile>(
        new PendingFile(destination, what, fd, juce::String(juce::CharPointer_UTF8(name.data()))));
}

PendingFile::PendingFile(const Path& destination, const juce::String& what, int descriptor, const juce::String& temp)
    : target(destination), role(what), fd(descriptor), temporaryPath(temp), slot(registerTemporary(temp))
{
}

PendingFile::~PendingFile()
{
    if (!committed)
        discard();
}

std::unique_ptr<juce::OutputStream> PendingFile::createStream()
{
    return std::make_unique<Stream>(*this);
}

bool PendingFile::write(const void* data, size_t size)
{
    if (failed || fd < 0)
        return false;
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        // write() may take fewer bytes than asked or be interrupted by a signal, so the loop goes
        // on from where it stopped.
        const auto written = ::write(fd, bytes, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return noteError(errno);
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool PendingFile::noteError(int error)
{
    if (!failed)
        firstErrno = error;
    failed = true;
    return false;
}

Failure PendingFile::writeFailure() const
{
    return runtimeFailure("cannot write " + role + " " + quoted(target.typed) + ": " +
                          (firstErrno != 0 ? systemError(firstErrno) : juce::String("write failed")));
}

Outcome PendingFile::commit()
{
    if (failed || fd < 0)
        return writeFailure();
    if (::fsync(fd) != 0)
    {
        noteError(errno);
        return writeFailure();
    }
    const int closing = ::close(fd);
    // Marked closed before the result is looked at, so discard() does not close the same number
    // twice.
    fd = -1;
    if (closing != 0)
    {
        noteError(errno);
        return writeFailure();
    }
    if (::rename(temporaryPath.toRawUTF8(), target.file.getFullPathName().toRawUTF8()) != 0)
    {
        noteError(errno);
        return writeFailure();
    }
    committed = true;
    // Released only after the rename, so a signal before it still finds the temporary to remove.
    unregisterTemporary(slot);
    slot = -1;

    // Make the rename itself durable; a failure here loses nothing already written.
    const int folder = ::open(target.file.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (folder >= 0)
    {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}

void PendingFile::discard()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    ::unlink(temporaryPath.toRawUTF8());
    unregisterTemporary(slot);
    slot = -1;
}

void installSignalHandlers()
{
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        std::signal(s, removeTemporariesAndDie);
    // Past a file size limit, write() then fails with EFBIG and the run ends
    // with a message and no partial file, instead of a silent kill.
    std::signal(SIGXFSZ, SIG_IGN);
}
} // namespace lume::cli
