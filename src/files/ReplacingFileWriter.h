#pragma once
// Writing a file so that it ends up either complete or as it was before.
//
// The new contents go to a temporary file in the target's folder, which
// takes the target's place in one rename once everything is written and on
// the disk. A failure at any point (a full disk, a folder without write
// permission, an error of whoever produces the contents) leaves an existing
// target as it was and removes the temporary file.

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace orvik::files {

class ReplacingFileWriter {
public:
    // Creates the temporary file next to `target`; throws FileError
    // (FileAction::Create, naming `target`) when it cannot. A target that is
    // a symbolic link is replaced at the file it points to, and the link
    // stays. A target that exists and is no regular file (a device such as
    // /dev/null, a pipe) has no contents to keep and is written directly.
    // An existing target that may not be written is refused.
    explicit ReplacingFileWriter(std::string target);
    // Without Commit() the temporary file is removed and the target is left
    // as it was.
    ~ReplacingFileWriter();
    ReplacingFileWriter(const ReplacingFileWriter&) = delete;
    ReplacingFileWriter& operator=(const ReplacingFileWriter&) = delete;

    // Where the contents go; binary mode.
    std::FILE* file() const { return file_; }
    const std::string& target() const { return target_; }

    // Writes out what is buffered, puts it on the disk, closes the file and
    // moves it over the target. Any failure throws FileError naming the
    // target (a write that failed earlier on file() counts too), and the
    // target stays as it was.
    void Commit();

private:
    void UseLargeBuffer();
    void Discard() noexcept;

    std::string target_;              // as the caller named it, for messages
    std::string temporary_;           // empty when the target is written directly
    std::string destination_;         // the target with its links followed
    std::unique_ptr<char[]> buffer_;  // the file's buffer; outlives file_
    std::FILE* file_ = nullptr;
};

// Writes the file at `target` through a ReplacingFileWriter: `write` fills
// the file it is given (and throws on its own failures), then the result
// takes the target's place.
void WriteFileReplacing(const std::string& target, const std::function<void(std::FILE*)>& write);

// Copies the file at `source` to `target` through a ReplacingFileWriter.
// Every failure throws FileError and leaves the target as it was. It
// refuses nothing itself: a caller that must not copy a file onto itself
// asks SameFile first (such a copy leaves the file as it was).
void CopyFileReplacing(const std::string& source, const std::string& target);

}  // namespace orvik::files
