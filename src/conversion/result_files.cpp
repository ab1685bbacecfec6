/*
 * File-system helpers for a run's result workbooks: handling path text, telling files apart,
 * keeping an existing workbook aside while a new one is written, and tidying what an interrupted
 * run left. Paths cross the interface as UTF-8 strings and become std::filesystem paths through
 * fromText and toText. FileSet matches a path by its FileIdentity when IdentityOf gives one, and
 * otherwise by a resolved-path key. SetAsideFile renames a file to a hidden ".~NAME.N.kept" name
 * and later either removes it or renames it back. TidyLeftovers finds such kept files and
 * half-written ".tmp" files, and puts a kept file back wherever its original name is free.
 */
#include "conversion/result_files.h"

#include <algorithm>
#include <iterator>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#include <cwctype>
#endif

namespace orrindale {

namespace fs = std::filesystem;

namespace {

// Paths travel as UTF-8 text; on Windows the narrow path constructor would read the ANSI code
// page instead.
fs::path fromText(const std::string& text) {
    // Each byte is copied into a char8_t string unchanged, so the text must already be UTF-8.
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string toText(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

fs::path absoluteNormal(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    // On failure the path comes back exactly as given, possibly relative and not normalized.
    return ec ? path : absolute.lexically_normal();
}

bool present(const fs::path& path) {
    std::error_code ec;
    // symlink_status looks at a link itself, so a dangling link counts as present, while any error
    // counts as absent.
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

bool hidden(const fs::path& path) {
#ifdef _WIN32
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
#else
    (void)path;
    // Outside Windows nothing reads as hidden, so the hidden state that restore puts back is
    // always false there.
    return false;
#endif
}

void hide(const fs::path& path, bool hide) {
#ifdef _WIN32
    // A leading dot hides nothing on Windows; the attribute does.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    // A file whose attributes cannot be read is left as it is.
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        ::SetFileAttributesW(path.c_str(), hide ? attributes | FILE_ATTRIBUTE_HIDDEN
                                                : attributes & ~DWORD{FILE_ATTRIBUTE_HIDDEN});
    }
#else
    (void)path;
    (void)hide;
#endif
}

// Removes a file, read-only or not.
void removeFile(const fs::path& path) {
    std::error_code ec;
    // remove returns false with no error when nothing was there; only a real error leads to adding
    // owner write permission and one more try, whose result is not checked.
    if (!fs::remove(path, ec) && ec) {
        fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, ec);
        fs::remove(path, ec);
    }
}

bool isHalfWritten(const std::string& name) {
    if (!name.ends_with(".tmp")) {
        return false;
    }
#ifdef _WIN32
    // The Windows writer hides its temporary file by the attribute, not by a dot.
    if (name.starts_with("~workbook-")) {
        return true;
    }
#endif
    // The dotted form counts on every platform.
    return name.starts_with(".~workbook-");
}

// The name SetAsideFile gave a file it set aside, ".~NAME.N.kept", gives NAME; any other gives
// nothing.
std::string keptWorkbookName(const std::string& name) {
    // ".~Report.xls.3.kept" loses its first 2 and last 5 characters to give "Report.xls.3"; the
    // last dot splits off "3", which is all digits, leaving "Report.xls".
    if (!name.starts_with(".~") || !name.ends_with(".kept")) {
        return {};
    }
    const std::string numbered = name.substr(2, name.size() - 2 - 5);  // NAME.N
    const std::size_t dot = numbered.rfind('.');
    // This rejects ".~Report.kept", which has no dot, and ".~a.x1.kept", whose number has a
    // non-digit, as well as an empty NAME or an empty number.
    if (dot == std::string::npos || dot == 0 || dot + 1 == numbered.size() ||
        numbered.find_first_not_of("0123456789", dot + 1) != std::string::npos) {
        return {};
    }
    return numbered.substr(0, dot);
}

}  // namespace

std::string AbsolutePath(const std::string& path) {
    // Empty text stays empty instead of becoming the current folder.
    if (path.empty()) {
        return path;
    }
    return toText(absoluteNormal(fromText(path)));
}

bool CreateFolders(const std::string& path, std::string& error) {
    std::error_code ec;
    fs::create_directories(fromText(path), ec);
    // The is_directory check turns the case of a non-folder at the path with no error reported
    // into the "in the way" message.
    if (!ec && fs::is_directory(fromText(path), ec)) {
        return true;
    }
    error = ec ? ec.message() : "a file of that name is in the way";
    return false;
}

namespace {

fs::path resolved(const fs::path& path) {
    std::error_code ec;
    fs::path out = fs::weakly_canonical(path, ec);
    // When canonical resolution fails, the absolute, lexically normalized path is used instead.
    return ec ? absoluteNormal(path) : out;
}

// A path that names a file directly: no "." or ".." step, not ending in a separator.
bool plainFilePath(const fs::path& path) {
    // A path ending in a separator has an empty filename and is refused.
    if (!path.has_filename()) {
        return false;
    }
    for (const fs::path& step : path) {
        if (step == "." || step == "..") {
            return false;
        }
    }
    return true;
}

// The key a FileSet compares: the absolute path with links, "." and ".." resolved as far as it
// exists; on Windows in one case, as the file system compares names. `folders` keeps the
// folders already resolved; a file that is itself a link is resolved in full.
std::string resolvedKey(const std::string& text, std::map<fs::path, fs::path>& folders) {
    const fs::path given = fromText(text);
    fs::path resolvedPath;
    std::error_code ec;
    const fs::path absolute = fs::absolute(given, ec);
    // Only a plain file path that is not itself a link takes the cached route: its folder is
    // resolved once per cache and the file name is appended unresolved. Any other path, or one
    // whose absolute form failed, is resolved whole each time.
    if (!ec && plainFilePath(given) && !fs::is_symlink(fs::symlink_status(absolute, ec))) {
        const fs::path folder = absolute.parent_path();
        auto known = folders.find(folder);
        if (known == folders.end()) {
            known = folders.emplace(folder, resolved(folder)).first;
        }
        resolvedPath = known->second / absolute.filename();
    } else {
        resolvedPath = resolved(given);
    }
#ifdef _WIN32
    std::wstring wide = resolvedPath.wstring();
    for (wchar_t& c : wide) {
        // towlower works on each wide character in the current C locale, so this folds case beyond
        // ASCII.
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    }
    return toText(fs::path(wide));
#else
    return toText(resolvedPath);
#endif
}

}  // namespace

void FileSet::Identities::insert(const FileIdentity& identity) {
    // Identities keeps a sorted vector plus a small recent_ set. The set is consulted only after
    // the binary search misses, so no identity is ever in both, and duplicates are ignored.
    if (std::binary_search(sorted_.begin(), sorted_.end(), identity) ||
        !recent_.insert(identity).second) {
        return;
    }
    // Merging starts once recent_ holds more than 64 entries or more than an eighth of the sorted
    // part, whichever limit is larger: with 8000 sorted, the 1001st recent identity triggers a
    // merge into one vector of 9001. std::merge needs both ranges in order.
    if (recent_.size() > std::max<std::size_t>(64, sorted_.size() / 8)) {
        std::vector<FileIdentity> merged;
        merged.reserve(sorted_.size() + recent_.size());
        std::merge(sorted_.begin(), sorted_.end(), recent_.begin(), recent_.end(),
                   std::back_inserter(merged));
        sorted_ = std::move(merged);
        recent_.clear();
    }
}

bool FileSet::Identities::contains(const FileIdentity& identity) const {
    return recent_.contains(identity) ||
           std::binary_search(sorted_.begin(), sorted_.end(), identity);
}

std::string FileSet::key(const std::string& path) const {
    return resolvedKey(path, folders_);
}

void FileSet::add(const std::string& path) {
    // A path whose identity can be read is stored by identity, and any other path by its resolved
    // key.
    if (const std::optional<FileIdentity> identity = IdentityOf(path)) {
        files_.insert(*identity);
    } else {
        missing_.insert(key(path));
    }
}

bool FileSet::contains(const std::string& path) const {
    // Links and other spellings of a member lead to the same file, hence the same identity.
    if (const std::optional<FileIdentity> identity = IdentityOf(path);
        identity && files_.contains(*identity)) {
        return true;
    }
    // Checking empty() first skips building a key, which touches the file system, when nothing was
    // stored by key.
    return !missing_.empty() && missing_.contains(key(path));
}

bool SameFile(const std::string& a, const std::string& b) {
    const fs::path pa = fromText(a), pb = fromText(b);
    std::error_code ec;
    // exists returns false on an error, so an unreadable path counts as absent.
    const bool aExists = fs::exists(pa, ec);
    const bool bExists = fs::exists(pb, ec);
    // When both exist, equivalent decides unless it errors, and the code then falls through to
    // compare resolved paths. When exactly one exists the paths differ, and when neither does the
    // resolved paths are compared.
    if (aExists && bExists) {
        const bool same = fs::equivalent(pa, pb, ec);
        if (!ec) {
            return same;
        }
    } else if (aExists != bExists) {
        return false;
    }
    fs::path ca = fs::weakly_canonical(pa, ec);
    if (ec) {
        ca = absoluteNormal(pa);
    }
    fs::path cb = fs::weakly_canonical(pb, ec);
    if (ec) {
        cb = absoluteNormal(pb);
    }
#ifdef _WIN32
    std::wstring wa = ca.wstring(), wb = cb.wstring();
    for (auto* w : {&wa, &wb}) {
        for (wchar_t& c : *w) {
            c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
        }
    }
    return wa == wb;
#else
    return ca == cb;
#endif
}

SetAsideFile::~SetAsideFile() {
    // A kept file still held when the object is destroyed is renamed back; with nothing aside, the
    // destructor does nothing.
    if (!aside_.empty()) {
        restore();
    }
}

bool SetAsideFile::setAside(const std::string& path, std::string& error) {
    // Whatever this object held before is forgotten without being renamed back or removed.
    clear();
    path_ = fromText(path);
    if (!present(path_)) {
        // With nothing at the path, the call succeeds with nothing aside, but path_ stays set, so
        // a later restore() removes whatever has been written there since.
        return true;
    }
    std::error_code typeError;
    if (fs::is_directory(path_, typeError)) {
        error = "a folder of that name is in the way";
        path_.clear();
        return false;
    }
    const fs::path folder = path_.parent_path();
    const std::string name = toText(path_.filename());
    std::error_code ec;
    // Tries ".~NAME.1.kept" through ".~NAME.1000.kept", skipping names that are taken; the first
    // rename error stops the search.
    for (int n = 1; n <= 1000; ++n) {
        const fs::path candidate =
            folder / fromText(".~" + name + "." + std::to_string(n) + ".kept");
        if (present(candidate)) {
            continue;
        }
        fs::rename(path_, candidate, ec);
        if (ec) {
            break;
        }
        aside_ = candidate;
        // The hidden state is read from the renamed file and given back to it when it is put back.
        wasHidden_ = hidden(aside_);
        hide(aside_, true);
        pending_ = std::make_unique<PendingRestore>(toText(aside_), toText(path_), !wasHidden_);
        return true;
    }
    error = ec ? ec.message() : "no free name to keep it under";
    path_.clear();
    return false;
}

std::string SetAsideFile::asideName() const {
    return aside_.empty() ? std::string() : toText(aside_);
}

void SetAsideFile::drop() {
    if (!aside_.empty()) {
        // Only the kept copy is removed; the file now at the original path stays.
        removeFile(aside_);
    }
    clear();
}

bool SetAsideFile::restore() {
    if (path_.empty()) {
        return true;
    }
    if (present(path_)) {
        // Whatever now holds the original name is removed before the kept file is renamed back to
        // it.
        removeFile(path_);
    }
    bool restored = true;
    if (!aside_.empty()) {
        std::error_code ec;
        fs::rename(aside_, path_, ec);
        // A failed rename leaves the kept file under its aside name, and clear() still forgets it.
        restored = !ec;
        if (restored) {
            hide(path_, wasHidden_);
        }
    }
    clear();
    return restored;
}

void SetAsideFile::clear() {
    pending_.reset();
    path_.clear();
    aside_.clear();
}

std::vector<Leftover> TidyLeftovers(const std::set<std::string>& folders) {
    std::vector<Leftover> found;
    for (const std::string& folder : folders) {
        std::vector<fs::path> candidates;
        std::error_code ec;
        // A folder that cannot be listed, or a listing error partway through, quietly ends the
        // scan of that folder.
        for (fs::directory_iterator it(fromText(folder), ec), end; !ec && it != end;
             it.increment(ec)) {
            candidates.push_back(it->path());
        }
        // Sorting gives each folder's findings a fixed order whatever order the directory lists
        // them in.
        std::sort(candidates.begin(), candidates.end());
        for (const fs::path& path : candidates) {
            const std::string name = toText(path.filename());
            if (isHalfWritten(name)) {
                found.push_back({Leftover::Kind::HalfWritten, toText(path), {}});
                continue;
            }
            const std::string workbook = keptWorkbookName(name);
            if (workbook.empty()) {
                continue;
            }
            const fs::path original = path.parent_path() / fromText(workbook);
            std::error_code missing, moved;
            // A kept file is put back only when nothing, not even a dangling link, holds its
            // original name; when the rename fails, it is reported as KeptAside instead.
            if (fs::symlink_status(original, missing).type() == fs::file_type::not_found) {
                fs::rename(path, original, moved);
                if (!moved) {
                    hide(original, false);  // the workbook it was had no hidden mark
                    found.push_back({Leftover::Kind::PutBack, toText(original), toText(path)});
                    continue;
                }
            }
            found.push_back({Leftover::Kind::KeptAside, toText(path), {}});
        }
    }
    return found;
}

std::string LeftoverText(const Leftover& leftover) {
    switch (leftover.kind) {
        case Leftover::Kind::HalfWritten:
            return "a workbook left half written by a run that was killed (or being written by "
                   "another run)";
        case Leftover::Kind::PutBack:
            return "put back from " + leftover.from + ", where an interrupted run had kept it";
        case Leftover::Kind::KeptAside:
            return "an older workbook an interrupted run kept aside (its name now holds a newer "
                   "one)";
    }
    return {};
}

}  // namespace orrindale
