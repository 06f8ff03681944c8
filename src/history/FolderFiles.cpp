#include "history/FolderFiles.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

#include "files/ExclusiveFile.h"
#include "files/FileError.h"
#include "files/FilePath.h"
#include "history/Entry.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace orvik::history {

namespace fs = std::filesystem;

namespace {

class SystemFolderFiles final : public FolderFiles {
public:
    std::FILE* CreateNew(const fs::path& path) override { return files::CreateNewFile(path); }
    bool MoveNoReplace(const fs::path& from, const fs::path& to) override { return files::MoveNoReplace(from, to); }
    bool MakeFolder(const fs::path& path) override {
        std::error_code ec;
        if (fs::create_directory(path, ec)) return true;
        // create_directory reports a folder already there as false with no error, and another kind
        // of file as file_exists; both mean the name is taken.
        if (!ec || ec == std::errc::file_exists) return false;
        // An SFTP share answers EPERM for a name taken on the server.
        std::error_code again;
        // symlink_status does not follow links, so a dangling link counts as a taken name too.
        // With nothing there, the refusal is a real one and is thrown.
        if (ec == std::errc::operation_not_permitted && fs::exists(fs::symlink_status(path, again))) return false;
        throw files::FileError(files::FileAction::Create, folder::Text(path), folder::ErrorOf(ec));
    }
};

// The pointer is borrowed: whoever sets it keeps the object alive until it is replaced or reset to
// nullptr.
FolderFiles*& Current() {
    static FolderFiles* current = nullptr;
    return current;
}

bool IsHex(const std::string& text, std::size_t from, std::size_t count) {
    if (from + count > text.size()) return false;
    for (std::size_t i = from; i < from + count; ++i)
        if (!((text[i] >= '0' && text[i] <= '9') || (text[i] >= 'a' && text[i] <= 'f'))) return false;
    return true;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A drive or the root of a share (\\server\share, \\?\UNC\server\share,
// \\?\C:): nothing the history may create.
bool IsTop(const fs::path& p) {
    if (p == p.root_path()) return true;
#ifdef _WIN32
    // Counts the parts after the prefix: \\server\share has two and is a top,
    // \\server\share\history has three and is not. In \\?\C: the count starts at 4 and finds one.
    std::wstring s = p.native();
    for (wchar_t& c : s)
        if (c == L'/') c = L'\\';
    while (s.size() > 1 && s.back() == L'\\') s.pop_back();
    if (s.rfind(L"\\\\", 0) != 0) return false;
    std::size_t at = 2;
    std::size_t needed = 2;  // \\server\share
    if (s.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        at = 8;
    } else if (s.rfind(L"\\\\?\\", 0) == 0 || s.rfind(L"\\\\.\\", 0) == 0) {
        at = 4;
        needed = 1;  // the drive
    }
    std::size_t parts = 0;
    for (std::size_t i = at; i <= s.size(); ++i)
        if (i == s.size() || s[i] == L'\\') ++parts;
    return parts <= needed;
#else
    return false;
#endif
}

}  // namespace

FolderFiles& Files() {
    static SystemFolderFiles system;
    return Current() != nullptr ? *Current() : system;
}

namespace testing {
void SetFolderFiles(FolderFiles* files) { Current() = files; }
}  // namespace testing

namespace folder {

std::string Text(const fs::path& p) { return files::Utf8Name(p); }

// Turns a platform's own code into the generic one, so callers can compare with ENOENT or EEXIST
// on Windows too.
int ErrorOf(const std::error_code& ec) { return ec.default_error_condition().value(); }

bool HoldsExactly(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    try {
        // The expected size is also the read limit, so a much larger file is refused with EFBIG
        // instead of being loaded whole.
        return files::ReadRegularFileNoFollow(path, bytes.size()) == bytes;
    } catch (const files::FileError& e) {
        // Gone, replaced by something else, or longer: not ours. Any other
        // failure is one of its own.
        if (e.sysError() == ENOENT || e.sysError() == files::kNotARegularFile || e.sysError() == EFBIG) return false;
        throw;
    }
}

fs::path WriteTemporary(const fs::path& folder, const std::uint8_t* data, std::size_t size) {
    for (int attempt = 0;; ++attempt) {
        const fs::path temporary = folder / (".keep-" + files::UniqueTag() + ".tmp");
        std::FILE* out = Files().CreateNew(temporary);
        if (out == nullptr) {
            // Another tag is tried after each taken name; the 101st taken name in a row gives up
            // with EEXIST.
            if (attempt < 100) continue;
            throw files::FileError(files::FileAction::Create, Text(temporary), EEXIST);
        }
        // Holds the first failure: later steps are then skipped, but the file is still closed, and
        // before its removal, since Windows may refuse to remove an open file. EIO stands in when
        // errno was left at 0.
        int err = 0;
        if (size > 0 && std::fwrite(data, 1, size, out) != size) err = errno ? errno : EIO;
        if (err == 0 && std::fflush(out) != 0) err = errno ? errno : EIO;
#ifdef _WIN32
        if (err == 0 && _commit(_fileno(out)) != 0) err = errno ? errno : EIO;
#else
        // fflush only hands the bytes to the system; this waits until they are written out.
        if (err == 0 && ::fsync(::fileno(out)) != 0) err = errno ? errno : EIO;
#endif
        if (std::fclose(out) != 0 && err == 0) err = errno ? errno : EIO;
        if (err != 0) {
            RemoveQuietly(temporary);
            throw files::FileError(files::FileAction::Write, Text(temporary), err);
        }
        return temporary;
    }
}

bool IsOwnTemporaryName(const std::string& file) {
    if (file.size() == 18 && file.compare(0, 6, ".keep-") == 0 && IsHex(file, 6, 8) && EndsWith(file, ".tmp"))
        return true;
    // NAME + ending + ".XXXXXXXX.tmp"
    if (file.size() < 19 + 13 || !EndsWith(file, ".tmp") || file[file.size() - 13] != '.' ||
        !IsHex(file, file.size() - 12, 8))
        return false;
    const std::string stem = file.substr(0, file.size() - 13);
    for (const char* ending : {".info", ".dat", ".os.lvtk", ".s.lvtk"}) {
        if (EndsWith(stem, ending) && IsEntryName(std::string_view(stem).substr(0, stem.size() - std::strlen(ending))))
            return true;
    }
    return false;
}

fs::path ClaimOf(const fs::path& folder, const std::string& name) { return folder / (".keep-" + name); }

bool IsClaimName(const std::string& file) {
    // An entry's name has at least 19 characters, so the 12 after the prefix in
    // ".keep-XXXXXXXX.tmp" can never pass for a claim.
    return file.size() > 6 && file.compare(0, 6, ".keep-") == 0 && IsEntryName(std::string_view(file).substr(6));
}

void RemoveQuietly(const fs::path& path) {
    std::error_code ec;
    // A folder goes only when it is empty.
    fs::remove(path, ec);
}

void MakeFolder(const fs::path& folder, std::vector<fs::path>* made) {
    if (folder.empty()) throw files::FileError(files::FileAction::Create, Text(folder), ENOENT);
    std::vector<fs::path> missing;
    // Climbs to the nearest folder that exists, noting the missing ones innermost first. For
    // /a/b/c with only /a there, it notes c, then b, and the loop below creates b before c.
    for (fs::path p = folder; !p.empty(); p = p.parent_path()) {
        std::error_code ec;
        const fs::file_status st = fs::status(p, ec);
        if (!ec && fs::is_directory(st)) break;
        if (ec && ec != std::errc::no_such_file_or_directory)
            throw files::FileError(files::FileAction::Create, Text(folder), ErrorOf(ec));
        if (!ec && fs::exists(st)) throw files::FileError(files::FileAction::Create, Text(folder), ENOTDIR);
        if (IsTop(p)) throw files::FileError(files::FileAction::Create, Text(folder), ENOENT);
        missing.push_back(p);
        // A root is its own parent, and without this stop the climb would not end.
        if (p.parent_path() == p) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        std::error_code ec;
        if (fs::create_directory(*it, ec)) {
            if (made != nullptr) made->push_back(*it);
            continue;
        }
        // Already a folder, with no error: made meanwhile, or listed twice because of a trailing
        // separator, as /a/b/ and /a/b.
        if (!ec) continue;
        // Another keeper may have made it meanwhile.
        std::error_code again;
        if (!fs::is_directory(*it, again)) throw files::FileError(files::FileAction::Create, Text(folder), ErrorOf(ec));
    }
}

}  // namespace folder

}  // namespace orvik::history
