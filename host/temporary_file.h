// Files that fxhost writes appear whole or not at all: the bytes go to a
// hidden file beside the target, which is renamed over the target in one step
// once they are all written. A temporary file that is not committed is
// removed, also when a signal ends the process.
#pragma once

#include <string>

namespace fxhost
{

class TemporaryFile
{
public:
    TemporaryFile() = default;
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Creates ".<target's name>.XXXXXX" in the target's folder (the name
    // shortened where the file system's limit asks for it), with the
    // permissions of a new file. On failure answers false with a reason.
    bool create(const std::string& target, std::string& error);
    // The open descriptor, until the caller takes it with releaseDescriptor
    // or closes it with closeDescriptor.
    int descriptor() const { return fd_; }
    int releaseDescriptor();
    bool closeDescriptor(std::string& error);
    const std::string& path() const { return path_; }

    // Moves the file over the target; the descriptor must be closed.
    bool commit(std::string& error);
    // Removes the file now.
    void discard();

private:
    std::string target_;
    std::string path_;
    int fd_ = -1;
    int slot_ = -1;
};

// Writes all of size bytes to fd, through short writes and interruptions.
bool writeAll(int fd, const void* data, size_t size);

// Whether two paths name the same file: the same file that exists (hard and
// symbolic links included), or the same place for one that does not yet.
bool sameFile(const std::string& a, const std::string& b);

} // namespace fxhost
