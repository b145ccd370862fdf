#pragma once

#include "Failure.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace lume::cli
{
/** The user's path string and the file it names, relative to the working
    directory; messages quote the string as typed. */
struct Path
{
    juce::String typed;
    juce::File file;

    static Path fromArgument(const juce::String& argument);
};

/** Checks that an input exists, is not a folder and can be opened. */
Outcome checkReadable(const Path& input, const juce::String& what);

/** Checks that a file can be created at `destination`: its folder exists and
    it is not itself a folder. */
Outcome checkWritable(const Path& destination, const juce::String& what);

/** True when both paths name the same file, through links or different
    spellings, whether or not the second exists yet. */
bool isSameFile(const juce::File& a, const juce::File& b);

/** A file written under a temporary name in its destination's folder and
    renamed over the destination by commit(). Until then an existing file at
    the destination is untouched, and a PendingFile destroyed uncommitted
    removes its temporary, so a failed run leaves nothing behind. The
    temporary is also removed if the process is interrupted by SIGINT,
    SIGTERM or SIGHUP. */
class PendingFile
{
public:
    static Expected<std::unique_ptr<PendingFile>> create(const Path& destination, const juce::String& what);
    ~PendingFile();

    /** A stream into the temporary file; it must be destroyed before this
        object. Write errors are kept here and reported by commit(). */
    std::unique_ptr<juce::OutputStream> createStream();

    bool write(const void* data, size_t size);

    /** Flushes to disk and renames over the destination. */
    Outcome commit();

    bool hasFailed() const noexcept { return failed; }

    /** The error of the first failed write, or a generic one. */
    Failure writeFailure() const;

    const Path& destination() const noexcept { return target; }
    juce::File temporaryFile() const { return juce::File(temporaryPath); }

private:
    class Stream;

    PendingFile(const Path& destination, const juce::String& what, int fd, const juce::String& temporaryPath);
    bool noteError(int error);
    void discard();

    Path target;
    juce::String role;
    int fd = -1;
    juce::String temporaryPath;
    int slot = -1;
    int firstErrno = 0;
    bool failed = false;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE(PendingFile)
};

/** Installs the signal handlers that remove pending temporaries, and makes a
    file too large for the size limit an error rather than a kill. */
void installSignalHandlers();
} // namespace lume::cli
